/*
 * Lists currency payment orders from the data module's dCurDoc in the shared list window's
 * CurrencyToBank mode, adjusting the mode's columns and row colours and taking TypeKey and
 * MultiSelect from the main settings file through CurPlatConfig. Inserting, copying, editing and
 * viewing all pass through runEditor. It keeps SPRMAIN and CURMAIN open while the injected
 * `editor` callback or a TfrmCurPlatEdit dialog runs, cancels any edit or insert still pending
 * afterwards, and reloads the model. Most handlers first check their button's visibility, do their
 * work inside guarded, and reload the model after the table changes. Deleting and the forced
 * archive move also record the row in ImportOut when a debit file name is configured.
 */
#include "currency/orders/forms/cur_plat_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/documents/document_state.h"
#include "core/settings/settings.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "currency/orders/forms/cur_plat_edit_form.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/report/report.h"
#include "platform/ui/column_layout.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/lists/document_list.h"
#include "rubdocs/lists/document_list_modes.h"

namespace lv::currency {

using lv::ui::toQString;
using rubdocs::DocListColumn;

namespace {

// Passed to the base window, which takes the columns, captions and rules of the currency-to-bank
// mode from it.
constexpr rubdocs::DocListMode kMode = rubdocs::DocListMode::CurrencyToBank;
constexpr const char* kCurPlatTitle = "Платежное поручение";

// The State column and the row colour both use this trimmed SOOB1 text, so a row's caption and its
// colour always come from the same value.
std::string curStateText(const data::Dataset& ds) {
    return trimmed(core::DDokSOOB1GetText(ds.value("SOOB1")));
}

// A null IDKLUCH2 and any Error thrown while reading it both give 0, which every caller reads as
// "not signed by the controller".
std::int64_t curControllerKey(const data::Dataset& ds) {
    try {
        return ds.isNull("IDKLUCH2") ? 0 : ds.integer("IDKLUCH2");
    } catch (const Error&) {
        return 0;
    }
}

}  // namespace

// The grid index is the enumerator's value itself, so the grid's columns must stay in
// DocListColumn order.
int curPlatColumn(DocListColumn c) {
    return static_cast<int>(c);
}

CurPlatConfig CurPlatConfig::read(const core::TDM& dm, Date workDate) {
    CurPlatConfig c;
    c.workDate = workDate;
    c.userName = dm.loggedUser();
    // Fields read before an Error is thrown keep their values. For example, if TypeKey reads as 1
    // and MultiSelect then throws, typeKey stays 1 and multiSelect stays false.
    try {
        const core::ConfigFile main(dm.layout().mainIni);
        c.typeKey = main.integer(core::cfg::TypeKey);
        c.multiSelect = main.flag(core::cfg::MultiSelect);
    } catch (const Error&) {
        // Unreadable settings: the defaults.
    }
    return c;
}

TfrmCurPlat::TfrmCurPlat(core::TDM& dm, Prompt& prompt, rubdocs::TFindForm* findForm,
                         CurPlatConfig config, QWidget* parent)
    : ModeListWindow(prompt, findForm, dm.dCurDoc, kMode, parent),
      dm_(dm),
      config_(std::move(config)) {
    setObjectName(QStringLiteral("frmCurPlat"));
    // build reads config_ and dm_.layout(), so it must run after both members are initialised, as
    // it does here.
    build();
}

TfrmCurPlat::~TfrmCurPlat() = default;

CurPlatTables TfrmCurPlat::tables() {
    // Built from dm_ on each call rather than stored in the window.
    return CurPlatTables::of(dm_);
}

std::vector<ui::DatasetColumn> TfrmCurPlat::columns() const {
    // col returns a reference into cols, so each assignment below changes the vector that is
    // returned. Columns not mentioned keep the mode's settings.
    std::vector<ui::DatasetColumn> cols = modeColumns();
    auto col = [&](DocListColumn c) -> ui::DatasetColumn& { return columnOf(cols, c); };
    // The grid's empty title for the mark.
    col(DocListColumn::Mark).title = QString();
    col(DocListColumn::State).text = [](const data::Dataset& ds) {
        return toQString(curStateText(ds));
    };
    col(DocListColumn::Controller).text = [](const data::Dataset& ds) {
        // For example, IDKLUCH2 = 5 shows the signed caption ending in "№ 5", and a null or 0 key
        // shows the unsigned caption. A negative key also counts as signed here.
        const std::int64_t id = curControllerKey(ds);
        return id != 0 ? QStringLiteral("Подписан № ") + QString::number(id)
                       : QStringLiteral("Не подписан");
    };
    col(DocListColumn::Controller).bold = true;
    // DATOT is not a column of this list; the grid keeps the shared order and hides it.
    col(DocListColumn::OperationDate).width = 90;
    return cols;
}

void TfrmCurPlat::build() {
    ListParts parts;
    parts.columns = columns();
    // The State cell is coloured only when stateColour gives a valid colour for the text. The
    // Controller cell is always coloured: purple for any non-zero key, gray for 0.
    parts.rowStyle = [](const data::Dataset& ds, ui::RowStyle& style) {
        const QColor c = stateColour(rubdocs::StateColourOfText(curStateText(ds)));
        if (c.isValid()) style.setCellForeground(curPlatColumn(DocListColumn::State), c);
        style.setCellForeground(curPlatColumn(DocListColumn::Controller),
                                curControllerKey(ds) != 0 ? QColor(128, 0, 128) : QColor(Qt::gray));
    };
    parts.multiSelect = config_.multiSelect;
    parts.typeKey = config_.typeKey;
    parts.findAgainItem = "Найти далее";
    parts.keepPlacement = true;
    parts.savedColumnsOverMode = false;
    // buildList reads the main ini for the saved layout, and finishList completes the window from
    // the parts it returns.
    finishList(buildList(std::move(parts), dm_.layout().mainIni));
}

void TfrmCurPlat::markConfirmed(rubdocs::MarkOutcome outcome) {
    // For an imported order that needs its check, a failed CheckImportDoc opens the row in the
    // editor for correction. The model is reloaded whether the check passed or not.
    if (outcome == rubdocs::MarkOutcome::AskCheckImported) {
        if (!CheckImportDoc(tables()).good) ViewEdit(true);
        model_->reload();
        return;
    }
    // Every other outcome takes the edit button's path, including its visibility check and the
    // controller catch-up.
    btEditClick();
}

// ---- the editor

int TfrmCurPlat::runEditor(const CurPlatEditSetup& setup) {
    // SPRMAIN and CURMAIN stay open while the editor is shown: it reads the client's requisites.
    data::OpenForScope spr(dm_.DSprMain);
    data::OpenForScope cur(dm_.dCurMain);
    // Both tables are moved to their first row before the editor reads them.
    dm_.DSprMain.first();
    dm_.dCurMain.first();
    model_->catchUp();
    int result = QDialog::Rejected;
    try {
        // The injected callback replaces the dialog entirely, which lets tests script the editor.
        if (editor) {
            result = editor(setup);
        } else {
            TfrmCurPlatEdit e(dm_, prompt_, this);
            result = e.execFor(setup);
        }
    } catch (...) {
        // A pending edit or insert is cancelled before the exception propagates, so a throwing
        // editor leaves no half-written row in CURDOC.
        if (table_.isEditing()) table_.cancel();
        throw;
    }
    // Whatever the editor did not write stays unwritten: a failed save leaves no pending row.
    if (table_.isEditing()) table_.cancel();
    // The model is reloaded on every normal return, including a rejected editor, so the grid
    // matches the table after any cancel.
    model_->reload();
    return result;
}

int TfrmCurPlat::ViewEdit(bool edit) {
    // A closed or empty table returns 0, which equals QDialog::Rejected, so callers treat it as an
    // editor that was given up.
    if (!table_.isOpen() || table_.isEmpty()) return 0;
    // The setup is taken from the row before edit() is called. Viewing leaves the dataset in
    // browse state.
    const CurPlatEditSetup setup = RowSetup(table_, edit);
    if (edit) table_.edit();
    return runEditor(setup);
}

void TfrmCurPlat::btInsClick() {
    if (!visible("btIns")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        // When the editor does not post the appended row, runEditor cancels it, so a given-up new
        // order leaves no row behind.
        runEditor(AppendNewDocument(tables(), config_.workDate));
    });
}

