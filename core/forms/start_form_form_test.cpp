// The main window offscreen: its menus under the set-up rules, the speed bar and its stored
// layout, the clock, lock and unlock, the commands, and pictures of the window.
#include "core/forms/start_form.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolBar>

#include "core/forms/login_dialog.h"
#include "core/forms/main_clock.h"
#include "core/forms/main_speed_bar.h"
#include "core/forms/set_date_form.h"
#include "core/menus/main_menus_cases.h"
#include "core/startup/not_built.h"
#include "core/startup/workspace_test_util.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

struct ScriptedLogin : LoginWindow {
    std::optional<LoginCredentials> askLogin(const std::string&) override { return creds; }
    std::optional<LoginCredentials> creds;
};

struct FormFixture {
    explicit FormFixture(const std::string& account = "40702810400000000001",
                         const std::string& user = "Admin", const std::string& password = "secret")
        : ws([&] {
              testing::SprMainRow row;
              row.nschpl = account;
              return row;
          }()) {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        dm.AssignTablePaths(ws.layout);
        ScriptedLogin login;
        login.creds = LoginCredentials{user, password};
        EXPECT_TRUE(dm.Login(login));
        form = std::make_unique<TStartForm>(dm, prompt);
    }
    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
    std::unique_ptr<TStartForm> form;
};

// A caption as shown, without the mark of its mnemonic.
QString plain(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

// The menus and their items, each reached from the keyboard by a letter of its own.
void expectMnemonics(const QList<QAction*>& actions, const QString& where) {
    QSet<QKeySequence> used;
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        EXPECT_FALSE(key.isEmpty()) << where.toStdString() << ": " << a->text().toStdString();
        EXPECT_TRUE(!used.contains(key)) << where.toStdString() << ": " << a->text().toStdString();
        used.insert(key);
        if (a->menu() != nullptr) expectMnemonics(a->menu()->actions(), plain(a->text()));
    }
}

TEST(StartForm, EveryMenuAndItemHasItsOwnMnemonic) {
    FormFixture f;
    expectMnemonics(f.form->menuBar()->actions(), QStringLiteral("MainMenu1"));

    // Alt and the letter open the menu; the letter of an item runs it.
    bool ran = false;
    f.form->setCommand("SprBankMItem", [&] { ran = true; });
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->activateWindow();
    QTest::sendKeyEvent(QTest::Click, f.form.get(), Qt::Key(0x0421), QStringLiteral("с"),
                        Qt::AltModifier);  // Alt+С
    QMenu* sprav = f.form->menu("SpravMenu");
    QTRY_VERIFY(sprav->isVisible());
    QTest::sendKeyEvent(QTest::Click, sprav, Qt::Key(0x0411), QStringLiteral("б"),
                        Qt::NoModifier);  // "Справочник &банков"
    EXPECT_TRUE(ran);
}

