/*
 * Presents a cursor-based dataset as a Qt table by keeping a deque of consecutive rows (cache_,
 * first at cacheFirst_) and filling it only when data(), setCurrentRow() or bookmarkAt() asks for
 * a row outside it. ensureRow picks a walk, readAside runs it with the cursor set aside, takeRun
 * merges the rows into the cache, and learn queues fixRows when a walk met or overran an end, so
 * rows_ is corrected later. Dataset events enter through datasetEvent, which resets, relocates or
 * refreshes the current row. locateCurrent and fixRows run from the event loop, and a queued
 * locate waits for a queued fix. The flags reading_, fixQueued_ and broken_ decide in canRead
 * whether anything may be read now.
 */
#include "platform/ui/dataset_table_model.h"

#include <QFont>
#include <QMetaObject>
#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "platform/base/error.h"

namespace lv::ui {

namespace {

// Rows of a fresh cache around a row asked for: a screen above it, two below.
constexpr int kPagesBelow = 2;
// A walk longer than this (rows) goes by a jump to the row's share of the order when the
// dataset can make one.
constexpr qint64 kJumpRows = 1000;
// The cache keeps at most this many screens.
constexpr int kCachePages = 8;

}  // namespace

void RowStyle::setCellForeground(int column, const QColor& c) {
    // Negative columns are ignored; growing the vector fills skipped columns with invalid colours,
    // which data() passes over to the row's foreground.
    if (column < 0) return;
    const auto at = static_cast<std::size_t>(column);
    if (cellForeground.size() <= at) cellForeground.resize(at + 1);
    cellForeground[at] = c;
}

DatasetTableModel::DatasetTableModel(data::Dataset& ds, std::vector<DatasetColumn> columns,
                                     QObject* parent)
    : QAbstractTableModel(parent), ds_(ds), columns_(std::move(columns)) {
    // reset fills fieldOf_ and rows_, which data() and readRow index by column, so it must run
    // before a view asks for anything.
    connection_ = ds_.addObserver(this);
    reset(false);
}

DatasetTableModel::~DatasetTableModel() = default;

void DatasetTableModel::setRowStyle(std::function<void(const data::Dataset&, RowStyle&)> style) {
    style_ = std::move(style);
    // Cached rows took their colours from the old callback, so they are dropped; keeping places
    // lets estimateRow put the current record back where it was.
    reset(true);
}

void DatasetTableModel::setPageRows(int rows) {
    // At least 1, so the spans in ensureRow and the cache limit in takeRun (kCachePages * page_)
    // never become zero.
    page_ = std::max(1, rows);
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    // rows_ is 64-bit but Qt rows are int.
    return parent.isValid() ? 0 : static_cast<int>(std::min<qint64>(rows_, INT_MAX));
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto c = static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::TextAlignmentRole: {
            const int f = fieldOf_[c];
            // Columns without a field (fieldOf_ -1) or with an index beyond the dataset's fields
            // align left.
            const bool right =
                f >= 0 && f < ds_.fieldCount() &&
                data::isNumberType(ds_.fieldDefs()[static_cast<std::size_t>(f)].type);
            return static_cast<int>(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
        }
        case Qt::FontRole: {
            // An empty variant leaves the view's own font.
            if (!columns_[c].bold) return {};
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        case Qt::DisplayRole:
        case Qt::ForegroundRole:
        case Qt::BackgroundRole:
            break;
        default:
            return {};
    }
    // Reading fills the cache behind a const interface; the model itself is never const.
    auto* self = const_cast<DatasetTableModel*>(this);
    // A row that cannot be read now shows blank; ensureRow then sets missed_, and the StateChanged
    // event repaints all rows once reading is possible.
    if (!self->ensureRow(index.row())) return {};
    const Row& row = cache_[static_cast<std::size_t>(index.row() - cacheFirst_)];
    if (role == Qt::DisplayRole) return row.texts[c];
    if (role == Qt::BackgroundRole) {
        return row.style.background.isValid() ? QVariant(row.style.background) : QVariant();
    }
    // Precedence: the cell's own colour, then the row's, then the view's.
    if (c < row.style.cellForeground.size() && row.style.cellForeground[c].isValid()) {
        return row.style.cellForeground[c];
    }
    return row.style.foreground.isValid() ? QVariant(row.style.foreground) : QVariant();
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return {};
    }
    const DatasetColumn& col = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return col.title;
    if (role == kColumnKeyRole) {
        return QString::fromStdString(col.key.empty() ? col.field : col.key);
    }
    return {};
}

bool DatasetTableModel::isSortable(int column) const {
    // A column sorts only when its field matches an index name, compared without case.
    if (column < 0 || column >= static_cast<int>(columns_.size()) || !ds_.isOpen()) return false;
    const std::string& field = columns_[static_cast<std::size_t>(column)].field;
    if (field.empty()) return false;
    for (const std::string& name : ds_.indexNames()) {
        if (data::equalNoCase(name, field)) return true;
    }
    return false;
}

int DatasetTableModel::sortColumn() const {
    if (!ds_.isOpen()) return -1;
    const std::string active = ds_.indexName();
    if (active.empty()) return -1;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        // The first column showing the active index's field wins.
        if (data::equalNoCase(columns_[c].field, active)) return static_cast<int>(c);
    }
    return -1;
}

