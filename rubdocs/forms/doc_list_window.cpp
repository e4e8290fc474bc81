/*
 * Base of the document list dialogs: a tool bar of named buttons with an order box, a grid over
 * the table through a DatasetTableModel, and a popup menu. Each command is registered by button
 * name with setAction, and the buttons, the keys (on the dialog and on the grid through the event
 * filter) and the popup menu all reach it through trigger. buildToolBar has to run before
 * setAction, because clicks are connected only to buttons that already exist, and buildGrid has to
 * run before the window is shown, because showEvent focuses the grid. guarded wraps an operation
 * and always ends with afterChange. runReport and printRows print or preview, and they defer to
 * the showReport and printReport hooks when those are set.
 */
#include "rubdocs/forms/doc_list_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "platform/base/error.h"
#include "platform/report/report.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tool_button.h"
#include "rubdocs/document_list_modes.h"
#include "rubdocs/forms/directory_form.h"

namespace lv::rubdocs {

DocListWindow::DocListWindow(Prompt& prompt, TFindForm* findForm, xbase::DbfTable& table,
                             QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()), prompt_(prompt), findForm_(findForm), table_(table) {}

// The model is detached from the grid before the model goes; the grid is a child widget and would
// otherwise keep a pointer to it until Qt deletes it later.
DocListWindow::~DocListWindow() {
    releaseGrid();
}

void DocListWindow::releaseGrid() {
    if (grid_ != nullptr) grid_->setDatasetModel(nullptr);
    model_.reset();
}

// Adds one tool button per Tool, then the order box and the popup menu; the box never takes the
// focus, so keys stay with the grid and reach handleKey.
QHBoxLayout* DocListWindow::buildToolBar(const std::vector<Tool>& tools,
                                         const std::vector<std::string>& orderItems) {
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    for (const Tool& t : tools) {
        auto* b = ui::toolBarButton(this, t.name, t.text, t.hint);
        bar->addWidget(b);
    }
    bar->addStretch();
    cbIndex_ = new QComboBox(this);
    cbIndex_->setObjectName(QStringLiteral("cbIndex"));
    cbIndex_->setToolTip(QStringLiteral("Упорядочить по ..."));
    for (const std::string& item : orderItems) cbIndex_->addItem(ui::toQString(item));
    cbIndex_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(new QLabel(QStringLiteral("Упорядочить по:")));
    bar->addWidget(cbIndex_);
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PlategPopMenu"));
    return bar;
}

// The action is kept under its name for trigger, so keys and the menu reach it even when no button
// of that name exists; a button that exists also runs it on click.
void DocListWindow::setAction(const char* name, std::function<void()> action) {
    actions_[name] = action;
    if (QToolButton* b = button(name))
        connect(b, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
}

// An unregistered name does nothing.
void DocListWindow::trigger(const char* name) {
    if (const auto it = actions_.find(name); it != actions_.end()) it->second();
}

void DocListWindow::buildGrid(std::vector<ui::DatasetColumn> columns, bool multiSelect,
                              std::function<int(std::string_view field)> itemOfField) {
    // The model is made only once; when buildGrid runs again the model already there is kept and
    // the new columns are not used.
    if (!model_) model_ = std::make_unique<ui::DatasetTableModel>(table_, std::move(columns));
    grid_ = new ui::DatasetGrid(this);
    grid_->setObjectName(QStringLiteral("grdPlateg"));
    grid_->setDatasetModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::SingleSelection);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->installEventFilter(this);
    connect(grid_, &QWidget::customContextMenuRequested, this, &DocListWindow::popupMenu);
    // A header click moves the order box to the item that itemOfField gives for the column's
    // field; a negative item, or a column the model cannot sort, leaves the box as it is.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this, itemOfField = std::move(itemOfField)](int column) {
                // The grid sorted by the column when its field is an index tag: the box follows.
                const int item = itemOfField(model_->column(column).field);
                if (item >= 0 && model_->isSortable(column)) cbIndex_->setCurrentIndex(item);
            });
    // Read errors from the model are shown through the prompt instead of being lost.
    connect(model_.get(), &ui::DatasetTableModel::readFailed, this,
            [this](const QString& m) { prompt_.error("Ошибка", ui::toStd(m)); });
}

QToolButton* DocListWindow::button(const char* name) const {
    return findChild<QToolButton*>(QString::fromUtf8(name));
}

// Uses isHidden rather than isVisible, so the answer is right before the window is shown.
bool DocListWindow::visible(const char* name) const {
    const QToolButton* b = button(name);
    return b != nullptr && !b->isHidden();
}

// Only Error is caught: a pending edit is cancelled, an override cursor the operation set is
// restored, and the error is reported; afterChange runs after both a success and a caught error.
void DocListWindow::guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        if (table_.isOpen() && table_.isEditing()) table_.cancel();
        QApplication::restoreOverrideCursor();
        prompt_.error("Ошибка", e.what());
    }
    afterChange();
}

// True only when the answer is Yes.
bool DocListWindow::askDelete(std::string_view npp, Date datfor) {
    return prompt_.ask(PromptIcon::Question, "Внимание", DeleteQuestion(npp, datfor),
                       PromptButton::Yes | PromptButton::No) == PromptButton::Yes;
}

