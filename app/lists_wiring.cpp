#include "app/lists_wiring.h"

#include <memory>

#include "core/forms/arx_date_select_form.h"
#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/lists/document_list_ops.h"
#include "rubdocs/lists/forms/plateg_form.h"

namespace lv::app {

using rubdocs::DocListMode;
using rubdocs::TfrmPlateg;

namespace {

struct ListContext {
    core::TDM& dm;
    Prompt& prompt;
    rubdocs::TFindForm* findForm;
    Date workDate;
    bool showSrokPlt;
    QWidget* parent;
};

int showList(const ListContext& c, DocListMode mode, std::int64_t archiveRows = 0) {
    TfrmPlateg list(c.dm, c.prompt, c.findForm, mode,
                    rubdocs::PlategConfig::read(c.dm, c.workDate, c.showSrokPlt), c.parent);
    if (mode == DocListMode::Archive) list.setArchiveRows(archiveRows);
    return list.exec();
}

// The to-bank list, with the four budget directories open around it (the editor's pickers).
void showToBankList(const ListContext& c) {
    data::OpenForScope klass(c.dm.DSprKlass), osnov(c.dm.DSprOsnov), tip(c.dm.DSprTip),
        stat(c.dm.DSprStat);
    showList(c, DocListMode::ToBank);
}

// An archive over the period the user chooses; nothing when the choice is cancelled.
void showArchive(const ListContext& c, core::TArxDateSelectForm& period, DocListMode mode) {
    period.DateField = "DatFor";
    period.AppendMode = false;
    const auto filter = period.ask();
    if (!filter) return;
    xbase::DbfTable& table = mode == DocListMode::Archive ? c.dm.DArxDok : c.dm.DArxBDok;
    if (table.isOpen()) table.close();
    const std::int64_t rows =
        rubdocs::OpenArchiveList(table, *filter, mode == DocListMode::Archive);
    const int result = showList(c, mode, rows);
    if (mode == DocListMode::Archive && result == TfrmPlateg::kTransferred) showToBankList(c);
}

}  // namespace

void wireLists(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    // The search dialog and the archive period dialog are made when first needed and kept for
    // the run, so that both offer the last choice again.
    auto find = std::make_shared<std::unique_ptr<rubdocs::TFindForm>>();
    auto period = std::make_shared<std::unique_ptr<core::TArxDateSelectForm>>();
    auto context = [&form, &dm, &prompt, find]() {
        if (!*find) *find = std::make_unique<rubdocs::TFindForm>(prompt);
        return ListContext{
            dm, prompt, find->get(), form.runState().WorkDate, form.runState().ShowSrokPlt, &form};
    };
    auto periodForm = [&form, period]() -> core::TArxDateSelectForm& {
        if (!*period)
            *period = std::make_unique<core::TArxDateSelectForm>(form.runState().WorkDate);
        return **period;
    };
    form.setCommand("PlatToBankMItem", [context] { showToBankList(context()); });
    form.setCommand("PlatFromBankMItem", [context] { showList(context(), DocListMode::FromBank); });
    form.setCommand("ArxivMItem", [context, periodForm] {
        showArchive(context(), periodForm(), DocListMode::Archive);
    });
    form.setCommand("ArxivBankMItem", [context, periodForm] {
        showArchive(context(), periodForm(), DocListMode::ArchiveFromBank);
    });
}

void showCheckedToBankList(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    data::OpenForScope klass(dm.DSprKlass), osnov(dm.DSprOsnov), tip(dm.DSprTip), stat(dm.DSprStat);
    rubdocs::TFindForm find(prompt);
    const core::RunState& run = form.runState();
    rubdocs::TfrmPlateg list(dm, prompt, &find, rubdocs::DocListMode::ToBank,
                             rubdocs::PlategConfig::read(dm, run.WorkDate, run.ShowSrokPlt), &form);
    list.CheckImportBtnClick();
    list.exec();
}

}  // namespace lv::app
