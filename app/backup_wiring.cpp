#include "app/backup_wiring.h"

#include <QCoreApplication>

#include "core/archive/archive_purge.h"
#include "core/archive/backup.h"
#include "core/archive/restore.h"
#include "core/forms/arx_dlg.h"
#include "core/forms/clear_arh_form.h"

namespace lv::app {

void wireBackup(core::TStartForm& form, core::TDM& dm, Prompt& prompt, BackupWiringSeams seams) {
    std::function<void()> endProgram = seams.endProgram;
    if (!endProgram) endProgram = [] { QCoreApplication::exit(0); };
    const core::BackupSeams backupSeams{seams.pause, seams.pieceRead};
    const core::RestoreSeams restoreSeams{seams.pause, {}};
    form.backup = [&form, &dm, &prompt, backupSeams] {
        core::CreateArxMItemClick(dm, form.runState().WorkDate, prompt, backupSeams);
    };
    form.setCommand("CreateArxMItem", form.backup);
    form.setCommand("RestoreArxMItem", [&form, &dm, &prompt, endProgram, restoreSeams] {
        const auto choice = core::showArxDlg(&form, dm.layout(), prompt);
        if (!choice) return;
        if (core::RestoreArxMItemClick(dm, choice->archive, choice->components, prompt,
                                       restoreSeams)) {
            endProgram();
        }
    });
    form.setCommand("ClrArhItem", [&form, &dm, &prompt, backupSeams] {
        core::TfrmClear dlg(
            prompt,
            [&](int year) {
                return core::PurgeCommand(dm.DArxDok, year, prompt, [&] {
                    core::CreatePrePurgeBackup(dm, form.runState().WorkDate, prompt, backupSeams);
                });
            },
            &Date::today, &form);
        dlg.exec();
    });
}

}  // namespace lv::app