// The order argument is unnamed and never read.
void DatasetTableModel::sort(int column, Qt::SortOrder) {
    if (!isSortable(column)) return;
    try {
        ds_.setIndexName(columns_[static_cast<std::size_t>(column)].field);
    } catch (const Error& e) {
        // A failed switch is reported but does not mark the table broken; the rows are still
        // reread below.
        failed(e, false);
    }
    // Rows of the old order say nothing of the new one.
    reset(false);
}

bool DatasetTableModel::setCurrentRow(int row) {
    if (row < 0 || row >= rows_) return false;
    // Nothing to do when the row is already current and the cursor still stands on its cached
    // record.
    if (row == currentRow_ && rowOf(ds_.bookmark()) == row) return true;
    if (!ensureRow(row)) return false;
    const data::Bookmark b = cache_[static_cast<std::size_t>(row - cacheFirst_)].bookmark;
    bool ok = false;
    // moving_ makes datasetEvent ignore the Scrolled event this move sends; currentRow_ is set
    // here instead.
    moving_ = true;
    try {
        ok = ds_.gotoBookmark(b);
    } catch (const Error& e) {
        moving_ = false;
        failed(e, false);
        return false;
    }
    moving_ = false;
    if (!ok) {
        // The bookmark no longer leads to a record, so every cached row is suspect.
        reload();
        return false;
    }
    // A pending edit posted on the way resets the rows; the record is then found again.
    currentRow_ = static_cast<int>(rowOf(b));
    // The record left the cache (a reset during the move): find it from the event loop.
    if (currentRow_ < 0) queueLocate();
    return currentRow_ == row;
}

data::Bookmark DatasetTableModel::bookmarkAt(int row) {
    // May walk the cursor to read the row, so this is not const.
    if (!ensureRow(row)) return data::kNoBookmark;
    return cache_[static_cast<std::size_t>(row - cacheFirst_)].bookmark;
}

void DatasetTableModel::reload() {
    reset(true);
}

void DatasetTableModel::catchUp() {
    // Does nothing unless a locate is pending, no row-count fix is queued and the dataset can be
    // read.
    if (locateQueued_ && !fixQueued_ && canRead()) locateCurrent();
}

// ---------------------------------------------------------------- reading

bool DatasetTableModel::canRead() const {
    // reading_ blocks reads nested in a walk; fixQueued_ blocks reads whose row numbers the queued
    // fix is about to shift; broken_ stops retries after a failed read.
    return ds_.isOpen() && ds_.state() == data::DatasetState::Browse && !ds_.controlsDisabled() &&
           !reading_ && !fixQueued_ && !broken_;
}

