/*
 * Implements the currency payment-order list window over CURDOC, which the data module supplies as
 * table_. The constructor packs and opens the table, selects the NPP order, records the file stamp
 * and builds the tool bar, grid, status bar and placement. Each action runs inside guarded() and
 * refuses to work on a closed table. Editing goes through runEditor(), which keeps SPRMAIN and
 * CURMAIN open, cancels any edit the editor left pending and reloads the model. The stamp is taken
 * again after this window's own changes, so btEditClick can spot rows changed by the controller's
 * program.
 */
#include "currency/forms/cur_plat_form.h"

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
#include "currency/forms/cur_plat_edit_form.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/report/report.h"
#include "platform/ui/column_layout.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/document_list.h"
#include "rubdocs/document_list_modes.h"

namespace lv::currency {

using lv::ui::toQString;
using rubdocs::DocListColumn;

namespace {

// Every rubdocs lookup below that takes a mode is given this one, so the caption, buttons,
// columns, orders and messages all come from the same mode entry.
constexpr rubdocs::DocListMode kMode = rubdocs::DocListMode::CurrencyToBank;
constexpr const char* kCurSharedAccessText =
    "Ошибка совместного доступа. Закройте программу контролера";
constexpr const char* kCurPlatTitle = "Платежное поручение";

// Column widths and order go into a subsection of the list's layout section: a section "X" gives
// "X.grdPlateg", which keeps them apart from the Left/Top/Width/Height keys written by saveLayout.
std::string curGridSection() {
    return std::string(rubdocs::docListMode(kMode).layoutSection) + ".grdPlateg";
}

// Default gives an invalid QColor, which the row style checks with isValid(); such a state cell
// keeps the grid's ordinary colour.
QColor curStateColour(rubdocs::StateColour c) {
    switch (c) {
        case rubdocs::StateColour::Blue:
            return QColor(Qt::blue);
        case rubdocs::StateColour::Grey:
            return QColor(Qt::gray);
        case rubdocs::StateColour::Green:
            return QColor(Qt::darkGreen);
        case rubdocs::StateColour::Red:
            return QColor(Qt::red);
        case rubdocs::StateColour::Default:
            break;
    }
    return {};
}

// The State column text and the row colour are both derived from this trimmed text, so the two
// cannot disagree.
std::string curStateText(const data::Dataset& ds) {
    return trimmed(core::DDokSOOB1GetText(ds.value("SOOB1")));
}

// A null IDKLUCH2 and a failed read both give 0. The Controller column shows 0 as unsigned, and
// btEditClick needs a key above 0 before it counts a row as signed.
std::int64_t curControllerKey(const data::Dataset& ds) {
    try {
        return ds.isNull("IDKLUCH2") ? 0 : ds.integer("IDKLUCH2");
    } catch (const Error&) {
        return 0;
    }
}

// The tool bar: the ruble list's buttons, less the ones this list has not (the report of the
// marked documents).
const std::vector<rubdocs::DocListWindow::Tool> kCurPlatTools = {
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
    {"btRefresh", "Обновить", "Обновить (Ctrl + R)"},
    {"btClose", "Выход", "Выход (Alt+F4)"},
};

}  // namespace

// Grid column indices follow the DocListColumn order, because columns() adds one column per enum
// value in sequence.
int curPlatColumn(DocListColumn c) {
    return static_cast<int>(c);
}

// workDate and userName are set before the try block, so they survive a settings file that cannot
// be read; only typeKey and multiSelect fall back to their defaults.
CurPlatConfig CurPlatConfig::read(const core::TDM& dm, Date workDate) {
    CurPlatConfig c;
    c.workDate = workDate;
    c.userName = dm.loggedUser();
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
    : DocListWindow(prompt, findForm, dm.dCurDoc, parent), dm_(dm), config_(std::move(config)) {
    setObjectName(QStringLiteral("frmCurPlat"));
    // The controller's program may hold the table: then it is simply not packed.
    if (!table_.isOpen()) {
        try {
            core::PackTable(table_, true);
        } catch (const Error&) {
        }
    }
    // The NPP tag is matched case-insensitively; if no tag matches, the table keeps its current
    // order. Any failure here shows the shared-access warning, and the window is still built,
    // possibly over a closed table.
    try {
        if (!table_.isOpen()) table_.open();
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, "NPP")) table_.setIndexName(tag);
        table_.first();
    } catch (const Error&) {
        prompt_.warning("Внимание", kCurSharedAccessText);
    }
    // A closed table gets an empty stamp, so the change check in btEditClick starts from nothing.
    stamp_ = table_.isOpen() ? rubdocs::StampOf(table_.filePath()) : rubdocs::FileStamp{};
    build();
}

