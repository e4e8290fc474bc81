// The main window as the assembled program wires it (the factory main.cpp uses, not test
// seams): every step of a built unit is set, every command either does its work or says that
// it is not available yet, and the built ones work through their real windows.
#include "app/start_form_wiring.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <map>
#include <set>

#include "app/startup_seams.h"
#include "core/forms/arx_date_select_form.h"
#include "core/forms/exit_dlg.h"
#include "core/forms/main_speed_bar.h"
#include "core/forms/new_shortcut_form.h"
#include "core/forms/password_dlg.h"
#include "core/startup/not_built.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "core/storage/table_schemas.h"
#include "core/text/text_helpers.h"
#include "exchange/forms/text_docs_form.h"
#include "platform/base/fileio.h"
#include "platform/ui/qt_prompt.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;

struct StartFixedLogin : core::LoginWindow {
    std::optional<core::LoginCredentials> askLogin(const std::string&) override { return creds; }
    core::LoginCredentials creds;
};

// A started workspace, its user logged in, and the main window wired as the program wires it.
struct WiredForm {
    // The order matters. The data module opens on the workspace, the missing tables of kind 0 are
    // created, and OTKAZ.DBF is made explicitly with its schema. Table paths are then assigned,
    // the user logs in, and only then is the form built and wired.
    explicit WiredForm(const std::string& user = "Admin", const std::string& password = "secret") {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        core::createMissingTables(ws.layout, 0);
        xbase::DbfTable::create((ws.layout.basesDir / "OTKAZ.DBF").string(),
                                core::fieldDefinitions(core::TableId::Otkaz));
        dm.AssignTablePaths(ws.layout);
        StartFixedLogin login;
        login.creds = {user, password};
        EXPECT_TRUE(dm.Login(login));
        form = std::make_unique<core::TStartForm>(dm, prompt);
        wireStartForm(*form, dm, prompt);
        // The form is given a run state whose file list already holds a value, as the session
        // wiring would otherwise ensure.
        core::RunState state;
        state.FilesToSend.emplace();
        form->setRunState(state);
    }
    // Members are declared so that dm is built after prompt, which it uses. The form, declared
    // last, is destroyed first, before the data module and prompt it refers to.
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    std::unique_ptr<core::TStartForm> form;
};

// Only checks that makeStartupSeams leaves none of these seams empty; it neither runs them nor
// needs a login.
TEST(AssembledProgram, TheStartUpStepsOfEveryBuiltPartAreSet) {
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm(prompt);
    const core::StartupSeams s = makeStartupSeams(dm, prompt);
    EXPECT_TRUE(s.createMissingTables);
    EXPECT_TRUE(s.fieldWidth);
    EXPECT_TRUE(s.upgradeTable);
    EXPECT_TRUE(s.createIndexTags);
    EXPECT_TRUE(s.packTable);
    EXPECT_TRUE(s.fillDefaultDirectoryRows);
    EXPECT_TRUE(s.startNewDay);
    EXPECT_TRUE(s.pause);
    EXPECT_TRUE(s.showSettings);
    EXPECT_TRUE(s.writeClientCfg);
    EXPECT_TRUE(s.checkKeyDiskette);
    EXPECT_TRUE(s.selfTest);
    EXPECT_TRUE(s.showRegistration);
    EXPECT_TRUE(s.processRegistrationFiles);
}

// Covers fields set directly in wireStartForm and those a unit sets (backup, reception window,
// processing of received files).
TEST(AssembledProgram, TheWindowsOfEveryBuiltCommandAreSet) {
    WiredForm f;
    core::TStartForm& form = *f.form;
    EXPECT_TRUE(form.loginDialog);
    EXPECT_TRUE(form.unlockDialog);
    EXPECT_TRUE(form.passwordDialog);
    EXPECT_TRUE(form.shortcutDialog);
    EXPECT_TRUE(form.createWorkspace);
    EXPECT_TRUE(form.informationCheckSeams.createMissingTables);
    EXPECT_TRUE(form.informationCheckSeams.packTable);
    EXPECT_TRUE(form.informationCheckSeams.pause);
    EXPECT_TRUE(form.backup);
    EXPECT_TRUE(form.receptionWindow);
    EXPECT_TRUE(form.processReceivedFiles);
}