qint64 DatasetTableModel::rowOf(data::Bookmark b) const {
    // Searches the cache only: a record outside it gives -1 even when it exists.
    if (b == data::kNoBookmark) return -1;
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].bookmark == b) return cacheFirst_ + static_cast<qint64>(i);
    }
    return -1;
}

bool DatasetTableModel::ensureRow(qint64 row) {
    if (row < 0 || row >= rows_) return false;
    const auto cached = static_cast<qint64>(cache_.size());
    // Already cached: nothing is read.
    if (row >= cacheFirst_ && row < cacheFirst_ + cached) return true;
    if (!canRead()) {
        missed_ = true;
        return false;
    }
    // Three screens: with page_ 40, 120 rows.
    const qint64 span = qint64{1 + kPagesBelow} * page_;
    const qint64 last = cacheFirst_ + cached - 1;
    readAside(
        [&](Run& run) {
            // Example: cacheFirst_ 200, row 150, page 40: walks from row 200 up to 110, joined to
            // the cache.
            if (cached > 0 && row < cacheFirst_ && cacheFirst_ - row <= span) {
                // A little above the cache: on from its first record.
                run.joinsCache = readRun(From::Bookmark, cache_.front().bookmark, cacheFirst_,
                                         std::max<qint64>(0, row - page_), cacheFirst_, run);
            } else if (cached > 0 && row > last && row - last <= span) {
                // Example: last cached row 319, row 330, page 40: walks from 319 down to 410, or
                // to the last row.
                run.joinsCache =
                    readRun(From::Bookmark, cache_.back().bookmark, last, last,
                            std::min(rows_ - 1, row + qint64{kPagesBelow} * page_), run);
            }
            if (run.joinsCache) return true;
            // A fresh run around the row, walked from the nearest known record.
            qint64 a = std::max<qint64>(0, row - page_);
            const qint64 b = std::min(rows_ - 1, a + span - 1);
            a = std::max<qint64>(0, b - span + 1);
            // The nearer end is the one with fewer rows outside the window, and cost is the walk
            // from it.
            const From end = a <= rows_ - 1 - b ? From::First : From::Last;
            const qint64 endRow = end == From::First ? 0 : rows_ - 1;
            const qint64 cost = std::min(a, rows_ - 1 - b);
            run = Run{};
            // The cache's edge is used only when it is nearer than both ends.
            if (cached > 0 && b < cacheFirst_ && cacheFirst_ - b < cost) {
                if (readRun(From::Bookmark, cache_.front().bookmark, cacheFirst_, a, b, run)) {
                    return true;
                }
            } else if (cached > 0 && a > last && a - last < cost) {
                if (readRun(From::Bookmark, cache_.back().bookmark, last, a, b, run)) return true;
            }
            // Far from every record known: the record at about the row's share of the order.
            // A run that meets an end of the dataset is not taken (the estimate tells nothing
            // of where the ends are): walked from the end instead.
            if (cost > kJumpRows) {
                run = Run{};
                // The anchor row is the window's middle, which readRun turns into a share of rows_
                // - 1.
                if (readRun(From::Fraction, data::kNoBookmark, (a + b) / 2, a, b, run) &&
                    !run.ends.anything()) {
                    return true;
                }
            }
            // From an end (also when the cache's record is gone).
            run = Run{};
            return readRun(end, data::kNoBookmark, endRow, a, b, run);
        },
        row);
    // The row may still be missing: the run moved to an end it met, or the read failed.
    return row >= cacheFirst_ && row < cacheFirst_ + static_cast<qint64>(cache_.size());
}

void DatasetTableModel::readAside(const std::function<bool(Run&)>& walk, qint64 around) {
    // While set, canRead refuses nested reads and datasetEvent treats most events as changes under
    // the reading.
    reading_ = true;
    try {
        Run run;
        data::ReadAside aside(ds_);
        const bool ok = walk(run);
        aside.comeBack();
        // Copied before takeRun consumes the run; learn also runs when the walk read nothing, so
        // an empty dataset is still learned.
        const Ends ends = run.ends;
        if (ok) takeRun(std::move(run), around);
        learn(ends);
    } catch (const Error& e) {
        // reading marks the table broken, so views asking row by row do not retry a failing read.
        failed(e, true);
    }
    reading_ = false;
}