TEST(StartForm, SixMenusWithTheirItems) {
    FormFixture f;
    QStringList titles;
    for (QAction* a : f.form->menuBar()->actions()) titles << plain(a->text());
    EXPECT_EQ(titles,
              (QStringList{"Документы", "Справочники", "Отчеты", "Сервис", "Обмен", "Справка"}));
    for (const char* item : {"PlatToBankMItem",
                             "PlatFromBankMItem",
                             "itCurrencyDoc",
                             "itTextCurDoc",
                             "itCurFromBank",
                             "nFreeDocsToBank",
                             "nFreeDocsFromBank",
                             "SelfDocsMItem",
                             "ArxivMItem",
                             "ArxivBankMItem",
                             "ArxVipiskiMItem",
                             "AllFBank",
                             "KFBankItem",
                             "TextDocsToBankMItem",
                             "ImportDocsMItem",
                             "Item1c",
                             "N6",
                             "N12",
                             "ExitMItem",
                             "SprKlientMItem",
                             "SprBankMItem",
                             "SprNazPlat",
                             "SprBudKlass",
                             "SprOsnov",
                             "SprTip",
                             "SptStat",
                             "nDebetReestr",
                             "ConfigMItem",
                             "CustomizeMItem",
                             "ClockPItem",
                             "ReIndexMItem",
                             "PriemMItem",
                             "ViewModemLogMItem",
                             "ViewFTPLogMItem",
                             "ClrArhItem",
                             "FRDesignerMItem",
                             "ConverSprKlidMItem",
                             "ConverArxDokMItem",
                             "nShortLV",
                             "LockMItem",
                             "ChangePasswMItem",
                             "NewUserMItem",
                             "EditUserMItem",
                             "QueryDocMItem",
                             "RestoreArxMItem",
                             "CreateArxMItem",
                             "LinkBankMItem",
                             "HelpContentsMItem",
                             "AboutMItem",
                             "RegMenuItem",
                             "SprKlientPItem",
                             "SprBankPItem",
                             "SprNaznPltPItem",
                             "N19",
                             "N20",
                             "N21",
                             "N22",
                             "CustomizePItem"}) {
        const QAction* a = f.form->action(item);
        ASSERT_NE(a, nullptr) << item;
        EXPECT_FALSE(a->text().isEmpty()) << item;
    }
    EXPECT_EQ(plain(f.form->action("PlatFromBankMItem")->text()), "Платежные документы  из банка");
    EXPECT_TRUE(f.form->action("QuerySubMenu")->isEnabled());
    EXPECT_FALSE(f.form->action("HelpContentsMItem")->isEnabled());
    f.form->setHelpFile(fs::path("/x/LV.hlp"));
    EXPECT_TRUE(f.form->action("HelpContentsMItem")->isEnabled());
    EXPECT_EQ(f.form->windowTitle(), "Ларвит • Сантрекс • Велигорск");
}

TEST(StartForm, SetupMenusTableOnTheRealMenus) {
    FormFixture f;
    for (const testing::MenuCase& c : testing::menuCases()) {
        TStartForm form(f.dm, f.prompt);
        SetupMenus(c.context, form);
        testing::expectMenus(c, form);
        // The archive request is reached wherever the exchange is, for every user.
        EXPECT_TRUE(form.menuEnabled("CommMenu")) << c.name;
        EXPECT_TRUE(form.menuEnabled("QuerySubMenu")) << c.name;
        EXPECT_TRUE(form.menuEnabled("QueryDocMItem")) << c.name;
        // A removed speed item leaves the bar; a put-back one returns to its place.
        EXPECT_EQ(form.speedBar()->itemOnBar("PlatToBankSItem"), !c.currency) << c.name;
        EXPECT_EQ(form.speedBar()->itemAction("ArxPlatSItem") != nullptr, c.selfDocs) << c.name;
        form.speedBar()->setItemShown("It1C", true);
        EXPECT_EQ(form.speedBar()->itemOnBar("It1C"), !c.currency) << c.name;
    }
}

TEST(StartForm, SetupMenusFromTheWorkspace) {
    FormFixture f("40702840400000000001", "Петров", "пароль");
    writeFileAtomic(f.ws.layout.mainIni, "[Config]\r\nShowReestr=1\r\n");
    f.form->setupMenus();
    EXPECT_TRUE(f.form->menuVisible("itCurrencyDoc"));
    EXPECT_FALSE(f.form->menuVisible("PlatToBankMItem"));
    EXPECT_TRUE(f.form->menuVisible("nReports"));
    EXPECT_TRUE(f.form->menuEnabled("ChangePasswMItem"));
    EXPECT_FALSE(f.form->menuEnabled("AdminUtilsSMenu"));
    EXPECT_FALSE(f.dm.DSprMain.isOpen());
}

