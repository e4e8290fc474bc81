/*
 * Reads and writes xBase table files: it parses and builds the header, serves records through a
 * read-ahead cache or a mapped view, and writes whole records, parts, flags and appends at their
 * file offsets. An append always writes its record and the end marker first and the header's count
 * last, through an 8-byte mapped header when allowed or else a pwrite, so an append cut short
 * leaves the count describing the earlier records. Batched appends gather in pending_, and each
 * read and write path calls flushPending before touching the file. ReplacementFile and DbfWriter
 * build a whole new file beside the target and rename it into place. countFromSize reconciles the
 * header's count with the file's size at open and refresh, and cutPastCount trims records the
 * count does not cover.
 */
#include "platform/xbase/dbf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"

namespace lv::xbase {

namespace {

// Read-ahead window for sequential reads: records per fill are 256 KiB divided by the record
// length, at least one. A 30-byte record gives 8738 records a fill.
constexpr std::size_t kReadAheadBytes = 256 * 1024;
// DbfWriter writes its buffer out when it reaches this size, and batched appends are written out
// early when pending_ reaches it.
constexpr std::size_t kWriteBufferBytes = 1024 * 1024;
constexpr int kMaxFields = 255;
constexpr char kTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;

// Fields of the header are little-endian whatever the host's byte order; these helpers build and
// read them byte by byte.
std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
int get16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
void put32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(char* p, int v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// YY MM DD of the header: years since 1900.
void putDate(char* p, Date d) {
    // A null date is stored as today. The year byte counts from 1900 and is clamped to 0..255, so
    // 2026 becomes 126.
    if (d.isNull()) d = Date::today();
    p[0] = static_cast<char>(std::clamp(d.year() - 1900, 0, 255));
    p[1] = static_cast<char>(d.month());
    p[2] = static_cast<char>(d.day());
}

std::string sysError() {
    return std::strerror(errno);
}

[[noreturn]] void corrupt(const std::string& name, const std::string& why) {
    throw CorruptFileError("Таблица " + name + " повреждена: " + why);
}

// Bytes outside ASCII letters, digits and underscore fail every range test, so a Cyrillic field
// name is refused here.
bool validName(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

void checkWritable(const DbfField& f) {
    auto bad = [&](const std::string& why) {
        return Error("Поле " + f.name + " нельзя создать: " + why);
    };
    if (!validName(f.name)) throw bad("имя от 1 до 10 латинских букв, цифр и _");
    switch (f.type) {
        case 'C':
            if (f.length < 1 || f.length > 254) throw bad("длина текста от 1 до 254");
            break;
        case 'N':
        case 'F':
            // Decimals must leave room for the point and a digit: N;5;2 passes (2 <= 3), N;5;4 is
            // refused. With no decimals any length from 1 to 20 is taken.
            if (f.length < 1 || f.length > 20 || f.decimals < 0 || f.decimals > 15 ||
                (f.decimals > 0 && f.decimals > f.length - 2)) {
                throw bad("неверная длина числа");
            }
            break;
        case 'D':
            if (f.length != 8) throw bad("длина даты 8");
            break;
        case 'L':
            if (f.length != 1) throw bad("длина логического поля 1");
            break;
        default:
            throw bad("допустимы типы C, N, F, D, L");
    }
}

// Examples: "a/b/T.DBF" gives "a/b", "/T.DBF" gives "/", and a bare "T.DBF" gives ".".
std::string parentDir(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Why a write failed, in the user's words where the cause is one a user can mend.
std::string writeFailureText(int err) {
    switch (err) {
        case ENOSPC:
            return "на диске нет места";
        case EDQUOT:
            return "исчерпана квота на диске";
        case EFBIG:
            return "файл достиг предельного размера";
        case EIO:
            return "ошибка ввода-вывода диска";
        case EACCES:
        case EPERM:
        case EROFS:
            return "нет права записи";
        default:
            return std::strerror(err);
    }
}

// A write error becomes an Error that names the table and, for full disks, quotas or permissions,
// gives the cause in the user's words.
void pwriteFully(int fd, const char* data, std::size_t size, std::uint64_t offset,
                 const std::string& name) {
    if (const int err = writeAllAt(fd, std::string_view(data, size), offset); err != 0) {
        throw Error("Ошибка записи в таблицу " + name + ": " + writeFailureText(err));
    }
}

// False when the file ends first.
bool preadFully(int fd, char* data, std::size_t size, std::uint64_t offset,
                const std::string& name) {
    // A negative result is an I/O error and throws; a short result only means the file ended,
    // which each caller turns into its own corruption message.
    const ssize_t r = readAllAt(fd, data, size, offset);
    if (r < 0) throw Error("Ошибка чтения таблицы " + name + ": " + sysError());
    return static_cast<std::size_t>(r) == size;
}

}  // namespace

// ---------------------------------------------------------------- header

std::string buildHeader(const DbfStructure& s, TableFlavor flavor, std::uint32_t count,
                        Date updated) {
    if (s.fields.empty()) throw Error("Таблица без полей");
    if (static_cast<int>(s.fields.size()) > kMaxFields) throw Error("Больше 255 полей в таблице");
    // Byte 0 of every record holds the flag writeFlag sets, so the first field starts at 1 and
    // each field's offset must equal the running sum. For NPP;N;5 and POL1;C;20 this gives offsets
    // 1 and 6 and a record length of 26, which must match s.recordLength.
    int offset = 1;
    for (const auto& f : s.fields) {
        checkWritable(f);
        if (f.offset != offset) throw Error("Поле " + f.name + " не на своём месте в записи");
        offset += f.length;
    }
    if (offset != s.recordLength || offset > 65535) throw Error("Неверная длина записи таблицы");

    // 32 bytes of header, 32 per field descriptor and one terminator byte: two fields make a
    // 97-byte header.
    const int headerLength = 32 + 32 * static_cast<int>(s.fields.size()) + 1;
    std::string h(static_cast<std::size_t>(headerLength), '\0');
    h[0] = 0x03;  // no memo, both for dBASE IV and FoxPro 2
    putDate(&h[1], updated);
    put32(&h[4], count);
    put16(&h[8], headerLength);
    put16(&h[10], s.recordLength);
    h[28] = 0;  // no production index: the CDX beside is attached by the program
    h[29] = static_cast<char>(kLanguageDriverCp866);
    std::size_t pos = 32;
    for (const auto& f : s.fields) {
        std::memcpy(&h[pos], f.name.data(), f.name.size());
        h[pos + 11] = f.type;
        // Only FoxPro2 headers carry each field's offset; parseHeader reads those offsets back to
        // tell the flavor.
        if (flavor == TableFlavor::FoxPro2)
            put32(&h[pos + 12], static_cast<std::uint32_t>(f.offset));
        h[pos + 16] = static_cast<char>(f.length);
        h[pos + 17] = static_cast<char>(f.decimals);
        pos += 32;
    }
    h[pos] = kTerminator;
    return h;
}

DbfStructure parseHeader(std::string_view bytes, const std::string& name, DbfHeader& out) {
    if (bytes.size() < 32) corrupt(name, "файл короче заголовка");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    DbfHeader h;
    h.version = b[0];
    switch (h.version) {
        case 0x03:
            h.flavor = TableFlavor::DBase4;
            break;
        case 0x83:
            h.flavor = TableFlavor::DBase3;
            break;
        case 0x43:
        case 0x63:
        case 0x8B:
        case 0x8E:
        case 0xCB:
            h.flavor = TableFlavor::DBase4;
            break;
        case 0x30:
        case 0x31:
        case 0x32:
        case 0xF5:
        case 0xFB:
            h.flavor = TableFlavor::FoxPro2;
            break;
        default: {
            char v[8];
            std::snprintf(v, sizeof v, "0x%02X", h.version);
            corrupt(name, std::string("неизвестный формат файла (") + v + ")");
        }
    }
    // A header date that is not a real date becomes a null Date instead of failing the open.
    h.updated = Date::fromYmd(1900 + b[1], b[2], b[3]).value_or(Date());
    h.recordCount = get32(b + 4);
    h.headerLength = get16(b + 8);
    h.recordLength = get16(b + 10);
    h.tableFlags = b[28];
    h.languageDriver = b[29];
    // 65 bytes is the smallest header that holds one descriptor and the terminator.
    if (h.headerLength < 32 + 32 + 1) corrupt(name, "неверная длина заголовка");
    if (bytes.size() < static_cast<std::size_t>(h.headerLength))
        corrupt(name, "файл короче заголовка");
    if (h.recordLength < 2) corrupt(name, "неверная длина записи");

    DbfStructure s;
    s.recordLength = h.recordLength;
    int pos = 32;
    int offset = 1;
    bool foxOffsets = true;
    bool anyFoxOffset = false;
    // Descriptors are read until the terminator byte or the header's end. A descriptor that would
    // run past headerLength, or more than 2046 of them, makes the file corrupt.
    while (pos < h.headerLength && b[pos] != kTerminator) {
        if (pos + 32 > h.headerLength) corrupt(name, "описание полей обрывается");
        if (static_cast<int>(s.fields.size()) >= 2046) corrupt(name, "слишком много полей");
        const unsigned char* d = b + pos;
        std::size_t len = 0;
        while (len < 11 && d[len] != 0) ++len;
        DbfField f;
        f.name = toUtf8(std::string_view(reinterpret_cast<const char*>(d), len), CodePage::Cp866);
        if (f.name.empty()) corrupt(name, "поле без имени");
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        if (f.length == 0) corrupt(name, "поле " + f.name + " нулевой длины");
        f.offset = offset;
        std::uint32_t fox = get32(d + 12);
        // foxOffsets stays true only while every stored offset equals the computed one, and
        // anyFoxOffset notes that some stored offset is nonzero.
        if (fox != static_cast<std::uint32_t>(offset)) foxOffsets = false;
        if (fox != 0) anyFoxOffset = true;
        offset += f.length;
        if (offset > h.recordLength) corrupt(name, "поля не помещаются в запись");
        s.fields.push_back(std::move(f));
        pos += 32;
    }
    if (s.fields.empty()) corrupt(name, "нет описания полей");
    // buildHeader writes version 0x03 for FoxPro2 as well, with the offsets filled in. Such a
    // file, whose offsets all match and are not all zero, is therefore read back as FoxPro2 rather
    // than DBase4.
    if (h.version == 0x03 && foxOffsets && anyFoxOffset) h.flavor = TableFlavor::FoxPro2;
    out = h;
    return s;
}

// ---------------------------------------------------------------- file names

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives an empty string when nothing matches. A bare name is looked up in "." and returned bare,
// and a path comes back with its directory.
std::string findFileNoCase(const std::string& path) {
    const std::string base = baseName(path);
    if (base.empty()) return {};
    const bool bare = path.find('/') == std::string::npos;
    auto found = findExisting(
        bare ? std::filesystem::path(".") : std::filesystem::path(parentDir(path)), base);
    if (!found) return {};
    return bare ? found->filename().string() : found->string();
}

// ---------------------------------------------------------------- ReplacementFile

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
    // The counter is shared by the whole process and atomic, so that threads draw distinct names.
    // A name looks like ".DOK.DBF.<pid>.<n>.tmp"; O_EXCL makes an existing name fail with EEXIST,
    // which alone leads to another try, up to 100 of them.
    static std::atomic<unsigned> counter{0};
    const std::string dir = parentDir(target);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = dir + "/." + baseName(target) + "." + std::to_string(::getpid()) + "." +
                std::to_string(counter++) + ".tmp";
        fd_ = fileOps().open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw Error("Не удалось создать файл " + temp_ + ": " + sysError());
    struct stat st;
    // A new file takes the permission bits of the file it will replace, when that file exists.
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
}

ReplacementFile::~ReplacementFile() {
    // Until commit succeeds the temporary file is removed, so a failed rewrite leaves the old
    // target alone.
    if (!committed_ && !temp_.empty()) fileOps().unlink(temp_.c_str());
    if (fd_ >= 0) fileOps().close(fd_);
}

void ReplacementFile::write(std::string_view bytes) {
    if (const int err = writeAll(fd_, bytes); err != 0) {
        throw Error("Ошибка записи в файл " + temp_ + ": " + std::strerror(err));
    }
}

void ReplacementFile::commit() {
    // The data is synced before the rename so that the name never points to a file whose bytes are
    // not yet on disk. committed_ is set before the folder sync, so a failure there does not
    // unlink a file already in place.
    if (fileOps().fsync(fd_) != 0) {
        throw Error("Ошибка записи в файл " + temp_ + ": " + sysError());
    }
    if (fileOps().rename(temp_.c_str(), target_.c_str()) != 0) {
        throw Error("Не удалось заменить файл " + target_ + ": " + sysError());
    }
    committed_ = true;
    syncFolder(parentDir(target_));
}

// A failure before the rename is rethrown, since the target is unchanged. A failure after it, in
// the folder sync, is handed back as an exception_ptr because the new file is already in place and
// the caller must go on with it.
std::exception_ptr commitInPlace(ReplacementFile& out) {
    try {
        out.commit();
    } catch (...) {
        if (!out.committed()) throw;
        return std::current_exception();
    }
    return nullptr;
}

// After this the destructor no longer closes the descriptor; the caller owns it.
int ReplacementFile::takeFd() {
    return std::exchange(fd_, -1);
}

// Reads the pid back from a name made by ReplacementFile. For ".DOK.DBF.1234.7.tmp", rest is
// "DOK.DBF.1234.7"; the counter 7 and then the pid 1234 are taken from the right, and "DOK.DBF"
// remains. A name without two trailing numbers, an empty remainder or a pid <= 0 gives nullopt.
std::optional<long> replacementFileOwner(std::string_view fileName) {
    // "." name "." pid "." counter ".tmp", the name itself any text.
    constexpr std::string_view kSuffix = ".tmp";
    if (fileName.size() < 1 + 1 + 4 + kSuffix.size() || fileName.front() != '.' ||
        !fileName.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::string_view rest = fileName.substr(1, fileName.size() - 1 - kSuffix.size());
    const auto number = [&rest](long& out) {
        const auto dot = rest.rfind('.');
        if (dot == std::string_view::npos) return false;
        const std::string_view digits = rest.substr(dot + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
            return false;
        }
        rest = rest.substr(0, dot);
        return true;
    };
    long counter = 0;
    long pid = 0;
    if (!number(counter) || !number(pid) || rest.empty() || pid <= 0) return std::nullopt;
    return pid;
}

// ---------------------------------------------------------------- DbfWriter

DbfWriter::DbfWriter(ReplacementFile& out, std::string header, int recordLength)
    : out_(out), recordLength_(recordLength), buffer_(std::move(header)) {}

// The buffer starts out holding the header, so the first flush writes the header and then the
// records behind it.
void DbfWriter::add(const char* record) {
    buffer_.append(record, static_cast<std::size_t>(recordLength_));
    ++count_;
    if (buffer_.size() >= kWriteBufferBytes) flush();
}

void DbfWriter::flush() {
    out_.write(buffer_);
    buffer_.clear();
}

// The count is only known once every record is added, so the date and count go in last by a pwrite
// at offset 1 of the temporary file, after the end marker has been written.
void DbfWriter::finish() {
    buffer_.push_back(kEndOfFile);
    flush();
    char hdr[7];
    putDate(hdr, Date::today());
    put32(hdr + 3, count_);
    pwriteFully(out_.fd(), hdr, sizeof hdr, 1, out_.tempPath());
}

// ---------------------------------------------------------------- DbfFile

DbfFile::~DbfFile() {
    close();
}

void DbfFile::create(const std::string& path, const DbfStructure& s, TableFlavor flavor) {
    // A DBase3 flavor is never created; such a table is written as DBase4.
    if (flavor == TableFlavor::DBase3) flavor = TableFlavor::DBase4;
    ReplacementFile out(path);
    DbfWriter w(out, buildHeader(s, flavor, 0, Date::today()), s.recordLength);
    w.finish();
    out.commit();
}

void DbfFile::open(const std::string& path, bool writable) {
    close();
    int fd = fileOps().open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    // When a writable open is refused for lack of permission, the table is opened read-only
    // instead. writable_ is then false, so every later write throws rather than the open failing.
    if (fd < 0 && writable && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = fileOps().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    }
    if (fd < 0) {
        if (errno == ENOENT) throw Error("Таблица " + path + " не найдена");
        throw Error("Не удалось открыть таблицу " + path + ": " + sysError());
    }
    adopt(fd, path, writable);
}

void DbfFile::adopt(int fd, const std::string& path, bool writable) {
    close();
    try {
        // If load throws, the descriptor is closed here. load resets fd_ to -1 when the count
        // check fails, so a later close() does not close it twice.
        load(fd, path, writable);
    } catch (...) {
        fileOps().close(fd);
        throw;
    }
}

void DbfFile::load(int fd, const std::string& path, bool writable) {
    const std::string name = baseName(path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw Error("Не удалось открыть таблицу " + path + ": " + sysError());
    if (!S_ISREG(st.st_mode)) corrupt(name, "это не файл");
    char head[32];
    if (!preadFully(fd, head, sizeof head, 0, name)) corrupt(name, "файл короче заголовка");
    // The header's length is in bytes 8–9; at least 32 bytes are read even if that field is
    // smaller, and parseHeader rejects such a length.
    const int headerLength = get16(reinterpret_cast<const unsigned char*>(head) + 8);
    std::string bytes(static_cast<std::size_t>(std::max(headerLength, 32)), '\0');
    if (!preadFully(fd, bytes.data(), bytes.size(), 0, name))
        corrupt(name, "файл короче заголовка");
    DbfHeader h;
    DbfStructure s = parseHeader(bytes, name, h);

    fd_ = fd;
    writable_ = writable;
    path_ = path;
    name_ = name;
    structure_ = std::move(s);
    header_ = h;
    rawHeader_ = std::move(bytes);
    try {
        count_ = countFromSize(h.recordCount);
    } catch (...) {
        fd_ = -1;
        throw;
    }
    dropCache();
}

void DbfFile::close() {
    // Pending batch rows are written out first. A failed write is swallowed, and flushPending has
    // already rolled the count back to before the batch.
    if (!pending_.empty()) {
        try {
            flushPending();
        } catch (const Error&) {
            // Closing cannot fail: the batch's rows are lost, the file is as before them. Those
            // who must know write them first (flushAppends raises).
        }
    }
    lostAppends_ = false;
    view_.unmap();
    head_.unmap();
    coherence_ = Coherence::Unknown;
    noView_ = false;
    noHead_ = false;
    if (fd_ >= 0) fileOps().close(fd_);
    fd_ = -1;
    count_ = 0;
    dropCache();
    keepHeld();
    held_ = nullptr;
    cache_.clear();
    cache_.shrink_to_fit();
}

// Example: header 97, record 26, and a file of 97 + 5*26 + 1 = 228 bytes (the last byte the end
// marker). whole is 131/26 = 5. A count of 5 is taken as it is; a count of 6 differs by one with a
// remainder of 1, so 5 is returned. A count of 6 with a file of exactly 227 bytes is corrupt.
std::uint32_t DbfFile::countFromSize(std::uint32_t headerCount) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw Error("Ошибка чтения таблицы " + name_ + ": " + sysError());
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const auto hl = static_cast<std::uint64_t>(header_.headerLength);
    const auto rl = static_cast<std::uint64_t>(header_.recordLength);
    if (size < hl) corrupt(name_, "файл короче заголовка");
    const std::uint64_t whole = (size - hl) / rl;
    if (headerCount <= whole) return headerCount;
    // A last record cut short (the file was truncated inside it) is not counted; anything
    // shorter than that means the header does not describe this file.
    if (headerCount - whole == 1 && (size - hl) % rl != 0) return static_cast<std::uint32_t>(whole);
    corrupt(name_, "в заголовке " + std::to_string(headerCount) + " записей, в файле " +
                       std::to_string(whole));
}

// The count is reread from the file itself after pending appends are written, so appends by other
// openers are seen.
std::uint32_t DbfFile::refreshCount() {
    flushPending();
    dropCache();
    unsigned char c[4];
    if (!preadFully(fd_, reinterpret_cast<char*>(c), 4, 4, name_))
        corrupt(name_, "файл короче заголовка");
    header_.recordCount = get32(c);
    count_ = countFromSize(header_.recordCount);
    return count_;
}

void DbfFile::dropCache() {
    cacheFirst_ = 0;
    cacheCount_ = 0;
    lastRead_ = 0;
}

void CurrentRecord::reset(std::size_t length) {
    // own_ is the record's private copy; data_ points either there or straight into the file's
    // cache.
    own_.assign(length, ' ');
    data_ = own_.data();
}

void CurrentRecord::assign(const char* bytes) {
    std::memcpy(own_.data(), bytes, own_.size());
    data_ = own_.data();
}

bool DbfFile::read(std::uint32_t n, char* out) {
    if (n == 0 || n > count_) return false;
    if (const char* p = fetch(n, out)) {
        std::memcpy(out, p, static_cast<std::size_t>(header_.recordLength));
    }
    return true;
}

bool DbfFile::read(std::uint32_t n, CurrentRecord& rec) {
    if (n == 0 || n > count_) return false;
    const auto rl = static_cast<std::size_t>(header_.recordLength);
    if (rec.own_.size() != rl) [[unlikely]] {
        rec.reset(rl);
    }
    // held_ names the one CurrentRecord that may point into the cache; keepHeld is called before
    // that changes and before the cache is refilled.
    if (held_ != &rec) {
        keepHeld();
        held_ = &rec;
    }
    const char* p = fetch(n, rec.own_.data());
    // When fetch returns a pointer into the cache, nothing is copied and data_ points at it. A
    // random read served by the view has already been copied into own_.
    rec.data_ = p != nullptr ? p : rec.own_.data();
    return true;
}

const char* DbfFile::fetch(std::uint32_t n, char* alone) {
    if (!pending_.empty()) [[unlikely]] {
        flushPending();
    }
    const auto rl = static_cast<std::size_t>(header_.recordLength);
    // A miss fills a new window. A read following the last one fills forward, for example n=1 of
    // 20000 rows with 8738 per fill loads 1..8738. A read just before the last one, or a first
    // read of the last row, fills backward: n=20000 loads 11263..20000. Any other read tries the
    // mapped view and fills a one-record window only if the view cannot serve it.
    if (n < cacheFirst_ || n >= cacheFirst_ + cacheCount_) {
        const std::uint32_t per =
            static_cast<std::uint32_t>(std::max<std::size_t>(1, kReadAheadBytes / rl));
        std::uint32_t first = n;
        std::uint32_t cnt = 1;
        const bool forward = lastRead_ ? n == lastRead_ + 1 : n == 1;
        const bool backward = lastRead_ ? n + 1 == lastRead_ : n == count_;
        if (forward) {
            cnt = std::min(per, count_ - n + 1);
        } else if (backward) {
            first = n > per ? n - per + 1 : 1;
            cnt = n - first + 1;
        } else if (readMapped(n, alone)) {
            lastRead_ = n;
            return nullptr;
        }
        keepHeld();
        cacheCount_ = 0;
        cache_.resize(static_cast<std::size_t>(cnt) * rl);
        // A short read means the file holds fewer records than counted, reported as corruption.
        if (!preadFully(fd_, cache_.data(), cache_.size(), offsetOf(first), name_)) {
            corrupt(name_, "файл короче, чем указано в заголовке");
        }
        cacheFirst_ = first;
        cacheCount_ = cnt;
    }
    lastRead_ = n;
    return cache_.data() + static_cast<std::size_t>(n - cacheFirst_) * rl;
}

bool DbfFile::viewCovers(std::uint64_t end) {
    if (end <= view_.length()) return true;
    if (noView_) return false;
    if (!viewsAllowed()) {
        noView_ = true;
        return false;
    }
    // The file holds the records counted: the view covers them and room for those appended
    // after (bytes past the file's end are never read), so that it is seldom mapped again.
    const std::uint64_t need = std::max(end, offsetOf(count_) + header_.recordLength);
    // The view is mapped with a quarter more, and at least 1 MiB more, than needed: a need of 10
    // MiB maps 12.5 MiB, so that appends do not force a new mapping each time.
    const std::uint64_t room = need + std::max<std::uint64_t>(need / 4, 1u << 20);
    // A failed map sets noView_, and every later read of this open uses pread.
    if (room > SIZE_MAX / 2 || !view_.map(fd_, static_cast<std::size_t>(room))) {
        noView_ = true;
        return false;
    }
    return true;
}

bool DbfFile::readMapped(std::uint32_t n, char* out) {
    const auto rl = static_cast<std::size_t>(header_.recordLength);
    if (!viewCovers(offsetOf(n) + rl)) return false;
    std::memcpy(out, view_.data() + offsetOf(n), rl);
    if (view_.faulted()) [[unlikely]] {
        // The file was cut short under the view: read as usual, which tells how.
        view_.unmap();
        return false;
    }
    // Past the end of a file cut short, the rest of its last page reads as zero bytes without a
    // fault. A record that ends in a zero byte may be such a one: the ordinary read tells.
    if (out[rl - 1] == '\0') [[unlikely]] {
        // The record was copied into out; the caller reads it again through the cache path, which
        // pread checks against the real file's length.
        return false;
    }
    return true;
}

bool DbfFile::viewsAllowed() {
    // Asked once an open, when a view is first wanted: many opens never want one.
    if (coherence_ == Coherence::Unknown) {
        coherence_ = viewsCoherent(fd_) ? Coherence::Yes : Coherence::No;
    }
    return coherence_ == Coherence::Yes;
}

char* DbfFile::headerView() {
    // The header is mapped only for writable opens, and only its first 8 bytes, which hold the
    // date and count. noHead_ keeps a refused mapping from being tried again until close.
    if (!head_.mapped() && !noHead_ && writable_) {
        noHead_ = !viewsAllowed() || !head_.map(fd_, 8, MappedView::Access::ReadWrite);
    }
    return head_.writableData();
}

bool DbfFile::headerCountMapped(std::uint32_t& out) {
    char* h = headerView();
    if (h == nullptr) return false;
    if constexpr (std::endian::native == std::endian::little) {
        // This acquire load pairs with the release store in writeHeaderCount, so a count read here
        // comes after the records it counts.
        out = std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(h + 4))
                  .load(std::memory_order_acquire);
    } else {
        out = get32(reinterpret_cast<const unsigned char*>(h) + 4);
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    if (head_.faulted()) [[unlikely]] {
        head_.unmap();
        return false;
    }
    return true;
}

// The header's date and count of an append. Written last, after the records it counts; through
// the mapped header, a store is as much a write to the file as a pwrite is, seen at once by every
// reader of the file and never lost by a process that dies after it, and it cannot fail. The
// count goes in by one aligned four-byte store, ordered after everything written before it, so
// that nobody reads half of it or reads it before the records it counts.
void DbfFile::writeHeaderCount(std::uint32_t n) {
    char hdr[7];
    putDate(hdr, updateDate());
    put32(hdr + 3, n);
    if (char* h = headerView()) {
        // Stored only when it changes: once a day.
        if (std::memcmp(h + 1, hdr, 3) != 0) std::memcpy(h + 1, hdr, 3);
        if constexpr (std::endian::native == std::endian::little) {
            std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(h + 4))
                .store(n, std::memory_order_release);
        } else {
            std::atomic_thread_fence(std::memory_order_release);
            std::memcpy(h + 4, hdr + 3, 4);
        }
        if (!head_.faulted()) [[likely]] {
            return;
        }
        // The file was cut short under the view: the store went nowhere.
        head_.unmap();
    }
    // Reached when no header view exists or the view faulted. pwriteAll throws for a read-only
    // open, where headerView never maps.
    pwriteAll(hdr, sizeof hdr, 1);
}

void DbfFile::pwriteAll(const char* data, std::size_t size, std::uint64_t offset) {
    if (!writable_) throw Error("Таблица " + name_ + " открыта только для чтения");
    pwriteFully(fd_, data, size, offset, name_);
}

void DbfFile::write(std::uint32_t n, const char* record) {
    if (n == 0 || n > count_) throw Error("Таблица " + name_ + ": нет записи " + std::to_string(n));
    // Pending batch rows are written out first so the record exists on disk, and the cache is
    // dropped so the next read sees the new bytes.
    flushPending();
    dropCache();
    pwriteAll(record, static_cast<std::size_t>(header_.recordLength), offsetOf(n));
}

void DbfFile::readRecords(std::uint32_t first, std::uint32_t count, char* out) {
    if (count == 0) return;
    // count > count_ - first + 1 is tested in place of first + count - 1 > count_ so the sum
    // cannot overflow. With count_ 5 and first 4, at most 2 records may be read.
    if (first == 0 || first > count_ || count > count_ - first + 1) {
        throw Error("Таблица " + name_ + ": нет записи " + std::to_string(first + count - 1));
    }
    flushPending();
    const auto size =
        static_cast<std::size_t>(count) * static_cast<std::size_t>(header_.recordLength);
    if (!preadFully(fd_, out, size, offsetOf(first), name_)) {
        corrupt(name_, "файл короче, чем указано в заголовке");
    }
}

void DbfFile::writePart(std::uint32_t n, int offset, const char* bytes, int length) {
    if (n == 0 || n > count_) throw Error("Таблица " + name_ + ": нет записи " + std::to_string(n));
    // The part must lie within the record: offset 20 with length 10 in a 26-byte record is
    // refused.
    if (offset < 0 || length < 0 || offset + length > header_.recordLength) {
        throw Error("Таблица " + name_ + ": изменение выходит за пределы записи " +
                    std::to_string(n));
    }
    flushPending();
    dropCache();
    pwriteAll(bytes, static_cast<std::size_t>(length),
              offsetOf(n) + static_cast<std::uint64_t>(offset));
}

void DbfFile::writeFlag(std::uint32_t n, char flag) {
    if (n == 0 || n > count_) throw Error("Таблица " + name_ + ": нет записи " + std::to_string(n));
    flushPending();
    dropCache();
    pwriteAll(&flag, 1, offsetOf(n));
}

std::uint32_t DbfFile::append(const char* record, AppendMode mode) {
    if (!writable_) throw Error("Таблица " + name_ + " открыта только для чтения");
    // A shared append rereads the count first, so that its record lands after rows other openers
    // appended.
    if (mode == AppendMode::Shared) rereadCountForAppend();
    if (count_ == UINT32_MAX) throw Error("Таблица " + name_ + " переполнена");
    const std::uint32_t n = count_ + 1;
    const auto rl = static_cast<std::size_t>(header_.recordLength);
    // A batched append only grows pending_ and the in-memory count. Nothing reaches the file until
    // flushPending, called by the next read, write or close, or once pending_ reaches 1 MiB.
    if (mode == AppendMode::Batched) {
        if (pending_.empty()) pendingFirst_ = n;
        pending_.insert(pending_.end(), record, record + rl);
        count_ = n;
        header_.recordCount = n;
        dropCache();
        if (pending_.size() >= kWriteBufferBytes) flushPending();
        return n;
    }
    // The record and the end marker first, the header last: an append cut short leaves the
    // header describing the earlier records only.
    appendBuf_.resize(rl + 1);
    std::memcpy(appendBuf_.data(), record, rl);
    appendBuf_[rl] = kEndOfFile;
    pwriteAll(appendBuf_.data(), appendBuf_.size(), offsetOf(n));
    writeHeaderCount(n);
    count_ = n;
    header_.recordCount = n;
    dropCache();
    return n;
}

bool DbfFile::unappend(std::uint32_t n) {
    // Only the last record can be taken back, and only on a writable open; anything else returns
    // false and leaves the file alone.
    if (n == 0 || n != count_ || !writable_) return false;
    if (!pending_.empty()) {
        // Still in memory: nothing to take back from the file.
        pending_.resize(pending_.size() - static_cast<std::size_t>(header_.recordLength));
        count_ = n - 1;
        header_.recordCount = n - 1;
        return true;
    }
    char count[4];
    put32(count, n - 1);
    // The count goes back first, so the record is already outside what readers count before the
    // marker is rewritten at its place.
    if (writeAllAt(fd_, std::string_view(count, sizeof count), 4) != 0) {
        // A write cut short may have put the count back all the same: the header tells.
        unsigned char now[4];
        if (readAllAt(fd_, reinterpret_cast<char*>(now), sizeof now, 4) != 4 ||
            get32(now) != n - 1) {
            return false;
        }
    }
    count_ = n - 1;
    header_.recordCount = n - 1;
    dropCache();
    // The record is out once the count is back; a marker left after it misleads no reader.
    const char end = kEndOfFile;
    (void)writeAllAt(fd_, std::string_view(&end, 1), offsetOf(n));
    return true;
}

// end is where the end marker belongs, just after the last counted record. A file no longer than
// that has nothing past the count; a file longer than end+1 does. At exactly end+1 bytes, the last
// byte must be the marker.
bool DbfFile::pastCount() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t end = offsetOf(count_ + 1);
    if (size <= end) return false;
    if (size > end + 1) return true;
    char last = 0;
    return readAllAt(fd_, &last, 1, end) == 1 && last != kEndOfFile;
}

bool DbfFile::cutPastCount() {
    // Pending appends would be counted but not yet written, so the trim is refused then;
    // refreshCount makes it work from the count on disk.
    if (!writable_ || !pending_.empty()) return false;
    refreshCount();
    if (!pastCount()) return false;
    const std::uint64_t end = offsetOf(count_ + 1);
    // The marker first: a crash before the cut leaves the file as readers read it already.
    pwriteAll(&kEndOfFile, 1, end);
    // The file is cut to end+1 so the marker just written stays as its last byte.
    if (::ftruncate(fd_, static_cast<off_t>(end + 1)) != 0) {
        throw Error("Ошибка записи в таблицу " + name_ + ": " + writeFailureText(errno));
    }
    // A header that counts a last record cut short counts only the whole ones now.
    if (header_.recordCount != count_) writeHeaderCount(count_);
    header_.recordCount = count_;
    dropCache();
    return true;
}

void DbfFile::flushAppends() {
    flushPending();
}

// The batch's records and the end marker in one write, then the header's count and date in one
// more: the same order as a single append, so that a process dying between them leaves the
// header describing the records before the batch.
void DbfFile::flushPending() {
    if (pending_.empty()) return;
    const std::uint32_t first = pendingFirst_;
    // On failure the batch is dropped and count_ goes back to first-1, matching the header, which
    // never counted the batch. lostAppends_ records that rows were lost.
    try {
        pending_.push_back(kEndOfFile);
        pwriteAll(pending_.data(), pending_.size(), offsetOf(first));
        writeHeaderCount(count_);
    } catch (...) {
        // The header still counts the records before the batch.
        pending_.clear();
        lostAppends_ = true;
        count_ = first - 1;
        header_.recordCount = count_;
        dropCache();
        throw;
    }
    pending_.clear();
    dropCache();
}

void DbfFile::rereadCountForAppend() {
    // Under the header lock the count is written only after its records, so a count that has
    // not moved since we last saw it needs no check against the file's size.
    dropCache();
    std::uint32_t headerCount = 0;
    if (!headerCountMapped(headerCount)) {
        unsigned char c[4];
        if (!preadFully(fd_, reinterpret_cast<char*>(c), 4, 4, name_))
            corrupt(name_, "файл короче заголовка");
        headerCount = get32(c);
    }
    // When neither the header's count nor ours has changed, the size check of countFromSize is
    // skipped.
    if (headerCount == header_.recordCount && count_ == headerCount) return;
    header_.recordCount = headerCount;
    count_ = countFromSize(headerCount);
}

Date DbfFile::updateDate() {
    // The calendar date costs a time zone lookup: taken again only when the second changes.
    const std::time_t now = std::time(nullptr);
    // Today's date is looked up at most once a second; appends within the same second reuse it.
    if (now != dateSecond_ || dateCached_.isNull()) {
        dateCached_ = Date::today();
        dateSecond_ = now;
    }
    return dateCached_;
}

}  // namespace lv::xbase
