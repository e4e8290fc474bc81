#pragma once
// The cursor interface of every table-like store: DBF tables (platform/xbase) and the XML
// registers. Forms, search, record copying and every document operation work through it.
//
// The model follows the data-aware datasets the program was designed around:
//   - a dataset is closed or open; an open dataset stands on one record (or on none when empty);
//   - first/last/next/prior move in the active order (an index tag, or the natural order),
//     skipping records the filter rejects; eof()/bof() tell a move ran off an end;
//   - fields are found by name without regard to letter case and read or written by value;
//   - browse, edit and insert states: edit()/append()/insert() start a change of the record
//     buffer, post() writes it, cancel() drops it; moving while editing posts first;
//   - observers (grids) hear of scrolls, state and data changes, unless controls are disabled.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/text.h"
#include "platform/data/value.h"

namespace lv::data {

enum class FieldType {
    Text,      // character text (DBF C, XML string)
    Numeric,   // fixed decimals (DBF N); read as Decimal, or Integer when decimals are 0
    Float,     // DBF F, XML r8
    Integer,   // XML i4
    Date,      // DBF D, XML date
    DateTime,  // XML dateTime
    Logical,   // DBF L
    Memo,      // DBF M: the contents are not read; the field reads as null
    Blob,      // XML bin.hex
    Unknown,   // any other field type of a foreign file: reads as null
};

// The kinds that hold numbers (shown aligned right, typed as digits).
inline bool isNumberType(FieldType t) {
    return t == FieldType::Numeric || t == FieldType::Float || t == FieldType::Integer;
}

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    int length = 0;  // declared width in the file (characters for text)
    int decimals = 0;
};

enum class DatasetState { Inactive, Browse, Edit, Insert };

enum class DatasetEvent {
    Opened,
    Closed,
    Scrolled,       // the current record changed
    StateChanged,   // browse/edit/insert
    RecordChanged,  // a field of the record buffer changed
    DataChanged,    // rows appeared, vanished or were reordered: reread everything
};

class Dataset;

class DatasetObserver {
  public:
    virtual ~DatasetObserver() = default;
    virtual void datasetEvent(Dataset& ds, DatasetEvent ev) = 0;
};

// What Dataset::addObserver returns: while it lives, the observer hears the dataset; destroying
// it (or disconnect()) removes the observer. Keep it beside the observer (a member), so that
// neither can outlive the other unnoticed: a connection that outlives its dataset does nothing.
class ObserverConnection {
  public:
    ObserverConnection() = default;
    ~ObserverConnection() { disconnect(); }
    ObserverConnection(ObserverConnection&& o) noexcept;
    ObserverConnection& operator=(ObserverConnection&& o) noexcept;
    ObserverConnection(const ObserverConnection&) = delete;
    ObserverConnection& operator=(const ObserverConnection&) = delete;

    void disconnect() noexcept;
    bool connected() const { return observer_ != nullptr && !dataset_.expired(); }

  private:
    friend class Dataset;
    // The dataset is reached through a weak handle that the dataset's destruction expires.
    ObserverConnection(std::weak_ptr<Dataset*> dataset, DatasetObserver* observer)
        : dataset_(std::move(dataset)), observer_(observer) {}

    std::weak_ptr<Dataset*> dataset_;
    DatasetObserver* observer_ = nullptr;
};

// An opaque position that gotoBookmark() returns to; kNoBookmark means none.
using Bookmark = std::int64_t;
inline constexpr Bookmark kNoBookmark = -1;

// Names (fields, indexes, keywords) are matched everywhere in the datasets without regard to the
// case of Latin letters.
using lv::equalNoCase;

// A filter sees the dataset standing on the candidate record and reads its fields.
using RecordFilter = std::function<bool(const Dataset&)>;

class Dataset {
  public:
    explicit Dataset(std::string name = {}) : name_(std::move(name)) {}
    virtual ~Dataset() = default;
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // The component name ("DSecurity", "DDok"), put in front of some error texts.
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // ---- lifecycle
    virtual void open() = 0;
    // A pending edit is cancelled, not posted.
    virtual void close() = 0;
    bool isOpen() const { return state_ != DatasetState::Inactive; }

