/*
 * Builds and drives the payment-order list windows. DocListWindow is a dialog that holds a grid
 * over a table, a tool bar of named buttons, an order box and a pop-up menu. ModeListWindow fits
 * that window to one DocListMode. Each handler is stored by button name, so a click, a key and a
 * pop-up item all run the same action through trigger. Table work runs inside guarded, which shows
 * table errors and then calls afterChange so the mode list renews its file stamp. A mode list
 * calls buildList before finishList, and its destructor saves the layout and detaches the grid
 * before closing the table.
 */
#include "rubdocs/lists/forms/doc_list_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/storage/data_module.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/report/report.h"
#include "platform/ui/column_layout.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tool_button.h"
#include "rubdocs/directories/forms/directory_form.h"
#include "rubdocs/lists/document_list_modes.h"

namespace lv::rubdocs {

// Only the references are stored here; the grid, model, order box and menu stay null until
// buildToolBar and buildGrid create them.
DocListWindow::DocListWindow(Prompt& prompt, TFindForm* findForm, xbase::DbfTable& table,
                             QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()), prompt_(prompt), findForm_(findForm), table_(table) {}

DocListWindow::~DocListWindow() {
    // Runs before the members are destroyed, so the grid is detached while the model it shows
    // still exists.
    releaseGrid();
}

void DocListWindow::releaseGrid() {
    // Detaching first keeps the grid from pointing at the model that reset destroys on the next
    // line.
    if (grid_ != nullptr) grid_->setDatasetModel(nullptr);
    model_.reset();
}

QHBoxLayout* DocListWindow::buildToolBar(const std::vector<Tool>& tools,
                                         const std::vector<std::string>& orderItems) {
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    for (const Tool& t : tools) {
        // button() later finds each button with findChild by this name, so the names in tools must
        // be distinct for lookups to reach the intended button.
        auto* b = ui::toolBarButton(this, t.name, t.text, t.hint);
        bar->addWidget(b);
    }
    bar->addStretch();
    // The order box exists only after this call; buildGrid's title-click handler and buildList
    // both use cbIndex_.
    cbIndex_ = new QComboBox(this);
    cbIndex_->setObjectName(QStringLiteral("cbIndex"));
    cbIndex_->setToolTip(QStringLiteral("Упорядочить по ..."));
    for (const std::string& item : orderItems) cbIndex_->addItem(ui::toQString(item));
    // Without focus the box never takes keys from the grid, where the event filter handles the
    // list keys.
    cbIndex_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(new QLabel(QStringLiteral("Упорядочить по:")));
    bar->addWidget(cbIndex_);
    // Left empty here; popupMenu fills it afresh on each request.
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PlategPopMenu"));
    return bar;
}

void DocListWindow::setAction(const char* name, std::function<void()> action) {
    // Stored even when no such button exists, so keys and menu items can still run it through
    // trigger; call this once per name.
    actions_[name] = action;
    if (QToolButton* b = button(name))
        connect(b, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
}

void DocListWindow::trigger(const char* name) {
    // An unknown name does nothing.
    if (const auto it = actions_.find(name); it != actions_.end()) it->second();
}

void DocListWindow::buildGrid(std::vector<ui::DatasetColumn> columns, bool multiSelect,
                              std::function<int(std::string_view field)> itemOfField) {
    // A model built earlier is kept. ModeListWindow::buildList creates one with its own columns
    // and passes an empty vector, which is then ignored.
    if (!model_) model_ = std::make_unique<ui::DatasetTableModel>(table_, std::move(columns));
    grid_ = new ui::DatasetGrid(this);
    grid_->setObjectName(QStringLiteral("grdPlateg"));
    grid_->setDatasetModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::SingleSelection);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Grid key presses reach eventFilter first, so the list keys are handled before the grid's own
    // navigation.
    grid_->installEventFilter(this);
    connect(grid_, &QWidget::customContextMenuRequested, this, &DocListWindow::popupMenu);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, itemOfField = std::move(itemOfField)](int column) {
                // The grid sorted by the column when its field is an index tag: the box follows.
                const int item = itemOfField(model_->column(column).field);
                // itemOfField gives a negative number for a field with no order item.
                // setCurrentIndex does not emit activated, so cbIndexChange does not reorder the
                // table a second time.
                if (item >= 0 && model_->isSortable(column)) cbIndex_->setCurrentIndex(item);
            });
    // Read errors of the model come back as a signal and are shown through the prompt.
    connect(model_.get(), &ui::DatasetTableModel::readFailed, this,
            [this](const QString& m) { prompt_.error("Ошибка", ui::toStd(m)); });
}

