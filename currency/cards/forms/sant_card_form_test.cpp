// The salary-card lists window: the open dialog's preview, adding, commenting and deleting lists.

#include "currency/cards/forms/sant_card_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <filesystem>

#include "currency/cards/forms/open_sant_card_dialog.h"
#include "currency/cards/forms/sant_card_comment_dlg.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;

// The good INI declares TotalSum 2500.25 and its two records add to 1500.25 + 1000 = 2500.25. The
// bad INI declares 2500 and gives the second record an amount with three decimals, 1000.005.
std::string santCardIni(const std::string& totalSum, const std::string& secondSumma) {
    return "[Info]\r\nTotalCount=2\r\nTotalSum=" + totalSum +
           "\r\nYear=2026\r\nMonth=12\r\n"
           "[Record1]\r\nkassa=1\r\nlitera=А\r\nschet=1001\r\nfam=Петров\r\nim=Пётр\r\n"
           "ot=Петрович\r\nsumma=1500.25\r\n"
           "[Record2]\r\nkassa=1\r\nlitera=Б\r\nschet=1002\r\nfam=Сидорова\r\nim=Анна\r\n"
           "ot=Ивановна\r\nsumma=" +
           secondSumma + "\r\n";
}

// Members initialise in declaration order, so dir exists before the paths are built from it.
// goodDbf is produced by WriteCardListTable from goodIni, so the good table and the good INI hold
// the same two records.
struct SantCardFiles {
    TempDir dir;
    fs::path cardDir = dir / "SantCard";
    fs::path goodIni = dir / "good.ini";
    fs::path badIni = dir / "bad.ini";
    fs::path goodDbf = dir / "list.dbf";
    fs::path badDbf = dir / "bad.dbf";
    SantCardFiles() {
        fs::create_directories(cardDir);
        // The INI text is converted from UTF-8 to CP1251 bytes before it is written, so the
        // dialogs read the names in that code page.
        writeFileAtomic(goodIni, fromUtf8(santCardIni("2500.25", "1000"), CodePage::Cp1251));
        writeFileAtomic(badIni, fromUtf8(santCardIni("2500", "1000.005"), CodePage::Cp1251));
        WriteCardListTable(goodIni, cardDir, goodDbf);
        // A table without the card layout's name fields.
        xbase::DbfTable::create(badDbf.string(), {"NAME;C;20;0", "SCHET;N;10;0", "SUMMA;F;15;2"});
    }
};

QString memoText(QPlainTextEdit* memo) {
    return memo->toPlainText();
}