// The layout is saved first, while the grid still exists. A row still in edit state is cancelled
// rather than left pending when the table closes.
TfrmCurPlat::~TfrmCurPlat() {
    saveLayout();
    releaseGrid();
    if (table_.isOpen()) {
        if (table_.isEditing()) table_.cancel();
        table_.close();
    }
}

CurPlatTables TfrmCurPlat::tables() {
    return CurPlatTables::of(dm_);
}

// col() indexes the vector by enum value. This holds only because the loop filled it with exactly
// kDocListColumnCount entries in enum order.
std::vector<ui::DatasetColumn> TfrmCurPlat::columns() const {
    std::vector<ui::DatasetColumn> cols;
    for (int i = 0; i < rubdocs::kDocListColumnCount; ++i) {
        const rubdocs::DocListColumnDef d =
            rubdocs::docListColumn(kMode, static_cast<DocListColumn>(i));
        cols.push_back({d.field, QString::fromUtf8(d.title)});
    }
    auto col = [&](DocListColumn c) -> ui::DatasetColumn& {
        return cols[static_cast<std::size_t>(c)];
    };
    // The grid's empty title for the mark.
    col(DocListColumn::Mark).title = QString();
    col(DocListColumn::Mark).text = [](const data::Dataset& ds) {
        return toQString(core::DDokPOMETKAGetText(ds.value("POMETKA")));
    };
    col(DocListColumn::Mark).bold = true;
    col(DocListColumn::Mark).width = 40;
    col(DocListColumn::Packet).width = 60;
    col(DocListColumn::Number).width = 64;
    col(DocListColumn::Date).width = 84;
    col(DocListColumn::Amount).width = 110;
    // A null SUMDOK shows a blank cell rather than a formatted zero.
    col(DocListColumn::Amount).text = [](const data::Dataset& ds) {
        return ds.isNull("SUMDOK") ? QString() : toQString(ds.money("SUMDOK").format());
    };
    col(DocListColumn::Payee).width = 220;
    col(DocListColumn::Payer).width = 220;
    col(DocListColumn::State).text = [](const data::Dataset& ds) {
        return toQString(curStateText(ds));
    };
    col(DocListColumn::State).width = 120;
    // An IDKLUCH2 of 17 shows "Подписан № 17"; a null value or 0 shows "Не подписан".
    col(DocListColumn::Controller).text = [](const data::Dataset& ds) {
        const std::int64_t id = curControllerKey(ds);
        return id != 0 ? QStringLiteral("Подписан № ") + QString::number(id)
                       : QStringLiteral("Не подписан");
    };
    col(DocListColumn::Controller).bold = true;
    col(DocListColumn::Controller).width = 130;
    // DATOT is not a column of this list; the grid keeps the shared order and hides it.
    col(DocListColumn::OperationDate).width = 90;
    return cols;
}

