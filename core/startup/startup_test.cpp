/*
 * Runs whole starts of Startup::FormCreate and the close query FormCloseQuery against a temporary
 * workspace, with every window, message and seam scripted. LoggingPrompt, ScriptedWindows and the
 * seam lambdas all push into one shared Log, so a test checks the order of steps by comparing
 * positions of log lines. StartupTest builds the workspace from an SPRMAIN row, creates the TDM on
 * its layout and gives each seam a logging lambda; start() then builds a fresh Startup each time
 * over the same objects and copies out its RunState. Subclasses change only the row: a previous
 * day or the unregistered account.
 */
#include "core/startup/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>

#include "core/startup/not_built.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "core/users/user_rules.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

using Log = std::vector<std::string>;

// Takes day, month, year and passes them to fromYmd in year, month, day order; the optional is
// dereferenced, so only valid dates may be passed.
Date startupDate(int day, int month, int year) {
    return *Date::fromYmd(year, month, day);
}

// Messages and the progress window's beginning and end join the log of the other steps, so
// that tests see one order.
class LoggingPrompt : public ScriptedPrompt {
  public:
    // Holds the log by reference, so the log must outlive the prompt; in the fixtures `log` is
    // declared before `prompt` and is therefore built first.
    explicit LoggingPrompt(Log& log) : log_(log) {}
    // Logs the text, then lets ScriptedPrompt give the scripted answer and record the message for
    // prompt.messages().
    PromptButton message(const PromptMessage& m) override {
        log_.push_back("message " + m.text);
        return ScriptedPrompt::message(m);
    }
    // Only the event is logged here; caption and label are checked through prompt.events().
    void progressBegin(const std::string& caption, const std::string& label) override {
        log_.push_back("progress begin");
        ScriptedPrompt::progressBegin(caption, label);
    }
    void progressEnd() override {
        log_.push_back("progress end");
        ScriptedPrompt::progressEnd();
    }

  private:
    Log& log_;
};

// Answers every window question from public fields that a test sets before calling start().
class ScriptedWindows : public StartupWindows {
  public:
    explicit ScriptedWindows(Log& log) : log_(log) {}

    // Holds one correct Admin login by default, so a plain start logs in at the first try. Each
    // askLogin pops one entry and an empty queue means cancelled. A second start in the same test
    // must refill the queue.
    std::deque<std::optional<LoginCredentials>> logins{LoginCredentials{"Admin", "secret"}};
    std::optional<Date> workDate;
    std::string caption;
    std::string placementSection;
    // Starts as the path "unset" rather than nullopt, so a test can tell that setHelpFile was
    // actually called with nullopt.
    std::optional<fs::path> helpFile = fs::path("unset");

    void restorePlacement(const fs::path&, const std::string& section) override {
        placementSection = section;
    }
    void setCaption(const std::string& c) override { caption = c; }
    void setHelpFile(const std::optional<fs::path>& f) override { helpFile = f; }
    std::optional<LoginCredentials> askLogin(const std::string&) override {
        log_.push_back("login");
        if (logins.empty()) return std::nullopt;
        auto a = logins.front();
        logins.pop_front();
        return a;
    }
    void showTitle() override { log_.push_back("title shown"); }
    void hideTitle() override { log_.push_back("title hidden"); }
    // Returns the same date on every call without consuming it; reset() makes the dialog look
    // unconfirmed.
    std::optional<Date> askWorkDate() override {
        log_.push_back("work date");
        return workDate;
    }
    void setupMenus() override { log_.push_back("menus"); }
    // An empty queue answers nullopt, which the interface treats as a refused password, so the
    // login fails.
    std::deque<std::optional<std::string>> newAdminPasswords;
    std::optional<std::string> askNewAdminPassword(const std::string&) override {
        log_.push_back("new admin password");
        if (newAdminPasswords.empty()) return std::nullopt;
        auto a = newAdminPasswords.front();
        newAdminPasswords.pop_front();
        return a;
    }

  private:
    Log& log_;
};