QToolButton* DocListWindow::button(const char* name) const {
    // The first child with this object name anywhere under the window, or null.
    return findChild<QToolButton*>(QString::fromUtf8(name));
}

bool DocListWindow::visible(const char* name) const {
    const QToolButton* b = button(name);
    // isHidden, unlike isVisible, does not depend on the window being shown, so this answers
    // correctly while the list is still being built.
    return b != nullptr && !b->isHidden();
}

void DocListWindow::guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        // Only Error is caught; any other exception leaves the method and skips afterChange.
        // Restoring the cursor balances a wait cursor set before the throw, as in btAllReadyClick.
        if (table_.isOpen() && table_.isEditing()) table_.cancel();
        QApplication::restoreOverrideCursor();
        prompt_.error("Ошибка", e.what());
    }
    // Runs after success and after a handled error alike.
    afterChange();
}

bool DocListWindow::askDelete(std::string_view npp, Date datfor) {
    // Only the Yes button gives true; No or closing the prompt gives false.
    return prompt_.ask(PromptIcon::Question, "Внимание", DeleteQuestion(npp, datfor),
                       PromptButton::Yes | PromptButton::No) == PromptButton::Yes;
}

// ---- searching

void DocListWindow::findWith(std::vector<std::pair<std::string, QString>> fields) {
    DirectorySearch search(prompt_, findForm_, table_, std::move(fields));
    // Enabled before searching, so a successful find leaves it enabled; a failed one disables it
    // again.
    if (QToolButton* again = button("btFindAgain")) again->setEnabled(true);
    if (!search.find(this)) disableFindAgain();
}

void DocListWindow::findAgain() {
    QToolButton* again = button("btFindAgain");
    // Missing or disabled means no successful find yet, so F3 and the menu item do nothing.
    if (again == nullptr || !again->isEnabled()) return;
    DirectorySearch search(prompt_, findForm_, table_, {});
    if (!search.findAgain()) disableFindAgain();
}

void DocListWindow::disableFindAgain() {
    if (QToolButton* again = button("btFindAgain")) again->setEnabled(false);
    if (QToolButton* find = button("btFind")) find->setFocus();
}

// ---- printing

void DocListWindow::runReport(report::Report& r, bool print) {
    // A set showReport hook replaces both preview and printing.
    if (showReport) {
        showReport(r, print);
        return;
    }
    if (!print) {
        r.preview(this, printSettings_);
        return;
    }
    // The print dialog is asked for, with no page range offered.
    r.print(this, printSettings_, {.askDialog = true, .allowPageRange = false});
}

void DocListWindow::printRows(report::Report& r, bool clearSelection) {
    const QModelIndexList rows = grid_->selectionModel()->selectedRows();
    // With zero or one selected row the current row is previewed even for a print request, and the
    // selection is kept.
    if (rows.size() < 2) {
        runReport(r, false);
        return;
    }
    // The current row is saved before the table moves so ComeBack can return to it.
    const data::Bookmark here = table_.bookmark();
    std::vector<data::Bookmark> marks;
    // Bookmarks are collected before the table moves, so the list of rows to print is fixed in
    // advance.
    for (const QModelIndex& i : rows) marks.push_back(model_->bookmarkAt(i.row()));
    // Its destructor runs on every exit from the loop, whether break, normal end or exception. It
    // clears the selection when asked and returns to the saved row, swallowing a failed return
    // because a destructor must not throw.
    struct ComeBack {
        DocListWindow& w;
        data::Bookmark here;
        bool clear;
        ~ComeBack() {
            if (clear) w.grid_->clearSelection();
            try {
                w.table_.gotoBookmark(here);
            } catch (const Error&) {
            }
        }
    } comeBack{*this, here, clearSelection};
    bool first = true;
    for (const data::Bookmark b : marks) {
        // Rows with no bookmark, or ones the table cannot reach, are skipped without clearing
        // first. With rows A (no bookmark), B and C, B asks for the dialog and C does not.
        if (b == data::kNoBookmark || !table_.gotoBookmark(b)) continue;
        if (printReport) {
            // False from the hook stops the loop, as Cancel does.
            if (!printReport(r, first)) break;
        } else if (showReport) {
            // This path never stops early.
            showReport(r, true);
        } else if (!r.print(this, printSettings_, {.askDialog = first, .allowPageRange = false})) {
            break;
        }
        first = false;
    }
}

