#pragma once
// The program block of LV: one running program per user, the directory layout, the data module,
// the main window with its start-up sequence, the other permanent windows, the message loop.
// Windows and answers come from the caller, so that whole starts run in tests.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

inline constexpr const char* kAlreadyRunningText =
    "Программа уже запущена. Нажмите кнопку для активизации предыдущего экземпляра приложения";

// The main window as the program block sees it: the windows of the start-up sequence, then the
// window itself.
class MainWindowHost : public core::StartupWindows {
  public:
    // The start-up is about to run: the window may follow its state (the crypto mode the menus
    // depend on) while it runs.
    virtual void startupBegins(core::Startup&) {}
    // The start-up has completed: the window takes over the run state and may be used.
    virtual void startupFinished(core::Startup& startup) = 0;
    virtual void showMain() = 0;
    // Another start asked for the program: show the window and bring it to the front.
    virtual void bringToFront() = 0;
};

struct ProgramEnvironment {
    std::filesystem::path programDir;
    std::vector<std::string> arguments;  // after the program name
    // The data root when no argument names a workspace (the user's data folder); empty: the
    // program folder. The start is refused when the root chosen holds no workspace.
    std::filesystem::path defaultDataRoot;
    QString runtimeDir;  // the single-instance lock; empty: the user's own
    Prompt* prompt = nullptr;
    // Creates the main window once the data module exists.
    std::function<std::unique_ptr<MainWindowHost>(core::TDM&, Prompt&)> makeMainWindow;
    // The steps of the start-up that other units of the program carry out.
    std::function<core::StartupSeams(core::TDM&, Prompt&, MainWindowHost&)> makeSeams;
    // Creates the other windows that live for the whole run, in order, after the main window.
    std::vector<std::function<void(core::TDM&, MainWindowHost&)>> permanentForms;
    // Runs the message loop and returns its exit code; empty: no loop (tests), exit code 0.
    std::function<int()> runLoop;
    // Called when the layout is fixed (tests look at it); may be empty.
    std::function<void(const core::DirectoryLayout&)> onLayout;
};

// Runs the program; returns its exit code.
int ProgramBlock(ProgramEnvironment& env);

}  // namespace lv::app
