#pragma once
// A table model over a Dataset that reads only the rows a view shows, so that a grid over an
// archive of half a million documents opens at once and goes to its end at once.
//
// Rows and records. A dataset offers a cursor (first, last, next, prior, bookmarks) and a
// record count that includes the records it hides (deleted rows of a DBF, rows a filter
// rejects); in an index order nothing tells the position of a record. So row numbers are
// partly estimates, as the scroll bars of the data-aware grids always were:
//   - rowCount() starts as recordCount(); row 0 is the first record and the last row the last;
//   - the model keeps a cache of a few screens of consecutive records (bookmark, display texts
//     and colours of each), read by walking the cursor from the nearest known point: the first
//     record, the last, or an end of the cache. Moves near the cache (a line, a page) are
//     exact; a jump far into the middle of a dataset that can tell where a share of its order
//     lies (a DBF table in a tag order: Dataset::moveToFraction) reads around the record at
//     the row's share, its rows an estimate; otherwise it walks from the nearer end;
//   - whenever a walk meets an end of the dataset, or runs past row 0 or the last row without
//     meeting one, the model learns that the count is wrong and inserts or removes rows at that
//     end (from the event loop, never while a view paints). A filtered archive thus shrinks to
//     its true size when the user reaches its ends;
//   - a record that the dataset moved to by itself (a search, a post in an index order) gets
//     an estimated row: where it was before, the first or last row when the dataset stands at
//     an end, else its physical number scaled to the row count.
//
// The cursor. The dataset's current record is the view's current row: setCurrentRow() moves
// the dataset, and currentRowChanged tells the view when the dataset moved by itself. Reading
// rows walks the cursor under data::ReadAside, so that other observers (field bindings) hear
// nothing and the cursor comes back. The model reads only in browse state with the controls
// enabled: while the dataset is being edited, or an operation runs with its controls
// disabled, it shows what it has and blank rows for the rest, and rereads afterwards.
//
// Display. Each column shows one field, through the field's text or a column's own text
// callback (the record the dataset stands on is the row's); a row callback sets colours.

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"

namespace lv::ui {

struct DatasetColumn {
    // The field shown and the column's title.
    std::string field;
    QString title = {};
    // The text of a cell of the record the dataset stands on; the field's text when empty.
    std::function<QString(const data::Dataset&)> text = {};
    // Width in pixels; 0 gives one from the field's length.
    int width = 0;
    bool bold = false;
    // The name under which the column's layout is saved; the field's name when empty.
    std::string key = {};
};

// Colours of one row, set by the row callback; invalid colours leave the view's.
struct RowStyle {
    QColor background;
    QColor foreground;
    // Text colour of single cells, by column index.
    std::vector<QColor> cellForeground;
    void setCellForeground(int column, const QColor& c);
};

class DatasetTableModel : public QAbstractTableModel, private data::DatasetObserver {
    Q_OBJECT

  public:
    // headerData(column, Horizontal, kColumnKeyRole): the column's key for saved layouts.
    static constexpr int kColumnKeyRole = Qt::UserRole + 1;

    DatasetTableModel(data::Dataset& ds, std::vector<DatasetColumn> columns,
                      QObject* parent = nullptr);
    ~DatasetTableModel() override;

    data::Dataset& dataset() const { return ds_; }
    const DatasetColumn& column(int c) const { return columns_.at(static_cast<std::size_t>(c)); }

