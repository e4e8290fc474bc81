/*
 * Shows payment orders from one of five tables picked by the list mode and lets the user mark,
 * add, edit, copy, delete, search, print and report on them; archive lists can also move rows back
 * to the outgoing table. The constructor opens the table (packing the outgoing one first) and
 * calls build(), which creates the tool bar, the model, the grid and the status bar and restores
 * the saved layout. The destructor saves that layout and closes the table. Most edits go through
 * runEditor on the current row. stamp_ holds the table file's stamp, so btEditClick can reload
 * when the file changed outside this window.
 */
#include "rubdocs/forms/plateg_form.h"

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
#include "rubdocs/archive_transfer.h"
#include "rubdocs/document_list_modes.h"
#include "rubdocs/forms/directory_form.h"
#include "rubdocs/forms/find_form.h"
#include "rubdocs/payment_order.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;
using lv::ui::toQString;

namespace {

// Section of the main settings file that holds the window's width and height.
constexpr const char* kLayoutSection = "plategka";
// Section of the main settings file that holds the grid's column layout.
constexpr const char* kGridSection = "plategka.grdPlateg";
// Warning the constructor shows when the table cannot be opened or ordered.
constexpr const char* kSharedAccessText =
    "Ошибка совместного доступа. Закройте программу контролера";

// Picks the data module's table for a list mode; a value outside the enumeration falls back to the
// outgoing documents table.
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

// The Default colour gives an invalid QColor, which the row style in build reads as "leave the
// cell's colour alone".
QColor colourOf(StateColour c) {
    switch (c) {
        case StateColour::Blue:
            return QColor(Qt::blue);
        case StateColour::Grey:
            return QColor(Qt::gray);
        case StateColour::Green:
            return QColor(Qt::darkGreen);
        case StateColour::Red:
            return QColor(Qt::red);
        case StateColour::Default:
            break;
    }
    return {};
}

// Joins two text fields with no separator, such as the two lines of a payee's name.
QString joined(const data::Dataset& ds, const char* a, const char* b) {
    return toQString(ds.text(a) + ds.text(b));
}

// Gives an empty string when the table has no such field, so the same columns work on tables that
// lack it.
std::string fieldText(const data::Dataset& ds, const char* field) {
    return ds.hasField(field) ? ds.text(field) : std::string();
}

// State text decoded from SOOB1, or empty when the field is absent; both the State column and the
// row colouring use it.
std::string stateText(const data::Dataset& ds) {
    return ds.hasField(dokf::SOOB1) ? core::DDokSOOB1GetText(ds.value(dokf::SOOB1)) : std::string();
}

// The hints of the tool buttons, by name, in the order of the tool bar.
const std::vector<DocListWindow::Tool> kPlategTools = {
    {"btCheck", "»»", "Пометить/Снять пометку (F2)"},
    {"btAllReady", "»» все", "Пометить все сформированные (Ctrl-F2)"},
    {"btIns", "Добавить", "Добавить (Ins)"},
    {"btEdit", "Изменить", "Редактировать (F4)"},
    {"btView", "Просмотр", "Просмотр (F4)"},
    {"CopyPltBtn", "Копия", "Копировать (Ctrl+F4)"},
    {"btDel", "Удалить", "Удалить (Del)"},
    {"btFind", "Поиск", "Поиск (Ctrl+F3)"},
    {"btFindAgain", "Далее", "Продолжить поиск (F3)"},
    {"btPrint", "Печать", "Печать (F5)"},
    {"btReport", "Отчет", "Отчет о документах, подготовленных к отправке (F11)"},
    {"btRefresh", "Обновить", "Обновить (Ctrl + R)"},
    {"btClose", "Выход", "Выход (Alt+F4)"},
};

}  // namespace

// Each settings file is read in its own try block. If the main file cannot be read, the VAT rate
// is still read from the document file. A field read before a failure keeps the value it got; the
// fields after it keep their defaults.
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

