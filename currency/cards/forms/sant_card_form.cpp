/*
 * Shows the pending and the sent card-list archives on two tabs, each pairing a one-column grid of
 * entries with a memo holding the selected entry's comment. Each grid row keeps its entry's cell
 * text under kSantCardCellRole. The delegate paints that text as date and time, and selectedName
 * and StringGridSelectCell map it back to an entry name. Calls wrapped in run() report an Error
 * through the prompt instead of leaving the slot. After an add, import or delete, FillFileGrid
 * rebuilds the pending grid, reselects its first row and refreshes the memo.
 */
#include "currency/cards/forms/sant_card_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "currency/cards/forms/open_sant_card_dialog.h"
#include "currency/cards/forms/sant_card_comment_dlg.h"
#include "platform/base/error.h"

namespace lv::currency {

namespace {

// The raw cell text lives in its own role and no display text is ever set, so only the delegate
// draws text in these grids.
constexpr int kSantCardCellRole = Qt::UserRole + 1;

// A cell: the entry's date on one line and its time on the next, "без даты" when the cell's
// first 14 characters are no date; each line cut to the cell's width.
class SantCardCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The style draws background, selection and focus only; the text is cleared so it cannot
        // be drawn a second time under the two lines.
        opt.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
        const std::string cell = index.data(kSantCardCellRole).toString().toStdString();
        if (cell.empty()) return;
        const auto lines = CardListCellDateOf(cell);
        const QStringList texts = lines ? QStringList{QString::fromStdString(lines->date),
                                                      QString::fromStdString(lines->time)}
                                        : QStringList{QStringLiteral("без даты")};
        painter->save();
        painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) != 0
                                              ? QPalette::HighlightedText
                                              : QPalette::Text));
        const QFontMetrics fm(opt.font);
        // Two pixels of left margin and one to spare, floored at zero so elidedText never receives
        // a negative width.
        const int width = std::max(0, opt.rect.width() - 3);
        int y = opt.rect.top() + 2;
        for (const QString& t : texts) {
            painter->drawText(QRect(opt.rect.left() + 2, y, width, fm.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              fm.elidedText(t, Qt::ElideRight, width));
            y += fm.height();
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics fm(option.font);
        // The width fits a "00.00.0000" date plus margin; the height fits two text lines, the
        // 2-pixel top offset and some spacing.
        return {fm.horizontalAdvance("00.00.0000") + 12, fm.height() * 2 + 6};
    }
};

QString santCardWindowMemoText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.remove(QLatin1Char('\r'));
    return s;
}

}  // namespace

