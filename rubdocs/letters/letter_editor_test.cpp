#include "rubdocs/letters/letter_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/settings/settings.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/faulty_file_ops.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;

struct Letters : ::testing::Test {
    TempDir tmp;
    ScriptedPrompt prompt;
    const Date day = *Date::fromYmd(2026, 3, 2);

    LetterPlaces places() const { return {tmp / "Doc", tmp / "LVMain.ini", "0042"}; }
    void SetUp() override { fs::create_directory(tmp / "Doc"); }
    fs::path doc(const std::string& name) const { return tmp / "Doc" / name; }
    void setCounter(long long value) {
        core::ConfigFile ini(tmp / "LVMain.ini");
        ini.setInteger(core::cfg::CountLetter, value);
        ini.save();
    }
    int counter() const {
        return core::ConfigFile(tmp / "LVMain.ini").integer(core::cfg::CountLetter);
    }
    static std::vector<std::string> names(const LetterEditor& e) {
        std::vector<std::string> out;
        for (const auto& r : e.rows()) out.push_back(r.fileName);
        return out;
    }
};

TEST_F(Letters, ANewLetterTakesTheNextNumberAndTheCounterIsWrittenAtOnce) {
    const struct {
        long long counter;
        const char* file;
        int written;
    } cases[] = {{0, "00420001.m07", 1},
                 {41, "00420042.m07", 42},
                 {9999, "00420001.m07", 1},
                 {-5, "00420001.m07", 1},
                 {12000, "00420001.m07", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        setCounter(c.counter);
        LetterEditor e(places(), prompt);
        ASSERT_TRUE(e.refresh());
        ASSERT_TRUE(e.create(day));
        EXPECT_EQ(counter(), c.written);
        EXPECT_EQ(e.rows().back().fileName, c.file);
        EXPECT_EQ(e.rows().back().modified.date(), day);
        EXPECT_FALSE(e.shown().readOnly);
        EXPECT_FALSE(e.insEnabled() || e.viewEnabled() || e.delEnabled() || e.printEnabled());
        EXPECT_FALSE(fs::exists(doc(c.file)));  // written only when the save is answered Yes
        // "Нет": no file, but the number is used up.
        prompt.answer(PromptButton::No, kSaveNewLetterQuestion);
        EXPECT_TRUE(e.closeQuery());
        EXPECT_FALSE(fs::exists(doc(c.file)));
        EXPECT_EQ(counter(), c.written);
    }
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(Letters, SavedLettersAreWindows1251WithCrLfAndAnEmptyOneIsOneBlankLine) {
    LetterEditor e(places(), prompt);
    ASSERT_TRUE(e.refresh());
    EXPECT_TRUE(e.rows().empty());
    EXPECT_FALSE(e.delEnabled() || e.printEnabled());
    ASSERT_TRUE(e.create(day));
    prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
    ASSERT_TRUE(e.refresh());
    EXPECT_EQ(readFile(doc("00420001.m07")), "\r\n");
    EXPECT_EQ(names(e), std::vector<std::string>{"00420001.m07"});
    EXPECT_TRUE(e.insEnabled() && e.delEnabled() && e.printEnabled());

    ASSERT_TRUE(e.create(day));
    e.textEdited("Прошу выдать выписку\n\tза март");
    prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
    ASSERT_TRUE(e.select(0));
    EXPECT_EQ(readFile(doc("00420002.m07")),
              fromUtf8("Прошу выдать выписку\r\n\tза март\r\n", CodePage::Cp1251));
    EXPECT_EQ(e.current(), 0);
    EXPECT_EQ(e.shown().text, "");

    // A change of a saved letter is offered for saving before the next move.
    e.textEdited("Исправлено");
    prompt.answer(PromptButton::Yes, kSaveChangedLetterQuestion);
    ASSERT_TRUE(e.select(1));
    EXPECT_EQ(readFile(doc("00420001.m07")), fromUtf8("Исправлено\r\n", CodePage::Cp1251));
    EXPECT_EQ(e.shown().text, "Прошу выдать выписку\n\tза март");
    EXPECT_EQ(e.shown().colour, LetterColour::Black);
    // Unchanged: no question. Changed and answered "Нет": the file stays as it was.
    ASSERT_TRUE(e.select(0));
    e.textEdited("не то");
    prompt.answer(PromptButton::No, kSaveChangedLetterQuestion);
    ASSERT_TRUE(e.refresh());
    EXPECT_EQ(readFile(doc("00420001.m07")), fromUtf8("Исправлено\r\n", CodePage::Cp1251));
    EXPECT_EQ(prompt.problems(), "");
}

// A counter that wrapped or was reset never leads to a letter waiting in Doc/ being replaced,
// and "Нет" never deletes it.
TEST_F(Letters, ANewLetterNeverTakesTheNameOfAnExistingLetter) {
    writeFileAtomic(doc("00420001.m07"), "старое письмо 1");
    writeFileAtomic(doc("00420002.M07"), "старое письмо 2");
    setCounter(0);  // the settings file was reset
    LetterEditor e(places(), prompt);
    ASSERT_TRUE(e.refresh());
    ASSERT_TRUE(e.create(day));
    EXPECT_EQ(e.rows().back().fileName, "00420003.m07");
    EXPECT_EQ(counter(), 3);
    // The name was taken by someone else while the letter was typed: "Нет" leaves that file.
    writeFileAtomic(doc("00420003.m07"), "чужое");
    prompt.answer(PromptButton::No, kSaveNewLetterQuestion);
    ASSERT_TRUE(e.refresh());
    EXPECT_EQ(readFile(doc("00420003.m07")), "чужое");

    // The same race answered "Да": the letter goes under the next free number.
    ASSERT_TRUE(e.create(day));
    EXPECT_EQ(e.rows().back().fileName, "00420004.m07");
    e.textEdited("моё");
    writeFileAtomic(doc("00420004.m07"), "чужое 4");
    prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
    ASSERT_TRUE(e.refresh());
    EXPECT_EQ(readFile(doc("00420004.m07")), "чужое 4");
    EXPECT_EQ(readFile(doc("00420005.m07")), fromUtf8("моё\r\n", CodePage::Cp1251));
    EXPECT_EQ(counter(), 5);
    EXPECT_EQ(readFile(doc("00420001.m07")), "старое письмо 1");
    EXPECT_EQ(readFile(doc("00420002.M07")), "старое письмо 2");
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(Letters, AReadOnlyLetterIsShownInGreenAndNeverWritten) {
    writeFileAtomic(doc("00420001.m07"), fromUtf8("Только чтение\r\n", CodePage::Cp1251));
    ::chmod(doc("00420001.m07").c_str(), 0444);
    writeFileAtomic(doc("0043abcd.m07"), "другой абонент");
    LetterEditor e(places(), prompt);
    ASSERT_TRUE(e.refresh());
    EXPECT_EQ(names(e), std::vector<std::string>{"00420001.m07"});
    EXPECT_EQ(e.currentState(), LetterState::Protected);
    EXPECT_EQ(e.shown().text, kLetterProtectedText);
    EXPECT_EQ(e.shown().colour, LetterColour::Green);
    EXPECT_TRUE(e.shown().readOnly);
    EXPECT_TRUE(e.viewEnabled());
    e.textEdited("попытка записи");
    EXPECT_FALSE(e.modified());
    e.view();
    EXPECT_EQ(e.shown().text, "Только чтение");
    EXPECT_TRUE(e.shown().readOnly);
    e.textEdited("попытка записи");
    EXPECT_TRUE(e.closeQuery());  // nothing asked: the script has no answer queued
    // Not deleted either.
    prompt.answer(PromptButton::Yes, kDeleteLetterQuestion);
    e.remove();
    EXPECT_EQ(prompt.messages().back().text, kDeleteLetterFailed);
    EXPECT_EQ(prompt.messages().back().caption, kDeleteLetterFailedCaption);
    EXPECT_EQ(readFile(doc("00420001.m07")), fromUtf8("Только чтение\r\n", CodePage::Cp1251));
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(Letters, DeleteAsksAndShowsTheNextLetter) {
    writeFileAtomic(doc("00420001.m07"), "1\r\n");
    writeFileAtomic(doc("00420002.m07"), "2\r\n");
    LetterEditor e(places(), prompt);
    ASSERT_TRUE(e.refresh());
    prompt.answer(PromptButton::No, kDeleteLetterQuestion);
    e.remove();
    EXPECT_TRUE(fs::exists(doc("00420001.m07")));
    prompt.answer(PromptButton::Yes, kDeleteLetterQuestion);
    e.remove();
    EXPECT_FALSE(fs::exists(doc("00420001.m07")));
    EXPECT_EQ(names(e), std::vector<std::string>{"00420002.m07"});
    EXPECT_EQ(e.shown().text, "2");
    // Gone behind the editor's back: the failure is said and the list read again.
    fs::remove(doc("00420002.m07"));
    prompt.answer(PromptButton::Yes, kDeleteLetterQuestion);
    e.remove();
    EXPECT_EQ(prompt.messages().back().text, kDeleteLetterFailed);
    EXPECT_TRUE(e.rows().empty());
    EXPECT_EQ(prompt.problems(), "");
}

// A save that fails keeps the typed text and the question comes again; nothing half-written is
// left to be sent.
// A letter goes to the bank in the Windows code page: characters it lacks are refused at the save
// with a message naming them, and the text stays for them to be replaced.
TEST_F(Letters, CharactersOutsideTheCodePageAreRefusedAtTheSave) {
    LetterEditor e(places(), prompt);
    ASSERT_TRUE(e.refresh());
    ASSERT_TRUE(e.create(day));
    e.textEdited("Платёж «срочный» 密");
    prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
    EXPECT_FALSE(e.closeQuery());
    EXPECT_EQ(prompt.messages().back().caption, kLetterSaveFailedCaption);
    EXPECT_EQ(prompt.messages().back().text, std::string(kLetterCharsText) + "密");
    EXPECT_FALSE(fs::exists(doc("00420001.m07")));
    EXPECT_EQ(e.shown().text, "Платёж «срочный» 密");
    e.textEdited("Платёж «срочный»");
    prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
    EXPECT_TRUE(e.closeQuery());
    EXPECT_EQ(readFile(doc("00420001.m07")), fromUtf8("Платёж «срочный»\r\n", CodePage::Cp1251));
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(Letters, AFailedSaveKeepsTheTextAndTheWindow) {
    LetterEditor e(places(), prompt);
    ASSERT_TRUE(e.refresh());
    ASSERT_TRUE(e.create(day));
    e.textEdited("важное письмо");
    test::FaultyFileOps ops;
    {
        FileOpsOverride use(ops);
        ops.arm({test::FaultyFileOps::Kind::Write, 1, test::FaultyFileOps::Fault::Tear});
        prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
        EXPECT_FALSE(e.closeQuery());
    }
    EXPECT_EQ(prompt.messages().back().caption, kLetterSaveFailedCaption);
    EXPECT_FALSE(fs::exists(doc("00420001.m07")));
    EXPECT_TRUE(e.isNew());
    EXPECT_EQ(e.shown().text, "важное письмо");
    prompt.answer(PromptButton::Yes, kSaveNewLetterQuestion);
    EXPECT_TRUE(e.closeQuery());
    EXPECT_EQ(readFile(doc("00420001.m07")), fromUtf8("важное письмо\r\n", CodePage::Cp1251));
    EXPECT_EQ(prompt.problems(), "");
}

}  // namespace
}  // namespace lv::rubdocs