TEST(AssembledProgram, EveryCommandDoesItsWorkOrSaysItIsNotAvailableAndChangesNothing) {
    WiredForm f;
    // The exact set of items that commandBuilt must report as built. Any item the form lists but
    // this set does not must be unbuilt.
    const std::set<std::string> built = {
        "ExitMItem",
        "ExitSItem",
        "CustomizeMItem",
        "CustomizePItem",
        "LockMItem",
        "LockSItem",
        "ReIndexMItem",
        "ChangePasswMItem",
        "ConverSprKlidMItem",
        "ConverArxDokMItem",
        "nShortLV",
        "HelpContentsMItem",
        "ConfigMItem",
        "ConfigSItem",
        "CreateArxMItem",
        "CreateCopySItem",
        "RestoreArxMItem",
        "RestoreSItem",
        "ClrArhItem",
        "LinkBankMItem",
        "LinkBankSItem",
        "PriemMItem",
        "SprKlientMItem",
        "SKliDSItem",
        "SprKlientPItem",
        "SprBankMItem",
        "SBankSItem",
        "SprBankPItem",
        "SprNazPlat",
        "SNaznSItem",
        "SprNaznPltPItem",
        "SprBudKlass",
        "N19",
        "SprOsnov",
        "N20",
        "SprTip",
        "N21",
        "SptStat",
        "N22",
        "ArxVipiskiMItem",
        "VipiskaSItem",
        "AllFBank",
        "DocsFBankSItem",
        "LettersSItem",
        "KFBankItem",
        "RegMenuItem",
        "nDebetReestr",
        "PlatToBankMItem",
        "SelfDocsMItem",
        "PlatToBankSItem",
        "PlatFromBankMItem",
        "PlatFBankSItem",
        "ArxivMItem",
        "ArxPlatSItem",
        "ArxivBankMItem",
        "ArxBPlatSItem",
        "AboutMItem",
        "ViewModemLogMItem",
        "ViewFTPLogMItem",
        "QueryDocMItem",
        "NewUserMItem",
        "EditUserMItem",
        "TextDocsToBankMItem",
        "TextDocsToBankSItem",
        "Item1c",
        "It1C",
        "ImportDocsMItem",
        "itTextCurDoc",
        "nFreeDocsToBank",
        "itCurrencyDoc",
        "N6",
        "itCurFromBank",
        "nFreeDocsFromBank",
    };
    // A snapshot of every file under the data root, compared at the end to show that the unbuilt
    // commands wrote nothing.
    const auto before = core::testing::fileContents(f.ws.layout.dataRoot);
    int notBuilt = 0;
    // Guards against an empty or shrunk item list letting the loop pass without checking anything.
    ASSERT_GT(f.form->commandItems().size(), 70u);
    for (const std::string& item : f.form->commandItems()) {
        SCOPED_TRACE(item);
        EXPECT_EQ(f.form->commandBuilt(item), built.count(item) == 1);
        if (f.form->commandBuilt(item)) continue;
        // Each unbuilt command must add exactly one message to the scripted prompt.
        const std::size_t said = f.prompt.messages().size();
        f.form->runCommand(item);
        ASSERT_EQ(f.prompt.messages().size(), said + 1);
        const std::string& text = f.prompt.messages().back().text;
        // These two items answer with the no-action text rather than the not-built text, and they
        // are not counted as not built.
        if (item == "N12" || item == "FRDesignerMItem") {
            EXPECT_EQ(text, core::kNoActionText);
        } else {
            EXPECT_EQ(text, core::kNotBuiltText);
            ++notBuilt;
        }
    }
    EXPECT_EQ(notBuilt, 0);  // the last one, the tool bar's "Письма", is built too
    EXPECT_EQ(core::testing::fileContents(f.ws.layout.dataRoot), before);
    EXPECT_EQ(f.prompt.problems(), "");
}