void TfrmCurPlat::build() {
    const rubdocs::DocListModeTraits& traits = rubdocs::docListMode(kMode);
    setWindowTitle(QString::fromUtf8(traits.caption));

    const auto orderItems = rubdocs::OrderItems(kMode);
    QHBoxLayout* tools =
        buildToolBar(kCurPlatTools, std::vector<std::string>(orderItems.begin(), orderItems.end()));

    model_ = std::make_unique<ui::DatasetTableModel>(table_, columns());
    // The state cell takes its colour from the trimmed state text. The controller cell is purple
    // when curControllerKey is non-zero and grey otherwise.
    model_->setRowStyle([](const data::Dataset& ds, ui::RowStyle& style) {
        const QColor c = curStateColour(rubdocs::StateColourOfText(curStateText(ds)));
        if (c.isValid()) style.setCellForeground(curPlatColumn(DocListColumn::State), c);
        style.setCellForeground(curPlatColumn(DocListColumn::Controller),
                                curControllerKey(ds) != 0 ? QColor(128, 0, 128) : QColor(Qt::gray));
    });

    const auto& b = traits.buttons;
    const std::pair<const char*, bool> shown[] = {
        {"btCheck", b.mark}, {"btAllReady", b.markAll}, {"btIns", b.add}, {"btEdit", b.edit},
        {"btView", b.view},  {"CopyPltBtn", b.copy},    {"btDel", b.del},
    };
    // The handlers, the keys, the double click and the popup all check visible(), so a button
    // hidden by the mode also blocks those paths.
    for (const auto& [name, on] : shown) button(name)->setVisible(on);
    button("btFindAgain")->setEnabled(false);

    const std::pair<const char*, void (TfrmCurPlat::*)()> handlers[] = {
        {"btCheck", &TfrmCurPlat::btCheckClick},
        {"btAllReady", &TfrmCurPlat::btAllReadyClick},
        {"btIns", &TfrmCurPlat::btInsClick},
        {"btEdit", &TfrmCurPlat::btEditClick},
        {"btView", &TfrmCurPlat::btViewClick},
        {"CopyPltBtn", &TfrmCurPlat::CopyPltBtnClick},
        {"btDel", &TfrmCurPlat::btDelClick},
        {"btFind", &TfrmCurPlat::btFindClick},
        {"btFindAgain", &TfrmCurPlat::btFindAgainClick},
        {"btPrint", &TfrmCurPlat::btPrintClick},
        {"btRefresh", &TfrmCurPlat::btRefreshClick},
    };
    // The init-capture copies the member pointer into each lambda, because the handlers array is
    // local to build() and is gone by the time a button fires.
    for (const auto& [name, fn] : handlers) setAction(name, [this, fn = fn] { (this->*fn)(); });
    setAction("btClose", [this] { reject(); });

    // The last argument maps a grid field to its order item for this mode.
    buildGrid({}, config_.multiSelect,
              [](std::string_view field) { return rubdocs::OrderItemOfField(kMode, field); });
    try {
        const IniFile ini(dm_.layout().mainIni);
        // A missing or unreadable saved layout leaves the default column widths.
        ui::restoreColumnLayout(*grid_, ini, curGridSection());
    } catch (const Error&) {
    }
    // The columns follow the list and the settings, whatever layout was saved.
    for (int i = 0; i < rubdocs::kDocListColumnCount; ++i)
        grid_->setColumnHidden(
            i, !rubdocs::DocListColumnShown(kMode, static_cast<DocListColumn>(i), config_.typeKey));
    // A double click edits when the Edit button is shown and only views otherwise, the same choice
    // popupItems makes.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] {
        if (visible("btEdit"))
            btEditClick();
        else
            btViewClick();
    });
    connect(cbIndex_, &QComboBox::activated, this, &TfrmCurPlat::cbIndexChange);
    // QComboBox::activated fires only on a user choice, so this shows the first item without
    // calling cbIndexChange; the table keeps the order set in the constructor.
    cbIndex_->setCurrentIndex(0);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar"));
    status_->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(QString::fromUtf8(rubdocs::kF10StatusText));
    statusPanel_->setObjectName(QStringLiteral("StatusPanel0"));
    status_->addWidget(statusPanel_, 1);
    status_->setVisible(traits.statusBar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);
    layout->addLayout(tools);
    layout->addWidget(grid_, 1);
    layout->addWidget(status_);
    // The saved size is applied only when it exceeds 200×150. A missing key reads as 0, so the
    // default from traits and 420 stays. A saved Width of 150, for example, is ignored. The
    // position is moved only when a Left key exists.
    resize(traits.width, 420);
    try {
        const IniFile ini(dm_.layout().mainIni);
        const char* section = traits.layoutSection;
        const int w = static_cast<int>(ini.readInteger(section, "Width", 0));
        const int h = static_cast<int>(ini.readInteger(section, "Height", 0));
        if (w > 200 && h > 150) resize(w, h);
        if (ini.valueExists(section, "Left"))
            move(static_cast<int>(ini.readInteger(section, "Left", 0)),
                 static_cast<int>(ini.readInteger(section, "Top", 0)));
    } catch (const Error&) {
    }
}