TfrmPlateg::TfrmPlateg(core::TDM& dm, Prompt& prompt, TFindForm* findForm, DocListMode mode,
                       PlategConfig config, QWidget* parent)
    : DocListWindow(prompt, findForm, tableOf(dm, mode), parent),
      dm_(dm),
      mode_(mode),
      config_(config) {
    setObjectName(QStringLiteral("frmPlateg"));
    // FormCreate: the table of documents to the bank is packed (another program may hold it:
    // then it is simply not packed) and opened in the order of numbers.
    if (mode_ == DocListMode::ToBank && !table_.isOpen()) {
        try {
            core::PackTable(table_, true);
        } catch (const Error&) {
        }
    }
    try {
        // The table may already be open, for example when packing was skipped because it was open.
        if (!table_.isOpen()) table_.open();
        // The archive keeps the order it already has. Other lists switch to the NPP tag when the
        // table has one (names compared ignoring case) and move to the first record.
        if (mode_ != DocListMode::Archive) {
            for (const auto& tag : table_.indexNames())
                if (equalNoCase(tag, dokf::NPP)) table_.setIndexName(dokf::NPP);
            table_.first();
        }
    } catch (const Error&) {
        // A failure here only warns. The window is still built, on a closed table if the open
        // failed.
        prompt_.warning("Внимание", kSharedAccessText);
    }
    // Stays empty when the table is not open; afterChange and btEditClick compare the file's later
    // stamps against it.
    stamp_ = table_.isOpen() ? StampOf(table_.filePath()) : FileStamp{};
    build();
}

TfrmPlateg::~TfrmPlateg() {
    // Runs before releaseGrid because it reads the column layout from the grid.
    saveLayout();
    releaseGrid();
    if (table_.isOpen()) {
        // An edit still pending is cancelled, not posted, and the filter text and filter are
        // cleared before the table closes.
        if (table_.isEditing()) table_.cancel();
        table_.setFilterText("");
        table_.setFilter({});
        table_.close();
    }
}

std::vector<ui::DatasetColumn> TfrmPlateg::columns() const {
    std::vector<ui::DatasetColumn> cols;
    // Builds one column per definition in enumeration order, so a column's index equals its
    // DocListColumn value; the col helper and setColumnHidden in build rely on that.
    for (int i = 0; i < kDocListColumnCount; ++i) {
        const DocListColumnDef& d = docListColumn(static_cast<DocListColumn>(i));
        cols.push_back({d.field, QString::fromUtf8(d.title)});
    }
    auto col = [&](DocListColumn c) -> ui::DatasetColumn& {
        return cols[static_cast<std::size_t>(c)];
    };
    col(DocListColumn::Mark).text = [](const data::Dataset& ds) {
        return toQString(core::DDokPOMETKAGetText(ds.value(dokf::POMETKA)));
    };
    col(DocListColumn::Mark).bold = true;
    col(DocListColumn::Mark).width = 40;
    col(DocListColumn::Packet).width = 60;
    col(DocListColumn::Number).width = 64;
    col(DocListColumn::Date).width = 84;
    col(DocListColumn::Amount).width = 110;
    col(DocListColumn::Amount).text = [](const data::Dataset& ds) {
        // A null amount shows as blank, not as a formatted zero.
        return ds.isNull(dokf::SUMDOK) ? QString() : toQString(ds.money(dokf::SUMDOK).format());
    };
    col(DocListColumn::Payee).text = [](const data::Dataset& ds) {
        return joined(ds, "POL1", "POL2");
    };
    col(DocListColumn::Payee).width = 220;
    col(DocListColumn::Payer).text = [](const data::Dataset& ds) {
        return joined(ds, "PLAT1", "PLAT2");
    };
    col(DocListColumn::Payer).width = 220;
    col(DocListColumn::State).text = [](const data::Dataset& ds) {
        return toQString(stateText(ds));
    };
    col(DocListColumn::State).width = 120;
    col(DocListColumn::Controller).text = [](const data::Dataset& ds) {
        PaymentOrder o;
        o.controllerSignature = fieldText(ds, dokf::KLUCH2);
        const std::string id = trimmed(fieldText(ds, dokf::IDKLUCH2));
        // A blank IDKLUCH2 (after trimming) means no controller key, 0; otherwise the field is
        // read as an integer.
        o.controllerKey = id.empty() ? 0 : ds.integer(dokf::IDKLUCH2);
        return toQString(ControllerSignatureText(o));
    };
    col(DocListColumn::Controller).width = 130;
    col(DocListColumn::OperationDate).width = 112;

    return cols;
}