// ---- keys and menu

DocListWindow::KeyMods DocListWindow::keyMods(const QKeyEvent* e) {
    // Only Ctrl, Alt and Shift count. Shift alone, or Ctrl+Shift, sets every flag false, so
    // handleKey takes no such combination.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    return {.none = mods == Qt::NoModifier,
            .ctrl = mods == Qt::ControlModifier,
            .alt = mods == Qt::AltModifier,
            .all3 = mods == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)};
}

bool DocListWindow::handleKey(QKeyEvent* e) {
    const auto [none, ctrl, alt, all3] = keyMods(e);
    // A key acts only while its button is shown.
    auto run = [this](const char* name) {
        if (visible(name)) trigger(name);
    };
    switch (e->key()) {
        case Qt::Key_Insert:
            if (none) run("btIns");
            // With no modifiers the key counts as taken even when the button is hidden, so it does
            // not reach QDialog.
            return none;
        case Qt::Key_F4:
            if (alt) {
                // Alt+F4 closes the dialog directly.
                reject();
                return true;
            }
            if (ctrl) {
                run("CopyPltBtn");
                return true;
            }
            if (none) {
                // Edit wins when both are shown, the same choice the double click makes.
                if (visible("btEdit"))
                    trigger("btEdit");
                else
                    run("btView");
                return true;
            }
            return false;
        case Qt::Key_Delete:
            if (none) run("btDel");
            return none;
        case Qt::Key_F3:
            if (ctrl) run("btFind");
            // findAgain checks the enabled state again, so the menu and the button behave the
            // same.
            if (none && button("btFindAgain") != nullptr && button("btFindAgain")->isEnabled())
                trigger("btFindAgain");
            // Ctrl+F3 and plain F3 are both taken, whether or not anything ran.
            return none || ctrl;
        case Qt::Key_F5:
            if (none) run("btPrint");
            return none;
        default:
            return false;
    }
}

void DocListWindow::keyPressEvent(QKeyEvent* event) {
    // Keys not taken get QDialog's handling, for example Esc rejecting the dialog.
    if (handleKey(event)) return;
    QDialog::keyPressEvent(event);
}

bool DocListWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the grid are filtered; returning true keeps the grid from handling them
    // too.
    if (watched == grid_ && event->type() == QEvent::KeyPress &&
        handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void DocListWindow::popupMenu(const QPoint& at) {
    // Rebuilt on each request, so the items follow the buttons' current visibility and enabled
    // state.
    popup_->clear();
    for (const MenuItem& item : popupItems()) {
        // Separators are added even when the items around them were left out.
        if (item.button == nullptr) {
            popup_->addSeparator();
            continue;
        }
        QToolButton* b = button(item.button);
        // A missing or hidden button leaves its item out.
        if (b == nullptr || b->isHidden()) continue;
        QAction* a = popup_->addAction(QString::fromUtf8(item.text));
        a->setEnabled(b->isEnabled());
        // The name is copied into a std::string owned by the lambda.
        const std::string name = item.button;
        connect(a, &QAction::triggered, this, [this, name] { trigger(name.c_str()); });
    }
    // The position arrives in viewport coordinates, so it is mapped from the viewport, not from
    // the grid.
    popup_->popup(grid_->viewport()->mapToGlobal(at));
}

void DocListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus starts on the grid so the list keys go through the event filter.
    grid_->setFocus();
}

// ---- the lists in a mode

namespace {

// The grid's layout is kept under the window's section.
std::string modeGridSection(DocListMode mode) {
    // A layout section "S" gives the grid section "S.grdPlateg" in the same settings file.
    return std::string(docListMode(mode).layoutSection) + ".grdPlateg";
}

// The tool buttons, by name, in the order of the tool bar; the report is the ruble lists' only.
std::vector<DocListWindow::Tool> modeListTools(bool report) {
    // The names here must match those buildList shows, wires and disables, and those popupItems
    // lists.
    std::vector<DocListWindow::Tool> tools = {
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
    };
    if (report)
        tools.push_back(
            {"btReport", "Отчет", "Отчет о документах, подготовленных к отправке (F11)"});
    tools.push_back({"btRefresh", "Обновить", "Обновить (Ctrl + R)"});
    tools.push_back({"btClose", "Выход", "Выход (Alt+F4)"});
    return tools;
}

}  // namespace