bool DatasetTableModel::readRun(From from, data::Bookmark anchor, qint64 at, qint64 a, qint64 b,
                                Run& run) {
    const qint64 span = b - a + 1;
    Ends& ends = run.ends;
    switch (from) {
        case From::First:
            // Starting from an end makes the anchor's row exact, so that end is recorded.
            ds_.first();
            at = 0;
            ends.firstAt = 0;
            break;
        case From::Last:
            ds_.last();
            at = rows_ - 1;
            ends.lastAt = rows_ - 1;
            break;
        case From::Bookmark:
            // A vanished anchor gives false, and ensureRow falls back to a walk from an end.
            if (!ds_.gotoBookmark(anchor)) return false;
            break;
        case From::Fraction:
            // The share needs at least two rows. Example: row 500 of 1001 rows asks for 0.5.
            if (rows_ < 2 ||
                !ds_.moveToFraction(static_cast<double>(at) / static_cast<double>(rows_ - 1))) {
                return false;
            }
            break;
    }
    // Replacing every other end learned makes learn remove all rows.
    if (ds_.isEmpty()) {
        ends = Ends{};
        ends.empty = true;
        return false;
    }
    // Walk to the run; meeting an end there moves the run to that end.
    if (at < a) {
        // moveBy returns how many records it passed; falling short means the last record stands at
        // row at.
        at += ds_.moveBy(a - at);
        // Example: a 880, walk from row 0 passes only 850 records: last record at 850, window
        // 731..850.
        if (at < a) {
            ends.lastAt = at;
            b = at;
            a = std::max<qint64>(0, at - span + 1);
        }
    } else if (at > b) {
        at -= ds_.moveBy(b - at);
        if (at > b) {
            ends.firstAt = at;
            a = at;
            b = std::min(rows_ - 1, at + span - 1);
        }
    }
    // The anchor's row, then back to a, then on to b.
    std::deque<Row>& rows = run.rows;
    rows.clear();
    // The anchor's record is read first, and its bookmark is the way back for the forward walk.
    rows.push_back(readRow());
    const data::Bookmark here = rows.front().bookmark;
    bool away = false;
    qint64 q = at;
    while (q > a) {
        if (ds_.moveBy(-1) != 1) {
            ends.firstAt = q;
            break;
        }
        away = true;
        --q;
        rows.push_front(readRow());
    }
    run.first = q;
    // At row 0 with the first record unknown, one more step back tells whether records lie above
    // row 0 (count too low) or row 0 really is the first.
    if (q == 0 && ends.firstAt < 0) {
        if (ds_.moveBy(-1) == 1) {
            away = true;
            ends.moreAbove = true;
        } else {
            ends.firstAt = 0;
        }
    }
    // Walk on when the window lies below the anchor, or to probe past the last row when no last
    // record has been seen.
    if (at < b || (b == rows_ - 1 && ends.lastAt < 0)) {
        if (away && !ds_.gotoBookmark(here)) return true;  // gone meanwhile: what was read
        qint64 t = at;
        while (t < b) {
            if (ds_.moveBy(1) != 1) {
                ends.lastAt = t;
                break;
            }
            ++t;
            rows.push_back(readRow());
        }
        // Like the probe above row 0: a record past the last row means the count is too low.
        if (t == rows_ - 1 && ends.lastAt < 0) {
            if (ds_.moveBy(1) == 1) {
                ends.moreBelow = true;
            } else {
                ends.lastAt = t;
            }
        }
    }
    return true;
}

