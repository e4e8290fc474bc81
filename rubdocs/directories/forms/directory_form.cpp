/*
 * Builds the shared list window over one dataset: a grid on a table model, an optional order
 * chooser, a tool panel that subclasses fill through addTool, and an OK/Cancel panel shown only in
 * picker mode. The dataset is opened here if it was closed, and the destructor closes it only in
 * that case. Each tool can be reached three ways: its button, a context-menu item and an optional
 * window shortcut. All three end in the button's click, so the button's hidden and enabled state
 * governs every route. DirectorySearch drives the shared find dialog and its repeat with a
 * wrap-around question. Row changes and deletes show table errors through the prompt instead of
 * letting them escape.
 */
#include "rubdocs/directories/forms/directory_form.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/documents/dataset_search.h"
#include "platform/base/error.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "rubdocs/directories/forms/find_form.h"

namespace lv::rubdocs {

// Without a find form there is no search, so the result is false. The shared form is parented to
// this window only while it runs modally, then detached so it is not destroyed with the window.
bool DirectorySearch::find(QWidget* parent) {
    if (findForm_ == nullptr) return false;
    findForm_->setParent(parent, findForm_->windowFlags());
    findForm_->SearchDataSet = &ds_;
    findForm_->setFields(fields_);
    // True only when the user accepted the dialog.
    const bool found = findForm_->exec() == QDialog::Accepted;
    findForm_->setParent(nullptr, findForm_->windowFlags());
    return found;
}

// Repeats the find form's last text and field from the previous row. If nothing is found, it asks
// whether to start over and searches once more from the start. A false result makes the caller
// disable btFindAgain.
bool DirectorySearch::findAgain() {
    if (findForm_ == nullptr) return false;
    const std::string text = findForm_->searchText();
    const std::string field = findForm_->fieldName();
    auto search = [&](bool fromPrevious) {
        // A table error is shown and counts as not found, so a failing search never escapes the
        // slot.
        try {
            return core::FindTextBackward(ds_, text, field, fromPrevious, findForm_->ignoreCase(),
                                          findForm_->atStart());
        } catch (const Error& e) {
            prompt_.error("Ошибка", e.what());
            return false;
        }
    };
    if (search(true)) return true;
    if (prompt_.ask(PromptIcon::Question, "Сообщение",
                    "Строка " + text + " не найдена. Продолжить поиск с начала?",
                    PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
        return false;
    if (search(false)) return true;
    prompt_.info("Сообщение", "Строка " + text + " не найдена.");
    return false;
}

DirectoryForm::DirectoryForm(data::Dataset& ds, DirectoryMode mode,
                             std::vector<lv::ui::DatasetColumn> columns, std::vector<Order> orders,
                             Prompt& prompt, QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      prompt_(prompt),
      ds_(ds),
      mode_(mode),
      orders_(std::move(orders)),
      grid_(new lv::ui::DatasetGrid),
      orderBox_(new QComboBox(this)),
      toolPanel_(new QWidget),
      bottomPanel_(new QWidget),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Отмена"))),
      popup_(new QMenu(this)) {
    // opened_ records that this form opened the dataset, so the destructor closes only what was
    // opened here.
    if (!ds_.isOpen()) {
        ds_.open();
        opened_ = true;
    }
    model_ = std::make_unique<lv::ui::DatasetTableModel>(ds_, std::move(columns));
    grid_->setObjectName(QStringLiteral("griCLT"));
    grid_->setDatasetModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A picker's grid takes the window colour as its background.
    if (mode_ == DirectoryMode::Picker) {
        QPalette p = grid_->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Window));
        grid_->setPalette(p);
    }
    // Subclasses decide through rowDoubleClicked whether a double click edits or picks.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { rowDoubleClicked(); });
    // The filter handles Enter on the grid; see eventFilter.
    grid_->installEventFilter(this);
    connect(grid_, &QWidget::customContextMenuRequested, this, &DirectoryForm::contextMenu);

    orderBox_->setObjectName(QStringLiteral("cbClt"));
    for (const Order& o : orders_) orderBox_->addItem(o.caption);
    // activated fires only on the user's choice, which is why the constructor applies the first
    // order itself at its end.
    connect(orderBox_, &QComboBox::activated, this, &DirectoryForm::selectOrder);

    tools_ = new QHBoxLayout(toolPanel_);
    tools_->setContentsMargins(0, 0, 0, 0);
    toolPanel_->setObjectName(QStringLiteral("Panel1"));
    auto* orderRow = new QHBoxLayout;
    orderRow->addStretch();
    // With no orders, neither the label nor the box is shown.
    if (!orders_.empty()) {
        orderRow->addWidget(new QLabel(QStringLiteral("Упорядочить по:")));
        orderRow->addWidget(orderBox_);
    } else {
        orderBox_->hide();
    }

    bottomPanel_->setObjectName(QStringLiteral("Panel2"));
    ok_->setObjectName(QStringLiteral("btSave"));
    cancel_->setObjectName(QStringLiteral("btCancel"));
    auto* bottom = new QHBoxLayout(bottomPanel_);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    bottomPanel_->setVisible(mode_ == DirectoryMode::Picker);
    // Neither button is auto-default, so Enter on a picker reaches only the grid's filter.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(toolPanel_);
    top->addLayout(orderRow, 1);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addWidget(bottomPanel_);
    resize(760, 460);
    // Sets the first order's index tag and refreshes the dataset before the window is first shown.
    if (!orders_.empty()) selectOrder(0);
}

DirectoryForm::~DirectoryForm() {
    // The grid is detached from the model before the model is destroyed. The dataset is closed
    // only if this form opened it and it is still open.
    grid_->setDatasetModel(nullptr);
    model_.reset();
    if (opened_ && ds_.isOpen()) ds_.close();
}

void DirectoryForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (mode_ != DirectoryMode::Picker) return;
    // The arrows move from the row the opener put the picker on, not from nowhere.
    model_->catchUp();
    const int row = model_->currentRow();
    // The model's current row is applied only when the grid has no current index yet; -1 leaves
    // the grid as it is.
    if (row >= 0 && !grid_->currentIndex().isValid()) grid_->setCurrentIndex(model_->index(row, 0));
    grid_->setFocus(Qt::OtherFocusReason);
}

// Enter on the rows of a picker is its OK, taken here so that it is not also the dialog's default
// button (a bank refused would be judged twice).
bool DirectoryForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress && mode_ == DirectoryMode::Picker) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Plain Return or keypad Enter only; any other modifier lets the key pass to the dialog.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            okClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QPushButton* DirectoryForm::button(const QString& name) const {
    // Searches only the tool panel, so OK and Cancel are not found; the result is null for an
    // unknown name.
    return toolPanel_->findChild<QPushButton*>(name);
}

