#pragma once
// The data-aware grid of the lists and directories: a QTableView over a DatasetTableModel.
//
// - The view's current row is the dataset's current record, both ways: the user's moves move
//   the dataset, the dataset's own moves (a search, a new record) move the view.
// - Whole rows are selected; no row numbers; rows of one height, so that the view asks only
//   for the rows on screen, and the model is told how many that is.
// - A click on the title of a column whose field is an index order sorts by it; the active
//   order's column carries the sort indicator.
// - When the model learns that rows above the screen do not exist (or more exist), the view
//   scrolls by as many rows, so that the records on screen stay where they are.
// - On tables of more rows than kTrackedRows, dragging the scroll bar moves the rows when it
//   is let go rather than all the way (every position passed would be walked to).
// Titles, widths and colours come from the model's columns; the column layout is kept with
// column_layout.h.

#include <QTableView>

namespace lv::ui {

class DatasetTableModel;

class DatasetGrid : public QTableView {
    Q_OBJECT

  public:
    static constexpr int kTrackedRows = 10000;

    explicit DatasetGrid(QWidget* parent = nullptr);

    // The model (not owned) and the widths of its columns.
    void setDatasetModel(DatasetTableModel* model);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // Ctrl+Home and Ctrl+End go to the first and last row in the same column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void follow(int row);
    void titleClicked(int column);
    void rowsChanged();
    void shiftRows(int first, int count);
    void updatePageRows();
    void applyWidths();

    DatasetTableModel* model_ = nullptr;
    bool following_ = false;
};

}  // namespace lv::ui