DatasetTableModel::Row DatasetTableModel::readRow() const {
    Row row;
    row.bookmark = ds_.bookmark();
    row.texts.reserve(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        // A column's text callback wins over its field; a column with neither gets an empty
        // string, so texts always has one entry per column for data() to index.
        if (columns_[c].text) {
            row.texts.push_back(columns_[c].text(ds_));
        } else if (fieldOf_[c] >= 0) {
            row.texts.push_back(QString::fromStdString(ds_.value(fieldOf_[c]).asText()));
        } else {
            row.texts.emplace_back();
        }
    }
    if (style_) style_(ds_, row.style);
    return row;
}

void DatasetTableModel::takeRun(Run run, qint64 around) {
    if (run.rows.empty()) return;
    const qint64 runEnd = run.first + static_cast<qint64>(run.rows.size());
    const qint64 cacheEnd = cacheFirst_ + static_cast<qint64>(cache_.size());
    // Merged only when walked from a cache edge and touching or overlapping the cache; otherwise
    // the run replaces it.
    if (run.joinsCache && !cache_.empty() && run.first <= cacheEnd && runEnd >= cacheFirst_) {
        // One stretch with the cache, the run's rows fresher.
        if (run.first <= cacheFirst_) {
            // The run starts at or above the cache: cached rows below the run's end are kept after
            // it.
            for (qint64 r = runEnd; r < cacheEnd; ++r) {
                run.rows.push_back(std::move(cache_[static_cast<std::size_t>(r - cacheFirst_)]));
            }
            cache_ = std::move(run.rows);
            cacheFirst_ = run.first;
        } else {
            // The run starts inside the cache: the cache is cut where the run begins and the run
            // appended.
            cache_.resize(static_cast<std::size_t>(run.first - cacheFirst_));
            for (Row& r : run.rows) cache_.push_back(std::move(r));
        }
    } else {
        cache_ = std::move(run.rows);
        cacheFirst_ = run.first;
    }
    const auto keep = static_cast<std::size_t>(qint64{kCachePages} * page_);
    // Trimmed from the side farther from the row asked for. Example: cacheFirst_ 0, 400 rows,
    // around 350: 350 > 49, so rows go from the front.
    while (cache_.size() > keep) {
        const qint64 end = cacheFirst_ + static_cast<qint64>(cache_.size()) - 1;
        if (around - cacheFirst_ > end - around) {
            cache_.pop_front();
            ++cacheFirst_;
        } else {
            cache_.pop_back();
        }
    }
}

// ---------------------------------------------------------------- the row count

void DatasetTableModel::learn(const Ends& ends) {
    // The count is right only when the first record sits at row 0 and the last at rows_ - 1;
    // anything else queues a fix.
    const bool wrong = ends.empty || ends.firstAt > 0 || ends.moreAbove || ends.moreBelow ||
                       (ends.lastAt >= 0 && ends.lastAt != rows_ - 1);
    if (!wrong) return;
    // The latest walk's ends replace any learned earlier.
    learned_ = ends;
    if (!fixQueued_) {
        // Until fixRows runs, canRead refuses to read, so no row is numbered by the count being
        // changed.
        fixQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { fixRows(); }, Qt::QueuedConnection);
    }
}