ModeListWindow::ModeListWindow(Prompt& prompt, TFindForm* findForm, xbase::DbfTable& table,
                               DocListMode mode, QWidget* parent)
    : DocListWindow(prompt, findForm, table, parent), mode_(mode) {
    // Packing is tried only before the first open; a packing error is swallowed and the table
    // simply stays unpacked.
    if (IsToBankList(mode_) && !table_.isOpen()) {
        try {
            core::PackTable(table_, true);
        } catch (const Error&) {
        }
    }
    try {
        if (!table_.isOpen()) table_.open();
        if (mode_ != DocListMode::Archive) {
            // The tag is matched case-insensitively; when several match, the last one stays set.
            for (const auto& tag : table_.indexNames())
                if (equalNoCase(tag, "NPP")) table_.setIndexName(tag);
            table_.first();
        }
    } catch (const Error&) {
        // Any table error while opening or ordering shows this warning, and the window is still
        // built, possibly over a closed table.
        prompt_.warning("Внимание", "Ошибка совместного доступа. Закройте программу контролера");
    }
    // A closed table gets a default stamp.
    stamp_ = table_.isOpen() ? StampOf(table_.filePath()) : FileStamp{};
}

ModeListWindow::~ModeListWindow() {
    // The layout is saved first because it reads the grid, and releaseGrid then detaches the grid
    // before the table is closed.
    saveLayout();
    releaseGrid();
    if (table_.isOpen()) {
        if (table_.isEditing()) table_.cancel();
        // The filter text and filter are cleared so the table is closed without them.
        table_.setFilterText("");
        table_.setFilter({});
        table_.close();
    }
}

