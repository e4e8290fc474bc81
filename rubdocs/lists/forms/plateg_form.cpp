/*
 * Shows and works one list of payment orders, bound to the data module table that the list mode
 * selects, and opens the payment editor for new, copied, edited and viewed rows. Settings are read
 * once through PlategConfig::read and reach the editor through editorConfig and runEditor, which
 * every handler that opens a row goes through. build fills in the grid's column texts and row
 * colours before finishList. Handlers whose button can be hidden check its visibility, and
 * mode-bound ones check the mode, so a key does nothing where its button or mode is absent.
 * Archive lists can move rows back to the to-bank table and then close with kTransferred.
 */
#include "rubdocs/lists/forms/plateg_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/settings/settings.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/report/report.h"
#include "platform/ui/column_layout.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/directories/forms/directory_form.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/lists/archive_transfer.h"
#include "rubdocs/lists/document_list_modes.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;
using lv::ui::toQString;

namespace {

// Picks the data module table the list is bound to; a value outside the listed modes falls back to
// the to-bank table.
xbase::DbfTable& tableOf(core::TDM& dm, DocListMode mode) {
    switch (mode) {
        case DocListMode::ToBank:
            return dm.DDok;
        case DocListMode::FromBank:
            return dm.DBankDok;
        case DocListMode::Archive:
            return dm.DArxDok;
        case DocListMode::ArchiveFromBank:
            return dm.DArxBDok;
        case DocListMode::CurrencyToBank:
            return dm.dCurDoc;
    }
    return dm.DDok;
}

// The two fields are concatenated with no separator, so a name continued in the second field reads
// as one string.
QString joined(const data::Dataset& ds, const char* a, const char* b) {
    return toQString(ds.text(a) + ds.text(b));
}

// Yields an empty string when the dataset lacks the field, so the same column text works on tables
// with fewer fields.
std::string fieldText(const data::Dataset& ds, const char* field) {
    return ds.hasField(field) ? ds.text(field) : std::string();
}

// The state text is built from the SOOB1 value only when that field exists; otherwise the cell and
// its colour rule see an empty string.
std::string stateText(const data::Dataset& ds) {
    return ds.hasField(dokf::SOOB1) ? core::DDokSOOB1GetText(ds.value(dokf::SOOB1)) : std::string();
}

}  // namespace

// Each settings file is read in its own try, so a failure in the main file does not stop the NDS
// rate from the document file being read. Fields assigned before a failure keep what was read; the
// rest keep the defaults in PlategConfig, e.g. an ndsRate of 18.
PlategConfig PlategConfig::read(const core::TDM& dm, Date workDate, bool showSrokPlt) {
    PlategConfig c;
    c.workDate = workDate;
    c.showSrokPlt = showSrokPlt;
    try {
        const core::ConfigFile main(dm.layout().mainIni);
        c.typeKey = main.integer(core::cfg::TypeKey);
        c.multiSelect = main.flag(core::cfg::MultiSelect);
        c.ndsForTaxPayments = main.flag(core::cfg::NDSNalog);
    } catch (const Error&) {
        // Unreadable settings: the defaults.
    }
    try {
        c.ndsRate = core::ConfigFile(dm.layout().docIni).integer(core::cfg::NDS);
    } catch (const Error&) {
    }
    return c;
}

// The table is chosen from the mode before the base is constructed, and build runs only after dm_
// and config_ are set, because it reads both.
TfrmPlateg::TfrmPlateg(core::TDM& dm, Prompt& prompt, TFindForm* findForm, DocListMode mode,
                       PlategConfig config, QWidget* parent)
    : ModeListWindow(prompt, findForm, tableOf(dm, mode), mode, parent), dm_(dm), config_(config) {
    setObjectName(QStringLiteral("frmPlateg"));
    build();
}

TfrmPlateg::~TfrmPlateg() = default;

// Starts from the mode's own columns and replaces only the text functions of the payee, payer,
// state and controller columns.
std::vector<ui::DatasetColumn> TfrmPlateg::columns() const {
    std::vector<ui::DatasetColumn> cols = modeColumns();
    auto col = [&](DocListColumn c) -> ui::DatasetColumn& { return columnOf(cols, c); };
    col(DocListColumn::Payee).text = [](const data::Dataset& ds) {
        return joined(ds, "POL1", "POL2");
    };
    col(DocListColumn::Payer).text = [](const data::Dataset& ds) {
        return joined(ds, "PLAT1", "PLAT2");
    };
    col(DocListColumn::State).text = [](const data::Dataset& ds) {
        return toQString(stateText(ds));
    };
    col(DocListColumn::Controller).text = [](const data::Dataset& ds) {
        PaymentOrder o;
        o.controllerSignature = fieldText(ds, dokf::KLUCH2);
        // A blank key field gives a controller key of 0 instead of reading an integer from an
        // empty field.
        const std::string id = trimmed(fieldText(ds, dokf::IDKLUCH2));
        o.controllerKey = id.empty() ? 0 : ds.integer(dokf::IDKLUCH2);
        return toQString(ControllerSignatureText(o));
    };
    return cols;
}