void TfrmCurPlat::btEditClick() {
    if (!visible("btEdit")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        // With two signatures the controller's program may have signed meanwhile.
        catchUpWithController();
        if (table_.isEmpty()) return;
        // Only with TypeKey 1 do both a non-blank KLUCH2 and a positive IDKLUCH2 make the order
        // read-only. For example, KLUCH2 "signature" with IDKLUCH2 5 opens it for viewing, while
        // the same row with TypeKey 0 opens for editing.
        const bool signedByController = config_.typeKey == 1 &&
                                        !trimmed(table_.text("KLUCH2")).empty() &&
                                        curControllerKey(table_) > 0;
        ViewEdit(!signedByController);
    });
}

void TfrmCurPlat::btViewClick() {
    // There is no visibility check or open check here; ViewEdit itself returns 0 on a closed or
    // empty table.
    guarded([&] { ViewEdit(false); });
}

void TfrmCurPlat::CopyPltBtnClick() {
    if (!visible("CopyPltBtn")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        // With nothing to copy, the copy button acts like Ins.
        if (table_.isEmpty()) {
            runEditor(AppendNewDocument(tables(), config_.workDate));
            return;
        }
        AppendCopy(tables(), config_.workDate);
        // The copy's bookmark is taken before the editor runs. If the result is anything but
        // Accepted, the copy is found again and deleted; if the bookmark cannot be found, nothing
        // is deleted.
        const data::Bookmark copy = table_.bookmark();
        if (ViewEdit(true) != QDialog::Accepted && table_.gotoBookmark(copy)) table_.deleteRecord();
        model_->reload();
    });
}