// Default returns an invalid QColor.
QColor ModeListWindow::stateColour(StateColour c) {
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

ui::DatasetColumn& ModeListWindow::columnOf(std::vector<ui::DatasetColumn>& columns,
                                            DocListColumn c) {
    // Indexed by the enum's value, with no bounds check: the vector must hold one column per
    // DocListColumn in enum order, as modeColumns builds it.
    return columns[static_cast<std::size_t>(c)];
}

std::vector<ui::DatasetColumn> ModeListWindow::modeColumns() const {
    std::vector<ui::DatasetColumn> cols;
    // The push order matches the enum, so columnOf's index finds the right column.
    for (int i = 0; i < kDocListColumnCount; ++i) {
        const DocListColumnDef d = docListColumn(mode_, static_cast<DocListColumn>(i));
        cols.push_back({d.field, QString::fromUtf8(d.title)});
    }
    auto col = [&](DocListColumn c) -> ui::DatasetColumn& { return columnOf(cols, c); };
    col(DocListColumn::Mark).text = [](const data::Dataset& ds) {
        return ui::toQString(core::DDokPOMETKAGetText(ds.value("POMETKA")));
    };
    col(DocListColumn::Mark).bold = true;
    col(DocListColumn::Mark).width = 40;
    col(DocListColumn::Packet).width = 60;
    col(DocListColumn::Number).width = 64;
    col(DocListColumn::Date).width = 84;
    // Wide enough for the largest amount a document holds.
    col(DocListColumn::Amount).width =
        std::max(110, fontMetrics().horizontalAdvance(QStringLiteral("999999999999.99")) + 16);
    // The amount's width set above is the sample's advance plus 16 px, at least 110: a 100 px
    // advance gives 116, an 80 px one gives 110. A null SUMDOK shows an empty cell rather than a
    // zero.
    col(DocListColumn::Amount).text = [](const data::Dataset& ds) {
        return ds.isNull("SUMDOK") ? QString() : ui::toQString(ds.money("SUMDOK").format());
    };
    col(DocListColumn::Payee).width = 220;
    col(DocListColumn::Payer).width = 220;
    col(DocListColumn::State).width = 120;
    col(DocListColumn::Controller).width = 130;
    col(DocListColumn::OperationDate).width = 112;
    return cols;
}

QVBoxLayout* ModeListWindow::buildList(ListParts parts, const std::filesystem::path& iniFile) {
    const DocListModeTraits& traits = docListMode(mode_);
    // Kept for saveLayout, finishList, catchUpWithController and popupItems, which run after this
    // method.
    typeKey_ = parts.typeKey;
    iniFile_ = iniFile;
    keepPlacement_ = parts.keepPlacement;
    findAgainItem_ = parts.findAgainItem;
    setWindowTitle(QString::fromUtf8(DocListCaption(mode_, 0)));

    const auto orderItems = OrderItems(mode_);
    QHBoxLayout* tools =
        buildToolBar(modeListTools(parts.report),
                     std::vector<std::string>(orderItems.begin(), orderItems.end()));

    // Created before buildGrid, which keeps this model and ignores the empty column list it is
    // given.
    model_ = std::make_unique<ui::DatasetTableModel>(table_, std::move(parts.columns));
    model_->setRowStyle(std::move(parts.rowStyle));

    const auto& b = traits.buttons;
    const std::pair<const char*, bool> shown[] = {
        {"btCheck", b.mark}, {"btAllReady", b.markAll}, {"btIns", b.add}, {"btEdit", b.edit},
        {"btView", b.view},  {"CopyPltBtn", b.copy},    {"btDel", b.del},
    };
    // Relies on buildToolBar having created every named button; a missing name would dereference
    // null.
    for (const auto& [name, on] : shown) button(name)->setVisible(on);
    // Searching again stays off until a search finds a row.
    button("btFindAgain")->setEnabled(false);

    const std::pair<const char*, void (ModeListWindow::*)()> handlers[] = {
        {"btCheck", &ModeListWindow::btCheckClick},
        {"btAllReady", &ModeListWindow::btAllReadyClick},
        {"btIns", &ModeListWindow::btInsClick},
        {"btEdit", &ModeListWindow::btEditClick},
        {"btView", &ModeListWindow::btViewClick},
        {"CopyPltBtn", &ModeListWindow::CopyPltBtnClick},
        {"btDel", &ModeListWindow::btDelClick},
        {"btFind", &ModeListWindow::btFindClick},
        {"btFindAgain", &ModeListWindow::btFindAgainClick},
        {"btPrint", &ModeListWindow::btPrintClick},
        {"btRefresh", &ModeListWindow::btRefreshClick},
    };
    // Each member pointer is copied into its lambda; calls through it dispatch to the list's
    // overrides.
    for (const auto& [name, fn] : handlers) setAction(name, [this, fn = fn] { (this->*fn)(); });
    setAction("btClose", [this] { reject(); });

    buildGrid({}, parts.multiSelect,
              [this](std::string_view field) { return OrderItemOfField(mode_, field); });
    auto showByMode = [this](int column) {
        grid_->setColumnHidden(
            column, !DocListColumnShown(mode_, static_cast<DocListColumn>(column), typeKey_));
    };
    // When the saved layout wins, the mode's visibility is applied first so the restored layout
    // can override it; otherwise the mode's visibility is applied after restoring.
    if (parts.savedColumnsOverMode)
        for (int i = 0; i < kDocListColumnCount; ++i) showByMode(i);
    try {
        const IniFile ini(iniFile_);
        // A missing or unreadable settings file throws Error, which is swallowed, and the grid
        // keeps its current layout.
        ui::restoreColumnLayout(*grid_, ini, modeGridSection(mode_));
    } catch (const Error&) {
    }
    // The controller's column follows the settings, whatever layout was saved.
    if (parts.savedColumnsOverMode)
        showByMode(static_cast<int>(DocListColumn::Controller));
    else
        for (int i = 0; i < kDocListColumnCount; ++i) showByMode(i);
    // The same edit-or-view choice that plain F4 makes.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] {
        if (visible("btEdit"))
            btEditClick();
        else
            btViewClick();
    });
    // activated fires only on the user's choice, so the setCurrentIndex below does not reorder the
    // table.
    connect(cbIndex_, &QComboBox::activated, this, &ModeListWindow::cbIndexChange);
    cbIndex_->setCurrentIndex(0);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar"));
    status_->setSizeGripEnabled(false);
    statusPanel_ = new QLabel(QString::fromUtf8(kF10StatusText));
    statusPanel_->setObjectName(QStringLiteral("StatusPanel0"));
    status_->addWidget(statusPanel_, 1);
    // The status bar is built for every mode but shown only where the mode's traits ask for it.
    status_->setVisible(traits.statusBar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);
    layout->addLayout(tools);
    // Stretch 1 lets the grid take the spare height. The status bar is not yet added, so the list
    // can put its own widgets below the grid first.
    layout->addWidget(grid_, 1);
    return layout;
}

