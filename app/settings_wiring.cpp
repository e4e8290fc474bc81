/*
 * Connects the configuration dialog to the main window's "ConfigMItem" command and to the start-up
 * seams. After a save, the dialog's values take effect in the run state and the menus. A cancel
 * returns an empty optional and changes nothing.
 */
#include "app/settings_wiring.h"

#include "core/forms/config_form.h"
#include "core/settings/mailer_files.h"
#include "core/settings/program_config.h"

namespace lv::app {

void wireSettings(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("ConfigMItem", [&form, &dm, &prompt] {
        const core::ConfigStores stores{dm.layout(), dm.DSprMain, dm.dCurMain};
        const std::optional<core::ConfigSaved> saved =
            core::showConfigDialog(&form, stores, dm.loggedUser(), prompt);
        if (!saved) return;
        form.runState().WorkDate = saved->workDate;
        form.runState().ShowSrokPlt = saved->showSrokPlt;
        form.setupMenus();
        // Only an administrator's "ImportDocsMItem" follows the saved import switch; for other
        // users its enabled state is left as it was.
        if (core::isAdminName(dm.loggedUser())) {
            form.setMenuEnabled("ImportDocsMItem", saved->importEnabled);
        }
    });
}

void fillSettingsSeams(core::StartupSeams& seams, core::TDM& dm, Prompt& prompt) {
    // The start-up variant has no parent window and reports only whether the dialog was saved.
    seams.showSettings = [&dm, &prompt] {
        const core::ConfigStores stores{dm.layout(), dm.DSprMain, dm.dCurMain};
        return core::showConfigDialog(nullptr, stores, dm.loggedUser(), prompt).has_value();
    };
    // client.cfg is written into the bink folder from the mail values of the given main table,
    // read against the main ini's mail network.
    seams.writeClientCfg = [&dm](xbase::DbfTable& sprMain) {
        core::writeClientCfg(dm.layout().binkDir,
                             core::mailerValuesOf(sprMain, core::MailNetwork(dm.layout().mainIni)));
    };
}

}  // namespace lv::app