// Called from the destructor. It writes the column layout and the geometry, then saves the file
// once.
void TfrmCurPlat::saveLayout() {
    try {
        IniFile ini(dm_.layout().mainIni);
        const char* section = rubdocs::docListMode(kMode).layoutSection;
        ui::saveColumnLayout(*grid_, ini, curGridSection());
        ini.writeInteger(section, "Left", x());
        ini.writeInteger(section, "Top", y());
        ini.writeInteger(section, "Width", width());
        ini.writeInteger(section, "Height", height());
        ini.save();
    } catch (const Error&) {
        // The placement is a convenience: a settings file that cannot be written keeps the old.
    }
}

QString TfrmCurPlat::statusText() const {
    return statusPanel_->text();
}

// Taking the stamp again after this window's own writes keeps RefreshWhenChanged in btEditClick
// from treating them as outside changes.
void TfrmCurPlat::afterChange() {
    if (table_.isOpen()) stamp_ = rubdocs::StampOf(table_.filePath());
}

void TfrmCurPlat::resetStatus() {
    statusPanel_->setText(QString::fromUtf8(rubdocs::kF10StatusText));
}

// ---- marking and counting

void TfrmCurPlat::btCheckClick() {
    // The status is reset before marking, so a count shown by F10 does not outlive a change to the
    // marks.
    resetStatus();
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // The outcome decides the message. Empty text ends quietly, a plain message only informs,
        // and a question answered Yes either runs the import check or opens the editor.
        const rubdocs::MarkOutcome out = rubdocs::MarkCurrentRow(kMode, table_);
        const rubdocs::MarkMessage m = rubdocs::MarkOutcomeMessage(kMode, out);
        if (m.text.empty()) return;
        if (m.beep) prompt_.beep();
        if (!m.question) {
            prompt_.info(m.caption, m.text);
            return;
        }
        if (prompt_.ask(PromptIcon::Question, m.caption, m.text,
                        PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
            return;
        if (out == rubdocs::MarkOutcome::AskCheckImported) {
            // The editor opens in edit mode only when the imported document fails the check. The
            // model is reloaded in both cases.
            if (!CheckImportDoc(tables()).good) ViewEdit(true);
            model_->reload();
            return;
        }
        btEditClick();
    });
}

void TfrmCurPlat::btAllReadyClick() {
    guarded([&] {
        if (!table_.isOpen()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        rubdocs::MarkAllFormed(table_, MarkAllNext);
        QApplication::restoreOverrideCursor();
        // MarkAllNext chooses whether the next press marks or unmarks. It flips after each run,
        // and the tooltip is rewritten to name the next action.
        MarkAllNext = !MarkAllNext;
        button("btAllReady")->setToolTip(toQString(rubdocs::MarkAllHint(MarkAllNext)));
    });
}

void TfrmCurPlat::CountMarked() {
    guarded([&] {
        if (!table_.isOpen()) return;
        // The count stays in the status panel until resetStatus() restores the F10 hint.
        statusPanel_->setText(
            toQString(rubdocs::CountMarkedText(kMode, rubdocs::CountMarked(table_))));
    });
}

// ---- the editor

int TfrmCurPlat::runEditor(const CurPlatEditSetup& setup) {
    // SPRMAIN and CURMAIN stay open while the editor is shown: it reads the client's requisites.
    data::OpenForScope spr(dm_.DSprMain);
    data::OpenForScope cur(dm_.dCurMain);
    // Both tables are moved to their first row before the editor reads the client's requisites
    // from them.
    dm_.DSprMain.first();
    dm_.dCurMain.first();
    model_->catchUp();
    int result = QDialog::Rejected;
    try {
        // A set editor hook takes the place of TfrmCurPlatEdit, and its result is returned
        // unchanged.
        if (editor) {
            result = editor(setup);
        } else {
            TfrmCurPlatEdit e(dm_, prompt_, this);
            result = e.execFor(setup);
        }
    } catch (...) {
        // On any exception the pending row is cancelled before the rethrow, so guarded() sees the
        // error and the table is not left in edit state.
        if (table_.isEditing()) table_.cancel();
        throw;
    }
    // Whatever the editor did not write stays unwritten: a failed save leaves no pending row.
    if (table_.isEditing()) table_.cancel();
    model_->reload();
    return result;
}

int TfrmCurPlat::ViewEdit(bool edit) {
    // 0 equals QDialog::Rejected, so callers treat an empty or closed table as a cancelled edit.
    if (!table_.isOpen() || table_.isEmpty()) return 0;
    // The setup is built while the row is still browsing, before edit() switches it to edit state.
    const CurPlatEditSetup setup = RowSetup(table_, edit);
    if (edit) table_.edit();
    return runEditor(setup);
}

void TfrmCurPlat::btInsClick() {
    if (!visible("btIns")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        // A new document dated with the work date is added, and the editor is opened on it.
        runEditor(AppendNewDocument(tables(), config_.workDate));
    });
}

