#include "app/program_block.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLineEdit>
#include <QTemporaryDir>

#include "app/permanent_forms.h"
#include "app/startup_seams.h"
#include "core/startup/demo_workspace.h"
#include "core/startup/new_workspace.h"
#include "core/startup/workspace_access.h"
#include "core/startup/workspace_test_util.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/run_program.h"
#include "platform/ui/single_instance.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/directories/forms/find_form.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

// What the main window saw; it outlives the window.
struct Seen {
    bool created = false;
    std::string caption;
    bool filesToSend = false;
    bool shown = false;
};

// A main window that answers the start-up's questions the way a user would.
class ScriptedMainWindow : public MainWindowHost {
  public:
    ScriptedMainWindow(Seen& s, std::string p) : seen(s), password(std::move(p)) {
        seen.created = true;
    }
    std::optional<core::LoginCredentials> askLogin(const std::string&) override {
        return core::LoginCredentials{"Admin", password};
    }
    void restorePlacement(const fs::path&, const std::string&) override {}
    void setCaption(const std::string& c) override { seen.caption = c; }
    void setHelpFile(const std::optional<fs::path>&) override {}
    void showTitle() override {}
    void hideTitle() override {}
    std::optional<Date> askWorkDate() override { return workDate; }
    void setupMenus() override {}
    void startupFinished(core::Startup& s) override {
        seen.filesToSend = s.state().FilesToSend.has_value();
    }
    void showMain() override { seen.shown = true; }
    void bringToFront() override {}

    Seen& seen;
    std::string password;
    std::optional<Date> workDate;
};

struct ProgramFixture : ::testing::Test {
    ProgramFixture() {
        fs::create_directories(tmp.path() / "prog");
        env.programDir = tmp.path() / "prog";
        env.defaultDataRoot = tmp.path() / "data" / "LV";
        env.runtimeDir = runtime.path();
        env.prompt = &prompt;
        env.makeMainWindow = [this](core::TDM&, Prompt&) -> std::unique_ptr<MainWindowHost> {
            auto w = std::make_unique<ScriptedMainWindow>(seen, password);
            w->workDate = workDate;
            return w;
        };
        // The program's own steps, without the one-second pause.
        env.makeSeams = [](core::TDM& dm, Prompt& p, MainWindowHost&) {
            core::StartupSeams s = makeStartupSeams(dm, p);
            s.pause = [](std::chrono::milliseconds) {};
            // The key-medium dialog is modal: these starts go on without keys (crypto mode 0).
            s.checkKeyDiskette = nullptr;
            return s;
        };
    }
    TempDir tmp;
    QTemporaryDir runtime;
    ScriptedPrompt prompt;
    ProgramEnvironment env;
    Seen seen;
    std::string password = "demo";
    std::optional<Date> workDate = Date::fromYmd(2026, 12, 14);
};

TEST_F(ProgramFixture, ADemoWorkspaceStartsOnANewDayAndASecondStartChangesNoByte) {
    const fs::path demo = tmp.path() / "demo";
    core::makeDemoWorkspace(demo, "demo");
    env.arguments = {demo.string()};
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_EQ(prompt.problems(), "");
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.filesToSend);
    EXPECT_EQ(seen.caption, "Ларвит • Сантрекс • Велигорск (ООО \"Демо\")");
    for (const char* f : {"Bases/DOK.DBF", "Bases/DOK.CDX", "Bases/SprOsnov.dbf", "Arhiv/ADok.dbf",
                          "Log/SantFTPClient.log"}) {
        EXPECT_TRUE(fs::exists(demo / f)) << f;
    }
    {
        xbase::DbfTable sprMain((demo / "Bases" / "SprMain.dbf").string());
        sprMain.open();
        EXPECT_EQ(sprMain.date("DATWH"), Date::fromYmd(2026, 12, 14));
        xbase::DbfTable osnov((demo / "Bases" / "SprOsnov.dbf").string());
        osnov.open();
        EXPECT_GT(osnov.recordCount(), 0);  // the standard rows
    }

    // The same day again: no table, register, log or setting changes. The index files are
    // rebuilt at every start (their update counter starts afresh), and rebuilding an unchanged
    // table gives the same bytes from then on.
    auto isIndex = [](const std::string& name) {
        return name.size() > 4 && (name.ends_with(".CDX") || name.ends_with(".cdx"));
    };
    const auto before = core::testing::fileContents(demo);
    seen = {};
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_TRUE(seen.shown);
    const auto second = core::testing::fileContents(demo);
    seen = {};
    EXPECT_EQ(ProgramBlock(env), 0);
    const auto third = core::testing::fileContents(demo);
    EXPECT_EQ(second.size(), before.size());
    EXPECT_EQ(third.size(), before.size());
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(second.count(name) && third.count(name)) << name;
        if (isIndex(name)) {
            EXPECT_EQ(third.at(name), second.at(name)) << name;
        } else {
            EXPECT_EQ(second.at(name), bytes) << name;
        }
    }
}