void ModeListWindow::finishList(QVBoxLayout* layout) {
    layout->addWidget(status_);
    // The default size comes first; a saved size replaces it only above 200 by 150, so missing
    // values read as 0 keep the default. For example, 800 by 600 is used and 150 by 600 is not.
    resize(docListMode(mode_).width, 420);
    try {
        const IniFile ini(iniFile_);
        const char* section = docListMode(mode_).layoutSection;
        const int w = static_cast<int>(ini.readInteger(section, "Width", 0));
        const int h = static_cast<int>(ini.readInteger(section, "Height", 0));
        if (w > 200 && h > 150) resize(w, h);
        // The position is restored only when Left exists; a missing Top then reads as 0.
        if (keepPlacement_ && ini.valueExists(section, "Left"))
            move(static_cast<int>(ini.readInteger(section, "Left", 0)),
                 static_cast<int>(ini.readInteger(section, "Top", 0)));
    } catch (const Error&) {
    }
}

void ModeListWindow::saveLayout() {
    // A list that was never fully built, with no grid or no settings path, saves nothing.
    if (grid_ == nullptr || iniFile_.empty()) return;
    try {
        IniFile ini(iniFile_);
        const char* section = docListMode(mode_).layoutSection;
        ui::saveColumnLayout(*grid_, ini, modeGridSection(mode_));
        if (keepPlacement_) {
            ini.writeInteger(section, "Left", x());
            ini.writeInteger(section, "Top", y());
        }
        ini.writeInteger(section, "Width", width());
        ini.writeInteger(section, "Height", height());
        ini.save();
    } catch (const Error&) {
        // The layout is a convenience: a settings file that cannot be written keeps the old one.
    }
}

QString ModeListWindow::statusText() const {
    return statusPanel_->text();
}

void ModeListWindow::afterChange() {
    // Renewing the stamp after this window's own actions makes catchUpWithController compare
    // against the file as it was after this window's last change.
    if (table_.isOpen()) stamp_ = StampOf(table_.filePath());
}

void ModeListWindow::resetStatus() {
    statusPanel_->setText(QString::fromUtf8(kF10StatusText));
}

void ModeListWindow::catchUpWithController() {
    // Applies only when typeKey_ is 1.
    if (typeKey_ == 1 && RefreshWhenChanged(table_, stamp_)) model_->reload();
}

// ---- marking and counting

