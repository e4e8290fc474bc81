#include "app/program_block.h"

#include <exception>

#include "core/init_paths.h"
#include "core/leftover_files.h"
#include "core/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/ui/single_instance.h"

namespace lv::app {

namespace {
void showError(Prompt& prompt, const std::string& text) {
    prompt.message({PromptIcon::Error, "Ошибка", text, PromptButton::Ok, PromptButton::Ok});
}
}  // namespace

int ProgramBlock(ProgramEnvironment& env) {
    Prompt& prompt = *env.prompt;

    // 1. One program per user. The lock is taken before anything touches a file of the
    // workspace, so a second start leaves Pered/ and the prepared card list alone.
    ui::SingleInstance instance(QStringLiteral("LV"), env.runtimeDir);
    if (!instance.acquire()) {
        prompt.message({PromptIcon::Warning, "Предупреждение", kAlreadyRunningText,
                        PromptButton::Ok, PromptButton::Ok});
        instance.requestActivation();
        return 0;
    }

    // 2. The directory layout. A folder that cannot be created ends the program before any
    // window exists.
    core::DirectoryLayout layout;
    try {
        layout = core::InitPaths({env.programDir, "LV", env.arguments});
    } catch (const std::exception& e) {
        showError(prompt, e.what());
        return 1;
    }
    if (env.onLayout) env.onLayout(layout);
    // Tables a rebuild left half-way are put back before anything is created in their place;
    // then the work files that interrupted packs, upgrades and day changes left go.
    try {
        core::RecoverInterruptedUpgrades(layout);
        core::RemoveLeftoverWorkFiles(layout);
    } catch (const std::exception& e) {
        showError(prompt, e.what());
    }

    // 4. The data module first, then the main window, whose creation runs the start-up.
    core::TDM dm(prompt);
    if (!dm.DMCreate(layout)) return 1;
    std::unique_ptr<MainWindowHost> window = env.makeMainWindow(dm, prompt);
    core::StartupSeams seams =
        env.makeSeams ? env.makeSeams(dm, prompt, *window) : core::StartupSeams{};
    core::Startup startup(dm, prompt, *window, std::move(seams));
    window->startupBegins(startup);
    const core::StartupOutcome outcome = startup.FormCreate();
    if (!outcome.running) return outcome.exitCode;
    window->startupFinished(startup);
    instance.onActivationRequest([w = window.get()] { w->bringToFront(); });
    for (const auto& create : env.permanentForms) create(dm, *window);

    // 5. The message loop.
    window->showMain();
    return env.runLoop ? env.runLoop() : 0;
}

}  // namespace lv::app