    // ---- navigation (in the active order, past the filter)
    virtual void first() = 0;
    virtual void last() = 0;
    virtual void next() = 0;
    virtual void prior() = 0;
    // moves n records forward (negative: back); returns how many were moved
    std::int64_t moveBy(std::int64_t n);
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    // No visible record at all.
    virtual bool isEmpty() const = 0;
    // The number of records in the store, hidden ones included (cheap, as a grid's scroll range).
    virtual std::int64_t recordCount() const = 0;
    // The physical number of the current record, 1-based; 0 when there is none.
    virtual std::int64_t recNo() const = 0;
    virtual Bookmark bookmark() const = 0;
    // False (and the position unchanged) when the record is gone or hidden.
    virtual bool gotoBookmark(Bookmark b) = 0;
    // Rereads the current record and what other processes changed.
    virtual void refresh() = 0;
    // Where the current record stands in the active order, as a share of the records (0 the
    // first, near 1 the last), and a move to the visible record at about that share: both
    // without walking the records between, so that a scroll bar can jump into the middle of a
    // large table. Estimates (hidden records count as any other). nullopt / false when the
    // dataset cannot tell without a walk (the default).
    virtual std::optional<double> orderFraction() { return std::nullopt; }
    virtual bool moveToFraction(double) { return false; }

    // ---- fields
    virtual const std::vector<FieldDef>& fieldDefs() const = 0;
    int fieldCount() const { return static_cast<int>(fieldDefs().size()); }
    // Index of the named field, letter case ignored; -1 when there is none. A dataset may
    // answer from its own lookup table, with the same result.
    virtual int fieldIndex(std::string_view name) const;
    // As fieldIndex, but a missing field raises "<dataset>: Поле '<name>' не найдено".
    int requireField(std::string_view name) const;
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }

    // The value of the current record (or of the record buffer while editing).
    virtual Value value(int field) const = 0;
    // Only in edit or insert state; a value that does not fit the field raises lv::Error.
    virtual void setValue(int field, const Value& v) = 0;

    Value value(std::string_view field) const { return value(requireField(field)); }
    void setValue(std::string_view field, const Value& v) { setValue(requireField(field), v); }
    bool isNull(std::string_view field) const { return value(field).isNull(); }
    std::string text(std::string_view field) const { return value(field).asText(); }
    std::int64_t integer(std::string_view field) const { return value(field).asInteger(); }
    Money money(std::string_view field) const { return value(field).asMoney(); }
    double number(std::string_view field) const { return value(field).asDouble(); }
    Date date(std::string_view field) const { return value(field).asDate(); }
    bool boolean(std::string_view field) const { return value(field).asBool(); }
    void setText(std::string_view field, std::string s) {
        setValue(field, Value::text(std::move(s)));
    }
    void setInteger(std::string_view field, std::int64_t i) { setValue(field, Value::integer(i)); }
    void setMoney(std::string_view field, Money m) { setValue(field, Value::money(m)); }
    void setDate(std::string_view field, Date d) { setValue(field, Value::date(d)); }
    void setBool(std::string_view field, bool b) { setValue(field, Value::boolean(b)); }
    void setNull(std::string_view field) { setValue(field, Value()); }

    // ---- states
    DatasetState state() const { return state_; }
    bool isEditing() const {
        return state_ == DatasetState::Edit || state_ == DatasetState::Insert;
    }
    // Starts changing the current record (locks it where the store shares files).
    virtual void edit() = 0;
    // A new empty record at the end / at the current position; stores without a physical
    // order put both at the end.
    virtual void append() = 0;
    virtual void insert() = 0;
    // Writes the record buffer; the dataset stands on the written record.
    virtual void post() = 0;
    virtual void cancel() = 0;
    // Deletes the current record (posting a pending edit first) and stands on the next one.
    virtual void deleteRecord() = 0;
    // Posts a pending edit or insert; does nothing in browse state.
    void checkBrowseMode() {
        if (isEditing()) post();
    }

    // ---- filter
    // An empty function removes the filter. The dataset goes to the first visible record.
    virtual void setFilter(RecordFilter filter) = 0;
    virtual bool isFiltered() const = 0;

    // ---- order
    // Names of the orders the dataset offers (index tags); empty when it has none.
    virtual std::vector<std::string> indexNames() const { return {}; }
    // "" is the natural order; an unknown name raises lv::Error. Keeps the current record.
    virtual void setIndexName(std::string_view name);
    virtual std::string indexName() const { return {}; }

    // ---- observers
    // The observer hears every event until the connection returned is destroyed. An observer is
    // registered once: adding it again gives another connection to the same registration, and
    // the first of them to go removes it.
    [[nodiscard]] ObserverConnection addObserver(DatasetObserver* o);
    // While disabled (counted), observers hear nothing; the last enable sends DataChanged once
    // when anything happened meanwhile.
    void disableControls() { ++controlsDisabled_; }
    void enableControls();
    bool controlsDisabled() const { return controlsDisabled_ > 0; }

  protected:
    void setState(DatasetState s);
    void notify(DatasetEvent ev);

  private:
    friend class ObserverConnection;
    friend class ReadAside;
    void removeObserver(DatasetObserver* o);

    std::string name_;
    DatasetState state_ = DatasetState::Inactive;
    std::vector<DatasetObserver*> observers_;
    // What connections hold to find this dataset; expires with it.
    std::shared_ptr<Dataset*> self_ = std::make_shared<Dataset*>(this);
    int controlsDisabled_ = 0;
    bool missedEvents_ = false;
    int scrollsMuted_ = 0;  // ReadAside scopes open
};