// "О программе..." shows the version of the running program file; the log viewers show the
// workspace's logs or say that there is none, and change no file.
TEST(AssembledProgram, AboutBoxAndLogViewers) {
    WiredForm f;
    createFolders(f.ws.layout.logDir);
    // The log has CRLF line ends and an empty middle line. The viewer shows it with LF line ends,
    // the empty line as a single space and no trailing newline: "220 ready\r\n\r\n221 bye\r\n"
    // becomes "220 ready\n \n221 bye".
    writeFileAtomic(f.ws.layout.logDir / "SantFTPClient.log", "220 ready\r\n\r\n221 bye\r\n");
    const auto before = core::testing::fileContents(f.ws.layout.dataRoot);
    QString caption;
    QString version;
    // Runs when the next modal window appears: it records the caption and the version label, then
    // clicks OK so that runCommand returns.
    onNextModal([&](QWidget* w) {
        caption = w->windowTitle();
        if (auto* label = w->findChild<QLabel*>(QStringLiteral("Version"))) version = label->text();
        w->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    f.form->runCommand("AboutMItem");
    EXPECT_EQ(caption.toStdString(), "О программе ");
    EXPECT_EQ(version.toStdString(), "(Клиентская часть)    Версия " + core::GetProgramVersion());

    QString shown;
    onNextModal([&](QWidget* w) {
        caption = w->windowTitle();
        shown = w->findChild<QPlainTextEdit*>(QStringLiteral("ModemMemo"))->toPlainText();
        w->close();
    });
    f.form->runCommand("ViewFTPLogMItem");
    EXPECT_EQ(caption.toStdString(), "Протокол работы FTP клиента");
    EXPECT_EQ(shown.toStdString(), "220 ready\n \n221 bye");

    // The workspace has no mail program's folder: that is what the viewer says.
    f.form->runCommand("ViewModemLogMItem");
    // No window opens here: the missing mail folder is reported as a prompt message under the
    // viewer's caption.
    ASSERT_FALSE(f.prompt.messages().empty());
    EXPECT_EQ(f.prompt.messages().back().caption, "Протокол работы модема");
    EXPECT_TRUE(
        f.prompt.messages().back().text.starts_with("Папка почтовой программы не найдена:\n"))
        << f.prompt.messages().back().text;
    // Once the folder exists, the viewer instead reports a missing log file. The folder is then
    // removed so that the final snapshot compares against the state at the start.
    createFolders(f.ws.layout.binkDir);
    f.form->runCommand("ViewModemLogMItem");
    EXPECT_TRUE(f.prompt.messages().back().text.starts_with("Файл протокола не найден:\n"));
    fs::remove(f.ws.layout.binkDir);
    EXPECT_EQ(core::testing::fileContents(f.ws.layout.dataRoot), before);
}

// "Регистрация..." opens the registration dialog; "Выход" leaves everything as it was.
TEST(AssembledProgram, RegistrationOpensItsDialog) {
    WiredForm f;
    const auto before = core::testing::fileContents(f.ws.layout.dataRoot);
    QString shown;
    onNextModal([&](QWidget* w) {
        shown = w->windowTitle();
        // btnExit closes the dialog; the snapshot check afterwards shows that leaving this way
        // writes nothing.
        w->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
    });
    f.form->runCommand("RegMenuItem");
    EXPECT_EQ(shown.toStdString(), "Регистрация");
    EXPECT_EQ(core::testing::fileContents(f.ws.layout.dataRoot), before);
    EXPECT_EQ(f.prompt.problems(), "");
}

// "Выписки" asks for the months first and shows the statements of the chosen ones.
TEST(AssembledProgram, StatementsAreShownForTheMonthsOfTheArchiveDialog) {
    WiredForm f;
    core::RunState state = f.form->runState();
    // The working date falls in December, and the viewer's caption is expected to name that month.
    state.WorkDate = *Date::fromYmd(2026, 12, 13);
    f.form->setRunState(state);
    QString asked;
    QString shown;
    onNextModal([&](QWidget* dialog) {
        asked = dialog->metaObject()->className();
        // The viewer is the next modal after the month dialog, so its handler is registered from
        // inside the dialog's handler before the dialog is confirmed.
        onNextModal([&](QWidget* viewer) {
            shown = viewer->windowTitle();
            viewer->close();
        });
        // Confirms the month dialog with the months it already holds.
        qobject_cast<core::TArxDateSelectForm*>(dialog)->BitBtn1Click();
    });
    f.form->runCommand("ArxVipiskiMItem");
    EXPECT_EQ(asked.toStdString(), "lv::core::TArxDateSelectForm");
    EXPECT_EQ(shown.toStdString(), "Выписки: Архив за декабрь");
    EXPECT_EQ(f.prompt.problems(), "");
}

// The tool bar's "Письма" shows the letters of the working day alone, without asking.
TEST(AssembledProgram, TheLettersButtonShowsTheLettersOfTheWorkingDay) {
    WiredForm f;
    core::RunState state = f.form->runState();
    state.WorkDate = *Date::fromYmd(2026, 12, 13);
    f.form->setRunState(state);
    bool shown = false;
    onNextModal([&](QWidget* w) {
        auto* viewer = qobject_cast<exchange::TfrmTextDocs*>(w);
        ASSERT_NE(viewer, nullptr);
        shown = true;
        EXPECT_EQ(viewer->windowTitle(), "Письма текущие");
        EXPECT_TRUE(viewer->filter.showLetters);
        EXPECT_FALSE(viewer->filter.showStatements);
        EXPECT_FALSE(viewer->filter.showReceipts);
        // The letters filter covers one range from the working date to the next day: 13 to 14
        // December 2026.
        EXPECT_EQ(viewer->filter.dateRanges,
                  (std::vector<DateTime>{DateTime(*Date::fromYmd(2026, 12, 13)),
                                         DateTime(*Date::fromYmd(2026, 12, 14))}));
        viewer->close();
    });
    // Put on the bar as the user does in the customisation window, and pressed by its key, the
    // one its hint names.
    f.form->speedBar()->setItemShown("LettersSItem", true);
    // The form must be shown and active for the Ctrl+L key click to reach the speed bar's
    // shortcut.
    f.form->show();
    QApplication::setActiveWindow(f.form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form.get()));
    QAction* button = f.form->speedBar()->itemAction("LettersSItem");
    ASSERT_NE(button, nullptr);
    // The tooltip names the same key combination that is pressed next.
    EXPECT_EQ(button->toolTip(), "Письма (Ctrl+L)");
    QTest::keyClick(f.form.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.prompt.problems(), "");
}

// Each item of "Справочники" opens its directory as a directory: no picking panel.
TEST(AssembledProgram, TheDirectoriesMenuOpensEachDirectory) {
    WiredForm f;
    // Each directory table gets its index tags before any window opens.
    for (xbase::DbfTable* t : {&f.dm.dSprKlid, &f.dm.DBank, &f.dm.DSprNazPlt, &f.dm.DSprKlass,
                               &f.dm.DSprStat, &f.dm.DSprTip, &f.dm.DSprOsnov})
        core::CreateIndexTags(*t, true);
    const std::pair<const char*, const char*> items[] = {
        {"SprKlientMItem", "Справочник деловых партнеров"},
        {"SprBankMItem", "Справочник банков"},
        {"SprNazPlat", "Справочник назначений платежа"},
        {"SprBudKlass", "Справочник кодов бюджетной классификации =20="},
        {"SprOsnov", "Справочник показателей основания платежа"},
        {"SprTip", "Справочник типов налоговых платежей"},
        {"SptStat", "Справочник показателей статуса плательщика"},
    };
    for (const auto& [item, title] : items) {
        SCOPED_TRACE(item);
        QString shown;
        bool picking = true;
        lv::ui::testing::onNextModal([&](QWidget* w) {
            shown = w->windowTitle();
            // A hidden Panel2 means the directory was opened for viewing, not for picking a row.
            picking = w->findChild<QWidget*>(QStringLiteral("Panel2"))->isVisible();
            // Closes the window without choosing anything.
            static_cast<QDialog*>(w)->reject();
        });
        f.form->runCommand(item);
        EXPECT_EQ(shown.toStdString(), title);
        EXPECT_FALSE(picking);
        // After each window closes, the partners table is left closed.
        EXPECT_FALSE(f.dm.table(core::TableId::SprKlid).isOpen());
    }
    EXPECT_EQ(f.prompt.problems(), "");
    // Opening a directory this way must not produce a single prompt message.
    EXPECT_TRUE(f.prompt.messages().empty());
}

// Appends n records numbered 1..n in NPP and marks the one numbered deleteNpp as deleted right
// after posting it. Because numbering starts at 1, a deleteNpp of 0 deletes nothing. The table
// stays open only for the call.
void addDocs(xbase::DbfTable& t, int n, int deleteNpp) {
    data::OpenForScope open(t);
    for (int i = 1; i <= n; ++i) {
        t.append();
        t.setInteger("NPP", i);
        t.post();
        if (i == deleteNpp) t.deleteRecord();
    }
}

TEST(AssembledProgram, TheInformationCheckPacksAndReindexes) {
    WiredForm f;
    // DOK with a deleted document; BANKDOK whose index was saved before two documents came.
    addDocs(f.dm.DDok, 4, 2);
    core::CreateIndexTags(f.dm.DDok, true);
    core::CreateIndexTags(f.dm.DBankDok, true);
    // BANKDOK's index is saved while the table is empty. Two documents are added, then the old
    // index file is written back, so the index and the table disagree, as the check two lines down
    // confirms before the command runs.
    const fs::path bankCdx = *findExisting(f.ws.layout.basesDir, "BANKDOK.CDX");
    const std::string stale = readFile(bankCdx);
    addDocs(f.dm.DBankDok, 2, 0);
    writeFileAtomic(bankCdx, stale);
    const fs::path bankDok = xbase::findFileNoCase(f.dm.DBankDok.path());
    ASSERT_NE(core::testing::indexProblems(bankDok), "");

    f.form->runCommand("ReIndexMItem");
    EXPECT_EQ(f.prompt.problems(), "");
    // After the command, DOK holds no deleted records, both indexes match their tables, and the
    // progress reached 100 and ended.
    EXPECT_FALSE(core::HasDeletedRecords(f.dm.DDok));
    EXPECT_EQ(core::testing::indexProblems(xbase::findFileNoCase(f.dm.DDok.path())), "");
    EXPECT_EQ(core::testing::indexProblems(bankDok), "");
    EXPECT_EQ(f.prompt.progressValue(), 100);
    EXPECT_FALSE(f.prompt.progressActive());
    // It ends with a word on what it did: the deleted document of DOK is counted.
    ASSERT_FALSE(f.prompt.messages().empty());
    const std::string& done = f.prompt.messages().back().text;
    EXPECT_TRUE(done.starts_with("Проверка информации завершена.\nПроверено таблиц: 8\n")) << done;
    // The single deleted record is DOK's document 2; the two BANKDOK documents were added
    // undeleted.
    EXPECT_TRUE(done.ends_with("Удалено записей, помеченных на удаление: 1")) << done;
}

TEST(AssembledProgram, ThePasswordIsChangedThroughItsDialog) {
    // A non-administrator user with a password of their own, so the check below can show that only
    // this user's password changes.
    WiredForm f("Петров", "пароль");
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<core::TPasswordDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Изменение пароля пользователя");
        // The first attempt uses a wrong old password. The second attempt corrects only the old
        // password, since the new-password fields keep their text.
        dlg->OldPass()->setText("неверный");
        dlg->NewPass()->setText("новый");
        dlg->Ready()->setText("новый");
        dlg->OKBtn()->click();
        EXPECT_TRUE(dlg->isVisible());  // a wrong old password keeps the dialog open
        ASSERT_FALSE(f.prompt.messages().empty());
        EXPECT_EQ(f.prompt.messages().back().text, "Неправильный старый пароль!");
        EXPECT_EQ(f.prompt.messages().back().caption, "Ошибка");
        dlg->OldPass()->setText("пароль");
        dlg->OKBtn()->click();
    });
    f.form->runCommand("ChangePasswMItem");
    EXPECT_EQ(f.prompt.messages().back().text, "Пароль успешно изменен!");
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Петров", "новый"));
    // The other user's password is untouched.
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Admin", "secret"));

    // Cancelled: nothing changes.
    onNextModal([](QWidget* w) { qobject_cast<core::TPasswordDlg*>(w)->CancelBtn()->click(); });
    f.form->runCommand("ChangePasswMItem");
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Петров", "новый"));
}