// A process killed while packing DOK left the packed copy it had not renamed in yet: the next
// start removes it (the process is gone) and keeps the user's own hidden file.
TEST_F(ProgramFixture, AStartRemovesTheWorkFilesAnInterruptedRunLeft) {
    const fs::path demo = tmp.path() / "demo";
    core::makeDemoWorkspace(demo, "demo");
    env.arguments = {demo.string()};
    const fs::path leftover = demo / "Bases" / ".DOK.DBF.999999999.0.tmp";
    const fs::path users = demo / "Bases" / ".notes";
    writeFileAtomic(leftover, "half a table");
    writeFileAtomic(users, "mine");
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(users));
}

void addDocument(const fs::path& table, int npp, const char* state) {
    xbase::DbfTable t(table.string());
    t.open();
    t.append();
    t.setInteger("NPP", npp);
    t.setText("SOOB1", state);
    t.post();
    t.close();
}

TEST_F(ProgramFixture, TheDayChangeLeavesBothArchivesIndexed) {
    const fs::path demo = tmp.path() / "demo";
    core::makeDemoWorkspace(demo, "demo");
    env.arguments = {demo.string()};
    ASSERT_EQ(ProgramBlock(env), 0);
    // A day of work: executed and formed documents, documents from the bank.
    for (int npp = 1; npp <= 4; ++npp)
        addDocument(demo / "Bases" / "DOK.DBF", npp, npp % 2 ? "3" : "1");
    addDocument(demo / "Bases" / "BankDok.dbf", 11, "1");
    addDocument(demo / "Bases" / "BankDok.dbf", 12, "1");

    workDate = Date::fromYmd(2026, 12, 15);
    seen = {};
    ASSERT_EQ(ProgramBlock(env), 0);
    EXPECT_EQ(prompt.problems(), "");
    for (const char* table : {"Arhiv/ADok.dbf", "Arhiv/ABDok.dbf", "Bases/DOK.DBF"}) {
        EXPECT_EQ(core::testing::indexProblems(demo / table), "") << table;
    }
    xbase::DbfTable adok((demo / "Arhiv" / "ADok.dbf").string());
    adok.open();
    EXPECT_EQ(adok.recordCount(), 2);
}

TEST_F(ProgramFixture, ASecondStartWarnsAndTouchesNoFile) {
    core::makeDemoWorkspace(tmp.path() / "demo", "demo");
    fs::create_directories(tmp.path() / "demo" / "Pered");
    writeFileAtomic(tmp.path() / "demo" / "Pered" / "packet.xml", "prepared");
    env.arguments = {(tmp.path() / "demo").string()};

    ui::SingleInstance running(QStringLiteral("LV"), env.runtimeDir);
    ASSERT_TRUE(running.acquire());
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_FALSE(seen.created);  // nothing was created
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages()[0].text, kAlreadyRunningText);
    EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Warning);
    EXPECT_TRUE(fs::exists(tmp.path() / "demo" / "Pered" / "packet.xml"));
    EXPECT_FALSE(fs::exists(tmp.path() / "demo" / "Bases" / "DOK.DBF"));
}

