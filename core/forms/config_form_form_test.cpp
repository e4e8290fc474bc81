/*
 * Tests TfrmConfig by working its widgets, found by object name, the way a user would: values are
 * typed or clicked, "Ok" is pressed, and the result is checked by reopening the form on the same
 * stores or by reading the main INI file and the tables. The fixture seeds a fresh workspace with
 * one SprMain record and one CurMain record before each test. The Prompt is a ScriptedPrompt that
 * records messages and beeps. Tests that expect a refusal check the message text, the page that
 * becomes current, the focused widget and that no main INI file was written. Hooks such as
 * pickCaFile and proxyDialog are replaced by lambdas, so no real file or proxy dialog is needed.
 */
#include "core/forms/config_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <set>

#include "core/forms/proxy_form.h"
#include "core/forms/text_fit_test_util.h"
#include "core/settings/password_scramble.h"
#include "core/startup/workspace_test_util.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using ui::testing::onNextModal;
using ui::testing::saveScreenshot;

class ConfigForm : public ::testing::Test {
  protected:
    // The Bink folder is placed under the data root and created up front; the first test expects
    // client.cfg to appear in it after a save. The single SprMain record is then filled through an
    // edit/post pair and the table is closed again, so the form opens it itself.
    ConfigForm() {
        ws.layout.binkDir = ws.layout.dataRoot / "Bink";
        fs::create_directories(ws.layout.binkDir);
        sprMain.open();
        sprMain.first();
        sprMain.edit();
        sprMain.setText("INNPL", "7701234567");
        sprMain.setText("MFOPL", "044525225");
        sprMain.setText("BANKPL", "АКБ \"Ларвит\"");
        sprMain.setText("GORPL", "Москва");
        sprMain.setText("TELBANK", "84951234567");
        sprMain.setText("BINK", "ZMH");
        sprMain.setInteger("PORT", 1);
        sprMain.setInteger("BAUD", 9600);
        sprMain.setText("CODETYPE", "2");
        sprMain.setText("FTPADR", "ftp.bank.example");
        sprMain.setDate("DATWH", *Date::fromYmd(2026, 12, 11));
        sprMain.post();
        sprMain.close();
        // With currency 978 the Admin test sees the page "Валютные документы" (index 7). The tests
        // that first call setCurrency(810) expect that page hidden.
        setCurrency(978);
    }
    // Keeps exactly one CurMain record. It creates the table when the file is missing, appends
    // when the table is empty, and otherwise edits the first record, so a second call overwrites
    // the first. OpenForScope closes the table when the function returns.
    void setCurrency(int cur) {
        const fs::path path = ws.layout.basesDir / "CurMain.dbf";
        if (!fs::exists(path))
            xbase::DbfTable::create(path.string(), fieldDefinitions(TableId::CurMain));
        data::OpenForScope open(curMain);
        curMain.first();
        if (curMain.isEmpty()) {
            curMain.append();
        } else {
            curMain.edit();
        }
        curMain.setInteger("CUR", cur);
        curMain.setText("CURNAME", "Евро");
        curMain.setText("CURLAT", "EUR");
        curMain.post();
    }
    // Built anew for each form and each LoadConfig call, so every reopen reads what the last save
    // wrote.
    ConfigStores stores() { return {ws.layout, sprMain, curMain}; }
    // A missing name is recorded as a test failure that carries the name, and the null result is
    // still returned to the caller.
    template <class W>
    static W* child(QWidget& form, const char* name) {
        W* w = form.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Visits only the visible tabs and photographs each one as prefix plus the 1-based page
    // number; clippedTexts must come back empty, so no label on any page may be cut off. It ends
    // on page 0 so the caller starts from the first page.
    void shootEveryPage(TfrmConfig& form, const QString& prefix) {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        for (int i = 0; i < form.pages()->count(); ++i) {
            if (!form.pages()->isTabVisible(i)) continue;
            form.pages()->setCurrentIndex(i);
            QApplication::processEvents();
            EXPECT_FALSE(saveScreenshot(&form, prefix + QString::number(i + 1)).isEmpty());
            EXPECT_EQ(testing::clippedTexts(&form).join('\n'), "") << "page " << i + 1;
        }
        form.pages()->setCurrentIndex(0);
    }

    // Each test gets its own temporary workspace, and both tables are bound to files in its bases
    // folder.
    testing::Workspace ws;
    xbase::DbfTable sprMain{(ws.layout.basesDir / "SprMain.dbf").string()};
    xbase::DbfTable curMain{(ws.layout.basesDir / "CurMain.dbf").string()};
    ScriptedPrompt prompt;
};

TEST_F(ConfigForm, AValueChangedOnEveryPageIsKeptAfterSaveAndReopen) {
    // The new archive folder exists on disk before its path is typed into "edArhiv".
    const fs::path newArhiv = ws.tmp / "Архив2";
    fs::create_directories(newArhiv);
    {
        TfrmConfig form(stores(), "Admin", prompt);
        EXPECT_EQ(form.windowTitle(), "Конфигурация программы");
        // Only the close-button bit is compared, against the TitleOnly dialog frame.
        EXPECT_EQ(form.windowFlags() & Qt::WindowCloseButtonHint,
                  ui::dialogFlags(ui::DialogFrame::TitleOnly) & Qt::WindowCloseButtonHint);
        ASSERT_EQ(form.pages()->count(), 9);
        EXPECT_EQ(form.pages()->tabText(7), "Валютные документы");
        EXPECT_TRUE(form.pages()->isTabVisible(7));
        shootEveryPage(form, QStringLiteral("config_form_page"));

        // 1: OKATO takes digits only; the client kind 3 shows its BIC.
        QLineEdit* okato = child<QLineEdit>(form, "DBEdit5");
        okato->setFocus();
        // The "a" is dropped while typing and costs exactly one beep, leaving the 11 digits
        // "12345678901".
        ui::testing::typeText(okato, QStringLiteral("1234a5678901"));
        EXPECT_EQ(okato->text(), "12345678901");
        EXPECT_EQ(prompt.beeps(), 1);
        child<QLineEdit>(form, "edMaster1")->setText(QStringLiteral("Иванов И.И."));
        QComboBox* kind = child<QComboBox>(form, "cbTypeCl");
        EXPECT_TRUE(child<QLineEdit>(form, "edBic")->isHidden());
        kind->setCurrentIndex(3);
        // QComboBox::activated is a user-interaction signal that setCurrentIndex does not emit, so
        // the test emits it itself to run the handler that shows the BIC field for kind 3.
        emit kind->activated(3);
        EXPECT_FALSE(child<QLineEdit>(form, "edBic")->isHidden());
        child<QLineEdit>(form, "edBic")->setText(QStringLiteral("044525999"));
        // 2: a folder, for the next start.
        child<QLineEdit>(form, "edArhiv")->setText(ui::toQString(newArhiv.string()));
        // 3
        child<QSpinBox>(form, "seNpach")->setValue(15);
        child<QSpinBox>(form, "seNds")->setValue(20);
        // 4: FTP instead of the modem.
        child<QRadioButton>(form, "rbFTP")->click();
        EXPECT_TRUE(child<QWidget>(form, "gbModem")->isHidden());
        EXPECT_FALSE(child<QWidget>(form, "gbFtp")->isHidden());
        child<QLineEdit>(form, "edFtpHost")->setText(QStringLiteral("ftp.new.example"));
        child<QSpinBox>(form, "seFtpPort")->setValue(2121);
        child<QCheckBox>(form, "cbPassive")->setChecked(false);
        // The proxy button follows the "cbProxy" box: disabled while it is unchecked, enabled once
        // it is checked.
        EXPECT_FALSE(child<QPushButton>(form, "btnProxy")->isEnabled());
        child<QCheckBox>(form, "cbProxy")->setChecked(true);
        EXPECT_TRUE(child<QPushButton>(form, "btnProxy")->isEnabled());
        form.pages()->setCurrentIndex(3);
        QApplication::processEvents();
        EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("config_form_page4_ftp")).isEmpty());
        // 5: the external coder.
        EXPECT_TRUE(child<QLineEdit>(form, "edCodeCommand")->isHidden());
        child<QRadioButton>(form, "RadioButton3")->click();
        EXPECT_FALSE(child<QLineEdit>(form, "edCodeCommand")->isHidden());
        child<QLineEdit>(form, "edCodeCommand")->setText(QStringLiteral("coder -e %s %s"));
        form.pages()->setCurrentIndex(4);
        QApplication::processEvents();
        EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("config_form_page5_external")).isEmpty());
        // 6: fast printing enables its boxes.
        EXPECT_FALSE(child<QCheckBox>(form, "cbFastTxt")->isEnabled());
        child<QRadioButton>(form, "ViewRBtn2")->click();
        EXPECT_TRUE(child<QCheckBox>(form, "cbFastTxt")->isEnabled());
        child<QCheckBox>(form, "cbFastTxt")->setChecked(false);
        // 7, 8, 9
        child<QCheckBox>(form, "cbZip")->setChecked(true);
        child<QLineEdit>(form, "edFullName")->setText(QStringLiteral("ООО \"Ромашка\" полностью"));
        child<QCheckBox>(form, "cb1C")->setChecked(true);

        // The save succeeds and closes with Accepted. A changed folder is not applied at once:
        // saved() lists its key ("Архив") in foldersForNextStart, and the last message contains
        // kFoldersNextStartText.
        QTest::mouseClick(form.btSave(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        ASSERT_TRUE(form.saved());
        EXPECT_EQ(form.saved()->foldersForNextStart, std::vector<std::string>{"Архив"});
        ASSERT_FALSE(prompt.messages().empty());
        EXPECT_NE(prompt.messages().back().text.find(kFoldersNextStartText), std::string::npos);
    }
    // The first form is destroyed at the closing brace, so the reopened form reads only what the
    // save stored.
    EXPECT_EQ(prompt.problems(), "");

    TfrmConfig again(stores(), "Admin", prompt);
    EXPECT_EQ(child<QLineEdit>(again, "DBEdit5")->text(), "12345678901");
    EXPECT_EQ(child<QLineEdit>(again, "edMaster1")->text(), "Иванов И.И.");
    EXPECT_EQ(child<QComboBox>(again, "cbTypeCl")->currentIndex(), 3);
    EXPECT_EQ(child<QLineEdit>(again, "edBic")->text(), "044525999");
    // Folder paths go to the main INI file, section "Config".
    EXPECT_EQ(IniFile(ws.layout.mainIni).readString("Config", "PathArhiv"), newArhiv.string());
    EXPECT_EQ(child<QSpinBox>(again, "seNpach")->value(), 15);
    EXPECT_EQ(child<QSpinBox>(again, "seNds")->value(), 20);
    EXPECT_TRUE(child<QRadioButton>(again, "rbFTP")->isChecked());
    EXPECT_EQ(child<QLineEdit>(again, "edFtpHost")->text(), "ftp.new.example");
    EXPECT_EQ(child<QSpinBox>(again, "seFtpPort")->value(), 2121);
    EXPECT_FALSE(child<QCheckBox>(again, "cbPassive")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(again, "cbProxy")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(again, "RadioButton3")->isChecked());
    EXPECT_EQ(child<QLineEdit>(again, "edCodeCommand")->text(), "coder -e %s %s");
    EXPECT_TRUE(child<QRadioButton>(again, "ViewRBtn2")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(again, "cbFastTxt")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(again, "cbZip")->isChecked());
    EXPECT_EQ(child<QLineEdit>(again, "edFullName")->text(), "ООО \"Ромашка\" полностью");
    EXPECT_TRUE(child<QCheckBox>(again, "cb1C")->isChecked());
    EXPECT_TRUE(fs::exists(ws.layout.binkDir / "client.cfg"));
}