void TfrmPlateg::build() {
    const DocListModeTraits& traits = docListMode(mode_);
    setWindowTitle(QString::fromUtf8(DocListCaption(mode_, 0)));

    // The list mode's order names are handed to the tool bar; cbIndexChange later turns the chosen
    // index back into a field with OrderField.
    const auto orderItems = OrderItems(mode_);
    QHBoxLayout* tools =
        buildToolBar(kPlategTools, std::vector<std::string>(orderItems.begin(), orderItems.end()));

    model_ = std::make_unique<ui::DatasetTableModel>(table_, columns());
    const int stateColumn = static_cast<int>(DocListColumn::State);
    // Only the State cell gets a colour, chosen from the state text; states that map to the
    // Default colour keep the grid's colour.
    model_->setRowStyle([stateColumn](const data::Dataset& ds, ui::RowStyle& style) {
        const QColor c = colourOf(StateColourOfText(stateText(ds)));
        if (c.isValid()) style.setCellForeground(stateColumn, c);
    });

    // Button visibility follows the mode's traits. The archive shows the report button only when
    // ArchiveReportAvailable says a report exists in the program directory.
    const auto& b = traits.buttons;
    const std::pair<const char*, bool> shown[] = {
        {"btCheck", b.mark},
        {"btAllReady", b.markAll},
        {"btIns", b.add},
        {"btEdit", b.edit},
        {"btView", b.view},
        {"CopyPltBtn", b.copy},
        {"btDel", b.del},
        {"btReport",
         mode_ != DocListMode::Archive || ArchiveReportAvailable(dm_.layout().programDir)},
    };
    // Hiding a button also disables its key and its direct calls, because btIns, btEdit,
    // CopyPltBtn, btDel and btReport return early when their button is not visible.
    for (const auto& [name, on] : shown) button(name)->setVisible(on);
    // Starts disabled.
    button("btFindAgain")->setEnabled(false);

    const std::pair<const char*, void (TfrmPlateg::*)()> handlers[] = {
        {"btCheck", &TfrmPlateg::btCheckClick},
        {"btAllReady", &TfrmPlateg::btAllReadyClick},
        {"btIns", &TfrmPlateg::btInsClick},
        {"btEdit", &TfrmPlateg::btEditClick},
        {"btView", &TfrmPlateg::btViewClick},
        {"CopyPltBtn", &TfrmPlateg::CopyPltBtnClick},
        {"btDel", &TfrmPlateg::btDelClick},
        {"btFind", &TfrmPlateg::btFindClick},
        {"btFindAgain", &TfrmPlateg::btFindAgainClick},
        {"btPrint", &TfrmPlateg::btPrintClick},
        {"btReport", &TfrmPlateg::btReportClick},
        {"btRefresh", &TfrmPlateg::btRefreshClick},
    };
    // fn is captured through an init-capture because C++17 lambdas cannot capture a structured
    // binding directly.
    for (const auto& [name, fn] : handlers) setAction(name, [this, fn = fn] { (this->*fn)(); });
    setAction("btClose", [this] { reject(); });

    // Sorting by a column header goes through OrderItemOfField, which maps the column's field to
    // one of the mode's order items.
    buildGrid({}, config_.multiSelect,
              [this](std::string_view field) { return OrderItemOfField(mode_, field); });
    // Columns are hidden by mode and signature type before the saved layout is restored, and the
    // restore may change them.
    for (int i = 0; i < kDocListColumnCount; ++i)
        grid_->setColumnHidden(
            i, !DocListColumnShown(mode_, static_cast<DocListColumn>(i), config_.typeKey));
    try {
        const IniFile ini(dm_.layout().mainIni);
        ui::restoreColumnLayout(*grid_, ini, kGridSection);
    } catch (const Error&) {
    }
    // The controller's column follows the settings, whatever layout was saved.
    grid_->setColumnHidden(static_cast<int>(DocListColumn::Controller),
                           !DocListColumnShown(mode_, DocListColumn::Controller, config_.typeKey));
    // A double-click edits when editing is offered in this mode and only views otherwise.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] {
        if (visible("btEdit"))
            btEditClick();
        else
            btViewClick();
    });
    connect(cbIndex_, &QComboBox::activated, this, &TfrmPlateg::cbIndexChange);
    // setCurrentIndex does not emit activated, so cbIndexChange is not called here and the table
    // keeps the order the constructor set.
    cbIndex_->setCurrentIndex(0);

    sendBtn_ = new QPushButton(QStringLiteral("Перенести отмеченые"), this);
    sendBtn_->setObjectName(QStringLiteral("SendBtn"));
    // The button is created in every mode, but it is shown, and added to the layout below, only
    // when the mode's traits allow sending.
    sendBtn_->setVisible(traits.buttons.send);
    sendBtn_->setAutoDefault(false);
    connect(sendBtn_, &QPushButton::clicked, this, &TfrmPlateg::SendBtnClick);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar"));
    status_->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(QString::fromUtf8(kF10StatusText));
    statusPanel_->setObjectName(QStringLiteral("StatusPanel0"));
    status_->addWidget(statusPanel_, 1);
    status_->setVisible(traits.statusBar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);
    layout->addLayout(tools);
    layout->addWidget(grid_, 1);
    if (traits.buttons.send) {
        auto* bottom = new QHBoxLayout;
        bottom->addStretch();
        bottom->addWidget(sendBtn_);
        layout->addLayout(bottom);
    }
    layout->addWidget(status_);
    // The default size uses the traits' width and a height of 420. A saved size is used only when
    // it is above 200 by 150, so a missing key (read as 0) keeps the default.
    resize(traits.width, 420);
    try {
        const IniFile ini(dm_.layout().mainIni);
        const int w = static_cast<int>(ini.readInteger(kLayoutSection, "Width", 0));
        const int h = static_cast<int>(ini.readInteger(kLayoutSection, "Height", 0));
        if (w > 200 && h > 150) resize(w, h);
    } catch (const Error&) {
    }
}