class StartupTest : public ::testing::Test {
  protected:
    // Members are built in declaration order (ws, log, prompt, windows, dm), so dm(prompt) and
    // windows(log) receive objects that already exist.
    explicit StartupTest(testing::SprMainRow row = sameDayRow())
        : ws(row), prompt(log), windows(log), dm(prompt) {
        // Startup requires a TDM on which DMCreate has succeeded for the run's layout.
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        // Equals the DATWH of sameDayRow, so the default start is a same-day start; NewDayStartup
        // moves DATWH one day back instead.
        windows.workDate = startupDate(5, 3, 2026);
        seams.checkKeyDiskette = [this](RunState&) {
            log.push_back("key medium");
            return true;
        };
        seams.showRegistration = [this] {
            log.push_back("registration");
            return true;
        };
        seams.processRegistrationFiles = [this] { log.push_back("registration files"); };
        seams.showSettings = [this] {
            log.push_back("settings");
            return true;
        };
        // Logs the call and then creates the tables for real, so the later steps open files that
        // exist.
        seams.createMissingTables = [this](int kind) {
            log.push_back("create " + std::to_string(kind));
            core::createMissingTables(ws.layout, kind);
        };
        // Only logs, so no table is actually rebuilt; tests read the kinds from the "upgrade N"
        // lines.
        seams.upgradeTable = [this](int kind) { log.push_back("upgrade " + std::to_string(kind)); };
        seams.createIndexTags = [this](xbase::DbfTable& t, bool rebuild) {
            log.push_back("tags " + t.name() + (rebuild ? " rebuild" : ""));
        };
        // Logs only when doPack is true, so a "pack X" line means the table was really asked to
        // pack.
        seams.packTable = [this](xbase::DbfTable& t, bool doPack) {
            if (doPack) log.push_back("pack " + t.name());
        };
        seams.fillDefaultDirectoryRows = [this](const std::string& name) {
            log.push_back("rows " + name);
        };
        // Keeps the working date handed to the day change; the new-day test compares it with
        // 5.3.2026.
        seams.startNewDay = [this](const RunState& s) {
            log.push_back("new day");
            newDayDate = s.WorkDate;
        };
        seams.writeClientCfg = [this](xbase::DbfTable& sprMain) {
            log.push_back("client.cfg " + sprMain.text("KODB"));
        };
        // Does not sleep. Its "pause 1000" line marks how far the closing steps got before an
        // error.
        seams.pause = [this](std::chrono::milliseconds ms) {
            log.push_back("pause " + std::to_string(ms.count()));
        };
    }
    Date newDayDate;
    // Every other field keeps the SprMainRow default; the tests rely on that for client code
    // "0042", NPACH 7 and NDOK 12.
    static testing::SprMainRow sameDayRow() {
        testing::SprMainRow row;
        row.datwh = startupDate(5, 3, 2026);
        return row;
    }

    // Each call builds a new Startup over the same dm, prompt, windows and seams, so repeated
    // starts in one test add to the same log and prompt record. The state is copied because the
    // Startup is destroyed on return.
    StartupOutcome start() {
        Startup s(dm, prompt, windows, seams);
        StartupOutcome out = s.FormCreate();
        state = s.state();
        return out;
    }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Returns log.size() for a line that is absent. EXPECT_LT(position(a), position(b)) therefore
    // also passes when a was logged and b never was.
    std::ptrdiff_t position(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) - log.begin();
    }
    // Opens its own table on the file, apart from dm, to read what the start-up wrote to disk.
    xbase::DbfTable sprMain() const {
        return xbase::DbfTable((ws.layout.basesDir / "SprMain.dbf").string());
    }
    // Every table of dm must be closed after a start, whether it succeeded or failed.
    void expectAllClosed() {
        for (xbase::DbfTable* t : dm.tables()) EXPECT_FALSE(t->isOpen()) << t->name();
    }

    testing::Workspace ws;
    Log log;
    LoggingPrompt prompt;
    ScriptedWindows windows;
    TDM dm;
    StartupSeams seams;
    RunState state;
};

