/*
 * Registers the import command on the start form. Each run builds fresh seams for the dialog and
 * the follow-up list, then imports into DDok. The seams capture the form, data module and prompt
 * by reference, so all three must outlive the command.
 */
#include "app/import_wiring.h"

#include "app/lists_wiring.h"

#include "rubdocs/import/dbf_import.h"
#include "rubdocs/import/forms/src_table_dlg.h"

namespace lv::app {

void wireImport(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("ImportDocsMItem", [&form, &dm, &prompt] {
        rubdocs::DbfImportSeams seams;
        seams.dialog = [&form, &dm, &prompt](xbase::DbfTable& destination,
                                             rubdocs::ImportRequest& request) {
            // The dialog's settings file sits in the layout's bases folder.
            return rubdocs::ExecuteImportDialog(&form, prompt, destination,
                                                dm.layout().basesDir / rubdocs::kImportIniName,
                                                request);
        };
        seams.openCheckedList = [&form, &dm, &prompt] { showCheckedToBankList(form, dm, prompt); };
        rubdocs::ImportDocuments(dm.layout(), dm.DDok, prompt, seams);
    });
}

}  // namespace lv::app