// The users items open their windows on the users table; Admin changes the own password too.
TEST(AssembledProgram, TheUsersItemsOpenTheirWindows) {
    WiredForm f;
    const auto before = core::testing::fileContents(f.ws.layout.dataRoot);
    const std::pair<const char*, const char*> items[] = {
        {"NewUserMItem", "lv::core::TNewUserForm"},
        {"EditUserMItem", "lv::core::TUEForm"},
    };
    for (const auto& [item, window] : items) {
        SCOPED_TRACE(item);
        QString shown;
        onNextModal([&](QWidget* w) {
            shown = QString::fromLatin1(w->metaObject()->className());
            static_cast<QDialog*>(w)->reject();
        });
        f.form->runCommand(item);
        EXPECT_EQ(shown.toStdString(), window);
        // After each window closes, the users table is left closed.
        EXPECT_FALSE(f.dm.DSecurity.isOpen());
    }
    EXPECT_EQ(core::testing::fileContents(f.ws.layout.dataRoot), before);

    // The same command works for the administrator on their own password.
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<core::TPasswordDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->OldPass()->setText("secret");
        dlg->NewPass()->setText("тайна");
        dlg->Ready()->setText("тайна");
        dlg->OKBtn()->click();
    });
    f.form->runCommand("ChangePasswMItem");
    EXPECT_TRUE(f.dm.RxLoginDialog1CheckUser("Admin", "тайна"));
    EXPECT_EQ(f.prompt.problems(), "");
}