// DATWH equals the working date, so there is no day change, no reindex and no pack. Of all the
// tables, only the archive and bank tags are kept without a rebuild.
TEST_F(StartupTest, ASameDayStartChecksTablesWithoutPackOrDayChange) {
    const StartupOutcome out = start();
    EXPECT_TRUE(out.running);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(prompt.problems(), "");
    EXPECT_TRUE(state.FilesToSend.has_value());
    EXPECT_EQ(state.WorkDate, startupDate(5, 3, 2026));
    EXPECT_FALSE(state.NewDay);
    EXPECT_FALSE(state.Reindex);
    EXPECT_FALSE(state.FirstStart);
    EXPECT_EQ(state.ClientCode, "0042");
    EXPECT_EQ(windows.caption, "Ларвит • Сантрекс • Велигорск (ООО Ромашка)");
    EXPECT_EQ(windows.placementSection, "StartForm");

    EXPECT_THAT(log, Not(Contains("registration")));
    EXPECT_THAT(log, Not(Contains("new day")));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& s) { return s.starts_with("pack"); }));
    // The archives and bank documents keep their tags; everything else is rebuilt.
    EXPECT_TRUE(logged("tags DArxDok"));
    EXPECT_TRUE(logged("tags DBankDok"));
    EXPECT_TRUE(logged("tags DArxBDok"));
    EXPECT_TRUE(logged("tags DBank"));
    EXPECT_TRUE(logged("tags DDok rebuild"));
    EXPECT_TRUE(logged("tags dQueryDoc rebuild"));
    // Freshly created tables have the current layout: nothing to upgrade.
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& s) { return s.starts_with("upgrade"); }));

    // The whole sequence in order.
    EXPECT_LT(position("key medium"), position("create 12"));
    EXPECT_LT(position("create 12"), position("login"));
    EXPECT_LT(position("login"), position("title shown"));
    EXPECT_LT(position("title shown"), position("work date"));
    EXPECT_LT(position("work date"), position("title hidden"));
    EXPECT_LT(position("title hidden"), position("menus"));
    EXPECT_LT(position("menus"), position("progress begin"));
    EXPECT_LT(position("progress begin"), position("create 0"));
    // The directory rows are filled in a fixed order, and all of it happens before the pause that
    // leads into the closing steps.
    EXPECT_LT(position("rows SPROSNOV.DBF"), position("rows SPRTIP.DBF"));
    EXPECT_LT(position("rows SPRSTAT.DBF"), position("pause 1000"));
    EXPECT_LT(position("pause 1000"), position("client.cfg 0042"));
    EXPECT_LT(position("client.cfg 0042"), position("progress end"));

    // Events record the progress caption in quotes followed by the label, and each later label
    // change as "progress label ...".
    EXPECT_THAT(prompt.events(),
                Contains("progress begin \"Инициализация программы\" Проверка данных"));
    EXPECT_THAT(prompt.events(), Contains("progress label Создание индексов"));

    // SPRMAIN keeps its counters; every table a fresh start needs exists; nothing stays open.
    xbase::DbfTable t = sprMain();
    t.open();
    // On the same day the counter keeps its value 7; the new-day test expects 0.
    EXPECT_EQ(t.integer("NPACH"), 7);
    t.close();
    EXPECT_TRUE(fs::exists(ws.layout.basesDir / "DOK.DBF"));
    EXPECT_TRUE(fs::exists(ws.layout.arhivDir / "ABDok.dbf"));
    expectAllClosed();
}