TSantCardForm::TSantCardForm(CardListSetup setup, Prompt& prompt, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), prompt_(prompt) {
    setObjectName("TSantCardForm");
    setWindowTitle(kSantCardCaption);
    auto* outer = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl");
    outer->addWidget(pages_);

    const auto makeGrid = [this](const char* name, QWidget* owner) {
        auto* g = new QTableWidget(0, 1, owner);
        g->setObjectName(name);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        g->setItemDelegate(new SantCardCellDelegate(g));
        g->setHorizontalHeaderItem(0, new QTableWidgetItem(" Дата\n Время"));
        g->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        g->horizontalHeader()->setSortIndicatorShown(false);
        g->horizontalHeader()->setSectionsClickable(true);
        g->setColumnWidth(0, 110);
        g->setMaximumWidth(140);
        g->verticalHeader()->setDefaultSectionSize(
            SantCardCellDelegate(g).sizeHint(QStyleOptionViewItem(), {}).height());
        return g;
    };
    const auto makeMemo = [](const char* name, QWidget* owner) {
        auto* m = new QPlainTextEdit(owner);
        m->setObjectName(name);
        m->setReadOnly(true);
        return m;
    };

    auto* pending = new QWidget(pages_);
    auto* pendingBox = new QVBoxLayout(pending);
    auto* buttons = new QHBoxLayout;
    // Each entry holds an object name, the text used as both label and tooltip, and a member
    // function that the button's click calls through the pointer.
    const struct {
        const char* name;
        const char* hint;
        void (TSantCardForm::*slot)();
    } actions[] = {
        {"AddSBtn", "Добавить файл DBF", &TSantCardForm::AddSBtnClick},
        {"ImportSBtn", "Импорт файла со списками", &TSantCardForm::ImportSBtnClick},
        {"EditCommentSBtn", "Добавить комментарий к файлу", &TSantCardForm::EditCommentSBtnClick},
        {"DelSBtn", "Удалить файл", &TSantCardForm::DelSBtnClick},
        {"CloseSBtn", "Закрыть окно", &TSantCardForm::CloseSBtnClick},
    };
    for (const auto& a : actions) {
        auto* b = new QToolButton(pending);
        b->setObjectName(a.name);
        b->setText(a.hint);
        b->setToolTip(a.hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, slot = a.slot] { (this->*slot)(); });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    pendingBox->addLayout(buttons);
    auto* pendingRow = new QHBoxLayout;
    grid_ = makeGrid("StringGrid", pending);
    memo_ = makeMemo("Memo", pending);
    pendingRow->addWidget(grid_);
    pendingRow->addWidget(memo_, 1);
    pendingBox->addLayout(pendingRow, 1);
    pages_->addTab(pending, "   Файлы для отправки   ");

    auto* sent = new QWidget(pages_);
    auto* sentRow = new QHBoxLayout(sent);
    arxGrid_ = makeGrid("ArxStringGrid", sent);
    arxMemo_ = makeMemo("ArxMemo", sent);
    sentRow->addWidget(arxGrid_);
    sentRow->addWidget(arxMemo_, 1);
    pages_->addTab(sent, " Архив отправленных файлов ");

    // The flag tells the slots which grid sent the signal: false is the pending tab and true is
    // the archive, matching how gridOf and sortState_ are indexed.
    for (const bool isSent : {false, true}) {
        QTableWidget* g = gridOf(isSent);
        connect(g, &QTableWidget::currentCellChanged, this,
                [this, isSent](int row, int, int, int) { StringGridSelectCell(isSent, row); });
        connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, isSent](int) { headerClicked(isSent); });
    }
    resize(640, 420);

    chooseList = [this](bool ini) -> std::optional<ChosenCardList> {
        TOpenSantCardDBFDialog dialog(
            ini ? TOpenSantCardDBFDialog::Mode::Ini : TOpenSantCardDBFDialog::Mode::Dbf, this);
        // Execute is false on cancel and on a failed check, so only a list that passed its check
        // is returned.
        if (!dialog.Execute()) return std::nullopt;
        return ChosenCardList{dialog.file(), dialog.summary()};
    };
    editComment = [this](const std::string& comment) -> std::optional<std::string> {
        // Passing prompt_ gives the editor its code-page guard.
        TSantCardEditCommentDlg dialog(comment, this, &prompt_);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.comment();
    };
}

QToolButton* TSantCardForm::button(const char* name) const {
    return findChild<QToolButton*>(name);
}

void TSantCardForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on the first show only; hiding and showing the form again keeps the grids as
    // they were.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TSantCardForm::run(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        prompt_.error(kCardListErrorCaption, e.what());
    }
}

void TSantCardForm::FormShow() {
    // A failure to create the structure is reported, but the grids are filled anyway and their
    // reads report their own errors.
    run([this] { EnsureCardListStructure(setup_.cardListDir); });
    FillFileGrid(false);
    FillFileGrid(true);
}