void TfrmCurPlat::btEditClick() {
    if (!visible("btEdit")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        // With two signatures the controller's program may have signed meanwhile.
        if (config_.typeKey == 1 && rubdocs::RefreshWhenChanged(table_, stamp_)) model_->reload();
        if (table_.isEmpty()) return;
        // Only with two signatures (typeKey 1), a non-blank KLUCH2 and a controller key above 0 is
        // the row treated as signed, which opens it read-only.
        const bool signedByController = config_.typeKey == 1 &&
                                        !trimmed(table_.text("KLUCH2")).empty() &&
                                        curControllerKey(table_) > 0;
        ViewEdit(!signedByController);
    });
}

void TfrmCurPlat::btViewClick() {
    guarded([&] { ViewEdit(false); });
}

void TfrmCurPlat::CopyPltBtnClick() {
    if (!visible("CopyPltBtn")) return;
    guarded([&] {
        if (!table_.isOpen()) return;
        // An empty table has nothing to copy, so the button behaves like Add.
        if (table_.isEmpty()) {
            runEditor(AppendNewDocument(tables(), config_.workDate));
            return;
        }
        AppendCopy(tables(), config_.workDate);
        const data::Bookmark copy = table_.bookmark();
        // When the copy's editor is not accepted, the bookmark leads back to the new copy, which
        // is deleted, so a cancelled copy leaves no extra row.
        if (ViewEdit(true) != QDialog::Accepted && table_.gotoBookmark(copy)) table_.deleteRecord();
        model_->reload();
    });
}

// ---- deleting and moving

void TfrmCurPlat::btDelClick() {
    if (!visible("btDel")) return;
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        Date datfor;
        // A null DATFOR leaves a default Date in the confirmation question.
        if (!table_.isNull("DATFOR")) datfor = table_.date("DATFOR");
        if (!askDelete(trimmed(table_.text("NPP")), datfor)) return;
        // The state check runs only after the user has confirmed, and a refused state stops before
        // anything is written.
        if (rubdocs::DeleteRefused(kMode, table_.text("SOOB1"))) {
            prompt_.warning(rubdocs::kDeleteRefusedCaption, rubdocs::kDeleteRefusedText);
            return;
        }
        // The result is recorded in ImportOut from the current row before that row is deleted,
        // while its fields can still be read.
        if (!dm_.layout().debetFileName.empty())
            rubdocs::MarkImportResult(dm_.ImportOut, table_, "Удален");
        table_.deleteRecord();
        model_->reload();
    });
}

// Reached only by Ctrl+Alt+Shift+F6. The user name and state check comes first, then a
// confirmation. The archive table is created if it is missing and opened for the move, and the log
// line returned by the move is appended in the log directory.
void TfrmCurPlat::ForceToArchive() {
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        const ForceMoveRefusal refusal = ForceMoveAllowed(config_.userName, table_.text("SOOB1"));
        if (refusal != ForceMoveRefusal::None) {
            prompt_.beep();
            prompt_.warning(kForceMoveCaption, ForceMoveRefusalText(refusal));
            return;
        }
        if (prompt_.ask(PromptIcon::Warning, kForceMoveCaption, kForceMoveQuestion,
                        PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        core::createMissingTables(dm_.layout(),
                                  core::tableSchema(core::TableId::ACurDoc).creationKind);
        data::OpenForScope open(dm_.dArxCurDoc);
        if (!dm_.layout().debetFileName.empty())
            rubdocs::MarkImportResult(dm_.ImportOut, table_, "Принудительно перенесен в архив");
        const std::string line =
            currency::ForceMoveToArchive(table_, dm_.dArxCurDoc, config_.userName);
        AppendCurDocLog(dm_.layout().logDir, line);
        QApplication::restoreOverrideCursor();
        model_->reload();
    });
}