TEST_F(StartupTest, ASecondStartOnTheSameDayChangesNoByte) {
    ASSERT_TRUE(start().running);
    // Snapshots every file under the data root. The second same-day start must not change a single
    // byte, and it needs a fresh login because the first start used up the only one.
    const auto before = testing::fileContents(ws.layout.dataRoot);
    windows.logins = {LoginCredentials{"Admin", "secret"}};
    ASSERT_TRUE(start().running);
    EXPECT_EQ(testing::fileContents(ws.layout.dataRoot), before);
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(StartupTest, TheGaugeFollowsTheIndexTable) {
    start();
    std::vector<int> gauge;
    for (const std::string& e : prompt.events()) {
        // "progress " is nine characters long, so index 9 is the first character after it. Only
        // numeric gauge events are collected; "progress begin", "progress label" and "progress
        // end" start with a letter and are skipped.
        if (e.starts_with("progress ") && std::isdigit(static_cast<unsigned char>(e[9]))) {
            gauge.push_back(std::stoi(e.substr(9)));
        }
    }
    // The sequence is fixed and ends with 100 twice.
    EXPECT_THAT(gauge, ElementsAre(5, 10, 15, 25, 35, 45, 50, 70, 80, 85, 90, 95, 97, 100, 100));
}

class NewDayStartup : public StartupTest {
  protected:
    NewDayStartup() : StartupTest(previousDay()) {}
    // A DATWH one day before the working date 5.3.2026 makes the start a new day, which sets both
    // NewDay and Reindex.
    static testing::SprMainRow previousDay() {
        testing::SprMainRow row;
        row.datwh = startupDate(4, 3, 2026);
        return row;
    }
};

// On a new day every table is packed and rebuilt, the day change runs after the pause and before
// client.cfg, DATWH becomes the working date and the counters NPACH and NDOK go to 0.
TEST_F(NewDayStartup, PacksEveryTableRebuildsTheArchivesAndChangesTheDay) {
    EXPECT_TRUE(start().running);
    EXPECT_EQ(prompt.problems(), "");
    EXPECT_TRUE(state.NewDay);
    EXPECT_TRUE(state.Reindex);
    for (const char* t :
         {"dSprKlid", "DBank", "DDok", "dCurDoc", "DSprKlass", "DArxDok", "DBankDok", "DArxBDok",
          "DSprOsnov", "DSprTip", "DSprStat", "DSDok", "dQueryDoc"}) {
        EXPECT_TRUE(logged(std::string("pack ") + t)) << t;
        EXPECT_TRUE(logged(std::string("tags ") + t + " rebuild")) << t;
    }
    EXPECT_THAT(prompt.events(), Contains("progress label Переход на новый день"));
    EXPECT_LT(position("pause 1000"), position("new day"));
    EXPECT_LT(position("new day"), position("client.cfg 0042"));
    EXPECT_EQ(newDayDate, startupDate(5, 3, 2026));

    xbase::DbfTable t = sprMain();
    t.open();
    EXPECT_EQ(t.date("DATWH"), startupDate(5, 3, 2026));
    EXPECT_EQ(t.integer("NPACH"), 0);
    EXPECT_EQ(t.integer("NDOK"), 0);
    t.close();
}

TEST_F(StartupTest, StartIndexRebuildsAndPacksTheArchivesOnTheSameDay) {
    // The INI is saved to mainIni before the start reads it. StartIndex alone sets Reindex without
    // a new day, so the archives are rebuilt and packed while DDok is not packed.
    IniFile ini;
    ini.writeInteger("Config", "StartIndex", 1);
    ini.writeInteger("Config", "NeedSrokPlt", 1);
    ini.save(ws.layout.mainIni);
    start();
    EXPECT_TRUE(state.Reindex);
    EXPECT_TRUE(state.ShowSrokPlt);
    EXPECT_FALSE(state.NewDay);
    EXPECT_TRUE(logged("tags DArxDok rebuild"));
    EXPECT_TRUE(logged("pack DArxBDok"));
    EXPECT_FALSE(logged("pack DDok"));
    EXPECT_FALSE(logged("new day"));
}

class FirstStartup : public StartupTest {
  protected:
    FirstStartup() : StartupTest(unregistered()) {}
    // The placeholder account in NSCHPL marks the client as unregistered, which makes this a first
    // start.
    static testing::SprMainRow unregistered() {
        testing::SprMainRow row = sameDayRow();
        row.nschpl = kUnregisteredAccount;
        return row;
    }
};

// On a first start the registration and its files come before the tables of kind 12. The settings
// dialog follows those tables, and the bank warning is the first message, shown before the login.
TEST_F(FirstStartup, RegistrationFilesSettingsAndTheBankMessageInThatOrder) {
    EXPECT_TRUE(start().running);
    EXPECT_TRUE(state.FirstStart);
    const std::string bankMessage =
        "message При первом сеансе связи с банком необходимо запросить полный справочник "
        "банков!";
    EXPECT_LT(position("key medium"), position("registration"));
    EXPECT_LT(position("registration"), position("registration files"));
    EXPECT_LT(position("registration files"), position("create 12"));
    EXPECT_LT(position("create 12"), position("settings"));
    EXPECT_LT(position("settings"), position(bankMessage));
    EXPECT_LT(position(bankMessage), position("login"));
    EXPECT_EQ(prompt.messages().front().caption, "Внимание");
    EXPECT_EQ(prompt.messages().front().icon, PromptIcon::Warning);
}

TEST_F(FirstStartup, AnUnconfirmedRegistrationOrSettingsDialogEndsTheProgram) {
    // A refused dialog ends the run with exit code 0, no login and no message of its own.
    seams.showRegistration = [] { return false; };
    StartupOutcome out = start();
    EXPECT_FALSE(out.running);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_FALSE(logged("login"));
    EXPECT_TRUE(prompt.messages().empty());

    // The log is cleared so that the "login" check covers only this second start. Setting
    // showRegistration to nullptr restores the default (confirmed), so this run reaches the
    // settings dialog.
    log.clear();
    seams.showRegistration = nullptr;
    seams.showSettings = [] { return false; };
    out = start();
    EXPECT_FALSE(out.running);
    EXPECT_FALSE(logged("login"));
    EXPECT_TRUE(prompt.messages().empty());
    expectAllClosed();
}

TEST_F(StartupTest, AFailedLoginEndsWithExitCodeOne) {
    // Two wrong passwords and the name "admin" in lower case: each of the three tries gives one
    // message and all three fail, so the comparison of the name is case-sensitive. The run ends
    // with exit code 1 before the title is shown.
    windows.logins = {LoginCredentials{"Admin", "a"}, LoginCredentials{"Admin", "b"},
                      LoginCredentials{"admin", "secret"}};
    const StartupOutcome out = start();
    EXPECT_FALSE(out.running);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_FALSE(state.FilesToSend.has_value());
    EXPECT_EQ(prompt.messages().size(), 3u);
    EXPECT_FALSE(logged("title shown"));
    EXPECT_FALSE(logged("progress begin"));
    expectAllClosed();

    // An empty queue makes askLogin return nullopt, and a cancelled login also ends with exit code
    // 1.
    windows.logins.clear();  // cancelled
    EXPECT_EQ(start().exitCode, 1);
}

// Admin on the users table shipped with the program sets a password of the workspace's own
// before anything else happens; refusing it is a failed login.
TEST_F(StartupTest, TheFirstAdminLoginOnTheShippedTableAsksForANewPassword) {
    // Writes a users table holding only Admin with the shipped password, so logging in with it
    // triggers the password question.
    testing::writeUsers(ws.layout.basesDir / "lv000x.dbf", {{"Admin", kShippedAdminPassword}});
    windows.logins = {LoginCredentials{"Admin", kShippedAdminPassword}};
    EXPECT_EQ(start().exitCode, 1);
    // "title shown" is absent here, so position() returns log.size() and this only checks that the
    // question was asked.
    EXPECT_LT(position("new admin password"), position("title shown"));
    EXPECT_FALSE(logged("title shown"));
    expectAllClosed();
    // The refused question leaves the stored password unchanged.
    EXPECT_TRUE(dm.RxLoginDialog1CheckUser("Admin", kShippedAdminPassword));

    log.clear();
    windows.logins = {LoginCredentials{"Admin", kShippedAdminPassword}};
    windows.newAdminPasswords = {std::string("свой")};
    EXPECT_TRUE(start().running);
    EXPECT_LT(position("new admin password"), position("title shown"));
    // After the question was answered, the table accepts the new password.
    EXPECT_TRUE(dm.RxLoginDialog1CheckUser("Admin", "свой"));

    // The next start logs in with it and asks nothing more.
    log.clear();
    windows.logins = {LoginCredentials{"Admin", "свой"}};
    EXPECT_TRUE(start().running);
    EXPECT_FALSE(logged("new admin password"));
}

TEST_F(StartupTest, ACancelledWorkingDateEndsTheProgram) {
    // An unconfirmed working date still hides the title and ends the run with exit code 0 before
    // the menus and the progress window.
    windows.workDate.reset();
    const StartupOutcome out = start();
    EXPECT_FALSE(out.running);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_TRUE(logged("title hidden"));
    EXPECT_FALSE(logged("menus"));
    EXPECT_FALSE(logged("progress begin"));
    expectAllClosed();
}

TEST_F(StartupTest, TheKeyMediumAndTheCryptoSelfTestCanEndTheProgram) {
    // A key-medium check that answers false ends the run without a message from Startup, because
    // the check shows its own messages.
    seams.checkKeyDiskette = [](RunState&) { return false; };
    EXPECT_FALSE(start().running);
    EXPECT_FALSE(logged("login"));
    EXPECT_TRUE(prompt.messages().empty());

    seams.checkKeyDiskette = [](RunState& s) {
        s.CryptoMode = CryptoMode::Gost;
        return true;
    };
    // In Gost mode a negative self-test result gives one error box naming the library and no
    // login.
    seams.selfTest = [] { return -5; };
    EXPECT_FALSE(start().running);
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].text, "Ошибка инициализации криптобиблиотеки \"libcrypt\"");
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
    EXPECT_FALSE(logged("login"));

    // In crypto mode 0 the self-test is not run.
    seams.checkKeyDiskette = nullptr;
    EXPECT_TRUE(start().running);
    EXPECT_EQ(state.CryptoMode, CryptoMode::NoKeys);
}

