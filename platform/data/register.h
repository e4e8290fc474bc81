#pragma once
// A register: a client-dataset data packet kept in an XML file, as a Dataset.
//
// File form (encoding WINDOWS-1251):
//   <?xml version="1.0" encoding="WINDOWS-1251" standalone="yes"?>  <DATAPACKET Version="2.0">
//   <METADATA><FIELDS><FIELD attrname="NPPFOR" fieldtype="i4"/>...</FIELDS><PARAMS/></METADATA>
//   <ROWDATA><ROW NPPFOR="1" .../>...</ROWDATA></DATAPACKET>
// all on one line after the declaration and its two blanks, as the templates are. Each row is
// one ROW element whose attributes are its non-null fields, in field order.
//
// Attribute names of the field definitions (attrname, fieldtype, WIDTH, SUBTYPE) are read
// whatever their letter case; field names are matched without regard to case.
//
// Field types: string (WIDTH characters; longer text is cut), i1/i2/i4/i8/ui1/ui2/ui4
// (integers), r8 (double, written in plain decimal notation by formatPacketFloat, read in that
// form or with an exponent), date (yyyymmdd), boolean (TRUE/FALSE), bin.hex (bytes), nested (a
// table inside the row). A blob reads as a Text value holding its bytes; how it is written
// depends on its SUBTYPE:
//   - Text (a memo): plain attribute text;
//   - Formatted (a data packet's XML text, or a whole file): plain attribute text when the bytes
//     are XML text, that is they begin with '<' and every byte is a windows-1251 character XML
//     can carry (no control character other than tab and line breaks, and not 0x98, which the
//     code page leaves unassigned), so that a reader of the packet finds the inner packet as it
//     stands; BASE64 otherwise (the bytes of an attached file, a UTF-8 text). BASE64 never
//     begins with '<', so the reader tells the two apart; a text that is not BASE64 reads as
//     plain text, 0x98 included, so that a register an earlier build wrote still opens;
//   - Binary and every other subtype: BASE64.
// The bytes of a Formatted text are windows-1251, as every packet the program writes.
// Text that XML cannot carry (control characters other than tab and line breaks, invalid UTF-8)
// is refused when it is set into a string or memo field, never written as something else.
//
// A nested field's rows are carried inside the ROW as <Field><ROWField .../>...</Field> (the
// element named after the field, each row an element named "ROW" + the field's name); a row
// without nested rows carries no element. The rows are reached through a NestedDataset and do
// not read as a value. Fields of any other type keep what the file holds and read as null.
//
// The file holds only current rows: there is no change log. A packet that carries one (rows
// with a RowState other than "inserted") is refused rather than misread.
//
// Bound to a file (setPath), open() loads it and every posted change or deletion writes it back
// at once (atomically); inside a RegisterBatch the writes wait until the batch ends. close()
// writes what is still unwritten.
//
// A register file is read back whole, so it may not grow past registerFileLimit(): a write that
// would pass it raises RegisterTooLargeError and the file keeps its previous content. When the
// write of a post() or deleteRecord() fails, the change is taken back in memory too: post()
// leaves the dataset editing the record it could not store (the caller cancels it), a deletion
// leaves the row in place. A batch whose write fails reloads the rows from the file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/data/dataset.h"

namespace lv::xml {
class Document;
}