TEST_F(ProgramFixture, BadWorkspacesEndWithAMessageNotACrash) {
    // No workspace in the user's data folder, nor in the folder named: a clear word, and no
    // folder made anywhere.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{tmp.path().string()}}) {
        env.arguments = args;
        ScriptedPrompt p;
        env.prompt = &p;
        EXPECT_EQ(ProgramBlock(env), 1);
        EXPECT_FALSE(seen.created);
        ASSERT_EQ(p.messages().size(), 1u);
        EXPECT_EQ(p.messages()[0].icon, PromptIcon::Error);
        const std::string& text = p.messages()[0].text;
        EXPECT_NE(text.find((tmp.path() / "data" / "LV").string()), std::string::npos) << text;
        EXPECT_NE(text.find("Bases/SprMain.dbf"), std::string::npos) << text;
        EXPECT_EQ(text.starts_with("Ни в папке " + tmp.path().string() + ","), !args.empty())
            << text;
        EXPECT_FALSE(fs::exists(tmp.path() / "data"));
        EXPECT_FALSE(fs::exists(tmp.path() / "prog" / "Doc"));
        EXPECT_FALSE(fs::exists(tmp.path() / "prog" / "PLUGINS"));
    }
    // A damaged users table: the integrity message.
    {
        core::makeDemoWorkspace(tmp.path() / "bad", "demo");
        writeFileAtomic(tmp.path() / "bad" / "Bases" / "lv000x.dbf", "not a table");
        env.arguments = {(tmp.path() / "bad").string()};
        ScriptedPrompt p;
        env.prompt = &p;
        EXPECT_EQ(ProgramBlock(env), 1);
        ASSERT_FALSE(p.messages().empty());
        EXPECT_NE(p.messages().back().text.find("Ошибка целостности!"), std::string::npos);
    }
    // A data root whose folders cannot be made (a file stands where Doc/ must be): an
    // input/output error before any window.
    {
        core::makeDemoWorkspace(tmp.path() / "ro", "demo");
        writeFileAtomic(tmp.path() / "ro" / "Doc", "");
        env.arguments = {(tmp.path() / "ro").string()};
        ScriptedPrompt p;
        env.prompt = &p;
        seen = {};
        EXPECT_EQ(ProgramBlock(env), 1);
        EXPECT_FALSE(seen.created);
        ASSERT_EQ(p.messages().size(), 1u);
        EXPECT_EQ(p.messages()[0].icon, PromptIcon::Error);
        EXPECT_NE(p.messages()[0].text.find("Doc"), std::string::npos);
    }
}

TEST_F(ProgramFixture, TheListsGetTheSearchDialogMadeForTheWholeRun) {
    core::makeDemoWorkspace(tmp.path() / "demo", "demo");
    env.arguments = {(tmp.path() / "demo").string()};
    PermanentForms forms(prompt);
    rubdocs::TFindForm* madeAtStart = nullptr;
    env.permanentForms.push_back([&](core::TDM&, MainWindowHost&) {
        forms.create();
        madeAtStart = forms.findForm();
    });
    // The loop stands for the run: a list searches, later another asks for the dialog.
    env.runLoop = [&] {
        rubdocs::TFindForm* first = forms.findForm();
        if (first == nullptr) return 2;
        first->TextEdit()->setText(QStringLiteral("Ромашка"));
        forms.create();  // nothing is made twice
        return forms.findForm() == first &&
                       forms.findForm()->TextEdit()->text() == QStringLiteral("Ромашка")
                   ? 0
                   : 3;
    };
    EXPECT_EQ(ProgramBlock(env), 0);
    ASSERT_NE(madeAtStart, nullptr);
    EXPECT_EQ(forms.findForm(), madeAtStart);

    // A start that ends early makes none.
    PermanentForms none(prompt);
    env.permanentForms = {[&](core::TDM&, MainWindowHost&) { none.create(); }};
    password = "wrong";
    EXPECT_EQ(ProgramBlock(env), 1);
    EXPECT_EQ(none.findForm(), nullptr);
}

TEST_F(ProgramFixture, AWrongPasswordEndsWithExitCodeOne) {
    core::makeDemoWorkspace(tmp.path() / "demo", "demo");
    env.arguments = {(tmp.path() / "demo").string()};
    password = "wrong";
    EXPECT_EQ(ProgramBlock(env), 1);
    EXPECT_TRUE(seen.created);
    EXPECT_FALSE(seen.shown);
}

// Every entry under `root` (root included) that grants anything to the group or to other users.
std::vector<std::string> notPrivate(const fs::path& root) {
    std::vector<std::string> out;
    auto check = [&](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            out.push_back(p.string() + " " + mode);
        }
    };
    check(root);
    for (const auto& e : fs::recursive_directory_iterator(root)) check(e.path());
    return out;
}