// Saves the grid's columns and the window size to the main settings file; the constructor and
// build read them back next time.
void TfrmPlateg::saveLayout() {
    try {
        IniFile ini(dm_.layout().mainIni);
        ui::saveColumnLayout(*grid_, ini, kGridSection);
        ini.writeInteger(kLayoutSection, "Width", width());
        ini.writeInteger(kLayoutSection, "Height", height());
        ini.save();
    } catch (const Error&) {
        // The layout is a convenience: a settings file that cannot be written keeps the old one.
    }
}

QString TfrmPlateg::statusText() const {
    return statusPanel_->text();
}

// The caption carries the row count, for example when an archive list has been loaded.
void TfrmPlateg::setArchiveRows(std::int64_t rows) {
    setWindowTitle(toQString(DocListCaption(mode_, rows)));
}

void TfrmPlateg::afterChange() {
    // Taking the new stamp after this window's own writes keeps btEditClick from treating them as
    // outside changes and reloading.
    if (table_.isOpen()) stamp_ = StampOf(table_.filePath());
}

void TfrmPlateg::resetStatus() {
    statusPanel_->setText(QString::fromUtf8(kF10StatusText));
}

// ---- marking

void TfrmPlateg::btCheckClick() {
    // Clears any count of marks that F10 left in the status panel.
    resetStatus();
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // MarkCurrentRow's result becomes a message; an empty text means the row was marked or
        // unmarked with nothing to say.
        const MarkOutcome out = MarkCurrentRow(mode_, table_);
        const MarkMessage m = MarkOutcomeMessage(out);
        if (m.text.empty()) return;
        if (m.beep) prompt_.beep();
        if (!m.question) {
            prompt_.info(m.caption, m.text);
            return;
        }
        const PromptIcon icon = PromptIcon::Question;
        if (prompt_.ask(icon, m.caption, m.text, PromptButton::Yes | PromptButton::No) !=
            PromptButton::Yes)
            return;
        // For an imported document, "Yes" checks that one row. ImportOut receives the result only
        // when a debit file name is set. If the check could not write its result a warning
        // explains why; if it wrote a failure the editor opens for correcting. Any other question
        // answered "Yes" opens the editor directly.
        if (out == MarkOutcome::AskCheckImported) {
            const PaymentOrderTables t = PaymentOrderTables::of(dm_);
            const PaymentOrderCheckResult r =
                CheckOneDocument(t, {config_.workDate, config_.showSrokPlt},
                                 dm_.layout().debetFileName.empty() ? nullptr : &dm_.ImportOut);
            if (!r.written) {
                // The editor could not take the row either: say why the state did not change.
                prompt_.warning(kUnwrittenCheckCaption, UnwrittenCheckText(table_, r));
                return;
            }
            if (!r.passed) ViewEdit(1);
        } else {
            ViewEdit(1);
        }
    });
}