// ---- searching, ordering, refreshing

void TfrmCurPlat::btFindClick() {
    // The search offers the document number, the payee and the amount.
    findWith({{"NPP", QStringLiteral("№ документа")},
              {"NamePol", QStringLiteral("Получатель")},
              {"SumDok", QStringLiteral("Сумма")}});
}

void TfrmCurPlat::btFindAgainClick() {
    findAgain();
}

// If no index tag matches the order field case-insensitively, the order stays as it was, but the
// table is still refreshed.
void TfrmCurPlat::cbIndexChange(int item) {
    guarded([&] {
        const std::string field = rubdocs::OrderField(kMode, item);
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, field)) table_.setIndexName(tag);
        table_.refresh();
    });
}

void TfrmCurPlat::btRefreshClick() {
    guarded([&] {
        if (!table_.isOpen()) return;
        // An empty table gives kNoBookmark, so there is no row to return to after the refresh.
        const data::Bookmark here = table_.isEmpty() ? data::kNoBookmark : table_.bookmark();
        table_.refresh();
        if (here != data::kNoBookmark) table_.gotoBookmark(here);
        model_->reload();
    });
}

// ---- printing

void TfrmCurPlat::btPrintClick() {
    guarded([&] {
        if (!table_.isOpen() || table_.isEmpty()) return;
        // The template writes the amounts with its own separator ("100-00"): nothing of the
        // process' number format is touched, so nothing needs restoring on any path.
        auto r = report::Report::load(CurPaymentOrderTemplate(dm_.layout()));
        r.setTitle(kCurPlatTitle);
        // The report gets only the current CURDOC row.
        r.addDataset("CURDOC", table_, report::Range::CurrentRow);
        r.setFunctions(&dm_.reportFunctions());
        printRows(r, true);
    });
}

// ---- keys and menu

bool TfrmCurPlat::handleKey(QKeyEvent* e) {
    // Only Ctrl, Alt and Shift are compared, so other modifiers such as the keypad flag do not
    // block a key. Shift+F2, for example, is neither plain nor Ctrl and returns false without
    // going to the base class.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool none = mods == Qt::NoModifier;
    const bool all3 = mods == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    switch (e->key()) {
        case Qt::Key_F2:
            if (none && visible("btCheck")) btCheckClick();
            if (ctrl && visible("btAllReady")) btAllReadyClick();
            // Plain F2 and Ctrl+F2 are consumed even when their button is hidden.
            return none || ctrl;
        case Qt::Key_F10:
            if (none && visible("btCheck")) CountMarked();
            return none;
        case Qt::Key_R:
            if (ctrl) btRefreshClick();
            return ctrl;
        case Qt::Key_F6:
            if (all3) ForceToArchive();
            return all3;
        default:
            return DocListWindow::handleKey(e);
    }
}

std::vector<rubdocs::DocListWindow::MenuItem> TfrmCurPlat::popupItems() const {
    // The edit or view entry follows the Edit button's visibility, the same rule as the double
    // click.
    const bool edit = visible("btEdit");
    return {
        {"btCheck", "Пометить/Снять пометку"},
        {"btAllReady", "Пометить все сформированные"},
        {"btIns", "Добавить документ"},
        {edit ? "btEdit" : "btView", edit ? "Редактировать документ" : "Просмотр документа"},
        {"CopyPltBtn", "Копировать документ"},
        {"btDel", "Удалить документ"},
        {"btFind", "Поиск"},
        {"btFindAgain", "Найти далее"},
        {"btPrint", "Печать"},
        {"btRefresh", "Обновить"},
    };
}

// Restores the F10 hint so a marked-document count does not remain shown.
void TfrmCurPlat::closeEvent(QCloseEvent* event) {
    resetStatus();
    QDialog::closeEvent(event);
}

}  // namespace lv::currency
