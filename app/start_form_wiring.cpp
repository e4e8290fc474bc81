/*
 * Gives the main window the dialogs and storage steps that its own commands call, then lets each
 * unit's wire function attach its commands. Every wire call receives the same form, data module
 * and prompt. The closures they attach keep these by reference, so all three must live as long as
 * the form's commands can run. A command that no unit attaches stays unset, and the form reports
 * it as not built when it is chosen.
 */
#include "app/start_form_wiring.h"

#include <thread>

#include "app/about_wiring.h"
#include "app/backup_wiring.h"
#include "app/cur_files_wiring.h"
#include "app/cur_from_bank_wiring.h"
#include "app/cur_plat_wiring.h"
#include "app/directories_wiring.h"
#include "app/exchange1c_wiring.h"
#include "app/exchange_wiring.h"
#include "app/free_docs_wiring.h"
#include "app/import_wiring.h"
#include "app/letters_wiring.h"
#include "app/lists_wiring.h"
#include "app/query_wiring.h"
#include "app/register_wiring.h"
#include "app/registration_wiring.h"
#include "app/sant_card_wiring.h"
#include "app/self_docs_wiring.h"
#include "app/settings_wiring.h"
#include "app/users_wiring.h"
#include "core/forms/login_dialog.h"
#include "core/forms/new_shortcut_form.h"
#include "core/forms/password_dlg.h"
#include "core/startup/new_workspace.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"

namespace lv::app {

namespace fs = std::filesystem;

void wireStartForm(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.loginDialog = &core::showLoginDialog;
    form.unlockDialog = &core::showUnlockDialog;
    // The form supplies the stored digest of the current password; the dialog checks the old
    // password against it and reports through the captured prompt.
    form.passwordDialog = [&prompt](QWidget* parent, const std::string& storedDigest) {
        return core::showPasswordDialog(parent, prompt, storedDigest);
    };
    form.shortcutDialog = [&prompt](QWidget* parent, const core::ShortcutRequest& proposal) {
        return core::showNewShortcutDialog(parent, prompt, proposal);
    };
    form.createWorkspace = [&prompt](const fs::path& source, const fs::path& target) {
        return core::CreateWorkspace(source, target, prompt);
    };
    // The table kind is passed through unchanged and applied to the data module's current
    // workspace layout.
    form.informationCheckSeams.createMissingTables = [&dm](int kind) {
        core::createMissingTables(dm.layout(), kind);
    };
    // PackTable reports what it did through an out-parameter, which the seam returns by value;
    // doPack is passed through as given.
    form.informationCheckSeams.packTable = [](xbase::DbfTable& table, bool doPack) {
        core::PackOutcome done;
        core::PackTable(table, doPack, &done);
        return done;
    };
    // Blocks the calling thread for the whole interval, so no Qt events are processed while it
    // sleeps.
    form.informationCheckSeams.pause = [](std::chrono::milliseconds ms) {
        std::this_thread::sleep_for(ms);
    };
    wireSettings(form, dm, prompt);
    wireBackup(form, dm, prompt);
    wireDirectories(form, dm, prompt);
    wireExchange(form, dm, prompt);
    wireRegistration(form, dm, prompt);
    wireRegister(form, dm, prompt);
    wireLists(form, dm, prompt);
    wireAbout(form, dm, prompt);
    wireQuery(form, dm, prompt);
    wireUsers(form, dm, prompt);
    wireLetters(form, dm, prompt);
    wireSelfDocs(form, dm, prompt);
    wireExchange1C(form, dm, prompt);
    wireImport(form, dm, prompt);
    wireCurFiles(form, dm, prompt);
    wireFreeDocs(form, dm, prompt);
    wireCurFromBank(form, dm, prompt);
    wireCurPlat(form, dm, prompt);
    wireSantCard(form, dm, prompt);
    // Commands of windows not built yet stay unset: the main window says so when they are chosen.
}

}  // namespace lv::app