// A folder in the system's temporary folder that every user may pass through (the test's own
// temporary folders are private), removed with what it holds.
struct FolderOthersMayPass {
    FolderOthersMayPass() {
        std::string name = (fs::temp_directory_path() / "lv-open-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path = name;
        fs::permissions(path, fs::perms(0755));
    }
    ~FolderOthersMayPass() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Whether the user "nobody" reads the file; nullopt when this test cannot switch to him.
std::optional<bool> nobodyReads(const fs::path& file) {
    std::error_code ec;
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv", ec)) return std::nullopt;
    return test::runQuietly({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                             "/bin/cat", file.string()}) == 0;
}

// A workspace made under the usual umask 022 - by the demo tool, by the program's first start
// on it and by "Создание нового ярлыка" - is its user's alone; the folder above it lets anyone
// pass, so only the workspace's own permissions keep another user out.
TEST_F(ProgramFixture, AWorkspaceMadeUnderUmask022IsItsUsersAlone) {
    const FolderOthersMayPass shared;
    const fs::path demo = shared.path / "demo";
    ::umask(022);
    ASSERT_EQ(test::runQuietly({test::demoWorkspacePath(), demo.string(), "demo", "--key-medium"}),
              0);
    EXPECT_EQ(notPrivate(demo), std::vector<std::string>{});
    EXPECT_EQ(notPrivate(shared.path / "demo-keys"), std::vector<std::string>{});

    ::umask(022);
    env.arguments = {demo.string()};
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_EQ(prompt.problems(), "");
    ASSERT_TRUE(fs::exists(demo / "Log" / "SantFTPClient.log"));
    ASSERT_TRUE(fs::exists(demo / "Bases" / "DOK.DBF"));
    EXPECT_EQ(notPrivate(demo), std::vector<std::string>{});

    ::umask(022);
    const fs::path second = shared.path / "second";
    ASSERT_TRUE(core::CreateWorkspace(demo, second, prompt)) << prompt.problems();
    EXPECT_EQ(notPrivate(second), std::vector<std::string>{});

    // Another user of the machine reads none of the secrets; a file left open to him in the
    // same place shows that the switch to him works.
    const fs::path open = shared.path / "open.txt";
    writeFileAtomic(open, "public", 0644);
    const auto control = nobodyReads(open);
    if (!control)
        GTEST_SKIP() << "this test cannot switch to the user nobody (not root, or no "
                        "setpriv): the second user's reads are not tried";
    ASSERT_TRUE(*control);
    for (const fs::path& secret :
         {demo / "Bases" / "SprMain.dbf", demo / "Bases" / "lv000x.dbf",
          demo / "Log" / "SantFTPClient.log", second / "Bases" / "sprmain.dbf",
          second / "Bases" / "lv000x.dbf", shared.path / "demo-keys" / "medium" / "CWriteS.key"}) {
        ASSERT_TRUE(fs::exists(secret)) << secret;
        EXPECT_EQ(nobodyReads(secret), false) << secret;
    }
}

// A workspace made open by an older version (or an unpacked copy): the start says so once and,
// on Yes, closes it; on No it is left as it is and asked again at the next start.
TEST_F(ProgramFixture, AWorkspaceOthersCanReadIsReportedOnceAndClosedOnYes) {
    const FolderOthersMayPass shared;
    const fs::path demo = shared.path / "demo";
    core::makeDemoWorkspace(demo, "demo");
    for (const char* dir : {"", "Bases"}) fs::permissions(demo / dir, fs::perms(0755));
    for (const char* file : {"Bases/SprMain.dbf", "Bases/lv000x.dbf"}) {
        fs::permissions(demo / file, fs::perms(0644));
    }
    env.arguments = {demo.string()};
    auto asked = [&] {
        int n = 0;
        for (const auto& m : prompt.messages()) n += m.caption == core::kWorkspaceAccessCaption;
        return n;
    };

    prompt.answer(PromptButton::No, "доступны другим пользователям");
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_EQ(prompt.problems(), "");
    ASSERT_EQ(asked(), 1);
    const std::string& text = prompt.messages().front().text;
    EXPECT_NE(text.find("Bases/SprMain.dbf"), std::string::npos) << text;
    EXPECT_NE(text.find("Bases/lv000x.dbf"), std::string::npos) << text;
    EXPECT_EQ(fs::status(demo / "Bases" / "SprMain.dbf").permissions(), fs::perms(0644));

    prompt.answer(PromptButton::Yes, "доступны другим пользователям");
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_EQ(prompt.problems(), "");
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(notPrivate(demo), std::vector<std::string>{});

    // Closed: no more questions.
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(prompt.problems(), "");

    // Behind a folder others cannot pass, open files are not open to them.
    fs::permissions(demo / "Bases" / "SprMain.dbf", fs::perms(0644));
    fs::permissions(shared.path, fs::perms(0700));
    EXPECT_TRUE(core::CheckWorkspaceAccess(demo, prompt));
    EXPECT_EQ(asked(), 2);
}

}  // namespace
}  // namespace lv::app
