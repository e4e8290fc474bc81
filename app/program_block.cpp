#include "app/program_block.h"

#include <exception>

#include "core/settings/init_paths.h"
#include "core/startup/leftover_files.h"
#include "core/startup/workspace_access.h"
#include "core/storage/table_maintenance.h"
#include "exchange/session/session.h"
#include "platform/base/error.h"
#include "platform/base/private_files.h"
#include "platform/ui/single_instance.h"

namespace lv::app {

namespace {
void showError(Prompt& prompt, const std::string& text) {
    prompt.message({PromptIcon::Error, "Ошибка", text, PromptButton::Ok, PromptButton::Ok});
}

// Without tables nothing can start; nothing is created in a folder that holds none.
std::string noWorkspaceText(const std::vector<std::string>& arguments,
                            const std::filesystem::path& root) {
    const std::string where =
        arguments.empty() || arguments.front().empty()
            ? "В папке данных " + root.string()
            : "Ни в папке " + arguments.front() + ", ни в папке данных " + root.string();
    return where +
           " нет баз программы (файла Bases/SprMain.dbf).\nУкажите папку с базами первым "
           "аргументом командной строки: LV <папка>.";
}
// An exchange session killed during its transfer left its sending record: its files that the bank
// took are recorded as sent (with that session's working date, before the day change looks at
// the documents), the others removed with their orders left marked; only then is the outgoing
// folder cleared as every start clears it. A recovery that fails is shown and tried again by the
// next session, and nothing is cleared meanwhile.
void finishInterruptedSession(const core::DirectoryLayout& layout, core::TDM& dm, Prompt& prompt) {
    if (!core::interruptedSessionWaits(layout)) return;
    try {
        dm.AssignTablePaths(layout);
        exchange::FinishInterruptedSessionAtStart(layout, exchange::sessionTablesOf(dm), prompt);
    } catch (const std::exception& e) {  // the program's top level: shown, data kept
        showError(prompt,
                  std::string("Не удалось завершить прерванный сеанс связи с банком: ") + e.what());
    }
}
}  // namespace

int ProgramBlock(ProgramEnvironment& env) {
    Prompt& prompt = *env.prompt;
    // Every file and folder the run creates is its user's alone (see private_files.h).
    keepNewFilesPrivate();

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
    const core::InitPathsInput paths{env.programDir, "LV", env.arguments, env.defaultDataRoot};
    const core::DataRootChoice root = core::chooseDataRoot(paths);
    if (!core::holdsWorkspace(root.root)) {
        showError(prompt, noWorkspaceText(env.arguments, root.root));
        return 1;
    }
    core::DirectoryLayout layout;
    try {
        layout = core::InitPaths(paths);
    } catch (const std::exception& e) {  // the program's top level: shown, data kept
        showError(prompt, e.what());
        return 1;
    }
    if (env.onLayout) env.onLayout(layout);
    // Tables a rebuild left half-way are put back before anything is created in their place;
    // then the work files that interrupted packs, upgrades and day changes left go.
    try {
        core::RecoverInterruptedUpgrades(layout);
        core::RemoveLeftoverWorkFiles(layout);
    } catch (const std::exception& e) {  // the program's top level: shown, data kept
        showError(prompt, e.what());
    }
    // 3. A workspace other users of the machine can read is reported (once) before its tables
    // and logs are opened.
    core::CheckWorkspaceAccess(layout.dataRoot, prompt);

    // 4. The data module first, then the main window, whose creation runs the start-up.
    core::TDM dm(prompt);
    if (!dm.DMCreate(layout)) return 1;
    finishInterruptedSession(layout, dm, prompt);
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