namespace lv::data {

// A register's file would grow past what can be read back; the text says what to do.
class RegisterTooLargeError : public Error {
  public:
    using Error::Error;
};

// A float of a data packet as the format's writer gives it: the shortest digits that read back
// as the same double, in plain decimal notation ("1000000", "0.0001", "-12.5"), never with an
// exponent. A value that is not finite raises lv::Error.
std::string formatPacketFloat(double d);
// A float as a packet may hold it: plain decimal notation or with an exponent ("1e+06");
// nullopt for anything else (a blank, "inf", "nan", a value out of the double's range).
std::optional<double> parsePacketFloat(std::string_view text);

// The largest register file that is written or read (the XML parser's limit by default).
std::size_t registerFileLimit();
// Sets the limit (tests use a small one); returns the previous limit.
std::size_t setRegisterFileLimit(std::size_t bytes);

// Holds a lower limit for a scope (tests).
class ScopedRegisterFileLimit {
  public:
    explicit ScopedRegisterFileLimit(std::size_t bytes) : previous_(setRegisterFileLimit(bytes)) {}
    ~ScopedRegisterFileLimit() { setRegisterFileLimit(previous_); }
    ScopedRegisterFileLimit(const ScopedRegisterFileLimit&) = delete;
    ScopedRegisterFileLimit& operator=(const ScopedRegisterFileLimit&) = delete;

  private:
    std::size_t previous_;
};

// How one field of a register is kept in its file (register.cpp).
struct RegisterColumn;

// An order over the rows: fields separated by ';', ascending or descending. Rows with equal
// keys keep their file order.
struct RegisterIndex {
    std::string name;
    std::string fields;
    bool descending = false;
};

class Register : public Dataset {
  public:
    explicit Register(std::filesystem::path path = {}, std::string name = {});
    ~Register() override;

    // The register's file; found without regard to letter case at open().
    void setPath(std::filesystem::path path) { path_ = std::move(path); }
    const std::filesystem::path& path() const { return path_; }

    // Declares an order that setIndexName() can choose.
    void addIndex(RegisterIndex index);

    // ---- data packets
    // Replaces the fields and rows by those of the packet and leaves the dataset open on its
    // first row, not bound to any file (the file of setPath() is not written by it). Damaged
    // packets raise lv::CorruptFileError and leave the dataset as it was.
    void loadFromBytes(std::string_view bytes, std::string_view source = {});
    void loadFromFile(const std::filesystem::path& file);
    // The packet with the current rows (a pending edit is not included).
    std::string toBytes() const;
    // Writes the bytes of toBytes() to the file atomically, in pieces as they are made (the
    // packet is never held whole); a packet larger than registerFileLimit() raises
    // RegisterTooLargeError and leaves the file as it was.
    void saveToFile(const std::filesystem::path& file);
    // Rows changed since the bound file was last read or written.
    bool modified() const { return modified_; }

    // The field's type and SUBTYPE as the packet declares them ("bin.hex", "Formatted").
    std::string fieldTypeName(int field) const;
    std::string fieldSubtype(int field) const;

    // The rows of a nested field of the current record (of the record buffer while editing), as
    // a packet of the nested table's fields: what a NestedDataset loads. setNestedPacket()
    // replaces them in the record buffer (edit or insert state only); post() keeps them.
    std::string nestedPacket(int field) const;
    void setNestedPacket(int field, std::string_view packet);

    // Writes to the bound file wait while a batch is open (counted).
    void beginBatch() { ++batch_; }
    void endBatch();

    // ---- Dataset
    void open() override;
    void close() override;
    void first() override;
    void last() override;
    void next() override;
    void prior() override;
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    bool isEmpty() const override { return pos_ < 0; }
    std::int64_t recordCount() const override { return static_cast<std::int64_t>(rows_.size()); }
    std::int64_t recNo() const override;
    Bookmark bookmark() const override;
    bool gotoBookmark(Bookmark b) override;
    // Reapplies the order and the filter to the rows in memory.
    void refresh() override;
    const std::vector<FieldDef>& fieldDefs() const override { return defs_; }
    using Dataset::setValue;
    using Dataset::value;
    Value value(int field) const override;
    void setValue(int field, const Value& v) override;
    void edit() override;
    void append() override;
    void insert() override;
    void post() override;
    void cancel() override;
    void deleteRecord() override;
    void setFilter(RecordFilter filter) override;
    bool isFiltered() const override { return static_cast<bool>(filter_); }
    std::vector<std::string> indexNames() const override;
    void setIndexName(std::string_view name) override;
    std::string indexName() const override { return activeIndex_; }