// ---- searching

void DocListWindow::findWith(std::vector<std::pair<std::string, QString>> fields) {
    // A fresh search for each command; find-again is enabled first and is turned off again, with
    // the focus on btFind, when nothing is found.
    DirectorySearch search(prompt_, findForm_, table_, std::move(fields));
    if (QToolButton* again = button("btFindAgain")) again->setEnabled(true);
    if (!search.find(this)) disableFindAgain();
}

void DocListWindow::findAgain() {
    QToolButton* again = button("btFindAgain");
    // Without a btFindAgain button that is enabled there is nothing to repeat.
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
    // A set showReport hook takes over both preview and print.
    if (showReport) {
        showReport(r, print);
        return;
    }
    if (!print) {
        r.preview(this, printSettings_);
        return;
    }
    // Printing asks for the print dialog and offers no page range.
    r.print(this, printSettings_, {.askDialog = true, .allowPageRange = false});
}

void DocListWindow::printRows(report::Report& r, bool clearSelection) {
    // With fewer than two selected rows, only the current row is previewed, even when a print was
    // asked for.
    const QModelIndexList rows = grid_->selectionModel()->selectedRows();
    if (rows.size() < 2) {
        runReport(r, false);
        return;
    }
    // The bookmarks are collected before moving, because each gotoBookmark moves the table and the
    // grid under the selection.
    const data::Bookmark here = table_.bookmark();
    std::vector<data::Bookmark> marks;
    for (const QModelIndex& i : rows) marks.push_back(model_->bookmarkAt(i.row()));
    struct ComeBack {
        DocListWindow& w;
        data::Bookmark here;
        bool clear;
        // On every exit, including a break or an exception, the selection is cleared when asked
        // and the table goes back to its row; a failure to return is ignored so the destructor
        // never throws.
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
        // Rows without a bookmark, or ones that can no longer be reached, are skipped.
        if (b == data::kNoBookmark || !table_.gotoBookmark(b)) continue;
        if (printReport) {
            // printReport is told which row comes first; a false return stops the remaining rows.
            if (!printReport(r, first)) break;
        } else if (showReport) {
            showReport(r, true);
        } else if (!r.print(this, printSettings_, {.askDialog = first, .allowPageRange = false})) {
            break;
        }
        first = false;
    }
}

// ---- keys and menu

bool DocListWindow::handleKey(QKeyEvent* e) {
    // Only Ctrl, Alt and Shift are compared, so keypad and other flags do not stop a match;
    // Ctrl+Shift matches neither ctrl nor none.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool none = mods == Qt::NoModifier;
    auto run = [this](const char* name) {
        if (visible(name)) trigger(name);
    };
    // A true return means the key was used. Insert, Delete and F5 are used only without modifiers,
    // so with modifiers they pass on to QDialog.
    switch (e->key()) {
        case Qt::Key_Insert:
            if (none) run("btIns");
            return none;
        case Qt::Key_F4:
            if (mods == Qt::AltModifier) {
                reject();
                return true;
            }
            if (ctrl) {
                run("CopyPltBtn");
                return true;
            }
            if (none) {
                // Plain F4 edits when btEdit is shown and otherwise views.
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
            if (none && button("btFindAgain") != nullptr && button("btFindAgain")->isEnabled())
                trigger("btFindAgain");
            // Ctrl+F3 and plain F3 are both used, even when find-again is disabled.
            return none || ctrl;
        case Qt::Key_F5:
            if (none) run("btPrint");
            return none;
        default:
            return false;
    }
}

void DocListWindow::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event)) return;
    QDialog::keyPressEvent(event);
}

bool DocListWindow::eventFilter(QObject* watched, QEvent* event) {
    // The grid sees keys first and would use Insert, Delete and similar keys itself, so the
    // commands are caught here before that happens.
    if (watched == grid_ && event->type() == QEvent::KeyPress &&
        handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void DocListWindow::popupMenu(const QPoint& at) {
    // The menu is rebuilt on each request from popupItems: a null button gives a separator, items
    // whose button is missing or hidden are left out, and each item is enabled only when its
    // button is.
    popup_->clear();
    for (const MenuItem& item : popupItems()) {
        if (item.button == nullptr) {
            popup_->addSeparator();
            continue;
        }
        QToolButton* b = button(item.button);
        if (b == nullptr || b->isHidden()) continue;
        QAction* a = popup_->addAction(QString::fromUtf8(item.text));
        a->setEnabled(b->isEnabled());
        // The name is copied because the lambda outlives the item list.
        const std::string name = item.button;
        connect(a, &QAction::triggered, this, [this, name] { trigger(name.c_str()); });
    }
    // The context-menu position of a scroll area is in viewport coordinates, so it is mapped from
    // the viewport.
    popup_->popup(grid_->viewport()->mapToGlobal(at));
}

void DocListWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focusing the grid lets keys go straight through the event filter into handleKey.
    grid_->setFocus();
}

}  // namespace lv::rubdocs