void DatasetTableModel::fixRows() {
    fixQueued_ = false;
    Ends e = std::exchange(learned_, Ends{});
    if (!e.anything()) return;
    const QModelIndex root;
    if (e.empty) {
        // Already empty: nothing to tell the view.
        if (rows_ == 0) return;
        beginRemoveRows(root, 0, static_cast<int>(rows_ - 1));
        rows_ = 0;
        cache_.clear();
        cacheFirst_ = 0;
        currentRow_ = -1;
        endRemoveRows();
        return;
    }
    const qint64 grow = qint64{1 + kPagesBelow} * page_;
    // Rows above the first record hold no record. Example: firstAt 5 removes rows 0..4, and cached
    // row 100 becomes 95.
    if (e.firstAt > 0) {
        const qint64 k = e.firstAt;
        beginRemoveRows(root, 0, static_cast<int>(k - 1));
        rows_ -= k;
        cacheFirst_ -= k;
        if (e.lastAt >= 0) e.lastAt -= k;
        currentRow_ = currentRow_ >= k ? static_cast<int>(currentRow_ - k) : -1;
        endRemoveRows();
    } else if (e.moreAbove && rows_ + grow <= INT_MAX) {
        beginInsertRows(root, 0, static_cast<int>(grow - 1));
        rows_ += grow;
        cacheFirst_ += grow;
        if (e.lastAt >= 0) e.lastAt += grow;
        if (currentRow_ >= 0) currentRow_ += static_cast<int>(grow);
        endInsertRows();
    }
    // Rows past the last record are removed, with any cached rows among them.
    if (e.lastAt >= 0 && e.lastAt < rows_ - 1) {
        beginRemoveRows(root, static_cast<int>(e.lastAt + 1), static_cast<int>(rows_ - 1));
        rows_ = e.lastAt + 1;
        while (!cache_.empty() && cacheFirst_ + static_cast<qint64>(cache_.size()) > rows_) {
            cache_.pop_back();
        }
        if (currentRow_ >= rows_) currentRow_ = -1;
        endRemoveRows();
    } else if (e.moreBelow && rows_ + grow <= INT_MAX) {
        beginInsertRows(root, static_cast<int>(rows_), static_cast<int>(rows_ + grow - 1));
        rows_ += grow;
        endInsertRows();
    }
    if (currentRow_ < 0) queueLocate();
}

void DatasetTableModel::reset(bool keepPlaces) {
    places_.clear();
    if (keepPlaces) {
        // Bookmarks and rows are saved before the cache is cleared, for estimateRow.
        for (std::size_t i = 0; i < cache_.size(); ++i) {
            places_.emplace_back(cache_[i].bookmark, cacheFirst_ + static_cast<qint64>(i));
        }
    }
    beginResetModel();
    cache_.clear();
    cacheFirst_ = 0;
    // What was learned of the old rows is dropped, so a fix still queued for them has nothing
    // to do and must not keep the new rows from being read.
    learned_ = Ends{};
    fixQueued_ = false;
    currentRow_ = -1;
    missed_ = false;
    broken_ = false;
    // Field indices are looked up again, since a reopened dataset may have other fields.
    fieldOf_.assign(columns_.size(), -1);
    rows_ = 0;
    if (ds_.isOpen()) {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (!columns_[c].field.empty()) fieldOf_[c] = ds_.fieldIndex(columns_[c].field);
        }
        // A dataset that is not empty gets at least one row, whatever recordCount returns.
        if (!ds_.isEmpty()) rows_ = std::clamp<qint64>(ds_.recordCount(), 1, INT_MAX);
    }
    endResetModel();
    queueLocate();
}

// ---------------------------------------------------------------- the current record

void DatasetTableModel::queueLocate() {
    // One pending locate at a time.
    if (locateQueued_) return;
    locateQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { locateCurrent(); }, Qt::QueuedConnection);
}

qint64 DatasetTableModel::estimateRow() const {
    // A cursor at an end gives that end's row.
    if (ds_.bof()) return 0;
    if (ds_.eof()) return rows_ - 1;
    const data::Bookmark b = ds_.bookmark();
    for (const auto& [bookmark, row] : places_) {
        if (bookmark == b) return std::clamp<qint64>(row, 0, rows_ - 1);
    }
    const qint64 count = ds_.recordCount();
    const qint64 n = ds_.recNo();
    if (n <= 0 || count <= 0) return 0;
    // Physical record number scaled to the row count. Example: recNo 501 of 1000 records, 900
    // rows: 500 * 900 / 1000 = 450.
    return std::clamp<qint64>((n - 1) * rows_ / count, 0, rows_ - 1);
}