TEST_F(StartupTest, AFailureWhileCheckingTablesStillRunsTheClosingSteps) {
    // Leftover files in Bases: an MDX file and a "#" copy of DOK, both removed during the start.
    writeFileAtomic(ws.layout.basesDir / "OLD.MDX", "x");
    writeFileAtomic(ws.layout.basesDir / "#DOK.DBF", "x");
    // Throwing for DDok aborts the table check. The pause is skipped, but the closing steps still
    // write client.cfg and close the progress window, and only then is the error shown. The
    // program keeps running.
    seams.createIndexTags = [](xbase::DbfTable& t, bool) {
        if (t.name() == "DDok") throw Error("Не удалось создать индекс DOK");
    };
    const StartupOutcome out = start();
    EXPECT_TRUE(out.running);
    EXPECT_TRUE(state.FilesToSend.has_value());
    // The "#" copies went before the failure; the closing steps ran after it.
    EXPECT_FALSE(fs::exists(ws.layout.basesDir / "#DOK.DBF"));
    EXPECT_FALSE(fs::exists(ws.layout.basesDir / "OLD.MDX"));
    EXPECT_FALSE(logged("pause 1000"));
    EXPECT_TRUE(logged("client.cfg 0042"));
    EXPECT_EQ(state.ClientCode, "0042");
    EXPECT_LT(position("client.cfg 0042"), position("progress end"));
    EXPECT_LT(position("progress end"), position("message Не удалось создать индекс DOK"));
    EXPECT_FALSE(prompt.progressActive());
    expectAllClosed();
}