// Checked as user "Петров", who is not "Admin": the folders and the payer field are read-only, and
// the coder and key choices and the client kind are disabled.
TEST_F(ConfigForm, AnOperatorMayNotChangeAdminSettings_RefusalsKeepTheDialogOpen) {
    setCurrency(810);
    TfrmConfig form(stores(), "Петров", prompt);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(form.pages()->isTabVisible(7));
    EXPECT_TRUE(child<QLineEdit>(form, "edBases")->isReadOnly());
    EXPECT_FALSE(child<QRadioButton>(form, "RadioButton3")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(form, "RadioButton1")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(form, "rbKey2")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(form, "cbTypeCl")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(form, "edPlat1")->isReadOnly());

    // Ten digits where OKATO needs 11. The save is made from page 6 to show that the refusal
    // selects page 1 and focuses the field, with the dialog still open and Rejected.
    child<QLineEdit>(form, "DBEdit5")->setText(QStringLiteral("1234567890"));
    form.pages()->setCurrentIndex(5);
    QTest::mouseClick(form.btSave(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages().back().caption, "Ошибка");
    EXPECT_EQ(prompt.messages().back().text, "Поле \"ОКАТО\" должно быть 11 символов!");
    EXPECT_EQ(form.pages()->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(form, "DBEdit5"));

    // The emptied OKATO passes this time, and the batch number 120 is the next refusal, shown on
    // page 3. No main INI file exists yet, so nothing at all was written.
    child<QLineEdit>(form, "DBEdit5")->clear();
    child<QSpinBox>(form, "seNpach")->setValue(120);
    QTest::mouseClick(form.btSave(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(prompt.messages().back().text, "Номер пачки должен быть от 0 до 99!");
    EXPECT_EQ(form.pages()->currentIndex(), 2);
    EXPECT_FALSE(fs::exists(ws.layout.mainIni));

    // 99, the top of the allowed range, is accepted.
    child<QSpinBox>(form, "seNpach")->setValue(99);
    QTest::mouseClick(form.btSave(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The currency page stays hidden here, both for "Admin" and for the currency 810.
    EXPECT_EQ(prompt.problems(), "");
}

// A hidden page is out of reach of every key that walks the pages: from the pages and from the
// tab bar, forwards and backwards, round the whole ring and more.
TEST_F(ConfigForm, NoKeyReachesTheHiddenCurrencyPage) {
    setCurrency(810);
    TfrmConfig form(stores(), "Admin", prompt);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTabWidget* pages = form.pages();
    const int hidden = 7;
    ASSERT_EQ(pages->tabText(hidden), "Валютные документы");
    ASSERT_FALSE(pages->isTabVisible(hidden));

    // onTabBar sends the key to the focused tab bar; otherwise it goes to the focused widget, as
    // Ctrl+Tab is used inside a page.
    struct Walk {
        const char* name;
        bool onTabBar;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Walk walks[] = {
        {"Ctrl+Tab", false, Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", false, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {"Right on the tabs", true, Qt::Key_Right, Qt::NoModifier},
        {"Left on the tabs", true, Qt::Key_Left, Qt::NoModifier},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        // The walk to the Left starts on the last page so it has pages to move through; every
        // other walk starts on the first.
        pages->setCurrentIndex(w.key == Qt::Key_Left ? pages->count() - 1 : 0);
        std::set<int> seen = {pages->currentIndex()};
        // Twice the page count (18 presses for 9 pages) goes round the ring and further, so any
        // wrap that lands on the hidden page would show.
        for (int i = 0; i < 2 * pages->count(); ++i) {
            QWidget* target =
                w.onTabBar ? static_cast<QWidget*>(pages->tabBar()) : QApplication::focusWidget();
            // When nothing has focus the key goes to the tab widget itself.
            if (target == nullptr) target = pages;
            if (w.onTabBar) pages->tabBar()->setFocus();
            QTest::keyClick(target, w.key, w.modifiers);
            seen.insert(pages->currentIndex());
        }
        EXPECT_EQ(seen.count(hidden), 0u);
        // With 9 pages, exactly 8 distinct pages must be seen: each visible page is reachable and
        // the hidden one never is.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(pages->count() - 1));
    }
}

// The certificate file is kept relative to the program folder when chosen under it, a file
// that is not there is refused on the page "Связь", and the two switches are written as flags.
TEST_F(ConfigForm, FtpServerVerificationIsSavedWithTheFtpSettings) {
    // One certificate lies under the program folder and one outside it. Both hold only a header
    // line, since only their existence is checked here.
    const fs::path inProgram = ws.layout.programDir / "certs" / "bank-ca.pem";
    const fs::path outside = ws.tmp / "ca" / "root.pem";
    for (const fs::path& f : {inProgram, outside}) {
        fs::create_directories(f.parent_path());
        writeFileAtomic(f, "-----BEGIN CERTIFICATE-----\n");
    }
    {
        // The FTP verification fields are open to an operator as well, not only to "Admin".
        TfrmConfig form(stores(), "Петров", prompt);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        child<QRadioButton>(form, "rbFTP")->click();
        QLineEdit* caFile = child<QLineEdit>(form, "edFtpCaFile");
        QCheckBox* systemCa = child<QCheckBox>(form, "cbFtpSystemCa");
        QCheckBox* oldTls = child<QCheckBox>(form, "cbFtpOldTls");
        EXPECT_TRUE(caFile->text().isEmpty());
        EXPECT_FALSE(systemCa->isChecked());
        EXPECT_FALSE(oldTls->isChecked());
        EXPECT_TRUE(oldTls->toolTip().contains(QStringLiteral("Ослабляет защиту")));

        std::string pickedFrom;
        fs::path chosen = outside;
        // The picker records where it was asked to start and returns whatever "chosen" holds at
        // click time.
        form.pickCaFile = [&](const std::string& start) {
            pickedFrom = start;
            return chosen.string();
        };
        child<QToolButton>(form, "btnFtpCaFile")->click();
        // With the field empty the picker starts at the program folder, and a file chosen outside
        // that folder is shown with its absolute path.
        EXPECT_EQ(pickedFrom, ws.layout.programDir.string());
        EXPECT_EQ(caFile->text(), ui::toQString(outside.string()));
        chosen = inProgram;
        child<QToolButton>(form, "btnFtpCaFile")->click();
        EXPECT_EQ(pickedFrom, outside.string());  // the picker opens at the current file
        // A file chosen under the program folder is shown relative to it.
        EXPECT_EQ(caFile->text(), "certs/bank-ca.pem");
        // The file takes precedence over the system's certificates.
        EXPECT_FALSE(systemCa->isEnabled());
        oldTls->setChecked(true);
        form.pages()->setCurrentIndex(3);
        QApplication::processEvents();
        EXPECT_FALSE(saveScreenshot(&form, QStringLiteral("config_form_page4_tls")).isEmpty());

        // A relative name that does not exist is refused on page index 3 ("Связь") even though
        // page 0 is current, with the focus on the file field and no INI written.
        caFile->setText(QStringLiteral("missing.pem"));
        form.pages()->setCurrentIndex(0);
        QTest::mouseClick(form.btSave(), Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(prompt.messages().size(), 1u);
        EXPECT_EQ(prompt.messages().back().text, "Файл сертификата \"missing.pem\" не найден!");
        EXPECT_EQ(form.pages()->currentIndex(), 3);
        EXPECT_EQ(QApplication::focusWidget(), caFile);
        EXPECT_FALSE(fs::exists(ws.layout.mainIni));

        // The surrounding spaces are trimmed before the check and the save; the INI below holds
        // the bare relative path.
        caFile->setText(QStringLiteral(" certs/bank-ca.pem "));
        QTest::mouseClick(form.btSave(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    const IniFile ini(ws.layout.mainIni);
    EXPECT_EQ(ini.readString("Config", "FtpCaFile"), "certs/bank-ca.pem");
    // Both switches are stored as the strings "0" and "1".
    EXPECT_EQ(ini.readString("Config", "FtpSystemCa"), "0");
    EXPECT_EQ(ini.readString("Config", "FtpOldTls"), "1");

    // Without a file the system's certificates may be chosen; the modem transport does not
    // judge a file it does not use.
    ConfigValues v = LoadConfig(stores(), "Петров");
    EXPECT_EQ(v.ftpCaFile, "certs/bank-ca.pem");
    EXPECT_TRUE(v.ftpOldTls);
    {
        TfrmConfig again(stores(), "Петров", prompt);
        EXPECT_EQ(child<QLineEdit>(again, "edFtpCaFile")->text(), "certs/bank-ca.pem");
        EXPECT_TRUE(child<QCheckBox>(again, "cbFtpOldTls")->isChecked());
        child<QLineEdit>(again, "edFtpCaFile")->clear();
        EXPECT_TRUE(child<QCheckBox>(again, "cbFtpSystemCa")->isEnabled());
        child<QCheckBox>(again, "cbFtpSystemCa")->setChecked(true);
        child<QCheckBox>(again, "cbFtpOldTls")->setChecked(false);
        QTest::mouseClick(again.btSave(), Qt::LeftButton);
        EXPECT_EQ(again.result(), QDialog::Accepted);
    }
    const IniFile after(ws.layout.mainIni);
    EXPECT_EQ(after.readString("Config", "FtpCaFile"), "");
    EXPECT_EQ(after.readString("Config", "FtpSystemCa"), "1");
    EXPECT_EQ(after.readString("Config", "FtpOldTls"), "0");
    v = LoadConfig(stores(), "Петров");
    // Only useFtp changes between the two calls, with the same missing file: with the modem the
    // result is false, with FTP it is true.
    v.useBink = true;
    v.useFtp = false;
    v.ftpCaFile = "gone.pem";
    EXPECT_FALSE(CheckFtpCaFile(ws.layout, v));
    v.useFtp = true;
    EXPECT_TRUE(CheckFtpCaFile(ws.layout, v));
    EXPECT_EQ(prompt.problems(), "");
}

// The server key the bank gave is typed into its field: a value that is neither a fingerprint
// nor a pin is refused on the page "Связь" with the focus on it; a fingerprint with colons is
// kept as typed; with the system's certificates checked the field is not used.
TEST_F(ConfigForm, ServerKeyTypedAsTheBankGaveIt) {
    const std::string fingerprint =
        "69:0D:AB:B7:68:8B:AC:41:9D:1E:63:FF:6E:B9:E1:30:DC:2B:EE:71:45:96:CD:9B:56:6E:13:54:8F:"
        "BC:1D:F2";
    {
        TfrmConfig form(stores(), "Петров", prompt);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        child<QRadioButton>(form, "rbFTP")->click();
        QLineEdit* key = child<QLineEdit>(form, "edFtpServerKey");
        form.pages()->setCurrentIndex(3);
        EXPECT_TRUE(key->isEnabled());
        key->setFocus();
        // A partial fingerprint is refused on the page "Связь" with the focus on the key field,
        // and nothing is written.
        QTest::keyClicks(key, QStringLiteral("69:0D:AB"));
        form.pages()->setCurrentIndex(0);
        QTest::mouseClick(form.btSave(), Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(prompt.messages().size(), 1u);
        EXPECT_TRUE(prompt.messages().back().text.starts_with("Ключ сервера указан неверно"));
        EXPECT_EQ(form.pages()->currentIndex(), 3);
        EXPECT_EQ(QApplication::focusWidget(), key);
        EXPECT_FALSE(fs::exists(ws.layout.mainIni));

        key->clear();
        // A leading space is typed on purpose; the INI keeps the fingerprint without it and with
        // its colons.
        QTest::keyClicks(key, ui::toQString(" " + fingerprint));
        QTest::mouseClick(form.btSave(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(IniFile(ws.layout.mainIni).readString("Config", "FtpServerKey"), fingerprint);
    {
        TfrmConfig again(stores(), "Петров", prompt);
        QLineEdit* key = child<QLineEdit>(again, "edFtpServerKey");
        EXPECT_EQ(key->text(), ui::toQString(fingerprint));
        // Checking the system certificates disables the key field.
        child<QCheckBox>(again, "cbFtpSystemCa")->setChecked(true);
        EXPECT_FALSE(key->isEnabled());
    }
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(ConfigForm, ProxyAndDialUpDialogs) {
    TfrmConfig form(stores(), "Admin", prompt);
    form.show();
    child<QRadioButton>(form, "rbFTP")->click();
    child<QCheckBox>(form, "cbProxy")->setChecked(true);
    // The hook builds a real TfrmProxy on the same main INI file. onNextModal runs its callback
    // once exec opens the dialog, and that callback drives the dialog to the end.
    form.proxyDialog = [this](QWidget* parent) {
        TfrmProxy dlg(ws.layout.mainIni, prompt, parent);
        onNextModal([&](QWidget*) {
            EXPECT_EQ(dlg.cmbProxyType()->count(), 10);
            EXPECT_EQ(dlg.edProxyPass()->echoMode(), QLineEdit::Password);
            dlg.edProxyHost()->setText(QStringLiteral("proxy.local"));
            dlg.edProxyPass()->setText(QStringLiteral("прокси"));
            dlg.edProxyPort()->setText(QStringLiteral("abc"));
            dlg.cmbProxyType()->setCurrentIndex(4);
            EXPECT_FALSE(saveScreenshot(&dlg, QStringLiteral("proxy_form")).isEmpty());
            // The port "abc" is refused with a message and the dialog stays visible; the retry
            // with 3128 closes it, so exec returns Accepted.
            dlg.btSave()->click();  // refused: the dialog stays
            EXPECT_TRUE(dlg.isVisible());
            dlg.edProxyPort()->setText(QStringLiteral("3128"));
            dlg.btSave()->click();
        });
        EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    };
    child<QPushButton>(form, "btnProxy")->click();
    EXPECT_EQ(prompt.messages().back().text, "\"abc\" не является целым числом");
    const IniFile ini(ws.layout.mainIni);
    EXPECT_EQ(ini.readString("Config", "ProxyHost"), "proxy.local");
    EXPECT_EQ(ini.readString("Config", "ProxyPort"), "3128");
    // The proxy type is stored as the index of the combo box entry, here 4.
    EXPECT_EQ(ini.readString("Config", "ProxyType"), "4");

    // The dial-up dialog is opened directly on the main INI file rather than through "btnInter".
    TfrmInterSetup inter(ws.layout.mainIni, prompt);
    inter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inter));
    inter.edElement()->setText(QStringLiteral("Банк"));
    inter.edInterPass()->setText(QStringLiteral("секрет"));
    inter.cbAutoConnect()->setChecked(true);
    inter.edConnect()->setText(QStringLiteral("nmcli con up id %n"));
    EXPECT_FALSE(saveScreenshot(&inter, QStringLiteral("inter_setup_form")).isEmpty());
    inter.btSave()->click();
    const IniFile after(ws.layout.mainIni);
    // The password is stored scrambled; UnscramblePassword gives back the text as typed, and a
    // reopened dialog shows it unscrambled.
    EXPECT_EQ(UnscramblePassword(after.readString("Config", "InterPass")), "секрет");
    EXPECT_EQ(after.readString("Config", "AutoInterConnect"), "1");
    TfrmInterSetup reopened(ws.layout.mainIni, prompt);
    EXPECT_EQ(reopened.edInterPass()->text(), "секрет");
    EXPECT_EQ(reopened.edConnect()->text(), "nmcli con up id %n");
    EXPECT_EQ(prompt.problems(), "");
}

}  // namespace
}  // namespace lv::core