// Runs each mode, DBF and INI, against one good file and one bad file, comparing the title, label,
// verdict, memo colour and summary for each.
TEST(SantCardOpenDialog, PreviewShowsTheSummaryOrTheErrorsInRed) {
    SantCardFiles f;
    const struct {
        TOpenSantCardDBFDialog::Mode mode;
        fs::path file;
        bool good;
        const char* fragment;
        const char* shot;
    } cases[] = {
        {TOpenSantCardDBFDialog::Mode::Dbf, f.goodDbf, true, "Cумма для зачисления: 2500.",
         "sant_card_open_dbf"},
        {TOpenSantCardDBFDialog::Mode::Dbf, f.badDbf, false, "поле \"kassa\" отсутствует",
         "sant_card_open_dbf_bad"},
        {TOpenSantCardDBFDialog::Mode::Ini, f.goodIni, true, "Cчетов для", "sant_card_open_ini"},
        {TOpenSantCardDBFDialog::Mode::Ini, f.badIni, false, "\"summa\" отсутствует",
         "sant_card_open_ini_bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        TOpenSantCardDBFDialog dialog(c.mode);
        dialog.setDirectory(QString::fromStdString(f.dir.path().string()));
        dialog.resize(900, 480);
        dialog.selectFile(QString::fromStdString(c.file.string()));
        // The preview is driven by calling selectionChanged directly with the same path that
        // selectFile chose.
        dialog.selectionChanged(QString::fromStdString(c.file.string()));
        EXPECT_EQ(dialog.windowTitle(),
                  c.mode == TOpenSantCardDBFDialog::Mode::Dbf ? "Открытие файла" : "Импорт файла");
        EXPECT_EQ(dialog.DBFLabel()->text().toStdString(), c.file.filename().string());
        EXPECT_EQ(dialog.accepted(), c.good);
        EXPECT_EQ(dialog.showsError(), !c.good);
        // Newlines are dropped and, below, double spaces are dropped from both the text and the
        // fragment. The match therefore ignores how the memo wraps and pads its lines.
        // QString::remove works in place, so the failure message prints the stripped text.
        QString text = memoText(dialog.MapMemo()).remove('\n');
        EXPECT_TRUE(text.remove("  ").contains(QString(c.fragment).remove("  ")))
            << text.toStdString();
        const QColor colour = dialog.MapMemo()->palette().color(QPalette::Text);
        // Red text in the memo marks exactly the rejected files.
        EXPECT_EQ(colour == QColor(Qt::red), !c.good);
        EXPECT_EQ(dialog.summary().empty(), !c.good);
        if (c.good) {
            EXPECT_FALSE(text.contains("Неверный формат"));
        }
        dialog.show();
        // show() comes before the screenshot so that the dialog is laid out at its 900 x 480 size.
        ui::testing::saveScreenshot(&dialog, c.shot);
    }
    // A name typed in full is checked as it is typed.
    {
        TOpenSantCardDBFDialog typed(TOpenSantCardDBFDialog::Mode::Ini);
        auto* edit = typed.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        // Setting the edit's text alone must trigger the check; selectionChanged is not called
        // here, yet accepted() and file() follow the typed name.
        edit->setText(QString::fromStdString(f.goodIni.string()));
        EXPECT_TRUE(typed.accepted());
        EXPECT_EQ(typed.file(), f.goodIni);
    }
    // A name that is no readable file clears the panel.
    TOpenSantCardDBFDialog dialog(TOpenSantCardDBFDialog::Mode::Dbf);
    dialog.selectionChanged(QString::fromStdString(f.goodDbf.string()));
    // A good file is previewed first so that clearing the label, memo and verdict can be observed
    // for a path that does not exist.
    dialog.selectionChanged(QString::fromStdString((f.dir / "none.dbf").string()));
    EXPECT_TRUE(dialog.DBFLabel()->text().isEmpty());
    EXPECT_TRUE(dialog.MapMemo()->toPlainText().isEmpty());
    EXPECT_FALSE(dialog.accepted());
}

TEST(SantCardCommentDialog, TheKeyPrefixStaysWhateverIsTyped) {
    // The comment carries a key prefix. The dialog shows it only in the lockedPrefix label, never
    // in the editable memo.
    const std::string comment = CardListComment("list.dbf", "Сводка\r\nвторая", std::string("7"));
    TSantCardEditCommentDlg dialog(comment);
    EXPECT_FALSE(dialog.CommentMemo()->toPlainText().contains("AFD"));
    EXPECT_TRUE(dialog.lockedPrefix()->text().contains("НЕ ИЗМЕНЯТЬ!"));
    EXPECT_EQ(dialog.comment(), comment);
    dialog.CommentMemo()->setPlainText("Зарплата за декабрь\nвторая строка");
    // The memo's "\n" comes back as "\r\n", after the prefix of CardListCommentLockLength
    // characters taken from the original comment.
    EXPECT_EQ(dialog.comment(), comment.substr(0, CardListCommentLockLength(comment)) +
                                    "Зарплата за декабрь\r\nвторая строка");
    // Even a text that removes everything keeps the prefix.
    dialog.CommentMemo()->clear();
    EXPECT_EQ(dialog.comment(), comment.substr(0, CardListCommentLockLength(comment)));

    // A comment without a key prefix hides the label and round-trips unchanged.
    TSantCardEditCommentDlg plain("Исходный файл:\r\n  a.dbf\r\n");
    EXPECT_FALSE(plain.lockedPrefix()->isVisibleTo(&plain));
    EXPECT_EQ(plain.comment(), "Исходный файл:\r\n  a.dbf\r\n");
}

// The archive keeps the comment as Windows (1251) bytes: a character it cannot hold is refused
// at Ctrl+Enter with the characters named, the dialog stays open with the text as typed, and
// once mended the comment is taken.
TEST(SantCardCommentDialog, CharactersTheArchiveCannotHoldAreRefusedAtOk) {
    // ScriptedPrompt records each message box instead of showing it, so the test can count and
    // read them.
    ScriptedPrompt prompt;
    TSantCardEditCommentDlg dialog("Исходный файл:\r\n  a.dbf\r\n", nullptr, &prompt);
    dialog.show();
    // Making the dialog the active window lets the simulated keys reach the focused memo.
    QApplication::setActiveWindow(&dialog);
    QPlainTextEdit* memo = dialog.CommentMemo();
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // The two characters after the space cannot be encoded in CP1251, which makes them the ones
    // named in the refusal.
    lv::ui::testing::typeText(memo, QStringLiteral("Зарплата 密码"));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    // Processes pending events for 20 ms before the prompt is checked.
    QTest::qWait(20);
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages().back().caption, "Недопустимые символы");
    EXPECT_EQ(prompt.messages().back().text,
              "В тексте есть символы, которые нельзя сохранить (замените их): 密 码");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("Зарплата 密码")));

    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    // Two Backspaces remove exactly the two refused characters. The trailing space stays, as the
    // expected comment shows.
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Still one message: the accepted save raised no new prompt.
    EXPECT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(dialog.comment(), "Исходный файл:\r\n  a.dbf\r\nЗарплата ");
}