TEST(StartForm, SpeedBarLayoutAndClockAreKept) {
    FormFixture f;
    TMainSpeedBar* bar = f.form->speedBar();
    for (const char* shown :
         {"PlatToBankSItem", "ArxPlatSItem", "VipiskaSItem", "DocsFBankSItem", "ExitSItem",
          "SpravSItem", "SKliDSItem", "SBankSItem", "SNaznSItem", "ConfigSItem", "LinkBankSItem"}) {
        EXPECT_TRUE(bar->itemOnBar(shown)) << shown;
    }
    for (const char* hidden :
         {"PlatFBankSItem", "ArxBPlatSItem", "LettersSItem", "TextDocsToBankSItem", "It1C",
          "LockSItem", "CreateCopySItem", "RestoreSItem"}) {
        EXPECT_FALSE(bar->itemOnBar(hidden)) << hidden;
    }
    EXPECT_EQ(bar->itemAction("SBankSItem")->toolTip(), "Справочник банков");
    EXPECT_NE(bar->itemAction("SpravSItem")->menu(), nullptr);

    const std::string section = f.ws.layout.startFormSection();
    f.form->restorePlacement(f.ws.layout.mainIni, section);
    bar->setItemShown("LockSItem", true);  // saved at once
    bar->setItemShown("ExitSItem", false);
    f.form->action("ClockPItem")->setChecked(false);
    EXPECT_TRUE(f.form->clock()->isHidden());

    TStartForm again(f.dm, f.prompt);
    again.restorePlacement(f.ws.layout.mainIni, section);
    EXPECT_TRUE(again.speedBar()->itemOnBar("LockSItem"));
    EXPECT_FALSE(again.speedBar()->itemOnBar("ExitSItem"));
    EXPECT_TRUE(again.speedBar()->itemOnBar("ConfigSItem"));
    EXPECT_FALSE(again.action("ClockPItem")->isChecked());
    EXPECT_TRUE(again.clock()->isHidden());
    IniFile ini(f.ws.layout.mainIni);
    EXPECT_EQ(ini.readString(section, "ClockPItem.Checked"), "0");
}

TEST(StartForm, CommandsOfMenuSpeedAndPopUpItems) {
    FormFixture f;
    std::vector<std::string> ran;
    f.form->setCommand("SprBankMItem", [&] { ran.push_back("banks"); });
    f.form->setCommand("LinkBankMItem", [&] { throw Error("Нет связи"); });
    f.form->action("SprBankMItem")->trigger();
    f.form->action("SprBankPItem")->trigger();
    f.form->speedBar()->itemAction("SBankSItem")->trigger();
    EXPECT_EQ(ran.size(), 3u);
    f.form->runCommand("LinkBankSItem");
    EXPECT_EQ(f.prompt.messages().back().text, "Нет связи");
    // A command whose window is not attached yet says so.
    EXPECT_FALSE(f.form->commandBuilt("AboutMItem"));
    f.form->runCommand("AboutMItem");
    ASSERT_EQ(f.prompt.messages().size(), 2u);
    EXPECT_EQ(f.prompt.messages().back().text, kNotBuiltText);
    EXPECT_EQ(f.prompt.messages().back().icon, PromptIcon::Information);

    // The salary-card lists need a key.
    bool cards = false;
    f.form->setCommand("N6", [&] { cards = true; });
    f.form->runCommand("N6");
    EXPECT_FALSE(cards);
    EXPECT_EQ(f.prompt.messages().back().text,
              "В режиме \"Без использования ключа\" данная функция недоступна!");
    RunState state;
    state.CryptoMode = CryptoMode::Gost;
    f.form->setRunState(state);
    f.form->runCommand("N6");
    EXPECT_TRUE(cards);
}

