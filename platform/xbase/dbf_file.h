#pragma once
// The DBF file itself: header and field descriptors, validation of foreign files, record reads
// with read-ahead, record writes and appends. Knows nothing of locks or cursors: DbfTable decides
// when to lock and what to read.
//
// Layout (dBASE III/IV, FoxPro 2): a 32-byte header (version, date of last update YY MM DD,
// record count, header length, record length, table flags at byte 28, language driver at 29),
// 32 bytes per field (name NUL-padded to 11 bytes, type, FoxPro's field offset in bytes 12-15,
// length, decimals), a 0x0D terminator (Visual FoxPro adds 263 bytes after it, counted in the
// header length), the records (a deletion flag, blank or '*', and the fields), and 0x1A at the
// end.

#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/date.h"
#include "platform/xbase/dbf_structure.h"
#include "platform/xbase/mapped_view.h"

namespace lv::xbase {

// CP866 as the language driver byte: FoxPro's code for code page 866, which dBASE-family
// readers (python3-dbf, dbfread, BDE) read as 866 too.
inline constexpr std::uint8_t kLanguageDriverCp866 = 0x65;

struct DbfHeader {
    std::uint8_t version = 0x03;
    TableFlavor flavor = TableFlavor::DBase4;
    Date updated;
    std::uint32_t recordCount = 0;  // as the header says
    int headerLength = 0;
    int recordLength = 0;
    std::uint8_t tableFlags = 0;
    std::uint8_t languageDriver = 0;
};

// The header bytes of a table (up to and including the terminator). Raises lv::Error when the
// structure cannot be written (no fields, bad names or lengths, a record longer than 65535).
std::string buildHeader(const DbfStructure& s, TableFlavor flavor, std::uint32_t count,
                        Date updated);

// Reads a complete header (`bytes` holds at least the header length). Raises
// lv::CorruptFileError ("Таблица <name> повреждена: ...") for anything inconsistent.
DbfStructure parseHeader(std::string_view bytes, const std::string& name, DbfHeader& out);

// The existing file at `path`, its name compared without regard to letter case when there is
// no exact match ("DOK.DBF" finds "Dok.dbf"); empty when there is none.
std::string findFileNoCase(const std::string& path);

// The last component of a path.
std::string baseName(const std::string& path);

// A file written beside `target` and renamed over it by commit(): a crash leaves the old file or
// the new one. Removed by the destructor unless committed; a process killed meanwhile leaves it
// as ".<target name>.<process id>.<n>.tmp".
class ReplacementFile {
  public:
    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int fd() const { return fd_; }
    const std::string& tempPath() const { return temp_; }
    void write(std::string_view bytes);
    // Flushes, renames over the target and flushes the folder; raises lv::Error when any of it
    // fails. The descriptor stays open (now the target's); release it with takeFd() or it is
    // closed by the destructor.
    void commit();
    // Whether the file has replaced the target: also when commit() raised because the folder
    // could not be flushed after the rename.
    bool committed() const { return committed_; }
    int takeFd();