void TfrmPlateg::build() {
    // The enum value is used directly as the grid column index for the state cell.
    const int stateColumn = static_cast<int>(DocListColumn::State);
    ListParts parts;
    parts.columns = columns();
    // Only the state cell is recoloured, and only when the state text maps to a valid colour;
    // other rows keep the grid's default.
    parts.rowStyle = [stateColumn](const data::Dataset& ds, ui::RowStyle& style) {
        const QColor c = stateColour(StateColourOfText(stateText(ds)));
        if (c.isValid()) style.setCellForeground(stateColumn, c);
    };
    parts.report = true;
    parts.multiSelect = config_.multiSelect;
    parts.typeKey = config_.typeKey;
    QVBoxLayout* layout = buildList(std::move(parts), dm_.layout().mainIni);
    // In the archive mode the report button is shown only if the program directory provides the
    // archive report.
    button("btReport")
        ->setVisible(mode_ != DocListMode::Archive ||
                     ArchiveReportAvailable(dm_.layout().programDir));
    setAction("btReport", [this] { btReportClick(); });

    const DocListModeTraits& traits = docListMode(mode_);
    // The send button is always created and connected, but it joins the layout only when the mode
    // allows sending; otherwise it stays hidden and owned by the window.
    sendBtn_ = new QPushButton(QStringLiteral("Перенести отмеченые"), this);
    sendBtn_->setObjectName(QStringLiteral("SendBtn"));
    sendBtn_->setVisible(traits.buttons.send);
    sendBtn_->setAutoDefault(false);
    connect(sendBtn_, &QPushButton::clicked, this, &TfrmPlateg::SendBtnClick);
    if (traits.buttons.send) {
        auto* bottom = new QHBoxLayout;
        bottom->addStretch();
        bottom->addWidget(sendBtn_);
        layout->addLayout(bottom);
    }
    // finishList comes last so the optional bottom row of buttons is already in the layout.
    finishList(layout);
}

void TfrmPlateg::setArchiveRows(std::int64_t rows) {
    // The caption carries the row count of the archive period, e.g. 4 rows give "( 4 шт.)".
    setWindowTitle(toQString(DocListCaption(mode_, rows)));
}

// ---- the editor

void TfrmPlateg::markConfirmed(MarkOutcome outcome) {
    // Any outcome other than a check request simply opens the editor for editing.
    if (outcome != MarkOutcome::AskCheckImported) {
        ViewEdit(1);
        return;
    }
    const PaymentOrderTables t = PaymentOrderTables::of(dm_);
    // The import-out table is passed only when a debit file is configured; otherwise the check
    // records nothing there.
    const PaymentOrderCheckResult r =
        CheckOneDocument(t, {config_.workDate, config_.showSrokPlt},
                         dm_.layout().debetFileName.empty() ? nullptr : &dm_.ImportOut);
    // When the result could not be written the row keeps its state, so the editor is not opened
    // either.
    if (!r.written) {
        // The editor could not take the row either: say why the state did not change.
        prompt_.warning(kUnwrittenCheckCaption, UnwrittenCheckText(table_, r));
        return;
    }
    // A written check that failed opens the editor so the order can be corrected; a passed check
    // opens nothing.
    if (!r.passed) ViewEdit(1);
}

PaymentEditorConfig TfrmPlateg::editorConfig() const {
    PaymentEditorConfig c;
    c.settings = {config_.workDate, config_.showSrokPlt};
    c.editable = docListMode(mode_).editorEditable;
    c.ndsForTaxPayments = config_.ndsForTaxPayments;
    c.ndsRate = config_.ndsRate;
    c.typeKey = config_.typeKey;
    return c;
}

TFrmPlt::Result TfrmPlateg::runEditor(bool newRow, bool editable) {
    PaymentEditorConfig c = editorConfig();
    // A row is editable only when both the mode and the caller allow it.
    c.editable = c.editable && editable;
    TFrmPlt editor(dm_, prompt_, findForm_, c, this);
    if (editorShown) editor.whenShown = editorShown;
    // The rows stay shown behind the editor, which holds the table in editing until it closes.
    model_->catchUp();
    // Lists other than the to-bank list only view the current row, whatever newRow says.
    if (mode_ != DocListMode::ToBank) return editor.view(table_);
    return editor.run(newRow);
}