TEST(StartForm, LockAsksForThePasswordOnRestore) {
    FormFixture f;
    std::vector<std::string> asked;
    std::string password = "wrong";
    f.form->unlockDialog = [&](QWidget*, const std::string& user) {
        asked.push_back(user);
        return std::optional<LoginCredentials>(LoginCredentials{user, password});
    };
    f.form->show();
    f.form->runCommand("LockMItem");
    EXPECT_TRUE(f.form->locked());
    EXPECT_TRUE(f.form->isMinimized());

    f.form->showNormal();
    QTRY_COMPARE(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Admin");
    EXPECT_TRUE(f.form->locked());
    EXPECT_EQ(f.prompt.messages().back().text, "Неверное имя пользователя или пароль!");

    password = "secret";
    f.form->showNormal();
    QTRY_COMPARE(asked.size(), 2u);
    EXPECT_FALSE(f.form->locked());
}

TEST(StartForm, WhileLockedOnlyTheUnlockDialogTakesInput) {
    // No window manager: the window is not minimised and stays on the screen.
    FormFixture f;
    int ran = 0;
    f.form->setCommand("SprBankMItem", [&] { ++ran; });
    RunState state;
    state.FilesToSend.emplace();
    f.form->setRunState(state);
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    f.form->runCommand("LockSItem");
    ASSERT_TRUE(f.form->locked());
    // The release of the key that chose the lock asks for nothing.
    int asked = 0;
    f.form->unlockDialog = [&](QWidget*, const std::string&) {
        ++asked;
        return std::optional<LoginCredentials>();
    };
    QTest::keyRelease(f.form.get(), Qt::Key_B);
    QTest::qWait(50);
    EXPECT_EQ(asked, 0);
    f.form->unlockDialog = &showUnlockDialog;

    EXPECT_FALSE(f.form->menuBar()->isEnabled());
    EXPECT_FALSE(f.form->speedBar()->isEnabled());
    f.form->action("SprBankMItem")->trigger();
    f.form->speedBar()->itemAction("SBankSItem")->trigger();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(f.form->close());  // no exit dialog either

    // A click on the window brings up the real unlock dialog, the one window that takes input.
    int dialogs = 0;
    const auto answer = [&](const char* password) {
        lv::ui::testing::onNextModal([&, password](QWidget* w) {
            ++dialogs;
            auto* dlg = qobject_cast<TLoginDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->objectName(), "UnlockDialog");
            EXPECT_TRUE(dlg->isEnabled());
            EXPECT_EQ(dlg->UserNameEdit()->text(), "Admin");
            EXPECT_TRUE(dlg->UserNameEdit()->isReadOnly());
            EXPECT_FALSE(f.form->menuBar()->isEnabled());
            EXPECT_FALSE(f.form->centralWidget()->isEnabled());
            EXPECT_TRUE(dlg->PasswordEdit()->text().isEmpty());
            dlg->PasswordEdit()->setText(QString::fromUtf8(password));
            dlg->accept();
        });
    };
    answer("wrong");
    QTest::mouseClick(f.form->speedBar(), Qt::LeftButton);
    QTRY_COMPARE(dialogs, 1);
    EXPECT_TRUE(f.form->locked());
    EXPECT_EQ(f.prompt.messages().back().text, kWrongLoginText);
    EXPECT_FALSE(f.form->menuBar()->isEnabled());

    // A key asks once it is let go, so that it never lands in the password field.
    answer("secret");
    QTest::keyPress(f.form.get(), Qt::Key_X);
    QTest::qWait(50);
    EXPECT_EQ(dialogs, 1);
    QTest::keyRelease(f.form.get(), Qt::Key_X);
    QTRY_COMPARE(dialogs, 2);
    EXPECT_FALSE(f.form->locked());
    EXPECT_TRUE(f.form->menuBar()->isEnabled());
    EXPECT_TRUE(f.form->speedBar()->isEnabled());
    f.form->action("SprBankMItem")->trigger();
    EXPECT_EQ(ran, 1);
}

TEST(StartForm, CloseAsksTheExitDialogOnceStarted) {
    FormFixture f;
    int asked = 0;
    f.form->exitDialog = [&] {
        ++asked;
        return asked == 1 ? PromptButton::Cancel : PromptButton::No;
    };
    f.form->show();
    RunState state;
    state.FilesToSend.emplace();
    f.form->setRunState(state);
    EXPECT_FALSE(f.form->close());  // "Отмена": the program stays
    EXPECT_TRUE(f.form->close());
    EXPECT_EQ(asked, 2);
}