TEST_F(NewDayStartup, AFailedTableCreationStillChangesTheDay) {
    // A failure while creating kind 0 is shown, yet the closing steps still run the day change and
    // DATWH is moved to the working date.
    seams.createMissingTables = [this](int kind) {
        if (kind == 0) throw Error("Нет места на диске");
        createMissingTables(ws.layout, kind);
    };
    EXPECT_TRUE(start().running);
    EXPECT_TRUE(logged("new day"));
    EXPECT_TRUE(logged("message Нет места на диске"));
    xbase::DbfTable t = sprMain();
    t.open();
    EXPECT_EQ(t.date("DATWH"), startupDate(5, 3, 2026));
    t.close();
}

TEST_F(NewDayStartup, AFailedDayChangeStillReadsTheClientCode) {
    // A failing day change is shown after the progress window closes. The client code and
    // client.cfg are still read and written.
    seams.startNewDay = [](const RunState&) { throw SharingError("ADOK занят другой программой"); };
    EXPECT_TRUE(start().running);
    EXPECT_EQ(state.ClientCode, "0042");
    EXPECT_TRUE(logged("client.cfg 0042"));
    EXPECT_LT(position("progress end"), position("message ADOK занят другой программой"));
    EXPECT_TRUE(state.FilesToSend.has_value());
    expectAllClosed();
    // The day is not changed, so that the next start runs the day change again.
    xbase::DbfTable t = sprMain();
    t.open();
    // DATWH and NDOK keep their old values 4.3.2026 and 12.
    EXPECT_EQ(t.date("DATWH"), startupDate(4, 3, 2026));
    EXPECT_EQ(t.integer("NDOK"), 12);
    t.close();
}

