#include "app/program_block.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/demo_workspace.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/ui/single_instance.h"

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
    std::optional<Date> askWorkDate() override { return Date::fromYmd(2026, 12, 14); }
    void setupMenus() override {}
    void startupFinished(core::Startup& s) override {
        seen.filesToSend = s.state().FilesToSend.has_value();
    }
    void showMain() override { seen.shown = true; }
    void bringToFront() override {}

    Seen& seen;
    std::string password;
};

struct ProgramFixture : ::testing::Test {
    ProgramFixture() {
        fs::create_directories(tmp.path() / "prog");
        env.programDir = tmp.path() / "prog";
        env.runtimeDir = runtime.path();
        env.prompt = &prompt;
        env.makeMainWindow = [this](core::TDM&, Prompt&) -> std::unique_ptr<MainWindowHost> {
            return std::make_unique<ScriptedMainWindow>(seen, password);
        };
        env.makeSeams = [](core::TDM&, Prompt&, MainWindowHost&) {
            core::StartupSeams s;
            s.pause = [](std::chrono::milliseconds) {};
            return s;
        };
    }
    TempDir tmp;
    QTemporaryDir runtime;
    ScriptedPrompt prompt;
    ProgramEnvironment env;
    Seen seen;
    std::string password = "demo";
};

TEST_F(ProgramFixture, ADemoWorkspaceStartsAndShowsTheMainWindow) {
    core::makeDemoWorkspace(tmp.path() / "demo", "demo");
    env.arguments = {(tmp.path() / "demo").string()};
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.filesToSend);
    EXPECT_EQ(seen.caption, "Ларвит • Сантрекс • Велигорск (ООО \"Демо\")");
    EXPECT_TRUE(fs::exists(tmp.path() / "demo" / "Bases" / "DOK.DBF"));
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
    // No Bases/ at all: the program folder is the data root and SPRMAIN is missing.
    {
        ScriptedPrompt p;
        env.prompt = &p;
        EXPECT_NE(ProgramBlock(env), 0);
        ASSERT_FALSE(p.messages().empty());
        EXPECT_EQ(p.messages().back().icon, PromptIcon::Error);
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

TEST_F(ProgramFixture, AWrongPasswordEndsWithExitCodeOne) {
    core::makeDemoWorkspace(tmp.path() / "demo", "demo");
    env.arguments = {(tmp.path() / "demo").string()};
    password = "wrong";
    EXPECT_EQ(ProgramBlock(env), 1);
    EXPECT_TRUE(seen.created);
    EXPECT_FALSE(seen.shown);
}

}  // namespace
}  // namespace lv::app