int TfrmPlateg::ViewEdit(int mode) {
    // A closed or empty table returns 0, the same value as QDialog::Rejected. Mode 1 opens the row
    // for editing; any other value only views it.
    if (!table_.isOpen() || table_.isEmpty()) return 0;
    return runEditor(false, mode == 1) == TFrmPlt::Result::Saved ? QDialog::Accepted
                                                                 : QDialog::Rejected;
}

void TfrmPlateg::btInsClick() {
    // The visibility check keeps the key from inserting in lists whose insert button is hidden,
    // such as the archive.
    if (!visible("btIns")) return;
    guarded([&] { runEditor(true, true); });
}

void TfrmPlateg::btEditClick() {
    if (!visible("btEdit")) return;
    guarded([&] {
        // With two signatures the controller's program may have signed meanwhile.
        catchUpWithController();
        // The emptiness check comes after the catch-up, so the order is read from the table as it
        // stands after refreshing.
        if (table_.isEmpty()) return;
        const PaymentOrder o = readPaymentOrder(table_);
        // Orders that the key type marks view-only, and imported ones, open for viewing only.
        const bool viewOnly = OpensOnlyForViewing(config_.typeKey, o) ||
                              core::isStatus(o.state, core::DocStatus::Imported);
        runEditor(false, !viewOnly);
    });
}

void TfrmPlateg::btViewClick() {
    guarded([&] { ViewEdit(0); });
}

void TfrmPlateg::CopyPltBtnClick() {
    if (!visible("CopyPltBtn")) return;
    guarded([&] {
        // With no row to copy, the copy command opens a new blank order instead.
        if (table_.isEmpty()) {
            runEditor(true, true);
            return;
        }
        AppendCopy(table_, dm_.DSprMain, config_.workDate);
        const data::Bookmark copy = table_.bookmark();
        // A copy whose editor is not accepted is deleted, provided its bookmark can still be
        // reached; e.g. a cancelled copy of the only row leaves one row.
        if (ViewEdit(1) != QDialog::Accepted && table_.gotoBookmark(copy)) table_.deleteRecord();
    });
}

// ---- deleting and moving

void TfrmPlateg::btDelClick() {
    if (!visible("btDel")) return;
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        if (!confirmDelete()) return;
        // The deletion is recorded in the import-out table before the row is removed, while its
        // fields can still be read.
        if (mode_ == DocListMode::ToBank && !dm_.layout().debetFileName.empty())
            MarkImportResult(dm_.ImportOut, table_, "Удален");
        table_.deleteRecord();
    });
}

void TfrmPlateg::ForceToArchive() {
    if (mode_ != DocListMode::ToBank) return;
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        if (prompt_.ask(PromptIcon::Warning, "Внимание: опасная операция!",
                        "Перенести платежку принудительно в архив?",
                        PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Missing tables are created first so the archive table exists before it is opened and
        // written.
        core::createMissingTables(dm_.layout(), 0);
        data::OpenForScope open(dm_.DArxDok);
        // The forced move is recorded against the row before the row leaves the to-bank table.
        if (!dm_.layout().debetFileName.empty())
            MarkImportResult(dm_.ImportOut, table_, "Принудительно перенесен в архив");
        ForceMoveToArchive(table_, dm_.DArxDok);
        QApplication::restoreOverrideCursor();
    });
}

void TfrmPlateg::DeleteFromArchive() {
    // Only archive lists allow this, and the confirmation warns that the row cannot be restored.
    if (!IsArchiveList(mode_)) return;
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        if (prompt_.ask(PromptIcon::Warning, "Внимание",
                        "Удалить платежку из архива без возможности восстановления?",
                        PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
            return;
        table_.deleteRecord();
    });
}

void TfrmPlateg::SendBtnClick() {
    // Only the archive of documents to the bank can send rows back.
    if (mode_ != DocListMode::Archive) return;
    std::int64_t moved = 0;
    guarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // An already open to-bank table is closed so that it is opened afresh, together with the
        // directory, just for the transfer.
        if (dm_.DDok.isOpen()) dm_.DDok.close();
        {
            data::OpenForScope dok(dm_.DDok);
            data::OpenForScope spr(dm_.DSprMain);
            moved = TransferFromArchive(table_, dm_.DDok, dm_.DSprMain, config_.workDate);
        }
        // The to-bank table is packed only when rows were moved; a failed pack is ignored, so it
        // cannot change the result.
        if (moved > 0) {
            try {
                core::PackTable(dm_.DDok, true);
            } catch (const Error&) {
            }
        }
        QApplication::restoreOverrideCursor();
    });
    // The window closes even when nothing moved, with kTransferred (4) only if at least one row
    // was moved.
    done(moved > 0 ? kTransferred : QDialog::Rejected);
}

