/*
 * Tests the about dialog and the log viewer form through their object names and accessors. The
 * about tests build the dialog from sample texts and compare the fixed labels. They then follow
 * the timers through show, double-clicks and OK, using QTRY macros so the event loop runs while
 * offsets and frames advance. The log tests write logs in code page 1251 with CRLF endings into a
 * temporary folder tree. They load those logs into the form, or call showLogViewer with a scripted
 * prompt that records its messages. The large-log test scrolls to the top again and again,
 * checking that earlier parts come in while the lines in view stay.
 */
#include "core/forms/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>

#include "core/forms/modem_form.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::saveScreenshot;

AboutTexts sampleTexts() {
    return {AboutVersionLine("0.1.0.0"), AboutBankDirectoryLine(345), AboutGreeting(36),
            AboutDescriptionLines()};
}

QString labelText(QWidget& w, const char* name) {
    auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label yields a marker text rather than a null dereference, so the comparison fails
    // with a readable value.
    return label ? label->text() : QStringLiteral("<none>");
}

TEST(AboutBox, ShowsTheFixedTextsAndTheLinesGiven) {
    TAboutBox box(sampleTexts());
    box.show();
    EXPECT_EQ(box.windowTitle(), "О программе ");
    EXPECT_EQ(labelText(box, "ProductName"), "Ларвит");
    EXPECT_EQ(labelText(box, "BankName"), "Сантрекс (ОАО)");
    EXPECT_EQ(labelText(box, "Comments"),
              "Система автоматизированного защищенного электронного документооборота между "
              "\"Сантрексом\" и  клиентом.");
    EXPECT_EQ(labelText(box, "Version"), "(Клиентская часть)    Версия 0.1.0.0");
    EXPECT_EQ(labelText(box, "BankDirectory"), "Справочник банков последнее изменение №  345");
    EXPECT_EQ(box.ProgramIcon()->toolTip(), "Дважды щелкните мышью");
    EXPECT_EQ(box.OKButton()->text(), "OK");
    EXPECT_FALSE(saveScreenshot(&box, QStringLiteral("about_box")).isEmpty());
}

// The icon and the greeting run while the box is up and stop when it closes; the description
// panel runs from a double-click on the icon until a double-click on the panel.
TEST(AboutBox, AnimationsRunWhileShownAndStopOnClose) {
    TAboutBox box(sampleTexts());
    // Before show the timers are idle; starting them is left to showEvent.
    EXPECT_FALSE(box.ProgramIcon()->running());
    EXPECT_FALSE(box.GreetingPanel()->running());
    box.show();
    EXPECT_TRUE(box.ProgramIcon()->running());
    EXPECT_TRUE(box.GreetingPanel()->running());
    EXPECT_FALSE(box.SecretPanel1()->running());
    EXPECT_FALSE(box.descriptionShown());
    // The greeting steps every 5 ms, so an offset above 20 needs at least 21 steps. The icon's
    // first frame needs 200 ms. The 3 s timeouts leave room for a slow event loop.
    QTRY_VERIFY_WITH_TIMEOUT(box.GreetingPanel()->offset() > 20, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(box.ProgramIcon()->frame() > 0, 3000);

    QTest::mouseDClick(box.ProgramIcon(), Qt::LeftButton);
    EXPECT_TRUE(box.descriptionShown());
    EXPECT_TRUE(box.SecretPanel1()->running());
    // The description steps every 40 ms, so an offset above 40 takes at least 41 steps, about 1.6
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(box.SecretPanel1()->offset() > 40, 5000);
    EXPECT_FALSE(saveScreenshot(&box, QStringLiteral("about_box_description")).isEmpty());

    QTest::mouseDClick(box.SecretPanel1(), Qt::LeftButton);
    EXPECT_FALSE(box.descriptionShown());
    EXPECT_FALSE(box.SecretPanel1()->running());
    // Closing the description leaves the greeting running.
    EXPECT_TRUE(box.GreetingPanel()->running());

    // The description is reopened before OK, to check that closing the box stops its timer too.
    QTest::mouseDClick(box.ProgramIcon(), Qt::LeftButton);
    QTest::mouseClick(box.OKButton(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.ProgramIcon()->running());
    EXPECT_FALSE(box.GreetingPanel()->running());
    EXPECT_FALSE(box.SecretPanel1()->running());
}

struct LogWorkspace {
    LogWorkspace() {
        // The log and mail-program folders sit under the temporary root, and both are created so
        // that only the log files themselves vary between tests.
        layout.dataRoot = tmp.path();
        layout.logDir = tmp.path() / "Log";
        layout.binkDir = tmp.path() / "Bink";
        createFolders(layout.logDir);
        createFolders(layout.binkDir);
    }
    TempDir tmp;
    DirectoryLayout layout;
};

TEST(ModemForm, ShowsEitherLogWithEmptyLinesAsBlanks) {
    LogWorkspace w;
    // The blank line between CRLF pairs must come back as a single space. The CRLF endings must
    // come back as plain line breaks, with none after the last line.
    writeFileAtomic(w.layout.logDir / "files.log",
                    fromUtf8("12:00 Приём файла a.m11\r\n\r\n12:01 Готово\r\n", CodePage::Cp1251));
    writeFileAtomic(
        w.layout.logDir / "SantFTPClient.log",
        fromUtf8("220 Сервер готов\r\n\r\n\r\n226 Передача завершена\r\n", CodePage::Cp1251));
    // Remembered so the test can check that loading does not change the working directory.
    const fs::path here = fs::current_path();
    TModemForm form;
    // The caption starts as the form's own title and changes to the log's title once a log is
    // loaded.
    EXPECT_EQ(form.windowTitle(), "Просмотр протокола модема");
    EXPECT_TRUE(form.ModemMemo()->isReadOnly());
    form.LoadModemLog(w.layout);
    EXPECT_EQ(form.windowTitle(), "Протокол работы модема");
    EXPECT_EQ(form.ModemMemo()->toPlainText(), "12:00 Приём файла a.m11\n \n12:01 Готово");
    form.LoadFtpLog(w.layout);
    EXPECT_EQ(form.windowTitle(), "Протокол работы FTP клиента");
    EXPECT_EQ(form.ModemMemo()->toPlainText(), "220 Сервер готов\n \n \n226 Передача завершена");
    EXPECT_EQ(fs::current_path(), here);
    form.show();
    EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("ftp_log_viewer")).isEmpty());
}