void ModeListWindow::btCheckClick() {
    // Any mark clears the F10 count from the status bar.
    resetStatus();
    guarded([&] {
        // A closed or empty table has no row to mark.
        if (!table_.isOpen() || table_.isEmpty()) return;
        const MarkOutcome out = MarkCurrentRow(mode_, table_);
        const MarkMessage m = MarkOutcomeMessage(mode_, out);
        if (m.text.empty()) return;
        if (m.beep) prompt_.beep();
        if (!m.question) {
            prompt_.info(m.caption, m.text);
            return;
        }
        if (prompt_.ask(PromptIcon::Question, m.caption, m.text,
                        PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
            return;
        // Runs only after Yes, with the outcome MarkCurrentRow returned.
        markConfirmed(out);
    });
}

void ModeListWindow::btAllReadyClick() {
    // The ruble list's key marks and unmarks in turn; the currency list's marks every formed
    // order each time and, as every marking there, clears the F10 count.
    const bool toggles = mode_ != DocListMode::CurrencyToBank;
    if (!toggles) resetStatus();
    guarded([&] {
        if (!table_.isOpen()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The currency list always passes true. The ruble list passes MarkAllNext and then flips
        // it, so the first press marks, the second unmarks, and the hint follows.
        MarkAllFormed(table_, !toggles || MarkAllNext);
        // Skipped when MarkAllFormed throws; guarded then restores the cursor.
        QApplication::restoreOverrideCursor();
        if (!toggles) return;
        MarkAllNext = !MarkAllNext;
        button("btAllReady")->setToolTip(ui::toQString(MarkAllHint(MarkAllNext)));
    });
}

void ModeListWindow::CountMarked() {
    guarded([&] {
        if (!table_.isOpen()) return;
        // The rubdocs:: qualifier calls the free counting function rather than this member of the
        // same name.
        statusPanel_->setText(ui::toQString(CountMarkedText(mode_, rubdocs::CountMarked(table_))));
    });
}

// ---- deleting

bool ModeListWindow::confirmDelete() {
    Date datfor;
    // A null DATFOR leaves the Date default-constructed for the question.
    if (!table_.isNull("DATFOR")) datfor = table_.date("DATFOR");
    if (!askDelete(trimmed(table_.text("NPP")), datfor)) return false;
    // The refusal is checked only after the user has said Yes.
    if (DeleteRefused(mode_, table_.text("SOOB1"))) {
        prompt_.warning(kDeleteRefusedCaption, kDeleteRefusedText);
        return false;
    }
    return true;
}

// ---- printing

void ModeListWindow::printDocuments(const std::filesystem::path& templatePath, const char* title,
                                    const char* dataset, const report::FunctionTable* functions,
                                    bool clearSelection,
                                    const std::function<void(report::Report&)>& prepare) {
    guarded([&] {
        // A closed or empty table prints nothing and loads no template.
        if (!table_.isOpen() || table_.isEmpty()) return;
        auto r = report::Report::load(templatePath);
        r.setTitle(title);
        // prepare runs before the dataset and functions are attached.
        if (prepare) prepare(r);
        r.addDataset(dataset, table_, report::Range::CurrentRow);
        r.setFunctions(functions);
        // printRows chooses between previewing the current row and printing each selected one.
        printRows(r, clearSelection);
    });
}

// ---- ordering, searching again, refreshing

void ModeListWindow::cbIndexChange(int item) {
    guarded([&] {
        // When no tag matches the field, the order is unchanged but the table is still refreshed.
        const std::string field = OrderField(mode_, item);
        for (const auto& tag : table_.indexNames())
            if (equalNoCase(tag, field)) table_.setIndexName(tag);
        table_.refresh();
    });
}

void ModeListWindow::btFindAgainClick() {
    findAgain();
}

void ModeListWindow::btRefreshClick() {
    guarded([&] {
        if (!table_.isOpen()) return;
        // An empty table has no row to return to, so no bookmark is taken.
        const data::Bookmark here = table_.isEmpty() ? data::kNoBookmark : table_.bookmark();
        table_.refresh();
        if (here != data::kNoBookmark) table_.gotoBookmark(here);
        // The model is reloaded only after the table is back on its row.
        model_->reload();
    });
}

// ---- keys and menu

bool ModeListWindow::handleKey(QKeyEvent* e) {
    // The keys of the marks, refreshing and the hidden forced move; the others are the ones
    // every list has.
    const auto [none, ctrl, alt, all3] = keyMods(e);
    switch (e->key()) {
        case Qt::Key_F2:
            // F2 and Ctrl+F2 are taken even when their button is hidden.
            if (none && visible("btCheck")) btCheckClick();
            if (ctrl && visible("btAllReady")) btAllReadyClick();
            return none || ctrl;
        case Qt::Key_F10:
            // The count is offered only where marking is, since both are tied to btCheck.
            if (none && visible("btCheck")) CountMarked();
            return none;
        case Qt::Key_R:
            // Ctrl+R refreshes whether or not the refresh button is shown.
            if (ctrl) btRefreshClick();
            return ctrl;
        case Qt::Key_F6:
            // Only the exact Ctrl+Alt+Shift combination runs it.
            if (all3) ForceToArchive();
            return all3;
        default:
            // Every other key goes to the shared keys of DocListWindow.
            return DocListWindow::handleKey(e);
    }
}

std::vector<DocListWindow::MenuItem> ModeListWindow::popupItems() const {
    // A button the list has not (the currency list's report) leaves its item out.
    const bool edit = visible("btEdit");
    return {
        {"btCheck", "Пометить/Снять пометку"},
        {"btAllReady", "Пометить все сформированные"},
        {"btIns", "Добавить документ"},
        {edit ? "btEdit" : "btView", edit ? "Редактировать документ" : "Просмотр документа"},
        {"CopyPltBtn", "Копировать документ"},
        {"btDel", "Удалить документ"},
        {"btFind", "Поиск"},
        {"btFindAgain", findAgainItem_},
        {"btPrint", "Печать"},
        {"btReport", "Отчет"},
        {"btRefresh", "Обновить"},
    };
}

void ModeListWindow::closeEvent(QCloseEvent* event) {
    // Closing the window clears the F10 count from the status bar.
    resetStatus();
    QDialog::closeEvent(event);
}

}  // namespace lv::rubdocs
