#include "platform/ui/qt_prompt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "platform/ui/testing/ui_test_util.h"

namespace lv::ui {
namespace {

using B = PromptButton;

QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << b->text();
    texts.sort();
    return texts;
}

TEST(QtPromptBox, RussianButtonsIconDefaultAndEscape) {
    struct Case {
        PromptButtons buttons;
        B def;
        QStringList texts;  // sorted
        B expectedDefault;
        B expectedEscape;
    };
    const Case cases[] = {
        {B::Yes | B::No, B::No, {"Да", "Нет"}, B::No, B::No},
        {B::Yes | B::No | B::Cancel, B::None, {"Да", "Нет", "Отмена"}, B::Yes, B::Cancel},
        {B::Ok, B::None, {"OK"}, B::Ok, B::Ok},
        {B::Ok | B::Cancel, B::Cancel, {"OK", "Отмена"}, B::Cancel, B::Cancel},
        {B::Abort | B::Retry | B::Ignore,
         B::Retry,
         {"Повторить", "Прервать", "Пропустить"},
         B::Retry,
         B::None},
        {B::Yes | B::All, B::None, {"Все", "Да"}, B::Yes, B::None},
    };
    for (const auto& c : cases) {
        const PromptMessage m{PromptIcon::Question, "Внимание", "Текст\nвторая строка", c.buttons,
                              c.def};
        auto box = makeMessageBox(m, nullptr);
        QStringList expectedTexts = c.texts;
        expectedTexts.sort();
        EXPECT_EQ(buttonTexts(*box), expectedTexts);
        EXPECT_EQ(box->windowTitle(), "Внимание");
        EXPECT_EQ(box->text(), "Текст\nвторая строка");
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(),
                  QString::fromStdString(promptButtonText(c.expectedDefault)));
        if (c.expectedEscape == B::None) {
            EXPECT_EQ(box->escapeButton(), nullptr) << box->defaultButton()->text().toStdString();
        } else {
            ASSERT_NE(box->escapeButton(), nullptr);
            EXPECT_EQ(box->escapeButton()->text(),
                      QString::fromStdString(promptButtonText(c.expectedEscape)));
        }
    }
    const std::pair<PromptIcon, QMessageBox::Icon> icons[] = {
        {PromptIcon::None, QMessageBox::NoIcon},
        {PromptIcon::Information, QMessageBox::Information},
        {PromptIcon::Warning, QMessageBox::Warning},
        {PromptIcon::Error, QMessageBox::Critical},
    };
    for (auto [icon, expected] : icons) {
        EXPECT_EQ(makeMessageBox({icon, "К", "Т", B::Ok, B::None}, nullptr)->icon(), expected);
    }
}

TEST(QtPromptBox, MessageReturnsTheButtonPressed) {
    QtPrompt prompt(nullptr);
    testing::onNextModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == "Нет") QTest::mouseClick(b, Qt::LeftButton);
        }
    });
    EXPECT_EQ(prompt.ask(PromptIcon::Question, "Внимание", "Выйти?", B::Yes | B::No, B::No), B::No);

    // Escape gives Cancel where there is one, else No.
    testing::onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(prompt.ask(PromptIcon::Question, "К", "Т", B::Yes | B::No | B::Cancel), B::Cancel);
    testing::onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(prompt.ask(PromptIcon::Question, "К", "Т", B::Yes | B::No), B::No);
    // Enter presses the default button.
    testing::onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_EQ(prompt.ask(PromptIcon::Warning, "К", "Т", B::Ok | B::Cancel, B::Ok), B::Ok);
}

// Records what QtPrompt does to its progress window.
class FakeProgress : public QWidget, public ProgressWindow {
  public:
    explicit FakeProgress(QWidget* parent, QStringList* log) : QWidget(parent), log_(log) {}
    ~FakeProgress() override { *log_ << "deleted"; }
    void setProgressCaption(const QString& c) override { *log_ << "caption " + c; }
    void setProgressLabel(const QString& l) override { *log_ << "label " + l; }
    void setProgressPercent(int p) override { *log_ << "percent " + QString::number(p); }
    void showProgress() override { *log_ << "show"; }
    QWidget* progressWidget() override { return this; }

  private:
    QStringList* log_;
};

TEST(QtPromptProgress, CreatesShowsUpdatesAndFreesTheWindow) {
    QStringList log;
    QtPrompt prompt([&log](QWidget* parent) { return new FakeProgress(parent, &log); });
    EXPECT_EQ(prompt.progressWindow(), nullptr);
    prompt.progressPercent(50);  // no window: nothing happens
    prompt.progressBegin("Инициализация программы", "Проверка данных");
    ASSERT_NE(prompt.progressWindow(), nullptr);
    prompt.progressPercent(140);
    prompt.progressPercent(-3);
    prompt.progressLabel("Создание баз");
    prompt.progressEnd();
    prompt.progressEnd();
    EXPECT_EQ(prompt.progressWindow(), nullptr);
    const QStringList expected = {"caption Инициализация программы",
                                  "label Проверка данных",
                                  "percent 0",
                                  "show",
                                  "percent 100",
                                  "percent 0",
                                  "label Создание баз",
                                  "deleted"};
    EXPECT_EQ(log, expected);
}

TEST(QtPromptProgress, SurvivesAParentThatFreesTheWindowFirst) {
    QStringList log;
    auto* parent = new QWidget;
    QtPrompt prompt([&log](QWidget* p) { return new FakeProgress(p, &log); }, parent);
    prompt.progressBegin("Архивирование данных", "Создание списка файлов");
    delete parent;
    EXPECT_EQ(prompt.progressWindow(), nullptr);
    prompt.progressPercent(10);
    prompt.progressEnd();
    EXPECT_EQ(log.count("deleted"), 1);
}

}  // namespace
}  // namespace lv::ui