// Disables the controls of a dataset for a scope.
class ControlsFrozen {
  public:
    explicit ControlsFrozen(Dataset& ds) : ds_(ds) { ds_.disableControls(); }
    ~ControlsFrozen() { ds_.enableControls(); }
    ControlsFrozen(const ControlsFrozen&) = delete;
    ControlsFrozen& operator=(const ControlsFrozen&) = delete;

  private:
    Dataset& ds_;
};

// Reads other records and comes back to the current one, for a grid that fills the rows it
// shows: observers hear no Scrolled event of the moves in between, so that edits bound to the
// current record do not follow the reading. Only in browse state (a move would post an edit).
// eof() and bof() come back too: a dataset that stood at an end returns by last() or first(),
// so that a loop "until eof()" that lets a window repaint between its steps still ends.
class ReadAside {
  public:
    explicit ReadAside(Dataset& ds);
    // Returns to the starting record when comeBack() was not called (errors swallowed).
    ~ReadAside();
    ReadAside(const ReadAside&) = delete;
    ReadAside& operator=(const ReadAside&) = delete;

    // Returns to the record the scope started on. False when that record is gone (deleted or
    // filtered out meanwhile): the dataset stays where the reading left it and observers hear
    // Scrolled.
    bool comeBack();

  private:
    Dataset& ds_;
    Bookmark start_;
    bool atEof_;
    bool atBof_;
    bool done_ = false;
};

// Opens a dataset for a scope when it was closed, and closes it again at the end.
class OpenForScope {
  public:
    explicit OpenForScope(Dataset& ds) : ds_(ds), wasOpen_(ds.isOpen()) {
        if (!wasOpen_) ds_.open();
    }
    ~OpenForScope() {
        if (!wasOpen_ && ds_.isOpen()) ds_.close();
    }
    OpenForScope(const OpenForScope&) = delete;
    OpenForScope& operator=(const OpenForScope&) = delete;

  private:
    Dataset& ds_;
    bool wasOpen_;
};

// Closes an open dataset and swallows the project's error: for closing after a failure, which is
// what gets reported.
void closeQuietly(Dataset& ds);

// Closes the datasets it was given (closeQuietly) when the scope ends, whatever happened.
class ClosedAtScopeEnd {
  public:
    explicit ClosedAtScopeEnd(std::initializer_list<Dataset*> datasets) : datasets_(datasets) {}
    ~ClosedAtScopeEnd() {
        for (Dataset* ds : datasets_) closeQuietly(*ds);
    }
    ClosedAtScopeEnd(const ClosedAtScopeEnd&) = delete;
    ClosedAtScopeEnd& operator=(const ClosedAtScopeEnd&) = delete;

  private:
    std::vector<Dataset*> datasets_;
};

}  // namespace lv::data