TEST(StartForm, RunsTheStartUpWindows) {
    FormFixture f;
    f.form->loginDialog = [](QWidget*, const std::string&) {
        return std::optional<LoginCredentials>(LoginCredentials{"Admin", "secret"});
    };
    StartupSeams seams;
    seams.pause = [](std::chrono::milliseconds) {};
    Startup startup(f.dm, f.prompt, *f.form, seams);
    f.form->followStartupState(&startup.state());
    lv::ui::testing::onNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<TfrmSetDate*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->setDate(*Date::fromYmd(2026, 3, 5));
        dlg->btOK()->click();
    });
    const StartupOutcome out = startup.FormCreate();
    ASSERT_TRUE(out.running) << f.prompt.problems();
    f.form->setRunState(startup.state());
    EXPECT_EQ(f.form->runState().WorkDate, *Date::fromYmd(2026, 3, 5));
    EXPECT_TRUE(f.form->runState().FilesToSend.has_value());
    EXPECT_EQ(f.form->windowTitle(), "Ларвит • Сантрекс • Велигорск (ООО Ромашка)");
    EXPECT_TRUE(f.form->menuEnabled("nShortLV"));
}

// The window with each of its menus opened beside one another below it.
QPixmap windowWithMenus(TStartForm& form) {
    form.resize(1180, form.sizeHint().height());
    const QPixmap window = form.grab();
    std::vector<QPixmap> menus;
    int width = 0;
    int height = 0;
    for (QAction* a : form.menuBar()->actions()) {
        if (!a->isVisible() || a->menu() == nullptr) continue;
        QMenu* m = a->menu();
        m->adjustSize();
        menus.push_back(m->grab());
        width += menus.back().width() + 8;
        height = std::max(height, menus.back().height());
    }
    for (QMenu* sub : {form.menu("itOtherCurrencyDoc"), form.menu("AdminUtilsSMenu"),
                       form.menu("itSantCard"), form.menu("nFreeDocs"),
                       form.speedBar()->itemAction("SpravSItem")->menu(), form.speedBarPopup()}) {
        if (sub->menuAction()->parent() != nullptr && !sub->menuAction()->isVisible()) continue;
        sub->adjustSize();
        menus.push_back(sub->grab());
        width += menus.back().width() + 8;
        height = std::max(height, menus.back().height());
    }
    // The caption, as the window frame would show it.
    const int title = 26;
    QPixmap all(std::max(window.width(), width), title + window.height() + 8 + height);
    all.fill(QColor(90, 90, 90));
    QPainter p(&all);
    p.fillRect(QRect(0, 0, window.width(), title), QColor(52, 84, 140));
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, window.width() - 16, title), Qt::AlignVCenter | Qt::AlignLeft,
               form.windowTitle());
    p.drawPixmap(0, title, window);
    int x = 0;
    for (const QPixmap& m : menus) {
        p.drawPixmap(x, title + window.height() + 8, m);
        x += m.width() + 8;
    }
    return all;
}

TEST(StartFormScreenshots, RubleAndCurrencyClients) {
    const std::pair<const char*, const char*> clients[] = {
        {"start_form_ruble", "40702810400000000001"},
        {"start_form_currency", "40702840400000000001"},
    };
    for (const auto& [name, account] : clients) {
        FormFixture f(account);
        writeFileAtomic(f.ws.layout.mainIni,
                        "[Config]\r\nSelfDocs=1\r\nPlatFromBank=1\r\nShowReestr=1\r\n");
        f.form->setCaption("Ларвит • Сантрекс • Велигорск (ООО Ромашка)");
        f.form->setupMenus();
        f.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        const QString dir = QString::fromUtf8(lv::test::screenshotDir());
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(windowWithMenus(*f.form).save(dir + "/" + name + ".png"));
    }
}

}  // namespace
}  // namespace lv::core