// ---- deleting and moving

void TfrmCurPlat::btDelClick() {
    if (!visible("btDel")) return;
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // A No answer or a refusal from confirmDelete stops here with the row untouched.
        if (!confirmDelete()) return;
        // The deletion is recorded in ImportOut first, while the cursor still stands on the row
        // being deleted.
        if (!dm_.layout().debetFileName.empty())
            rubdocs::MarkImportResult(dm_.ImportOut, table_, "Удален");
        table_.deleteRecord();
        model_->reload();
    });
}

void TfrmCurPlat::ForceToArchive() {
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // The refusal depends on the logged-in user; any reason other than None is reported and
        // stops the move.
        const ForceMoveRefusal refusal = ForceMoveAllowed(config_.userName);
        if (refusal != ForceMoveRefusal::None) {
            prompt_.beep();
            prompt_.warning(kForceMoveCaption, ForceMoveRefusalText(refusal));
            return;
        }
        if (prompt_.ask(PromptIcon::Warning, kForceMoveCaption, kForceMoveQuestion,
                        PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The archive table is created if missing, because the next line opens dArxCurDoc.
        core::createMissingTables(dm_.layout(),
                                  core::tableSchema(core::TableId::ACurDoc).creationKind);
        data::OpenForScope open(dm_.dArxCurDoc);
        // As with deleting, the import result is marked before the row leaves CURDOC.
        if (!dm_.layout().debetFileName.empty())
            rubdocs::MarkImportResult(dm_.ImportOut, table_, "Принудительно перенесен в архив");
        const std::string line =
            currency::ForceMoveToArchive(table_, dm_.dArxCurDoc, config_.userName);
        AppendCurDocLog(dm_.layout().logDir, line);
        QApplication::restoreOverrideCursor();
        model_->reload();
    });
}

// ---- searching

void TfrmCurPlat::btFindClick() {
    // Each pair is a field name and its caption in the search form.
    findWith({{"NPP", QStringLiteral("№ документа")},
              {"NamePol", QStringLiteral("Получатель")},
              {"SumDok", QStringLiteral("Сумма")}});
}

// ---- printing

void TfrmCurPlat::btPrintClick() {
    // The template writes the amounts with its own separator ("100-00"): nothing of the
    // process' number format is touched, so nothing needs restoring on any path.
    printDocuments(CurPaymentOrderTemplate(dm_.layout()), kCurPlatTitle, "CURDOC",
                   &dm_.reportFunctions(), true);
}

}  // namespace lv::currency