  private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Commits `out` over its target. A failure once the new file is in place (only its folder not
// flushed) is handed back rather than raised: the caller takes the new file up first and raises
// it after.
std::exception_ptr commitInPlace(ReplacementFile& out);

// The process that made a file of that name, when `fileName` is one a ReplacementFile gives.
std::optional<long> replacementFileOwner(std::string_view fileName);

// Writes a whole table into a new file, records streamed in: the header given (a new one from
// buildHeader, or the old table's for a pack), its count and date set at finish().
class DbfWriter {
  public:
    DbfWriter(ReplacementFile& out, std::string header, int recordLength);
    void add(const char* record);
    // Writes the end marker and the final count into the header.
    void finish();
    std::uint32_t count() const { return count_; }

  private:
    void flush();
    ReplacementFile& out_;
    int recordLength_;
    std::string buffer_;
    std::uint32_t count_ = 0;
};

// One record's bytes as a cursor stands on them. A record read in a run of neighbours stays
// where the file's read-ahead block holds it, not copied: the file copies it into the record's
// own buffer before it replaces or drops that block, so the bytes stay as read until the next
// read into this record. A record read alone, and one that is changed, are in the own buffer.
class CurrentRecord {
  public:
    CurrentRecord() = default;
    CurrentRecord(const CurrentRecord&) = delete;
    CurrentRecord& operator=(const CurrentRecord&) = delete;

    const char* data() const { return data_; }
    std::size_t size() const { return own_.size(); }
    // `length` blanks, in the own buffer.
    void reset(std::size_t length);
    // Takes a copy of `bytes` (size() of them).
    void assign(const char* bytes);
    // The bytes, made the record's own first, for a change in place.
    char* own() {
        keep();
        return own_.data();
    }

  private:
    friend class DbfFile;
    // Copies the bytes out of the read-ahead block when they stand on it.
    void keep() {
        if (data_ != own_.data()) {
            std::memcpy(own_.data(), data_, own_.size());
            data_ = own_.data();
        }
    }
    std::string own_;
    const char* data_ = own_.data();
};

class DbfFile {
  public:
    DbfFile() = default;
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // Creates (or replaces) an empty table.
    static void create(const std::string& path, const DbfStructure& s, TableFlavor flavor);

    // Opens and validates the table; raises lv::Error when it cannot be opened and
    // lv::CorruptFileError when it is damaged. Without write access to the file it opens
    // read-only (writable() tells).
    void open(const std::string& path, bool writable);
    // Takes over a descriptor of the file at `path` (a table just renamed into place).
    void adopt(int fd, const std::string& path, bool writable);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool writable() const { return writable_; }
    const std::string& path() const { return path_; }
    // The file name, for messages ("DOK.DBF").
    const std::string& name() const { return name_; }
    const DbfStructure& structure() const { return structure_; }
    const DbfHeader& header() const { return header_; }
    // The header bytes as read (descriptors and anything after the terminator included).
    const std::string& rawHeader() const { return rawHeader_; }
    TableFlavor flavor() const { return header_.flavor; }
    int recordLength() const { return header_.recordLength; }

    // The records there are (a damaged last record, cut short, is not counted).
    std::uint32_t recordCount() const { return count_; }
    // Rereads the count from the header (another process may have appended) and drops the
    // read-ahead.
    std::uint32_t refreshCount();
    void dropCache();

    // Copies record n (1-based) into `out` (recordLength bytes); false when n is beyond the
    // count.
    bool read(std::uint32_t n, char* out);
    // Record n as `rec` (see CurrentRecord), which the file then looks after until it is
    // closed or another record is read this way; false, `rec` unchanged, beyond the count.
    bool read(std::uint32_t n, CurrentRecord& rec);
    void write(std::uint32_t n, const char* record);
    void writeFlag(std::uint32_t n, char flag);
    // Copies records first .. first + count - 1, all within the count, straight from the file
    // into `out` (count * recordLength bytes), in one read: for a run over many records that
    // neither the read-ahead block nor the view should keep.
    void readRecords(std::uint32_t first, std::uint32_t count, char* out);
    // Writes `length` bytes at `offset` within record n (a field) in one write.
    void writePart(std::uint32_t n, int offset, const char* bytes, int length);
    // Appends a record: rereads the count (Shared: the caller holds the header lock; Exclusive:
    // nobody else can append, the count held is the file's), writes the record and the end
    // marker, then the header's count and date. Returns the record's number.
    enum class AppendMode { Shared, Exclusive, Batched };
    std::uint32_t append(const char* record, AppendMode mode = AppendMode::Shared);
    // Batched: as Exclusive, but the record is kept in memory with those appended before it and
    // written together with them, the header once, when flushAppends() is called, the batch
    // fills (1 MB), or anything else reads or writes the file. Only for a file nobody else uses
    // and whose index, if any, is marked as being changed until the batch is written. A process
    // that dies meanwhile leaves the file as it was before the unwritten records; flushAppends()
    // raises when they cannot be written (close() drops them). A write of them that fails, here
    // or in whatever else made them go, drops every record not yet written: the count goes back
    // to the records on disk, the ones before them whole, and the loss is noted for the caller
    // that keeps their keys (takeLostAppends).
    void flushAppends();
    // Whether batched records were dropped by a failed write since the last call.
    bool takeLostAppends() { return std::exchange(lostAppends_, false); }
    // Cuts off what lies past the records the header counts and their end marker: records an
    // append wrote whose count a crash kept from the header. This engine never reads them, but
    // a reader that reads up to the end marker would take them for rows. The caller makes sure
    // nobody is appending (the header lock, or an exclusive open). A file that ends right after
    // its records, without a marker, is left as it is. True when something was cut; raises
    // lv::Error when the file cannot be written.
    bool cutPastCount();
    // Whether the file holds more than its records and their marker (what cutPastCount cuts).
    bool pastCount() const;
    // Takes back record n, the one append() just added (the caller holding on to what kept
    // others from appending): the header's count goes back first, then the end marker. False,
    // with the record left in, when the file cannot be written.
    bool unappend(std::uint32_t n);

  private:
    void load(int fd, const std::string& path, bool writable);
    std::uint32_t countFromSize(std::uint32_t headerCount) const;
    void rereadCountForAppend();
    void writeHeaderCount(std::uint32_t n);
    Date updateDate();
    void pwriteAll(const char* data, std::size_t size, std::uint64_t offset);
    std::uint64_t offsetOf(std::uint32_t n) const {
        return static_cast<std::uint64_t>(header_.headerLength) +
               static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(header_.recordLength);
    }

    int fd_ = -1;
    bool writable_ = false;
    std::string path_;
    std::string name_;
    DbfStructure structure_;
    DbfHeader header_;
    std::string rawHeader_;
    std::uint32_t count_ = 0;
    std::vector<char> appendBuf_;
    void flushPending();
    std::vector<char> pending_;
    std::uint32_t pendingFirst_ = 0;
    bool lostAppends_ = false;
    Date dateCached_;
    std::int64_t dateSecond_ = 0;

    // A record read alone (not in a run of neighbours) comes from a view of the file mapped
    // into memory, when it can be mapped: no system call. False when it must be read (no
    // view, or the file was cut short under it). Runs are read in blocks instead: a fresh
    // mapping costs more per page than a read into a buffer that stays in the cache.
    bool readMapped(std::uint32_t n, char* out);
    bool viewCovers(std::uint64_t end);
    MappedView view_;
    bool noView_ = false;  // the file could not be mapped: not tried again while open

    // Views only where they are coherent with the file's reads and writes (viewsCoherent).
    bool viewsAllowed();
    enum class Coherence { Unknown, Yes, No };
    Coherence coherence_ = Coherence::Unknown;

    // A writable table's first bytes, mapped for writing by the first append: an append reads
    // the count there and stores the new count and date there, a load or a store in place of a
    // system call each (see writeHeaderCount). Null when there is no such view.
    char* headerView();
    bool headerCountMapped(std::uint32_t& out);
    MappedView head_;
    bool noHead_ = false;  // not to be had: not tried again while open

    // Record n in the read-ahead block, the block read when it does not hold n and the read
    // runs on from the last one; otherwise, where a view allows, copied from it into `alone`
    // and null returned.
    const char* fetch(std::uint32_t n, char* alone);
    // The record last read as a CurrentRecord is copied out of the block before the block's
    // bytes change or go.
    void keepHeld() {
        if (held_ != nullptr) held_->keep();
    }
    CurrentRecord* held_ = nullptr;

    // Read-ahead: a block of consecutive records.
    std::vector<char> cache_;
    std::uint32_t cacheFirst_ = 0;
    std::uint32_t cacheCount_ = 0;
    std::uint32_t lastRead_ = 0;
};

}  // namespace lv::xbase