QPushButton* DirectoryForm::addTool(const QString& name, const QString& text, const QString& hint,
                                    const QKeySequence& key, const QString& menuText,
                                    std::function<void()> run) {
    auto* b = new QPushButton(text, toolPanel_);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    // NoFocus keeps the focus on the grid when a tool is clicked.
    b->setFocusPolicy(Qt::NoFocus);
    tools_->addWidget(b);
    connect(b, &QPushButton::clicked, this, run);
    auto* item = popup_->addAction(menuText);
    if (!key.isEmpty()) item->setShortcut(key);
    // The menu item clicks only a button that is visible within its window and enabled.
    connect(item, &QAction::triggered, this, [b] {
        if (b->isVisibleTo(b->window()) && b->isEnabled()) b->click();
    });
    menuItems_.emplace_back(b, item);
    if (!key.isEmpty()) {
        // A window-wide action makes the key work without the menu. It checks isHidden rather than
        // visibility, so it is skipped only for a button hidden explicitly.
        auto* shortcut = new QAction(this);
        shortcut->setShortcut(key);
        shortcut->setShortcutContext(Qt::WindowShortcut);
        addAction(shortcut);
        connect(shortcut, &QAction::triggered, this, [b] {
            if (!b->isHidden() && b->isEnabled()) b->click();
        });
    }
    return b;
}

// A successful find enables btFindAgain and a failed repeat disables it. The search is captured by
// reference, so it must outlive the form.
void DirectoryForm::addSearchTools(DirectorySearch& search, const QString& findHint) {
    addTool(QStringLiteral("btFind"), QStringLiteral("Поиск"), findHint,
            QKeySequence(Qt::CTRL | Qt::Key_F3), QStringLiteral("Найти"), [this, &search] {
                if (search.find(this)) button(QStringLiteral("btFindAgain"))->setEnabled(true);
            });
    addTool(QStringLiteral("btFindAgain"), QStringLiteral("Далее"),
            QStringLiteral("Продолжить поиск (F3)"), QKeySequence(Qt::Key_F3),
            QStringLiteral("Найти далее"),
            [this, &search] {
                if (!search.findAgain()) button(QStringLiteral("btFindAgain"))->setEnabled(false);
            })
        ->setEnabled(false);
}

void DirectoryForm::addCloseTool() {
    addTool(QStringLiteral("btClose"), QStringLiteral("Выход"), QStringLiteral("Выход (Alt + F4)"),
            {}, QStringLiteral("Закрыть окно"), [this] { reject(); });
}

// Starts an append or an edit of the current row. On a table error the error is shown and false is
// returned, so the caller must not open its edit form.
bool DirectoryForm::beginRowChange(bool adding) {
    try {
        if (adding) {
            ds_.append();
        } else {
            ds_.edit();
        }
        return true;
    } catch (const Error& e) {
        showError(e);
        return false;
    }
}

void DirectoryForm::endRowChange() {
    // Drops any unposted change; does nothing when the dataset is not in edit state.
    if (ds_.isEditing()) ds_.cancel();
}

void DirectoryForm::deleteCurrentRow(const std::string& question) {
    // An empty table deletes nothing and asks nothing; only the Yes answer deletes.
    if (ds_.isEmpty()) return;
    if (prompt_.ask(PromptIcon::Question, "Внимание", question,
                    PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
        return;
    try {
        ds_.deleteRecord();
    } catch (const Error& e) {
        showError(e);
    }
}

void DirectoryForm::contextMenu(const QPoint& at) {
    // The menu mirrors the buttons' hidden and enabled state each time it opens.
    for (auto& [b, item] : menuItems_) {
        item->setVisible(!b->isHidden());
        item->setEnabled(b->isEnabled());
    }
    popup_->popup(grid_->viewport()->mapToGlobal(at));
}

void DirectoryForm::showError(const std::exception& e) {
    prompt_.error("Ошибка", e.what());
}

void DirectoryForm::selectOrder(int index) {
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= static_cast<int>(orders_.size())) return;
    orderBox_->setCurrentIndex(index);
    try {
        // If setting the tag or refreshing fails, the error is shown, while the box has already
        // moved to the new index.
        ds_.setIndexName(orders_[static_cast<std::size_t>(index)].tag);
        ds_.refresh();
    } catch (const Error& e) {
        showError(e);
    }
}

}  // namespace lv::rubdocs