// The comment is typed and saved with the keys alone: Enter breaks the line, Ctrl+Enter is OK,
// and Tab leaves the text for the buttons, where Enter on OK saves too.
TEST(SantCardCommentDialog, TypedAndSavedWithTheKeysAlone) {
    // Runs the same typing twice, saving once by Ctrl+Enter in the memo and once by Tab then Enter
    // on the focused button.
    for (const bool byTab : {false, true}) {
        SCOPED_TRACE(byTab);
        TSantCardEditCommentDlg dialog("Исходный файл:\r\n  a.dbf\r\n");
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QPlainTextEdit* memo = dialog.CommentMemo();
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "dec");
        // A plain Return adds a line break to the text instead of closing the dialog; the break is
        // stored as CR LF.
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "2026");
        if (byTab) {
            QTest::keyClick(memo, Qt::Key_Tab);
            // After Tab the focused widget must be the OK button, which shows that Tab left the
            // memo instead of being typed into it.
            QWidget* ok = QApplication::focusWidget();
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(qobject_cast<QPushButton*>(ok)->text(), "OK");
            QTest::keyClick(ok, Qt::Key_Return);
        } else {
            QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.comment(), "Исходный файл:\r\n  a.dbf\r\ndec\r\n2026");
    }
}

TEST(SantCardWindow, ListsAreAddedCommentedAndDeleted) {
    SantCardFiles f;
    exchange::testing::ProgramFolder program;
    {
        // A sent list, and one whose date the grid cannot show.
        ZipArchive sent(f.cardDir / kSentCardLists, ZipArchive::Mode::Create,
                        ZipTextEncoding::Cp1251);
        sent.addBytes("x", "00420001.SantCard",
                      {.comment = "Исходный файл:\r\n  old.dbf\r\n",
                       .date = DateTime(*Date::fromYmd(2026, 11, 30), 17, 45, 10)});
        sent.commit();
    }
    CardListSetup setup;
    setup.cardListDir = f.cardDir;
    setup.kodb = "0042";
    setup.cryptoMode = core::CryptoMode::Gost;
    setup.crypto = exchange::testing::clientSends();
    ScriptedPrompt prompt;
    TSantCardForm window(setup, prompt);
    std::vector<ChosenCardList> choices;
    // Replaces the file dialog: true picks the INI, false the DBF, each returned with its check
    // text as the comment source.
    window.chooseList = [&](bool ini) -> std::optional<ChosenCardList> {
        const fs::path file = ini ? f.goodIni : f.goodDbf;
        const CardListCheck check = ini ? CheckIniList(file) : CheckDbfList(file);
        return ChosenCardList{file, check.text};
    };
    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), kSantCardCaption);
    // An empty pending grid still shows one row, with no selected name.
    EXPECT_EQ(window.StringGrid()->rowCount(), 1);
    EXPECT_EQ(window.selectedName(false), "");
    EXPECT_EQ(window.ArxStringGrid()->rowCount(), 1);
    EXPECT_EQ(window.selectedName(true), "00420001.SantCard");
    EXPECT_TRUE(memoText(window.ArxMemo()).contains("old.dbf"));

    // Adds the DBF, then imports the INI; both are numbered after the sent 00420001 as 00420002
    // and 00420003.
    window.AddSBtnClick();
    window.ImportSBtnClick();
    ASSERT_TRUE(prompt.messages().empty()) << prompt.messages().front().text;
    ASSERT_EQ(window.StringGrid()->rowCount(), 2);
    EXPECT_EQ(window.selectedName(false), "00420002.SantCard");
    EXPECT_TRUE(memoText(window.Memo()).startsWith("Исходный файл:\n  list.dbf\n"));
    // Selecting the second row switches the selection and the memo to that list.
    window.StringGrid()->setCurrentCell(1, 0);
    EXPECT_EQ(window.selectedName(false), "00420003.SantCard");
    EXPECT_TRUE(memoText(window.Memo()).contains("00421226.dbf"));

    // A comment edited: stored with CR LF, shown at once.
    window.editComment = [](const std::string& comment) -> std::optional<std::string> {
        return comment + "\r\nЗарплата за декабрь";
    };
    window.EditCommentSBtnClick();
    EXPECT_TRUE(memoText(window.Memo()).endsWith("\nЗарплата за декабрь"));
    EXPECT_TRUE(
        PendingListComment(f.cardDir, "00420003.SantCard")->ends_with("\r\nЗарплата за декабрь"));
    // An empty optional means the edit was cancelled, so the memo and the stored comment keep the
    // previous text.
    window.editComment = [](const std::string&) { return std::optional<std::string>(); };
    window.EditCommentSBtnClick();
    EXPECT_TRUE(memoText(window.Memo()).endsWith("\nЗарплата за декабрь"));
    ui::testing::saveScreenshot(&window, "sant_card_window");
    // Screenshots both tabs, then returns to the pending tab that the delete buttons act on.
    window.PageControl()->setCurrentIndex(1);
    ui::testing::saveScreenshot(&window, "sant_card_window_sent");
    window.PageControl()->setCurrentIndex(0);

    // Deleting: the selected entry goes; with the last one the archive.
    window.DelSBtnClick();
    ASSERT_EQ(window.StringGrid()->rowCount(), 1);
    EXPECT_EQ(window.selectedName(false), "00420002.SantCard");
    // Deleting the last pending list removes the pending archive file and leaves the placeholder
    // row and the not-found text in the memo.
    window.DelSBtnClick();
    EXPECT_EQ(window.StringGrid()->rowCount(), 1);
    EXPECT_EQ(window.selectedName(false), "");
    EXPECT_EQ(memoText(window.Memo()).toStdString(), "\n      Документ не найден    ");
    EXPECT_FALSE(fs::exists(f.cardDir / kPendingCardLists));
    window.DelSBtnClick();  // nothing selected: nothing happens
    // The sent archive is untouched by all the deletes.
    EXPECT_TRUE(fs::exists(f.cardDir / kSentCardLists));
    EXPECT_TRUE(prompt.problems().empty()) << prompt.problems();
}

