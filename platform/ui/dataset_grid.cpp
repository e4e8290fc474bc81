#include "platform/ui/dataset_grid.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/dataset_table_model.h"

namespace lv::ui {

DatasetGrid::DatasetGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DatasetGrid::titleClicked);
}

void DatasetGrid::setDatasetModel(DatasetTableModel* model) {
    if (model_ != nullptr) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    setModel(model);
    if (model == nullptr) return;
    connect(model, &DatasetTableModel::currentRowChanged, this, &DatasetGrid::follow);
    connect(model, &QAbstractItemModel::modelReset, this, &DatasetGrid::rowsChanged);
    connect(
        model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { shiftRows(first, last - first + 1); });
    connect(
        model, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex&, int first, int last) { shiftRows(first, -(last - first + 1)); });
    applyWidths();
    rowsChanged();
    updatePageRows();
    follow(model->currentRow());
}

void DatasetGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updatePageRows();
}

void DatasetGrid::updatePageRows() {
    if (model_ == nullptr) return;
    model_->setPageRows(viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) +
                        1);
}

void DatasetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || model_ == nullptr || !current.isValid()) return;
    if (previous.isValid() && previous.row() == current.row()) return;
    if (!model_->setCurrentRow(current.row())) {
        // The dataset did not go there (an operation holds it, the record is gone): the view
        // goes back to where the dataset is, once the model knows.
        QMetaObject::invokeMethod(
            this, [this] { follow(model_ != nullptr ? model_->currentRow() : -1); },
            Qt::QueuedConnection);
    }
}

QModelIndex DatasetGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex to = QTableView::moveCursor(action, modifiers);
    const bool toEnd = action == MoveHome || action == MoveEnd;
    if (toEnd && (modifiers & Qt::ControlModifier) && to.isValid() && currentIndex().isValid()) {
        return to.siblingAtColumn(currentIndex().column());
    }
    return to;
}

void DatasetGrid::follow(int row) {
    if (model_ == nullptr) return;
    following_ = true;
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearCurrentIndex();
    } else if (currentIndex().row() != row) {
        const QModelIndex at = model_->index(row, std::max(0, currentIndex().column()));
        setCurrentIndex(at);
        scrollTo(at);
    }
    following_ = false;
}

void DatasetGrid::titleClicked(int column) {
    if (model_ == nullptr || !model_->isSortable(column)) return;
    model_->sort(column);
}

void DatasetGrid::rowsChanged() {
    if (model_ == nullptr) return;
    verticalScrollBar()->setTracking(model_->rowCount() <= kTrackedRows);
    const int sorted = model_->sortColumn();
    horizontalHeader()->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0) horizontalHeader()->setSortIndicator(sorted, Qt::AscendingOrder);
}

// Rows put in or taken out above the screen: the same records stay on screen.
void DatasetGrid::shiftRows(int first, int count) {
    rowsChanged();
    QScrollBar* bar = verticalScrollBar();
    if (first > bar->value()) return;
    updateGeometries();
    bar->setValue(std::max(0, bar->value() + count));
}

void DatasetGrid::applyWidths() {
    static const std::vector<data::FieldDef> none;
    const auto& defs = model_->dataset().isOpen() ? model_->dataset().fieldDefs() : none;
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < model_->columnCount(); ++c) {
        const DatasetColumn& col = model_->column(c);
        int width = col.width;
        if (width <= 0) {
            int chars = static_cast<int>(col.title.size());
            const int f = col.field.empty() ? -1 : model_->dataset().fieldIndex(col.field);
            if (f >= 0 && f < static_cast<int>(defs.size())) {
                chars = std::max(chars, std::min(defs[static_cast<std::size_t>(f)].length, 40));
            }
            width = digit * std::max(chars, 2) + 12;
        }
        setColumnWidth(c, width);
    }
}

}  // namespace lv::ui
