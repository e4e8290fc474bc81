#include "app/import_wiring.h"

#include "rubdocs/dbf_import.h"
#include "rubdocs/forms/find_form.h"
#include "rubdocs/forms/plateg_form.h"
#include "rubdocs/forms/src_table_dlg.h"

namespace lv::app {

namespace {

// The list of documents to the bank, its budget directories open around it, with the check of
// every document run before it shows.
void showCheckedToBankList(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    data::OpenForScope klass(dm.DSprKlass), osnov(dm.DSprOsnov), tip(dm.DSprTip), stat(dm.DSprStat);
    rubdocs::TFindForm find(prompt);
    rubdocs::TfrmPlateg list(
        dm, prompt, &find, rubdocs::DocListMode::ToBank,
        rubdocs::PlategConfig::read(dm, form.runState().WorkDate, form.runState().ShowSrokPlt),
        &form);
    list.CheckImportBtnClick();
    list.exec();
}

}  // namespace

void wireImport(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("ImportDocsMItem", [&form, &dm, &prompt] {
        rubdocs::DbfImportSeams seams;
        seams.dialog = [&form, &dm, &prompt](xbase::DbfTable& destination,
                                             rubdocs::ImportRequest& request) {
            return rubdocs::ExecuteImportDialog(&form, prompt, destination,
                                                dm.layout().basesDir / rubdocs::kImportIniName,
                                                request);
        };
        seams.openCheckedList = [&form, &dm, &prompt] { showCheckedToBankList(form, dm, prompt); };
        rubdocs::ImportDocuments(dm.layout(), dm.DDok, prompt, seams);
    });
}

}  // namespace lv::app