// The user's home (and so the desktop) in a folder of the test while it runs.
class HomeInside {
  public:
    // Redirects HOME and XDG_CONFIG_HOME into the given folder while the object lives. On
    // destruction HOME is restored, and XDG_CONFIG_HOME is restored only if it was set before;
    // otherwise it is unset.
    explicit HomeInside(const fs::path& home)
        : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
        // Whether the variable is set is recorded separately, because qgetenv returns an empty
        // value both when it is unset and when it is set to empty.
        hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString(home.string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
    }
    ~HomeInside() {
        qputenv("HOME", home_);
        if (hadConfig_) {
            qputenv("XDG_CONFIG_HOME", config_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    // Not copyable, so the environment is restored exactly once.
    HomeInside(const HomeInside&) = delete;
    HomeInside& operator=(const HomeInside&) = delete;

  private:
    QByteArray home_;
    QByteArray config_;
    bool hadConfig_ = false;
};

TEST(AssembledProgram, TheShortcutCommandMakesTheShortcutAndTheWorkspace) {
    WiredForm f;
    TempDir home;
    HomeInside inside(home.path());
    // The target folder name contains a space and Cyrillic letters.
    const fs::path firm = f.ws.tmp / "Фирма 2";
    onNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<core::TfrmCreateNewShortCut*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->edShortCut()->text(), "Новый ярлык ЛВ");
        EXPECT_TRUE(dlg->edWorkDir()->text().endsWith("/DATA1/"));
        // An empty shortcut name is refused with a message and the dialog stays open, so the
        // second click below uses the same dialog.
        dlg->edShortCut()->clear();
        dlg->btnOk()->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(f.prompt.messages().back().text, "Не указано название ярлыка!");
        dlg->edShortCut()->setText("Фирма 2");
        // The working folder is given with a trailing slash, matching the form of the proposed
        // folder.
        dlg->edWorkDir()->setText(QString::fromStdString(firm.string() + "/"));
        dlg->btnOk()->click();
    });
    f.form->runCommand("nShortLV");
    EXPECT_EQ(f.prompt.messages().back().text, "Ярлык <Фирма 2> успешно создан");
    // The desktop file lands under the temporary HOME, never in the real desktop of whoever runs
    // the test.
    EXPECT_TRUE(fs::exists(home / "Desktop" / "Фирма 2.desktop"));
    xbase::DbfTable sprMain((firm / "Bases" / "sprmain.dbf").string());
    sprMain.open();
    // The new workspace's main table carries the unregistered account in NSCHPL.
    EXPECT_EQ(sprMain.text("NSCHPL"), core::kUnregisteredAccount);
}