  protected:
    // Called when rows were posted or deleted outside a batch, and at the end of a batch that
    // changed rows: writes the bound file.
    virtual void storeRows();
    void markStored() { modified_ = false; }

  private:
    struct Row {
        std::uint64_t id = 0;
        std::vector<Value> cells;
        // Child elements of the ROW that belong to no nested field, kept as read; null when
        // none.
        std::shared_ptr<const xml::Document> nested;
    };

    void requireOpen() const;
    // The packet's bytes, handed to 'write' in pieces.
    void writePacket(const PieceWriter& write) const;
    // The elements a row carries inside its ROW (nested rows, children kept as read), as the
    // file holds them.
    std::string rowChildren(const Row& row) const;
    Value convert(int field, const Value& v) const;
    std::ptrdiff_t settle(std::ptrdiff_t from, int dir);
    bool visible(std::ptrdiff_t p);
    void positionFirst();
    void rebuildOrder();
    std::ptrdiff_t positionOf(std::uint64_t id) const;
    const RegisterIndex* findIndex(std::string_view name) const;
    void rowsChanged();

    std::filesystem::path path_;
    std::filesystem::path boundFile_;  // the file open() read; written back on changes
    std::vector<RegisterIndex> indexes_;
    std::string activeIndex_;

    std::unique_ptr<xml::Document> packet_;  // the packet as read, without its rows
    std::vector<FieldDef> defs_;
    std::vector<RegisterColumn> columns_;
    std::vector<Row> rows_;           // file order
    std::vector<std::size_t> order_;  // positions in rows_, in the active order
    std::ptrdiff_t pos_ = -1;         // current place in order_
    std::vector<Value> buffer_;       // the record buffer while editing
    std::uint64_t nextId_ = 1;
    bool eof_ = true;
    bool bof_ = true;
    bool modified_ = false;
    int batch_ = 0;
    RecordFilter filter_;
};

// Holds writes of a register back for a scope (many rows changed, one write).
class RegisterBatch {
  public:
    explicit RegisterBatch(Register& r);
    // Writes the register when this was the outermost batch; a failure to write is raised,
    // unless the scope is already being left by an exception.
    ~RegisterBatch() noexcept(false);
    RegisterBatch(const RegisterBatch&) = delete;
    RegisterBatch& operator=(const RegisterBatch&) = delete;

  private:
    Register& r_;
    int exceptions_;
};

// The rows of a nested field of a register's current record as a dataset of their own. open()
// reads them from the master's record; every posted change or deletion writes them back into
// the master's record buffer (putting the master into edit mode when it browses), so that the
// master's post() keeps them and its cancel() drops them. After the master moved to another
// record, reload() reads that record's rows.
class NestedDataset : public Register {
  public:
    NestedDataset(Register& master, std::string field, std::string name = {});
    ~NestedDataset() override = default;
    void open() override;
    void reload();

  protected:
    void storeRows() override;

  private:
    Register& master_;
    std::string field_;
};

// Moves a detail table between its dataset and the blob field of the owner's record that
// carries it as a whole data packet's XML text. To the dataset: the detail is closed, unbound
// from any file and loaded from the blob (a blob that holds no packet raises
// lv::CorruptFileError). From the dataset: a pending edit of the detail is posted, its packet
// is stored into the blob (the owner must be editing) and the detail is closed. A detail with
// no rows still stores its packet (the fields, no rows), so that reopening finds one to load.
void transferDetailPacket(Register& detail, Dataset& owner, std::string_view blobField,
                          bool toDataset);

// The two orders of the document registers, newest first: "NPPFOR" on NPPFOR and "DATFOR" on
// DATFOR, both descending.
void addRegisterOrders(Register& r);

}  // namespace lv::data