void DatasetTableModel::locateCurrent() {
    locateQueued_ = false;
    if (fixQueued_) {
        queueLocate();  // after the rows are put right
        return;
    }
    int found = -1;
    if (ds_.isOpen() && !ds_.isEmpty() && rows_ > 0) {
        const data::Bookmark b = ds_.bookmark();
        qint64 row = rowOf(b);
        if (row < 0 && !canRead()) {
            missed_ = true;  // found again when the dataset can be read
            return;
        }
        if (row < 0) {
            const qint64 at = estimateRow();
            // Reads around the record itself, placed at its estimated row: a page above it to two
            // pages below.
            readAside(
                [&](Run& run) {
                    return readRun(From::Bookmark, b, at, std::max<qint64>(0, at - page_),
                                   std::min(rows_ - 1, at + qint64{kPagesBelow} * page_), run);
                },
                at);
            row = rowOf(b);
            // The cache may now stand elsewhere, so visible rows may show other records.
            allRowsChanged();
        }
        // Still -1 when the read failed.
        found = static_cast<int>(row);
    }
    currentRow_ = found;
    emit currentRowChanged(found);
}

void DatasetTableModel::allRowsChanged() {
    if (rows_ > 0 && !columns_.empty()) {
        emit dataChanged(index(0, 0),
                         index(static_cast<int>(rows_ - 1), static_cast<int>(columns_.size()) - 1));
    }
}

void DatasetTableModel::refreshCurrentRow() {
    // Nothing in Insert state, and nothing when there is no current row.
    if (ds_.state() == data::DatasetState::Insert || currentRow_ < 0) return;
    const qint64 at = currentRow_ - cacheFirst_;
    if (at < 0 || at >= static_cast<qint64>(cache_.size())) return;
    Row& row = cache_[static_cast<std::size_t>(at)];
    // Rereads only when the cached row still holds the record the cursor stands on.
    if (row.bookmark != ds_.bookmark()) return;
    try {
        row = readRow();
    } catch (const Error& e) {
        failed(e, false);
        return;
    }
    emit dataChanged(index(currentRow_, 0), index(currentRow_, columnCount() - 1));
}

void DatasetTableModel::failed(const std::exception& e, bool reading) {
    // Once for a table that cannot be read, not for every row a view asks for.
    if (broken_) return;
    // Only a failed read marks the table broken; other failures are reported each time.
    broken_ = reading;
    // Told from the event loop: a message box must not open while a view paints.
    QMetaObject::invokeMethod(
        this, [this, message = QString::fromStdString(e.what())] { emit readFailed(message); },
        Qt::QueuedConnection);
}

void DatasetTableModel::datasetEvent(data::Dataset&, data::DatasetEvent ev) {
    using data::DatasetEvent;
    if (reading_ && ev != DatasetEvent::Scrolled && ev != DatasetEvent::RecordChanged) {
        // Something changed under the reading: start again once it is over.
        QMetaObject::invokeMethod(
            this, [this] { reload(); }, Qt::QueuedConnection);
        return;
    }
    switch (ev) {
        case DatasetEvent::Opened:
        case DatasetEvent::Closed:
            reset(false);
            break;
        case DatasetEvent::DataChanged:
            reset(true);
            break;
        case DatasetEvent::Scrolled: {
            // setCurrentRow sets the current row itself after its move.
            if (moving_) break;
            const qint64 row = rowOf(ds_.bookmark());
            // -1 until the record is found, when it lies outside the cache.
            currentRow_ = static_cast<int>(row);
            if (row >= 0) {
                emit currentRowChanged(currentRow_);
            } else {
                queueLocate();
            }
            break;
        }
        case DatasetEvent::StateChanged:
            // Once browsing again after an edit or a disabled operation, blank rows are repainted
            // so the view asks for them again.
            if (ds_.state() == data::DatasetState::Browse && missed_) {
                missed_ = false;
                allRowsChanged();
                if (currentRow_ < 0) queueLocate();
            }
            break;
        case DatasetEvent::RecordChanged:
            // Skipped during a walk, when the cursor stands on another record.
            if (!reading_) refreshCurrentRow();
            break;
    }
}

}  // namespace lv::ui