TEST_F(StartupTest, AFailedPackOfDokIsIgnored) {
    // A failing pack of DDok is swallowed without a message, and the sequence still reaches the
    // pause.
    seams.packTable = [](xbase::DbfTable& t, bool) {
        if (t.name() == "DDok") throw SharingError("DOK занят другой программой");
    };
    EXPECT_TRUE(start().running);
    EXPECT_TRUE(prompt.messages().empty());
    EXPECT_TRUE(logged("pause 1000"));
}

TEST_F(StartupTest, OlderLayoutsAreUpgradedByKind) {
    // SPRMAIN with a 5-digit NPP, DOK and CURDOC of an older layout.
    seams.fieldWidth = [](const std::string& field, xbase::DbfTable& t) {
        if (t.name() == "DSprMain" && field == "NPP") return 5;
        if (t.name() == "DDok" && field == "NPP") return 5;
        if (t.name() == "dCurDoc" && field == "OKPOPL") return 8;
        if (t.name() == "dSprKlid" && field == "Okato") return 0;
        return field == "FULLNAME" ? 254
               : field == "CUR"    ? 3
               : field == "KOD"    ? 20
               : field == "NOIZM"  ? 15
               : field == "CLACC"  ? 20
               : field == "OKPOPL" ? 10
                                   : 6;
    };
    start();
    std::vector<std::string> upgrades;
    std::copy_if(log.begin(), log.end(), std::back_inserter(upgrades),
                 [](const std::string& s) { return s.starts_with("upgrade"); });
    EXPECT_THAT(upgrades, ElementsAre("upgrade 7", "upgrade 2", "upgrade 8", "upgrade 9"));
}

TEST_F(StartupTest, TheHelpItemFollowsTheHelpFile) {
    // No lv.HLP beside the program means nullopt. The second start has no login left and ends at
    // the login, yet it still sets the help path, so the help file is set before the login.
    start();
    EXPECT_FALSE(windows.helpFile.has_value());
    writeFileAtomic(ws.layout.programDir / "lv.HLP", "x");
    start();
    EXPECT_EQ(windows.helpFile, ws.layout.programDir / "lv.HLP");
}

TEST_F(StartupTest, AMissingSprMainEndsWithItsErrorNotACrash) {
    // A missing SprMain gives one error box and exit code 1 before the login, and every table
    // stays closed.
    fs::remove(ws.layout.basesDir / "SprMain.dbf");
    const StartupOutcome out = start();
    EXPECT_FALSE(out.running);
    EXPECT_EQ(out.exitCode, 1);
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
    EXPECT_FALSE(logged("login"));
    expectAllClosed();
}

// ---- shutdown

class Shutdown : public ::testing::Test {
  protected:
    Shutdown() : prompt(log), dm(prompt) {
        EXPECT_TRUE(dm.DMCreate(ws.layout));
        dm.AssignTablePaths(ws.layout);
        createMissingTables(ws.layout, 1);
        dm.AssignTablePaths(ws.layout);
    }
    // Opens DDok for the scope and appends n rows whose SOOB1 is the given state; only state "1"
    // counts as unsent.
    void addDocuments(const char* state, int n) {
        data::OpenForScope open(dm.DDok);
        for (int i = 0; i < n; ++i) {
            dm.DDok.append();
            dm.DDok.setText("SOOB1", state);
            dm.DDok.post();
        }
    }
    // The exit dialog logs and returns the chosen button, and the backup only logs, so the log
    // shows what the close query called.
    bool close(PromptButton exitChoice) {
        return FormCloseQuery(
            dm.DDok, prompt,
            [&] {
                log.push_back("exit dialog");
                return exitChoice;
            },
            [&] { log.push_back("backup"); });
    }

    testing::Workspace ws;
    Log log;
    LoggingPrompt prompt;
    TDM dm;
};