void TfrmPlateg::btAllReadyClick() {
    guarded([&] {
        if (!table_.isOpen()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        MarkAllFormed(table_, MarkAllNext);
        QApplication::restoreOverrideCursor();
        // The flag flips after each run, so the next press does the opposite; the hint is updated
        // to match.
        MarkAllNext = !MarkAllNext;
        button("btAllReady")->setToolTip(toQString(MarkAllHint(MarkAllNext)));
    });
}

void TfrmPlateg::CountMarked() {
    guarded([&] {
        if (!table_.isOpen()) return;
        // The count stays in the status panel until resetStatus, which the next mark or closing
        // the window calls.
        statusPanel_->setText(toQString(CountMarkedText(rubdocs::CountMarked(table_))));
    });
}

// ---- the editor

PaymentEditorConfig TfrmPlateg::editorConfig() const {
    // Settings taken over from this window's config; whether the editor may edit at all comes from
    // the mode's traits.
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
    // The editor edits only when both the mode and the caller allow it.
    c.editable = c.editable && editable;
    TFrmPlt editor(dm_, prompt_, findForm_, c, this);
    if (editorShown) editor.whenShown = editorShown;
    // The rows stay shown behind the editor, which holds the table in editing until it closes.
    model_->catchUp();
    // Outside the outgoing list the editor only views the current row, whatever newRow says.
    if (mode_ != DocListMode::ToBank) return editor.view(table_);
    return editor.run(newRow);
}

// Mode 1 opens for editing and any other value for viewing. Returns 0 on a closed or empty table;
// otherwise Accepted only when the editor saved, which CopyPltBtnClick depends on.
int TfrmPlateg::ViewEdit(int mode) {
    if (!table_.isOpen() || table_.isEmpty()) return 0;
    return runEditor(false, mode == 1) == TFrmPlt::Result::Saved ? QDialog::Accepted
                                                                 : QDialog::Rejected;
}

void TfrmPlateg::btInsClick() {
    if (!visible("btIns")) return;
    guarded([&] { runEditor(true, true); });
}

void TfrmPlateg::btEditClick() {
    if (!visible("btEdit")) return;
    guarded([&] {
        // With two signatures the controller's program may have signed meanwhile.
        if (config_.typeKey == 1 && RefreshWhenChanged(table_, stamp_)) model_->reload();
        if (table_.isEmpty()) return;
        const PaymentOrder o = readPaymentOrder(table_);
        // Opens for viewing only when OpensOnlyForViewing says so or the document is already
        // imported.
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
        // With nothing to copy, the button adds a new document instead.
        if (table_.isEmpty()) {
            runEditor(true, true);
            return;
        }
        AppendCopy(table_, dm_.DSprMain, config_.workDate);
        const data::Bookmark copy = table_.bookmark();
        // If the editor does not save, the appended copy is found by its bookmark and deleted, so
        // a cancelled copy leaves no extra row.
        if (ViewEdit(1) != QDialog::Accepted && table_.gotoBookmark(copy)) table_.deleteRecord();
    });
}

// ---- deleting and moving

void TfrmPlateg::btDelClick() {
    if (!visible("btDel")) return;
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // The question shows the trimmed number and the formation date; the refusal check below
        // runs only after the user agrees.
        if (!askDelete(trimmed(table_.text(dokf::NPP)), table_.date(dokf::DATFOR))) return;
        if (DeleteRefused(mode_, table_.text(dokf::SOOB1))) {
            prompt_.warning(kDeleteRefusedCaption, kDeleteRefusedText);
            return;
        }
        // With a debit file set, the result "Удален" is recorded for the row in ImportOut before
        // the row is deleted.
        if (mode_ == DocListMode::ToBank && !dm_.layout().debetFileName.empty())
            MarkImportResult(dm_.ImportOut, table_, "Удален");
        table_.deleteRecord();
    });
}