// A log that is not there is said in plain words, and no window opens.
TEST(ModemForm, AMissingLogIsSaidAndNoWindowOpens) {
    LogWorkspace w;
    ScriptedPrompt prompt;
    // Neither log file exists here, so each call should only add a message to the scripted prompt.
    showLogViewer(nullptr, prompt, w.layout, LogKind::Ftp);
    showLogViewer(nullptr, prompt, w.layout, LogKind::Modem);
    ASSERT_EQ(prompt.messages().size(), 2u);
    EXPECT_EQ(prompt.messages()[0].caption, "Протокол работы FTP клиента");
    EXPECT_EQ(prompt.messages()[0].text,
              "Файл протокола не найден:\n" + (w.layout.logDir / "SantFTPClient.log").string());
    EXPECT_EQ(prompt.messages()[1].caption, "Протокол работы модема");
    EXPECT_EQ(prompt.messages()[1].text,
              "Файл протокола не найден:\n" + (w.layout.logDir / "files.log").string());
    // A missing log is reported with a warning icon.
    EXPECT_EQ(prompt.messages()[1].icon, PromptIcon::Warning);

    // The mail program's folder itself missing is said as such.
    fs::remove(w.layout.binkDir);
    showLogViewer(nullptr, prompt, w.layout, LogKind::Modem);
    ASSERT_EQ(prompt.messages().size(), 3u);
    EXPECT_EQ(prompt.messages()[2].text,
              "Папка почтовой программы не найдена:\n" + w.layout.binkDir.string());
}

// A log of many parts shows its end at once; scrolling to the top brings in the part before,
// the lines in view staying, until the whole log is there as it is in the file.
TEST(ModemForm, ALargeLogShowsItsEndAndTheRestAsItIsScrolledUp) {
    LogWorkspace w;
    std::string text;
    std::string expected;
    const int lines = 60000;  // some 2.7 MB: three parts
    for (int i = 1; i <= lines; ++i) {
        const std::string line = "14.12.2026 10:00:00 строка протокола номер " + std::to_string(i);
        // Each line whose number ends in 500 (500, 1500, …) is followed by an empty line. The
        // expected text shows that empty line as "\n " after it, matching the space the form puts
        // in blank lines.
        text += line + (i % 1000 == 500 ? "\r\n\r\n" : "\r\n");
        expected += (i == 1 ? "" : "\n") + line + (i % 1000 == 500 ? "\n " : "");
    }
    writeFileAtomic(w.layout.logDir / "SantFTPClient.log", fromUtf8(text, CodePage::Cp1251));
    TModemForm form;
    form.resize(600, 400);
    form.LoadFtpLog(w.layout);
    form.show();
    QApplication::processEvents();
    const QString shown = form.ModemMemo()->toPlainText();
    // Only part of the file is loaded at first: fewer characters than half its bytes.
    EXPECT_LT(shown.size(), static_cast<qsizetype>(text.size() / 2));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("номер 60000"))) << shown.right(40).toStdString();
    QScrollBar* bar = form.ModemMemo()->verticalScrollBar();
    const auto topLine = [&] {
        return form.ModemMemo()->cursorForPosition(QPoint(2, 2)).block().text();
    };
    // The form opens scrolled to the bottom.
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end in view";
    int rounds = 0;
    const auto shownBytes = [&] { return form.ModemMemo()->toPlainText().toStdString().size(); };
    // Each round scrolls to the top, which should bring in the part before. At most 10 rounds run
    // before the final comparison.
    while (shownBytes() < expected.size() && rounds++ < 10) {
        // The first line before loading more. Once the earlier part is inserted above it, this
        // must still be the top line in view.
        const QString first = form.ModemMemo()->document()->firstBlock().text();
        bar->setValue(bar->minimum());
        QApplication::processEvents();
        // Text inserted above moves the scroll position off the top, so the bar is no longer at
        // its minimum.
        EXPECT_NE(bar->value(), bar->minimum());
        EXPECT_EQ(topLine(), first) << "the lines in view stay";
    }
    EXPECT_EQ(form.ModemMemo()->toPlainText().toStdString(), expected);
    // Once the whole file is shown there is no earlier part left to bring in.
    EXPECT_FALSE(form.showEarlier());
}

}  // namespace
}  // namespace lv::core
