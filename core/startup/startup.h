#pragma once
// The start-up sequence of the main window and the shutdown question, as logic: every message
// goes through Prompt, every window it shows through StartupWindows, and the steps that belong
// to other units of the program (key medium, crypto self-test, registration, settings, table
// upgrade and indexing, directory rows, the day change, the mail program's configuration, the
// backup) through StartupSeams, so that whole starts run in tests with scripted answers.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/crypto_mode.h"
#include "core/settings/directory_layout.h"
#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

// What the start-up fixes for the rest of the run.
struct RunState {
    Date WorkDate;             // the working date chosen at start
    bool ShowSrokPlt = false;  // LVMain.ini [Config] NeedSrokPlt=1: the payment term is shown
    std::string ClientCode;    // SPRMAIN.KODB
    bool FirstStart = false;   // SPRMAIN.NSCHPL is the placeholder of an unregistered client
    core::CryptoMode CryptoMode = core::CryptoMode::NoKeys;  // set by the key-medium check
    bool NewDay = false;   // SPRMAIN.DATWH differed from the working date
    bool Reindex = false;  // [Config] StartIndex=1 or a new day
    // Full names of the files prepared in Pered/ for the current session. Exists (has a value)
    // once the start-up has completed, and only then may the main window be used.
    std::optional<std::vector<std::string>> FilesToSend;
};

// The placeholder account of a client that has not registered yet.
inline constexpr const char* kUnregisteredAccount = "10000000000000000000";

inline constexpr const char* kMainCaption = "Ларвит • Сантрекс • Велигорск";

// The windows the start-up shows. The main window implements it with its forms; tests script it.
class StartupWindows : public LoginWindow {
  public:
    // The main window's placement, kept in `mainIni` under `section`.
    virtual void restorePlacement(const std::filesystem::path& mainIni,
                                  const std::string& section) = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // The help file beside the program, or nullopt (the help item stays disabled).
    virtual void setHelpFile(const std::optional<std::filesystem::path>& helpFile) = 0;
    // The title picture, shown (not modal) while the working date is asked.
    virtual void showTitle() = 0;
    virtual void hideTitle() = 0;
    // The working-date dialog, modal; nullopt when it was not confirmed with OK.
    virtual std::optional<Date> askWorkDate() = 0;
    // Fits the menus to the logged-in user and the settings.
    virtual void setupMenus() = 0;
    // The first login of Admin on the shipped users table: the new password, checked against
    // the row's digest as the password change checks it; nullopt when refused. A window that
    // cannot ask refuses, and the login fails.
    virtual std::optional<std::string> askNewAdminPassword(const std::string& storedDigest) {
        (void)storedDigest;
        return std::nullopt;
    }
};

// Steps carried out by other units of the program. An empty function means the default given
// beside it.
struct StartupSeams {
    // The key medium: sets state.CryptoMode; false ends the program (the check shows its own
    // messages). Default: crypto mode 0, go on.
    std::function<bool(RunState& state)> checkKeyDiskette;
    // The crypto library's self-test in crypto mode 2; negative on failure. Default: 0.
    std::function<int()> selfTest;
    // First start: the registration dialog (true when confirmed with OK), then the processing of
    // the registration files. Defaults: confirmed; nothing.
    std::function<bool()> showRegistration;
    std::function<void()> processRegistrationFiles;
    // First start: the settings dialog; true when confirmed with OK. Default: confirmed.
    std::function<bool()> showSettings;
    // Creation of the missing tables of a kind. Default: createMissingTables of the layout.
    std::function<void(int kind)> createMissingTables;
    // The declared width of the field, 0 when the table lacks it. Default: read from the table.
    std::function<int(const std::string& field, xbase::DbfTable& table)> fieldWidth;
    // Rebuilds a table of an older layout. Default: nothing.
    std::function<void(int kind)> upgradeTable;
    // Index tags and pack. Defaults: nothing.
    std::function<void(xbase::DbfTable& table, bool rebuild)> createIndexTags;
    std::function<void(xbase::DbfTable& table, bool doPack)> packTable;
    // The standard rows of a directory ("SPROSNOV.DBF"). Default: nothing.
    std::function<void(const std::string& tableName)> fillDefaultDirectoryRows;
    // The day change, with SPRMAIN open on its row. Default: nothing.
    std::function<void(const RunState& state)> startNewDay;
    // Bink/client.cfg from the SPRMAIN row the table stands on. Default: nothing.
    std::function<void(xbase::DbfTable& sprMain)> writeClientCfg;
    // The pause before the progress window closes. Default: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
};

struct StartupOutcome {
    bool running = false;  // the main window may be shown and used
    int exitCode = 0;      // when not running: 1 after a failed login or an unexpected error
};

class Startup {
  public:
    // `dm` has been created (DMCreate succeeded) on the layout of the run.
    Startup(TDM& dm, Prompt& prompt, StartupWindows& windows, StartupSeams seams = {});

    // The start-up sequence of the main window. Steps 1 to 16 that fail end the program after
    // an error box; a failure while creating, checking and indexing the tables still runs the
    // closing steps (temporary index files, the day change, client.cfg, the progress window)
    // and is shown afterwards, and the program goes on.
    StartupOutcome FormCreate();

    const RunState& state() const { return state_; }
    RunState& state() { return state_; }

  private:
    enum class Step { Go, End, EndFailedLogin };
    Step openingSteps();  // 1 to 16
    void checkTables();   // 18 to 21
    void closingSteps();  // 22
    void indexStep(xbase::DbfTable& table, bool rebuild, bool doPack);
    bool widthDiffers(xbase::DbfTable& table, const char* field, int width);
    void closeAll();

    void createMissingTables(int kind);
    void upgradeTable(int kind);

    TDM& dm_;
    Prompt& prompt_;
    StartupWindows& windows_;
    StartupSeams seams_;
    RunState state_;
    bool titleShown_ = false;
};

// The rows of DOK in state "1" (formed, not sent).
int countUnsentDocuments(data::Dataset& dok);

// The close query of the main window: true when the program may close. Asks first when formed
// documents have not been sent (No keeps the program open), then shows the exit dialog: Yes runs
// the backup and closes, No closes, anything else keeps the program open. A backup that fails
// shows its error and keeps the program open; without a backup (empty), Yes says that copies
// cannot be made yet and keeps the program open.
bool FormCloseQuery(data::Dataset& dok, Prompt& prompt,
                    const std::function<PromptButton()>& showExitDialog,
                    const std::function<void()>& backup);

}  // namespace lv::core