// Reached only through Ctrl+Alt+Shift+F6 and only on the outgoing list. The archive table is
// created when missing and held open by OpenForScope for the move.
void TfrmPlateg::ForceToArchive() {
    if (mode_ != DocListMode::ToBank) return;
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        if (prompt_.ask(PromptIcon::Warning, "Внимание: опасная операция!",
                        "Перенести платежку принудительно в архив?",
                        PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        core::createMissingTables(dm_.layout(), 0);
        data::OpenForScope open(dm_.DArxDok);
        if (!dm_.layout().debetFileName.empty())
            MarkImportResult(dm_.ImportOut, table_, "Принудительно перенесен в архив");
        ForceMoveToArchive(table_, dm_.DArxDok);
        QApplication::restoreOverrideCursor();
    });
}

// Reached only through Ctrl+Alt+Shift+F8, on archive lists; the row is deleted from the archive
// table after confirmation.
void TfrmPlateg::DeleteFromArchive() {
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

// Only the archive list sends. DDok is closed first so OpenForScope opens it afresh for the
// transfer. After the transfer it is packed when at least one row moved, and a pack failure is
// ignored.
void TfrmPlateg::SendBtnClick() {
    if (mode_ != DocListMode::Archive) return;
    std::int64_t moved = 0;
    guarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (dm_.DDok.isOpen()) dm_.DDok.close();
        {
            data::OpenForScope dok(dm_.DDok);
            data::OpenForScope spr(dm_.DSprMain);
            moved = TransferFromArchive(table_, dm_.DDok, dm_.DSprMain, config_.workDate);
        }
        if (moved > 0) {
            try {
                core::PackTable(dm_.DDok, true);
            } catch (const Error&) {
            }
        }
        QApplication::restoreOverrideCursor();
    });
    // The dialog ends even when the transfer fails: kTransferred only if at least one row moved,
    // otherwise Rejected.
    done(moved > 0 ? kTransferred : QDialog::Rejected);
}

// ---- checking

void TfrmPlateg::CheckImportBtnClick() {
    // Checks every outgoing document, with results going to ImportOut only when a debit file name
    // is set. The grid then reloads, and the documents whose results could not be written are
    // listed in a warning.
    if (mode_ != DocListMode::ToBank) return;
    guarded([&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const CheckAllSummary s =
            CheckAllDocuments(PaymentOrderTables::of(dm_), {config_.workDate, config_.showSrokPlt},
                              dm_.layout().debetFileName.empty() ? nullptr : &dm_.ImportOut);
        QApplication::restoreOverrideCursor();
        model_->reload();
        if (!s.unwritten.empty())
            prompt_.warning(kUnwrittenCheckCaption, UnwrittenCheckText(s.unwritten));
    });
}

// ---- searching and ordering

void TfrmPlateg::btFindClick() {
    // From-bank lists search by payer, the other lists by payee, alongside number and amount.
    const bool fromBank = mode_ == DocListMode::FromBank || mode_ == DocListMode::ArchiveFromBank;
    findWith({{"NPP", QStringLiteral("№ документа")},
              fromBank ? std::pair{std::string("Plat1"), QStringLiteral("Плательщик")}
                       : std::pair{std::string("Pol1"), QStringLiteral("Получатель")},
              {"SumDok", QStringLiteral("Сумма")}});
}

void TfrmPlateg::btFindAgainClick() {
    findAgain();
}

// The chosen item becomes a field, matched against the tags ignoring case; when no tag matches,
// the order stays as it was, and the table is refreshed either way.
void TfrmPlateg::cbIndexChange(int item) {
    guarded([&] {
        const std::string field = OrderField(mode_, item);
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, field)) table_.setIndexName(tag);
        table_.refresh();
    });
}

void TfrmPlateg::btRefreshClick() {
    guarded([&] {
        if (!table_.isOpen()) return;
        // An empty table has no row to return to, so kNoBookmark skips the jump after refreshing.
        const data::Bookmark here = table_.isEmpty() ? data::kNoBookmark : table_.bookmark();
        table_.refresh();
        if (here != data::kNoBookmark) table_.gotoBookmark(here);
        model_->reload();
    });
}

// ---- printing