// Crypto mode 1 through the window: the list protected with the key tables, its comment's key
// prefix kept through an edit, the bank reading it back; a cancelled key folder question adds
// nothing and shows nothing.
TEST(SantCardWindow, KeyTableListsKeepTheirKeyPrefixAndTheBankReadsThem) {
    SantCardFiles f;
    const fs::path medium = f.dir / "medium";
    exchange::testing::makeTestKeyTables({medium, "0042", {1, 2}, 1, 31});
    CardListSetup setup;
    setup.cardListDir = f.cardDir;
    setup.kodb = "0042";
    // In this mode the lists are protected with the key tables found in keyFolder.
    setup.cryptoMode = core::CryptoMode::KeyTables;
    setup.keyFolder = medium;
    int asked = 0;
    // Counts each request for a key folder and always answers as cancelled.
    setup.askKeyFolder = [&asked](const fs::path&) {
        ++asked;
        return std::optional<fs::path>();
    };
    ScriptedPrompt prompt;
    TSantCardForm window(setup, prompt);
    window.chooseList = [&](bool ini) -> std::optional<ChosenCardList> {
        const fs::path file = ini ? f.goodIni : f.goodDbf;
        return ChosenCardList{file, (ini ? CheckIniList(file) : CheckDbfList(file)).text};
    };
    // The real comment dialog, its text typed over.
    window.editComment = [](const std::string& comment) -> std::optional<std::string> {
        TSantCardEditCommentDlg dialog(comment);
        dialog.CommentMemo()->setPlainText("Зарплата за декабрь");
        return dialog.comment();
    };
    window.show();

    window.AddSBtnClick();
    ASSERT_TRUE(prompt.messages().empty()) << prompt.problems();
    ASSERT_EQ(window.selectedName(false), "00420001.SantCard");
    // The memo shows the locked key prefix line ahead of the source-file text, with CR LF shown as
    // line breaks.
    EXPECT_TRUE(
        memoText(window.Memo())
            .startsWith("AFD31               <-- НЕ ИЗМЕНЯТЬ!\n Исходный файл:\n  list.dbf"))
        << memoText(window.Memo()).toStdString();
    window.EditCommentSBtnClick();
    EXPECT_EQ(PendingListComment(f.cardDir, "00420001.SantCard"),
              std::string("AFD31               ") + kCardListCommentLock + "Зарплата за декабрь");
    EXPECT_TRUE(memoText(window.Memo()).endsWith("НЕ ИЗМЕНЯТЬ!\n Зарплата за декабрь"));
    {
        ZipArchive zip(f.cardDir / kPendingCardLists, ZipArchive::Mode::Read,
                       ZipTextEncoding::Cp1251);
        const auto e = zip.find("00420001.SantCard");
        ASSERT_TRUE(e);
        // Reads the stored entry back with the key tables, checking the original file name and
        // that the bytes are identical to the source DBF.
        const CardListUnprotectResult read = UnprotectCardList(zip.read(e->index), medium);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.originalName, "list.dbf");
        EXPECT_EQ(read.listBytes, readFile(f.goodDbf));
    }

    // Once a key table file is gone, Import and Add each ask for the key folder (asked reaches 2).
    // Cancelling leaves the pending archive byte for byte as it was, the grid unchanged and no
    // message shown.
    fs::remove(medium / "key00012.dbf");
    const std::string before = readFile(f.cardDir / kPendingCardLists);
    window.ImportSBtnClick();
    window.AddSBtnClick();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(prompt.messages().empty()) << prompt.problems();
    EXPECT_EQ(readFile(f.cardDir / kPendingCardLists), before);
    EXPECT_EQ(window.StringGrid()->rowCount(), 1);
    EXPECT_EQ(window.selectedName(false), "00420001.SantCard");
}

}  // namespace
}  // namespace lv::currency
