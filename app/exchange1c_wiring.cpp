/*
 * Wires the 1C exchange command. It builds the exchange window's environment from the data module,
 * the main window's run state and the logged-in user, reads the client's account, and shows the
 * window over the main form. After a load, the window can open the checked list of documents to
 * the bank.
 */
#include "app/exchange1c_wiring.h"

#include "app/lists_wiring.h"
#include "core/settings/program_config.h"

#include "platform/base/text.h"
#include "rubdocs/exchange1c/exchange1c_export.h"
#include "rubdocs/exchange1c/exchange1c_load.h"
#include "rubdocs/exchange1c/forms/ex1c_form.h"

namespace lv::app {

namespace {

// Returns the right-trimmed NSCHPL of the first requisites record, or an empty string when the
// table has none. The table is open only for this call.
std::string clientAccount(core::TDM& dm) {
    data::OpenForScope open(dm.DSprMain);
    dm.DSprMain.first();
    return dm.DSprMain.isEmpty() ? std::string() : trimmedRight(dm.DSprMain.text("NSCHPL"));
}

}  // namespace

void wireExchange1C(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    // The speed item "It1C" runs the menu item's command.
    form.setCommand("Item1c", [&form, &dm, &prompt] {
        rubdocs::Ex1CEnvironment env{
            .prompt = prompt,
            .dok = dm.DDok,
            .tables = {dm.DArxBDok, dm.DBankDok, dm.DDok, dm.DArxDok},
            .mainIni = dm.layout().mainIni,
            .programDir = dm.layout().programDir,
            .needSrokPlt = form.runState().ShowSrokPlt,
            // Only the administrator may change the account filter and the data root.
            .admin = core::isAdminName(dm.loggedUser()),
            .load = &rubdocs::ex1c::LoadExchangeFile,
            .exportFile = &rubdocs::ex1c::ExportExchangeFile,
            .openImportedList = [&form, &dm, &prompt] { showCheckedToBankList(form, dm, prompt); },
        };
        // The account and data root are read each time the command runs, so changes made since the
        // last run are shown.
        rubdocs::ShowExchange1C(env, clientAccount(dm), dm.layout().dataRoot, &form);
    });
}

}  // namespace lv::app