void TfrmPlateg::btPrintClick() {
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // Prints only the current row. The term variable is "Да" when the payment term is shown
        // and empty otherwise.
        auto r = report::Report::load(PaymentOrderTemplate(dm_.layout()));
        r.setTitle(kPaymentOrderTitle);
        r.setVariable(kPrintTermVariable, data::Value::text(config_.showSrokPlt ? "Да" : ""));
        r.addDataset("DOK", table_, report::Range::CurrentRow);
        r.setFunctions(&dm_.reportFunctions());
        printRows(r, false);
    });
}

void TfrmPlateg::btReportClick() {
    if (!visible("btReport")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        const ListReportPlan plan = PlanListReport(mode_, dm_.layout().programDir, table_);
        // PlanListReport reports problems such as a missing template through error; the report is
        // not run then.
        if (!plan.error.empty()) {
            prompt_.error("Ошибка", plan.error);
            return;
        }
        auto r = report::Report::load(plan.templatePath);
        r.setTitle(kListReportTitle);
        r.addDataset("DOK", table_, report::Range::AllRows);
        r.setFunctions(&dm_.reportFunctions());
        // Unless only marked rows are wanted, the report covers all rows in the current order and
        // filter.
        if (!plan.onlyMarked) {
            runReport(r, false);
            return;
        }
        const std::string order = table_.indexName();
        const data::Bookmark here = table_.isEmpty() ? data::kNoBookmark : table_.bookmark();
        // The destructor runs on any way out of the lambda, thrown errors included. It removes the
        // filter and restores the previous order and row, and swallows its own errors because a
        // destructor must not throw.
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
        // For the report the rows are cut to the marked ones and ordered by NPP when the table has
        // that tag.
        table_.setFilter(
            [](const data::Dataset& ds) { return core::IsMarked(ds.text(dokf::POMETKA)); });
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, dokf::NPP)) table_.setIndexName(tag);
        runReport(r, false);
    });
}

// ---- keys and menu

bool TfrmPlateg::handleKey(QKeyEvent* e) {
    // The keys of the marks, the report, refreshing and the hidden archive moves; the others are
    // the ones every list has.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // Modifiers are compared exactly after masking to Ctrl, Alt and Shift. For example,
    // Ctrl+Shift+F2 matches neither none nor ctrl, so it is neither handled nor passed on.
    const bool ctrl = mods == Qt::ControlModifier;
    const bool none = mods == Qt::NoModifier;
    const bool all3 = mods == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    switch (e->key()) {
        case Qt::Key_F2:
            if (none && visible("btCheck")) btCheckClick();
            if (ctrl && visible("btAllReady")) btAllReadyClick();
            // The key counts as handled even when its button is hidden, so it does not reach the
            // base class.
            return none || ctrl;
        case Qt::Key_F10:
            if (none && visible("btCheck")) CountMarked();
            return none;
        case Qt::Key_F11:
            if (none && visible("btReport")) btReportClick();
            return none;
        case Qt::Key_R:
            if (ctrl) btRefreshClick();
            return ctrl;
        // Both archive moves need all three modifiers at once.
        case Qt::Key_F6:
            if (all3) ForceToArchive();
            return all3;
        case Qt::Key_F8:
            if (all3) DeleteFromArchive();
            return all3;
        default:
            return DocListWindow::handleKey(e);
    }
}

// The menu offers editing or viewing, whichever the double-click would do; the items are named by
// button so hidden buttons can be matched.
std::vector<DocListWindow::MenuItem> TfrmPlateg::popupItems() const {
    const bool edit = visible("btEdit");
    return {
        {"btCheck", "Пометить/Снять пометку"},
        {"btAllReady", "Пометить все сформированные"},
        {"btIns", "Добавить документ"},
        {edit ? "btEdit" : "btView", edit ? "Редактировать документ" : "Просмотр документа"},
        {"CopyPltBtn", "Копировать документ"},
        {"btDel", "Удалить документ"},
        {"btFind", "Поиск"},
        {"btFindAgain", "Продолжить поиск"},
        {"btPrint", "Печать"},
        {"btReport", "Отчет"},
        {"btRefresh", "Обновить"},
    };
}

void TfrmPlateg::closeEvent(QCloseEvent* event) {
    // Clears the status panel as the window closes, before the dialog's own close handling.
    resetStatus();
    QDialog::closeEvent(event);
}

}  // namespace lv::rubdocs