void TSantCardForm::FillFileGrid(bool sent) {
    QTableWidget* g = gridOf(sent);
    std::vector<std::string> cells;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    run([&] {
        for (const ZipEntry& e :
             CardListEntries(setup_.cardListDir, sent ? kSentCardLists : kPendingCardLists)) {
            cells.push_back(CardListCellText(e.date, e.name));
        }
    });
    // run() catches Error, so the cursor is restored after an archive read that failed as well.
    QApplication::restoreOverrideCursor();
    // Oldest first, as the archive's dates run; a click on the header turns the order.
    const auto key = [](const std::string& c) {
        // Characters 0–1, 2–3 and 4–7 are put in the order 4–7, 2–3, 0–1, followed by the rest
        // from offset 8. Example: "15032024x" gets the key "20240315x", so dates compare year
        // first. Cells shorter than 14 characters compare as they are.
        return c.size() < 14 ? c : c.substr(4, 4) + c.substr(2, 2) + c.substr(0, 2) + c.substr(8);
    };
    const int state = sortState_[sent ? 1 : 0];
    std::stable_sort(cells.begin(), cells.end(), [&](const std::string& a, const std::string& b) {
        // States 0 (never clicked) and 1 sort ascending, and 2 sorts descending. stable_sort keeps
        // the archive's order among equal keys.
        return state == 2 ? key(b) < key(a) : key(a) < key(b);
    });
    // clearContents and setCurrentCell would otherwise fire currentCellChanged on every step; with
    // signals blocked, the memo is refreshed once, explicitly.
    const QSignalBlocker block(g);
    g->clearContents();
    // There is always at least one row. An empty archive shows one blank cell whose name is "", so
    // Delete and the comment editor do nothing for it.
    g->setRowCount(std::max<int>(1, static_cast<int>(cells.size())));
    for (int r = 0; r < g->rowCount(); ++r) {
        auto* item = new QTableWidgetItem;
        const std::string cell = r < static_cast<int>(cells.size()) ? cells[r] : std::string();
        item->setData(kSantCardCellRole, QString::fromStdString(cell));
        item->setToolTip(QString::fromStdString(CardListCellName(cell)));
        g->setItem(r, 0, item);
    }
    g->setCurrentCell(0, 0);
    // Signals are still blocked here, so this direct call is what loads the top row's comment into
    // the memo.
    StringGridSelectCell(sent, 0);
}

std::string TSantCardForm::selectedName(bool sent) const {
    QTableWidget* g = gridOf(sent);
    const QTableWidgetItem* item = g->item(g->currentRow(), 0);
    // With no current row, currentRow() is -1 and item() returns null.
    if (item == nullptr) return {};
    return CardListCellName(item->data(kSantCardCellRole).toString().toStdString());
}

void TSantCardForm::StringGridSelectCell(bool sent, int row) {
    QTableWidget* g = gridOf(sent);
    QPlainTextEdit* memo = sent ? arxMemo_ : memo_;
    const QTableWidgetItem* item = g->item(row, 0);
    const std::string name =
        item ? CardListCellName(item->data(kSantCardCellRole).toString().toStdString()) : "";
    std::optional<std::string> comment;
    run([&] {
        comment = CardListEntryComment(setup_.cardListDir,
                                       sent ? kSentCardLists : kPendingCardLists, name);
    });
    // When the lookup yields no comment, or fails with an Error that run reports, the memo shows
    // kSantCardNotFound.
    memo->setPlainText(santCardWindowMemoText(comment.value_or(kSantCardNotFound)));
}

void TSantCardForm::headerClicked(bool sent) {
    int& state = sortState_[sent ? 1 : 0];
    // 0 and 2 become 1 and 1 becomes 2, so the first click on a header always sorts ascending.
    state = state == 1 ? 2 : 1;
    QHeaderView* header = gridOf(sent)->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, state == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    FillFileGrid(sent);
}

void TSantCardForm::AddSBtnClick() {
    const auto chosen = chooseList(false);
    if (!chosen) return;
    // The summary from the dialog's check is passed on together with the chosen file.
    PrepareList(setup_, prompt_, chosen->file, chosen->summary);
    FillFileGrid(false);
}

void TSantCardForm::ImportSBtnClick() {
    const auto chosen = chooseList(true);
    if (!chosen) return;
    ImportIniList(setup_, prompt_, chosen->file, chosen->summary);
    FillFileGrid(false);
}

void TSantCardForm::DelSBtnClick() {
    const std::string name = selectedName(false);
    if (name.empty()) return;
    // The grid is refilled even when the removal fails, so it shows what the archive holds.
    run([&] { RemovePendingList(setup_.cardListDir, name); });
    FillFileGrid(false);
}

void TSantCardForm::EditCommentSBtnClick() {
    const std::string name = selectedName(false);
    if (name.empty()) return;
    std::optional<std::string> comment;
    run([&] { comment = PendingListComment(setup_.cardListDir, name); });
    // If no comment was read, or reading it failed, the action ends before the editor opens.
    if (!comment) return;
    const auto edited = editComment(*comment);
    if (!edited) return;
    run([&] { SetPendingListComment(setup_.cardListDir, name, *edited); });
    // Only the memo is refreshed: the cell text is built from the entry's date and name, so a new
    // comment leaves the grid rows unchanged.
    StringGridSelectCell(false, grid_->currentRow());
}

}  // namespace lv::currency