// ---- checking

void TfrmPlateg::CheckImportBtnClick() {
    if (mode_ != DocListMode::ToBank) return;
    guarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const CheckAllSummary s =
            CheckAllDocuments(PaymentOrderTables::of(dm_), {config_.workDate, config_.showSrokPlt},
                              dm_.layout().debetFileName.empty() ? nullptr : &dm_.ImportOut);
        QApplication::restoreOverrideCursor();
        // Reloading shows the states the check wrote; rows that could not be written are then
        // named in one warning.
        model_->reload();
        if (!s.unwritten.empty())
            prompt_.warning(kUnwrittenCheckCaption, UnwrittenCheckText(s.unwritten));
    });
}

// ---- searching and ordering

void TfrmPlateg::btFindClick() {
    // The third search field is the payer in lists of documents from the bank and the payee
    // everywhere else.
    const bool fromBank = mode_ == DocListMode::FromBank || mode_ == DocListMode::ArchiveFromBank;
    findWith({{"NPP", QStringLiteral("№ документа")},
              fromBank ? std::pair{std::string("Plat1"), QStringLiteral("Плательщик")}
                       : std::pair{std::string("Pol1"), QStringLiteral("Получатель")},
              {"SumDok", QStringLiteral("Сумма")}});
}

// ---- printing

void TfrmPlateg::btPrintClick() {
    printDocuments(PaymentOrderTemplate(dm_.layout()), kPaymentOrderTitle, "DOK",
                   &dm_.reportFunctions(), false, [this](report::Report& r) {
                       // The print-term report variable is "Да" when the payment term is shown and
                       // empty otherwise.
                       r.setVariable(kPrintTermVariable,
                                     data::Value::text(config_.showSrokPlt ? "Да" : ""));
                   });
}

void TfrmPlateg::btReportClick() {
    if (!visible("btReport")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        // The plan gives the template and whether only marked rows are listed; an error from it
        // stops the report.
        const ListReportPlan plan = PlanListReport(mode_, dm_.layout().programDir, table_);
        if (!plan.error.empty()) {
            prompt_.error("Ошибка", plan.error);
            return;
        }
        auto r = report::Report::load(plan.templatePath);
        r.setTitle(kListReportTitle);
        r.addDataset("DOK", table_, report::Range::AllRows);
        r.setFunctions(&dm_.reportFunctions());
        // Without the marked-only rule the report covers every row in the table's current order.
        if (!plan.onlyMarked) {
            runReport(r, false);
            return;
        }
        const std::string order = table_.indexName();
        // An empty table has no position to return to, so kNoBookmark tells the restore step to
        // skip it.
        const data::Bookmark here = table_.isEmpty() ? data::kNoBookmark : table_.bookmark();
        // The destructor restores the filter, order and position even if the report throws, and
        // swallows its own errors because a destructor must not throw.
        struct Restore {
            xbase::DbfTable& t;
            std::string order;
            data::Bookmark here;
            ~Restore() {
                try {
                    t.setFilter({});
                    t.setIndexName(order);
                    if (here != data::kNoBookmark) t.gotoBookmark(here);
                } catch (const Error&) {
                }
            }
        } restore{table_, order, here};
        table_.setFilter(
            [](const data::Dataset& ds) { return core::IsMarked(ds.text(dokf::POMETKA)); });
        // The index tag named like the document number field is matched case-insensitively; with
        // no such tag the order stays as it was.
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, dokf::NPP)) table_.setIndexName(tag);
        runReport(r, false);
    });
}

// ---- keys

bool TfrmPlateg::handleKey(QKeyEvent* e) {
    // The report and the hidden removal from the archive; the others are the ones every list in a
    // mode has.
    const auto [none, ctrl, alt, all3] = keyMods(e);
    // F11 is consumed only without modifiers, and F8 only with all three modifiers;
    // DeleteFromArchive itself does nothing outside archive lists.
    switch (e->key()) {
        case Qt::Key_F11:
            if (none && visible("btReport")) btReportClick();
            return none;
        case Qt::Key_F8:
            if (all3) DeleteFromArchive();
            return all3;
        default:
            return ModeListWindow::handleKey(e);
    }
}

}  // namespace lv::rubdocs