TEST(AssembledProgram, MakeACopyWritesTheBackupOfTheWorkingDateAndCloses) {
    WiredForm f;
    core::RunState state = f.form->runState();
    state.WorkDate = *Date::fromYmd(2026, 3, 5);
    f.form->setRunState(state);
    f.form->show();
    // Closing the main window opens the exit dialog, and its copy button makes the backup before
    // the window closes.
    onNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<core::TExitDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->DoCopyBtn()->click();
    });
    EXPECT_TRUE(f.form->close());
    // The backup is named by the working date as DDMMYYYY: 5 March 2026 gives "05032026.z#z" at
    // the data root.
    EXPECT_TRUE(fs::exists(f.ws.layout.dataRoot / "05032026.z#z"));
    EXPECT_EQ(f.prompt.problems(), "");
}

TEST(AssembledProgramScreenshots, NotAvailableMessageAndPasswordDialog) {
    WiredForm f;
    // A real Qt prompt, so the not-built message appears as a modal QMessageBox that can be
    // captured.
    ui::QtPrompt screen(nullptr);
    onNextModal([](QWidget* w) {
        EXPECT_NE(qobject_cast<QMessageBox*>(w), nullptr);
        EXPECT_FALSE(lv::ui::testing::saveScreenshot(w, "not_built_message").isEmpty());
        qobject_cast<QMessageBox*>(w)->accept();
    });
    core::sayNotBuilt(screen);

    // The dialog is given the digest of "x" as the stored password, and it is shown without
    // modality so it can be captured while open.
    core::TPasswordDlg dlg(f.prompt, core::Md5Hex("x"));
    dlg.OldPass()->setText("старый");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, "password_dlg").isEmpty());

    // The proposal holds the shortcut name and the working folder that the dialog shows as its
    // defaults.
    core::TfrmCreateNewShortCut shortcut(f.prompt, {"Новый ярлык ЛВ", "/home/user/LV/DATA1/"});
    shortcut.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shortcut));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&shortcut, "new_shortcut_form").isEmpty());
}

}  // namespace
}  // namespace lv::app