    // Called for each row read, with the dataset standing on its record.
    void setRowStyle(std::function<void(const data::Dataset&, RowStyle&)> style);
    // Rows of one screen; the cache holds a few screens. The grid sets it from its height.
    void setPageRows(int rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // A column sorts when its field names an index order of the dataset; sort() sets that
    // order (the only direction an index has), keeping the current record.
    bool isSortable(int column) const;
    // The column of the active order, -1 when none shows it.
    int sortColumn() const;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The row of the dataset's current record; -1 when there is none or it is still being
    // found.
    int currentRow() const { return currentRow_; }
    // Moves the dataset to the record of the row (posting a pending edit, as any move does).
    // False when the row cannot be read now or its record is gone (the model then rereads).
    bool setCurrentRow(int row);
    // The bookmark of the row's record (the rows of a multiple selection), read when needed;
    // kNoBookmark when it cannot be read now.
    data::Bookmark bookmarkAt(int row);
    // Forgets every row read and starts again (the dataset sends DataChanged for its own
    // changes; this is for changes it cannot see).
    void reload();
    // Finds the current record now rather than from the event loop, while the dataset can be
    // read: for a window about to take the dataset into editing (an editor over the list), so
    // that the rows read after a change stay shown behind it.
    void catchUp();

  signals:
    // The dataset moved by itself; the view makes this row current (-1: no current row).
    void currentRowChanged(int row);
    // A row could not be read (a damaged table, a file gone); the form shows it. The model
    // then shows blank rows and reads nothing more until reload() or a change of the dataset.
    void readFailed(const QString& message);

  private:
    struct Row {
        data::Bookmark bookmark = data::kNoBookmark;
        std::vector<QString> texts;
        RowStyle style;
    };
    // What a walk learned about the ends of the dataset, in the rows of the moment.
    struct Ends {
        qint64 firstAt = -1;  // the row of the first record
        qint64 lastAt = -1;   // the row of the last record
        bool moreAbove = false;
        bool moreBelow = false;
        bool empty = false;
        bool anything() const {
            return firstAt >= 0 || lastAt >= 0 || moreAbove || moreBelow || empty;
        }
    };
    // Fraction: the record at about the row's share of the order (Dataset::moveToFraction).
    enum class From { First, Last, Bookmark, Fraction };
    // Consecutive records read by one walk, the first at row `first`.
    struct Run {
        std::deque<Row> rows;
        qint64 first = 0;
        Ends ends;
        bool joinsCache = false;  // walked from an end of the cache: one stretch with it
    };

    void datasetEvent(data::Dataset& ds, data::DatasetEvent ev) override;

    bool canRead() const;
    bool ensureRow(qint64 row);
    // Walks the cursor aside (data::ReadAside) to fill a run, then keeps it in the cache around
    // the row asked for and learns from the ends it met. `walk` returns false when it read
    // nothing.
    void readAside(const std::function<bool(Run&)>& walk, qint64 around);
    // Reads the rows [a, b] walking from an anchor at row `at`; the run may end elsewhere
    // when the walk meets an end of the dataset. Returns false when nothing could be read.
    bool readRun(From from, data::Bookmark anchor, qint64 at, qint64 a, qint64 b, Run& run);
    Row readRow() const;
    void takeRun(Run run, qint64 around);
    void learn(const Ends& ends);
    // Every row may show another record now.
    void allRowsChanged();
    void fixRows();
    void reset(bool keepPlaces);
    void queueLocate();
    void locateCurrent();
    qint64 rowOf(data::Bookmark b) const;
    qint64 estimateRow() const;
    void refreshCurrentRow();
    void failed(const std::exception& e, bool reading);

    data::Dataset& ds_;
    std::vector<DatasetColumn> columns_;
    std::vector<int> fieldOf_;  // the dataset's field of each column, -1 when none
    std::function<void(const data::Dataset&, RowStyle&)> style_;
    int page_ = 40;

    qint64 rows_ = 0;
    std::deque<Row> cache_;  // consecutive records, the first at row cacheFirst_
    qint64 cacheFirst_ = 0;
    Ends learned_;
    bool fixQueued_ = false;
    // Rows and bookmarks read before the last reset: where a record probably still is.
    std::vector<std::pair<data::Bookmark, qint64>> places_;

    int currentRow_ = -1;
    bool locateQueued_ = false;
    bool reading_ = false;
    bool moving_ = false;  // setCurrentRow is moving the dataset
    bool missed_ = false;  // a row was asked for while the dataset could not be read
    bool broken_ = false;  // reading failed: not tried again before the next reset

    data::ObserverConnection connection_;
};

}  // namespace lv::ui