TEST_F(Shutdown, UnsentDocumentsAreCountedAndAskedAbout) {
    addDocuments("1", 5);
    addDocuments("2", 3);
    // Five rows in state "1" and three in state "2" give a count of 5.
    EXPECT_EQ(countUnsentDocuments(dm.DDok), 5);
    {
        // Counted in a list open in a tag's order: the list keeps its order and its row.
        data::OpenForScope open(dm.DDok);
        // Counting in a list ordered by the SUMDOK tag must keep its index and its current row,
        // which the bookmark comparison checks.
        CreateIndexTags(dm.DDok, true);
        dm.DDok.setIndexName("SUMDOK");
        dm.DDok.last();
        const data::Bookmark here = dm.DDok.bookmark();
        EXPECT_EQ(countUnsentDocuments(dm.DDok), 5);
        EXPECT_EQ(dm.DDok.indexName(), "SUMDOK");
        EXPECT_EQ(dm.DDok.bookmark(), here);
    }

    // "No" to the unsent-documents question keeps the program open and skips the exit dialog. The
    // warning beeps once and DDok is closed again afterwards.
    prompt.answer(PromptButton::No);
    EXPECT_FALSE(close(PromptButton::Yes));
    EXPECT_THAT(log, Not(Contains("exit dialog")));
    ASSERT_EQ(prompt.messages().size(), 1u);
    const PromptMessage m = prompt.messages()[0];
    EXPECT_EQ(m.text,
              "Обнаружено 5 сформированных, но неотправленных документов\n"
              "Вы действительно хотите выйти из программы?\n"
              "Нажмите (ДА) для выхода из программы или (НЕТ) для продолжения работы.");
    EXPECT_EQ(m.caption, "Внимание");
    EXPECT_EQ(m.icon, PromptIcon::Error);
    EXPECT_EQ(m.buttons, PromptButton::Yes | PromptButton::No);
    EXPECT_EQ(m.defaultButton, PromptButton::No);
    EXPECT_EQ(prompt.beeps(), 1);
    EXPECT_FALSE(dm.DDok.isOpen());

    // "Yes" asks again about the same five documents, then shows the exit dialog and runs the
    // backup because the dialog answers Yes.
    prompt.answer(PromptButton::Yes);
    EXPECT_TRUE(close(PromptButton::Yes));
    EXPECT_THAT(log,
                ElementsAre("message " + m.text, "message " + m.text, "exit dialog", "backup"));
    EXPECT_EQ(prompt.problems(), "");
}

TEST_F(Shutdown, WithoutUnsentDocumentsOnlyTheExitDialogDecides) {
    addDocuments("2", 2);
    // Without unsent documents no message is shown: No closes the program, while Cancel and None
    // keep it open.
    EXPECT_TRUE(close(PromptButton::No));
    EXPECT_FALSE(close(PromptButton::Cancel));
    EXPECT_FALSE(close(PromptButton::None));
    EXPECT_THAT(log, ElementsAre("exit dialog", "exit dialog", "exit dialog"));
    EXPECT_TRUE(prompt.messages().empty());
}

TEST_F(Shutdown, AFailedBackupKeepsTheProgramOpen) {
    // An exception from the backup becomes a message with its text, and the program stays open.
    EXPECT_FALSE(FormCloseQuery(
        dm.DDok, prompt, [] { return PromptButton::Yes; },
        [] { throw Error("Не удалось создать копию"); }));
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].text, "Не удалось создать копию");
}

TEST_F(Shutdown, WithoutABackupToMakeTheCopyButtonSaysSoAndKeepsTheProgramOpen) {
    // An empty backup function makes Yes show the information message and keep the program open;
    // No closes without it.
    EXPECT_FALSE(FormCloseQuery(dm.DDok, prompt, [] { return PromptButton::Yes; }, {}));
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].text, kBackupNotBuiltText);
    EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Information);
    EXPECT_TRUE(FormCloseQuery(dm.DDok, prompt, [] { return PromptButton::No; }, {}));
}

TEST_F(Shutdown, AnUnreadableDokDoesNotKeepTheUserFromLeaving) {
    // A damaged DOK gives one error box, and the exit dialog's No still closes the program.
    writeFileAtomic(ws.layout.basesDir / "DOK.DBF", "damaged");
    EXPECT_TRUE(close(PromptButton::No));
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].caption, "Ошибка");
}

}  // namespace
}  // namespace lv::core
