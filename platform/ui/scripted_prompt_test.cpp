// The test double of Prompt: it is what every flow test relies on, so its strictness is tested.
#include <gtest/gtest.h>

#include "platform/base/prompt.h"

namespace lv {
namespace {

using B = PromptButton;

TEST(PromptButtons, SetOrderAndRussianTexts) {
    const PromptButtons all =
        B::Ok | B::Cancel | B::Yes | B::No | B::Abort | B::Retry | B::Ignore | B::All;
    EXPECT_EQ(all.count(), 8);
    std::string texts;
    for (auto b : all.list()) texts += promptButtonText(b) + "|";
    EXPECT_EQ(texts, "Да|Нет|OK|Отмена|Прервать|Повторить|Пропустить|Все|");
    const PromptButtons yesNo = B::No | B::Yes;
    EXPECT_TRUE(yesNo.has(B::Yes));
    EXPECT_FALSE(yesNo.has(B::Ok));
    EXPECT_FALSE(yesNo.has(B::None));
    EXPECT_TRUE(PromptButtons().empty());
}

TEST(ScriptedPrompt, AnswersQuestionsInOrderAndRecordsEverything) {
    ScriptedPrompt prompt;
    prompt.answer(B::No, "неотправленных").answer(B::Retry);

    EXPECT_EQ(prompt.ask(PromptIcon::Warning, "Внимание",
                         "Обнаружено 5 сформированных, но неотправленных документов\nВыйти?",
                         B::Yes | B::No, B::No),
              B::No);
    prompt.beep();
    prompt.info("Информация", "Готово");  // a lone OK takes no scripted answer
    EXPECT_EQ(
        prompt.ask(PromptIcon::Error, "Ошибка", "Диск занят", B::Abort | B::Retry | B::Ignore),
        B::Retry);

    EXPECT_EQ(prompt.problems(), "");
    EXPECT_EQ(prompt.beeps(), 1);
    ASSERT_EQ(prompt.messages().size(), 3u);
    EXPECT_EQ(prompt.messages()[1].caption, "Информация");
    EXPECT_EQ(prompt.messages()[0].defaultButton, B::No);
    const std::vector<std::string> expected = {
        "message Warning \"Внимание\" [Yes No*] Обнаружено 5 сформированных, но неотправленных "
        "документов\nВыйти?",
        "answer No",
        "beep",
        "message Information \"Информация\" [Ok*] Готово",
        "answer Ok",
        "message Error \"Ошибка\" [Abort* Retry Ignore] Диск занят",
        "answer Retry",
    };
    EXPECT_EQ(prompt.events(), expected);
}

TEST(ScriptedPrompt, DeviationsFromTheScriptFailLoudly) {
    {
        ScriptedPrompt prompt;  // nothing queued
        EXPECT_THROW(prompt.ask(PromptIcon::Question, "Вопрос", "Удалить?", B::Yes | B::No),
                     PromptScriptError);
        EXPECT_NE(prompt.problems().find("an unexpected question"), std::string::npos);
    }
    {
        ScriptedPrompt prompt;
        prompt.answer(B::Cancel);
        EXPECT_THROW(prompt.ask(PromptIcon::Question, "Вопрос", "Удалить?", B::Yes | B::No),
                     PromptScriptError);
        EXPECT_NE(prompt.problems().find("Cancel is not a button"), std::string::npos);
    }
    {
        ScriptedPrompt prompt;
        prompt.answer(B::Yes, "копию");
        EXPECT_THROW(prompt.ask(PromptIcon::Question, "Вопрос", "Удалить?", B::Yes | B::No),
                     PromptScriptError);
    }
    {
        ScriptedPrompt prompt;
        EXPECT_THROW(prompt.ask(PromptIcon::None, "Вопрос", "Текст", B::Ok, B::Cancel),
                     PromptScriptError);
    }
    {
        ScriptedPrompt prompt;
        prompt.answer(B::Yes, "Удалить");
        EXPECT_EQ(prompt.problems(), "unused answer Yes for \"Удалить\"\n");
    }
}

TEST(ScriptedPrompt, ProgressStepsAndMisuse) {
    ScriptedPrompt prompt;
    prompt.progressBegin("Инициализация программы", "Проверка данных");
    prompt.progressLabel("Создание баз");
    prompt.progressPercent(5);
    EXPECT_TRUE(prompt.progressActive());
    EXPECT_EQ(prompt.progressValue(), 5);
    EXPECT_THROW(prompt.progressPercent(101), PromptScriptError);
    EXPECT_THROW(prompt.progressBegin("Снова", ""), PromptScriptError);
    prompt.progressEnd();
    EXPECT_THROW(prompt.progressEnd(), PromptScriptError);
    EXPECT_THROW(prompt.progressPercent(10), PromptScriptError);
    const std::vector<std::string> head = {
        "progress begin \"Инициализация программы\" Проверка данных", "progress label Создание баз",
        "progress 5"};
    EXPECT_EQ(std::vector<std::string>(prompt.events().begin(), prompt.events().begin() + 3), head);

    ScriptedPrompt open;
    open.progressBegin("Архивирование данных", "Создание списка файлов");
    EXPECT_EQ(open.problems(), "the progress window was left open\n");
}

TEST(ProgressScope, EndsTheProgressAlsoOnAnException) {
    ScriptedPrompt prompt;
    try {
        ProgressScope progress(prompt, "Архивирование данных", "Создание списка файлов");
        progress.percent(40);
        throw std::runtime_error("сбой");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(prompt.progressActive());
    EXPECT_EQ(prompt.events().back(), "progress end");
    EXPECT_EQ(prompt.problems(), "");
}

}  // namespace
}  // namespace lv
