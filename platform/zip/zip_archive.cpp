/*
 * Wraps a libzip handle in a ZipArchive that opens an archive for reading, updating or creating,
 * lists and finds entries, adds files or bytes, extracts entries through a temporary file, and
 * writes all changes with commit. At open each entry name is decoded and stored in byName_ under
 * the key nameKey builds, so lookups by any name giving the same key find the same entry;
 * addSource and remove keep that map in step. Names and comments are stored either as UTF-8 with
 * libzip's flag or as windows-1251 bytes under the CP437 flag, falling back to UTF-8 when libzip
 * refuses the bytes. Changes stay in the handle until commit, which closes it and syncs the file
 * and its folder; after commit or discard every call that needs the handle throws. libzip codes
 * that mean damaged data raise CorruptFileError, other failures Error.
 */
#include "platform/zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"
#include "platform/zip/zip_entry_name.h"

namespace lv {

namespace fs = std::filesystem;

namespace {

// Turns an errno value into the system's message text.
std::string systemText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// libzip's error codes that mean the archive's bytes are wrong rather than the system failing.
bool isDamage(int code) {
    switch (code) {
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_EOF:
        case ZIP_ER_MULTIDISK:
            return true;
        default:
            return false;
    }
}

// Appends libzip's message to what and picks the exception type through isDamage. error stays the
// caller's, which is why callers holding a local one catch, free it and rethrow.
[[noreturn]] void throwZipError(const std::string& what, zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    const std::string text = what + ": " + zip_error_strerror(error);
    if (isDamage(code)) throw CorruptFileError(text);
    throw Error(text);
}

// A stored name or comment as UTF-8: UTF-8 as it stands, anything else read as DOS text.
std::string decodeStored(std::string_view raw) {
    if (utf8::valid(raw)) return std::string(raw);
    return toUtf8(raw, CodePage::Cp866);
}

// Key for byName_: names that give the same key after normalizedEntryName and upperUtf8 refer to
// one entry.
std::string nameKey(std::string_view name) {
    return upperUtf8(normalizedEntryName(name));
}

// Reads the time as local time; a time localtime_r rejects or a date Date::fromYmd refuses gives a
// null DateTime. Seconds are capped at 59 because tm_sec can be 60.
DateTime fromTimeT(std::time_t t) {
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return {};
    const auto d = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    if (!d) return {};
    return DateTime(*d, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59));
}

// Builds a local time from the milliseconds of the day: 45296000 ms gives 12:34:56. tm_isdst -1
// lets mktime decide daylight saving.
std::time_t toTimeT(const DateTime& dt) {
    const int ms = dt.msecOfDay();
    std::tm tm{};
    tm.tm_year = dt.date().year() - 1900;
    tm.tm_mon = dt.date().month() - 1;
    tm.tm_mday = dt.date().day();
    tm.tm_hour = ms / 3600000;
    tm.tm_min = ms / 60000 % 60;
    tm.tm_sec = ms / 1000 % 60;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Used for the archive and, with O_DIRECTORY, for its folder, so both the data and the folder
// entry reach the disk; a path that cannot be opened is skipped.
void syncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: some file systems refuse it
    ::close(fd);
}

// Reports whole percentages of a fraction when they change; what the callback throws is dropped.
class PercentReporter {
  public:
    // Keeps only a reference, so the ZipProgress must outlive the reporter; each user builds one
    // on the stack for a single call.
    explicit PercentReporter(const ZipProgress& progress) : progress_(progress) {}
    void report(double fraction) {
        if (!progress_) return;
        // Sizes come from the archive's headers and may lie: keep the fraction within 0..1.
        if (!(fraction >= 0.0)) fraction = 0.0;
        if (fraction > 1.0) fraction = 1.0;
        // Truncates, so 0.999 reports 99 and 100 comes only at 1.0. last_ starts at -1 so the
        // first 0 is reported.
        const int percent = static_cast<int>(fraction * 100.0);
        if (percent == last_) return;
        last_ = percent;
        try {
            progress_(percent);
        } catch (...) {  // called back from libzip's C code, which no exception may cross
        }
    }
    // Plain function for libzip's C callback; self is the reporter commit registers.
    static void onZipProgress(zip_t*, double fraction, void* self) {
        static_cast<PercentReporter*>(self)->report(fraction);
    }

  private:
    const ZipProgress& progress_;
    int last_ = -1;
};

// Makes the folders of 'relative' under 'base', refusing anything on the way that is not a real
// folder (a symbolic link could lead the extraction out of 'base').
void makeFolders(const fs::path& base, const fs::path& relative) {
    fs::path current = base;
    // Walks the path one fragment at a time. lstat does not follow links, so a link, even to a
    // folder, is not a folder and is refused.
    for (const fs::path& fragment : relative) {
        current /= fragment;
        struct stat st {};
        if (::lstat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                throw Error("Не удалось извлечь файлы в " + base.string() + ": " +
                            current.string() + " не является папкой");
            }
            continue;
        }
        // Throws when lstat failed for a reason other than a missing path, or when mkdir failed
        // for a reason other than the folder appearing meanwhile.
        if (errno != ENOENT || (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)) {
            const int err = errno;
            throw Error("Не удалось создать папку " + current.string() + ": " + systemText(err));
        }
    }
}

// The data of a file added to an archive, read when the archive is written: libzip's own file
// source, but telling how many bytes it has read (ZipReadProgress).
class FileSource {
  public:
    // The progress pointer is shared with the archive; the callback it points to is tested only
    // when data is read.
    FileSource(fs::path file, std::shared_ptr<ZipReadProgress> progress)
        : file_(std::move(file)), progress_(std::move(progress)) {
        zip_error_init(&error_);
    }
    ~FileSource() {
        if (fd_ >= 0) ::close(fd_);
        zip_error_fini(&error_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Single entry point libzip calls for every command. ZIP_SOURCE_FREE is the last call and
    // deletes the object, so libzip owns it once zip_source_function succeeds.
    static zip_int64_t call(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* source = static_cast<FileSource*>(self);
        if (cmd == ZIP_SOURCE_FREE) {
            delete source;
            return 0;
        }
        return source->command(data, len, cmd);
    }

  private:
    // Keeps libzip's code and the current errno for ZIP_SOURCE_ERROR to hand back.
    zip_int64_t fail(int zipError) {
        zip_error_set(&error_, zipError, errno);
        return -1;
    }

    zip_int64_t command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
                return fd_ < 0 ? fail(ZIP_ER_OPEN) : 0;
            case ZIP_SOURCE_READ: {
                // Retries reads a signal interrupted; returning 0 tells libzip the file has ended.
                // The callback gets the path and each chunk's byte count, and anything it throws
                // is dropped.
                ssize_t n = 0;
                do {
                    n = ::read(fd_, data, len);
                } while (n < 0 && errno == EINTR);
                if (n < 0) return fail(ZIP_ER_READ);
                if (n > 0 && *progress_) {
                    try {
                        (*progress_)(file_, static_cast<std::uint64_t>(n));
                    } catch (...) {  // called back from libzip's C code
                    }
                }
                return n;
            }
            case ZIP_SOURCE_CLOSE:
                if (fd_ >= 0) ::close(fd_);
                fd_ = -1;
                return 0;
            case ZIP_SOURCE_SEEK: {
                // Takes the current position and, by moving to the end, the size; libzip then
                // computes the target from the seek request in data, and the file is moved there.
                const off_t at = ::lseek(fd_, 0, SEEK_CUR);
                const off_t size = ::lseek(fd_, 0, SEEK_END);
                if (at < 0 || size < 0) return fail(ZIP_ER_SEEK);
                const zip_int64_t to = zip_source_seek_compute_offset(
                    static_cast<zip_uint64_t>(at), static_cast<zip_uint64_t>(size), data, len,
                    &error_);
                if (to < 0 || ::lseek(fd_, to, SEEK_SET) < 0) return fail(ZIP_ER_SEEK);
                return 0;
            }
            case ZIP_SOURCE_TELL: {
                const off_t at = ::lseek(fd_, 0, SEEK_CUR);
                return at < 0 ? fail(ZIP_ER_TELL) : at;
            }
            case ZIP_SOURCE_STAT: {
                // Works before OPEN too, by stat on the path; only size and modification time are
                // reported.
                if (len < sizeof(zip_stat_t)) return fail(ZIP_ER_INVAL);
                struct stat st {};
                const int rc = fd_ >= 0 ? ::fstat(fd_, &st) : ::stat(file_.c_str(), &st);
                if (rc != 0) return fail(ZIP_ER_READ);
                auto* out = static_cast<zip_stat_t*>(data);
                zip_stat_init(out);
                out->size = static_cast<zip_uint64_t>(st.st_size);
                out->mtime = st.st_mtime;
                out->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_SUPPORTS:
                // Lists the commands this source handles; any other command gets ZIP_ER_OPNOTSUPP.
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    fs::path file_;
    std::shared_ptr<ZipReadProgress> progress_;
    int fd_ = -1;
    zip_error_t error_;
};

}  // namespace

ZipArchive::ZipArchive(const fs::path& path, Mode mode, ZipTextEncoding encoding)
    : path_(path), mode_(mode), encoding_(encoding) {
    int flags = 0;
    // Read opens read-only; Update creates a missing archive and keeps an existing one; Create
    // also empties an existing one.
    switch (mode) {
        case Mode::Read:
            flags = ZIP_RDONLY;
            break;
        case Mode::Update:
            flags = ZIP_CREATE;
            break;
        case Mode::Create:
            flags = ZIP_CREATE | ZIP_TRUNCATE;
            break;
    }
    int code = 0;
    zip_t* za = zip_open(path.c_str(), flags, &code);
    if (za == nullptr) {
        // A missing archive gets its own message; other codes go through throwZipError, and the
        // catch frees the local error before rethrowing.
        if (code == ZIP_ER_NOENT) throw Error("Архив " + path.string() + " не найден");
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        try {
            throwZipError("Не удалось открыть архив " + path.string(), &error);
        } catch (...) {
            zip_error_fini(&error);
            throw;
        }
    }
    za_.reset(za);
    // Fills byName_. try_emplace keeps the first index when two entries give the same key, and
    // entries with no name are skipped.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW) != nullptr) {
            byName_.try_emplace(nameKey(storedName(static_cast<std::uint64_t>(i))),
                                static_cast<std::uint64_t>(i));
        }
    }
}

ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

// za_ is empty after commit or discard, so every operation that needs the handle throws here.
zip_t* ZipArchive::handle() const {
    if (!za_) throw Error("Архив " + path_.string() + " уже закрыт");
    return za_.get();
}

zip_t* ZipArchive::writableHandle() const {
    zip_t* za = handle();
    if (mode_ == Mode::Read) throw Error("Архив " + path_.string() + " открыт только для чтения");
    return za;
}

// In Cp1251 mode strict is libzip's reading of the text under the format's rule. Pure ASCII, or
// text that reads back the same (flagged as UTF-8), is kept as it stands; anything else is taken
// as windows-1251 bytes.
std::string ZipArchive::decodeText(std::string_view raw, std::string_view strict) const {
    if (encoding_ == ZipTextEncoding::Utf8) return decodeStored(raw);
    const bool ascii = std::all_of(raw.begin(), raw.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Read by the format's rule, an unflagged non-ASCII text changes (437 to UTF-8); a flagged
    // one comes back as stored.
    if (ascii || raw == strict) return std::string(raw);
    return toUtf8(raw, CodePage::Cp1251);
}

std::string ZipArchive::encodeText(std::string_view text) const {
    if (encoding_ == ZipTextEncoding::Utf8) return std::string(text);
    return fromUtf8(text, CodePage::Cp1251);
}

zip_flags_t ZipArchive::encodeFlag() const {
    // 437 is libzip's only way to store bytes as they are without the flag. It refuses bytes that
    // happen to form valid UTF-8 (rare for 1251 text: its letters are lead bytes that would need
    // the punctuation range to follow); such a text is then stored as UTF-8 with the flag, which
    // every reader of the flag reads right (see storeText).
    return encoding_ == ZipTextEncoding::Utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
}

template <typename Store>
int ZipArchive::storeText(std::string_view text, Store store) const {
    const std::string bytes = encodeText(text);
    int rc = store(bytes, encodeFlag());
    if (rc != 0 && encoding_ == ZipTextEncoding::Cp1251) {
        rc = store(std::string(text), ZIP_FL_ENC_UTF_8);
    }
    return rc;
}

// An index with no name gives an empty string.
std::string ZipArchive::storedName(std::uint64_t index) const {
    zip_t* za = handle();
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return {};
    const std::string rawText(raw);
    const char* strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    return decodeText(rawText, strict == nullptr ? std::string_view() : std::string_view(strict));
}

void ZipArchive::failWith(const std::string& what, zip_error_t* error) const {
    throwZipError(what + " (архив " + path_.string() + ")", error);
}

// Returns nullopt when libzip cannot stat the index. Each field is set only when libzip marks it
// valid; the comment is decoded the same way as names.
std::optional<ZipEntry> ZipArchive::entryAt(std::uint64_t index) const {
    zip_t* za = handle();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0) return std::nullopt;
    ZipEntry e;
    e.index = index;
    if ((st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr) e.name = storedName(index);
    if ((st.valid & ZIP_STAT_SIZE) != 0) e.size = st.size;
    if ((st.valid & ZIP_STAT_COMP_SIZE) != 0) e.compressedSize = st.comp_size;
    if ((st.valid & ZIP_STAT_MTIME) != 0) e.date = fromTimeT(st.mtime);
    zip_uint32_t length = 0;
    const char* comment = zip_file_get_comment(za, index, &length, ZIP_FL_ENC_RAW);
    if (comment != nullptr) {
        const std::string raw(comment, length);
        zip_uint32_t strictLength = 0;
        const char* strict = zip_file_get_comment(za, index, &strictLength, ZIP_FL_ENC_STRICT);
        e.comment = decodeText(
            raw, strict == nullptr ? std::string_view() : std::string_view(strict, strictLength));
    }
    return e;
}

// Indices that fail to stat are skipped, so a position in the result need not equal the entry's
// index; use ZipEntry::index.
std::vector<ZipEntry> ZipArchive::entries() const {
    const zip_int64_t count = zip_get_num_entries(handle(), 0);
    std::vector<ZipEntry> out;
    for (zip_int64_t i = 0; i < count; ++i) {
        if (auto e = entryAt(static_cast<std::uint64_t>(i))) out.push_back(std::move(*e));
    }
    return out;
}

// Looks only in byName_, which holds the names seen at open plus those this object added, minus
// those it removed.
std::optional<std::uint64_t> ZipArchive::locate(std::string_view name) const {
    const auto it = byName_.find(nameKey(name));
    if (it == byName_.end()) return std::nullopt;
    return it->second;
}

std::optional<ZipEntry> ZipArchive::find(std::string_view name) const {
    const auto index = locate(name);
    if (!index) return std::nullopt;
    return entryAt(*index);
}

std::uint64_t ZipArchive::addFile(const fs::path& file, std::string_view entryName,
                                  const ZipAddOptions& options) {
    zip_t* za = writableHandle();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        throw Error("Не удалось добавить в архив " + path_.string() + " файл " + file.string() +
                    ": файл не найден");
    }
    // An empty entry name falls back to the file's own name.
    const std::string name = entryName.empty() ? file.filename().string() : std::string(entryName);
    // Until zip_source_function succeeds the FileSource is freed here; after that libzip frees it
    // with ZIP_SOURCE_FREE. The file itself is read only when the archive is written.
    auto* state = new FileSource(file, readProgress_);
    zip_source_t* source = zip_source_function(za, &FileSource::call, state);
    if (source == nullptr) {
        delete state;
        failWith("Не удалось добавить в архив файл " + file.string(), zip_get_error(za));
    }
    return addSource(source, name, options);
}

std::uint64_t ZipArchive::addBytes(std::string bytes, std::string_view entryName,
                                   const ZipAddOptions& options) {
    zip_t* za = writableHandle();
    // libzip keeps the buffer until commit(): hand it a copy that it frees itself.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (copy == nullptr) {
        throw Error("Недостаточно памяти для файла " + std::string(entryName) + " архива " +
                    path_.string());
    }
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(copy));
    zip_source_t* source = zip_source_buffer(za, copy, bytes.size(), 1);
    if (source == nullptr) {
        std::free(copy);
        failWith("Не удалось добавить в архив " + std::string(entryName), zip_get_error(za));
    }
    return addSource(source, entryName, options);
}

std::uint64_t ZipArchive::addSource(zip_source_t* source, std::string_view entryName,
                                    const ZipAddOptions& options) {
    zip_t* za = handle();
    const std::string name = normalizedEntryName(entryName);
    // The name is normalized before the check; a trailing '/' is refused because it would mark a
    // folder.
    if (!isSafeEntryName(name) || name.back() == '/') {
        zip_source_free(source);
        throw Error("Недопустимое имя файла в архиве: \"" + std::string(entryName) + "\"");
    }
    std::uint64_t index = 0;
    if (const auto existing = locate(name)) {
        index = *existing;
        // An existing entry keeps its index and gets the new data.
        if (zip_file_replace(za, index, source, 0) != 0) {
            zip_source_free(source);
            failWith("Не удалось заменить в архиве файл " + name, zip_get_error(za));
        }
        const std::string bytes = encodeText(name);
        const char* stored = zip_get_name(za, index, ZIP_FL_ENC_RAW);
        // The stored name is rewritten only when its raw bytes match neither the encoded nor the
        // UTF-8 form, such as when the new name gives the same key but is spelled differently.
        if (stored == nullptr || (bytes != stored && name != stored)) {
            if (storeText(name, [&](const std::string& b, zip_flags_t f) {
                    return zip_file_rename(za, index, b.c_str(), f);
                }) != 0) {
                failWith("Не удалось переименовать в архиве файл " + name, zip_get_error(za));
            }
        }
    } else {
        zip_int64_t added = -1;
        // added holds the last attempt's result; on failure libzip has not taken the source, so it
        // is freed here.
        storeText(name, [&](const std::string& b, zip_flags_t f) {
            added = zip_file_add(za, b.c_str(), source, f);
            return added < 0 ? -1 : 0;
        });
        if (added < 0) {
            zip_source_free(source);
            failWith("Не удалось добавить в архив файл " + name, zip_get_error(za));
        }
        index = static_cast<std::uint64_t>(added);
        byName_[nameKey(name)] = index;
    }
    // Comment and date are applied after the entry exists; if either throws, the added entry
    // remains.
    if (options.comment) setComment(index, *options.comment);
    if (options.date) setDate(index, *options.date);

    return index;
}

void ZipArchive::setComment(std::uint64_t index, std::string_view comment) {
    zip_t* za = writableHandle();
    // A zip comment's length field is 16 bits; an empty comment clears any existing one.
    if (comment.size() > 0xFFFF) {
        throw Error("Комментарий к файлу архива длиннее 65535 байт");
    }
    const int rc = comment.empty()
                       ? zip_file_set_comment(za, index, nullptr, 0, 0)
                       : storeText(comment, [&](const std::string& b, zip_flags_t f) {
                             return zip_file_set_comment(za, index, b.data(),
                                                         static_cast<zip_uint16_t>(b.size()), f);
                         });
    if (rc != 0) failWith("Не удалось записать комментарий к файлу архива", zip_get_error(za));
}

void ZipArchive::setDeflateLevel(std::uint64_t index, int level) {
    zip_t* za = writableHandle();
    if (zip_set_file_compression(za, index, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level)) !=
        0) {
        failWith("Не удалось задать сжатие файла архива", zip_get_error(za));
    }
}

void ZipArchive::setDate(std::uint64_t index, const DateTime& date) {
    zip_t* za = writableHandle();
    const int year = date.isNull() ? 0 : date.date().year();
    // The DOS date keeps the year minus 1980 in 7 bits (0 to 127), so 1980 to 2107; a null date
    // counts as year 0 and is refused.
    if (year < 1980 || year > 2107) {
        throw Error("Дата файла в архиве вне допустимых пределов (1980-2107): " + date.format());
    }
    const int ms = date.msecOfDay();
    // Year offset in bits 9-15, month in bits 5-8, day in bits 0-4.
    const auto dosDate = static_cast<zip_uint16_t>(((year - 1980) << 9) |
                                                   (date.date().month() << 5) | date.date().day());
    // Seconds are stored in two-second steps: 14:30:47 gives (14<<11)|(30<<5)|23 = 29655 and reads
    // back as 14:30:46.
    const auto dosTime = static_cast<zip_uint16_t>(((ms / 3600000) << 11) |
                                                   ((ms / 60000 % 60) << 5) | (ms / 1000 % 60 / 2));
    if (zip_file_set_dostime(za, index, dosTime, dosDate, 0) != 0) {
        failWith("Не удалось записать дату файла архива", zip_get_error(za));
    }
}

bool ZipArchive::remove(std::string_view name) {
    zip_t* za = writableHandle();
    const auto index = locate(name);
    if (!index) return false;
    if (zip_delete(za, *index) != 0) {
        failWith("Не удалось удалить из архива файл " + std::string(name), zip_get_error(za));
    }
    // Erases by the key, so the name need only give the same key as the stored one.
    byName_.erase(nameKey(name));
    return true;
}

// Streams the entry into a temporary file beside the target, then sets its mode and time, syncs it
// and renames it over the target; onBytes gets each chunk's size after it is written, and what it
// throws ends the extraction.
void ZipArchive::extractTo(std::uint64_t index, const fs::path& targetFile,
                           const std::function<void(std::uint64_t)>& onBytes) {
    zip_t* za = handle();
    const auto entry = entryAt(index);
    if (!entry)
        throw Error("В архиве " + path_.string() + " нет файла с номером " + std::to_string(index));
    if (entry->isFolder()) {
        throw Error("Элемент архива " + entry->name + " является папкой, а не файлом");
    }
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (zf == nullptr)
        failWith("Не удалось прочитать из архива файл " + entry->name, zip_get_error(za));
    // Closes the entry on any throw; it is cleared before the checked close below so the entry is
    // not closed twice.
    struct Closer {
        zip_file_t* zf;
        ~Closer() {
            if (zf != nullptr) zip_fclose(zf);
        }
    } closer{zf};

    const fs::path dir = targetFile.has_parent_path() ? targetFile.parent_path() : fs::path(".");
    const mode_t mode = replacementFileMode(targetFile);
    TempFile temp(dir, ".lvzip-", ".tmp");
    std::string buffer(65536, '\0');
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
            throwZipError("Архив " + path_.string() + " повреждён: файл " + entry->name,
                          zip_file_get_error(zf));
        }
        if (n == 0) break;
        temp.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (onBytes) onBytes(static_cast<std::uint64_t>(n));
    }
    closer.zf = nullptr;
    // zip_fclose reports errors found at the end of the data with their own code, which decides
    // between CorruptFileError and Error.
    if (const int code = zip_fclose(zf); code != 0) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        const std::string what =
            "Архив " + path_.string() + " повреждён: файл " + entry->name + ": " + text;
        if (isDamage(code)) throw CorruptFileError(what);
        throw Error(what);
    }
    if (::fchmod(temp.fd(), mode) != 0) {
        const int err = errno;
        throw Error("Ошибка записи в файл " + targetFile.string() + ": " + systemText(err));
    }
    if (!entry->date.isNull()) {
        // UTIME_OMIT leaves the access time; the modification time comes from the entry's date and
        // a failure is ignored.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {toTimeT(entry->date), 0}};
        ::futimens(temp.fd(), times);
    }
    temp.sync();
    temp.close();
    if (fileOps().rename(temp.path().c_str(), targetFile.c_str()) != 0) {
        const int err = errno;
        throw Error("Не удалось записать файл " + targetFile.string() + ": " + systemText(err));
    }
    // Reached only after the rename succeeded.
    temp.keep();
}

void ZipArchive::extract(std::uint64_t index, const fs::path& targetFile) {
    const auto entry = entryAt(index);
    // Progress is measured against the uncompressed size from the header; a size of 0 reports 100
    // with the first chunk.
    const std::uint64_t total = entry ? entry->size : 0;
    std::uint64_t done = 0;
    PercentReporter reporter(progress_);
    reporter.report(0);
    extractTo(index, targetFile, [&](std::uint64_t n) {
        done += n;
        reporter.report(total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
    });
    reporter.report(1.0);
}

void ZipArchive::extract(std::uint64_t index, const fs::path& targetFile,
                         const ZipExtractLimit& limit) {
    const auto entry = entryAt(index);
    const std::string name = entry ? entry->name : std::to_string(index);
    // At least 1, so the ratio division below cannot divide by zero.
    const std::uint64_t packed = entry ? std::max<std::uint64_t>(entry->compressedSize, 1) : 1;
    std::uint64_t done = 0;
    extractTo(index, targetFile, [&](std::uint64_t n) {
        done += n;
        // Checked after each chunk of at most 65536 bytes has been written, so the count can pass
        // the limit by up to one chunk before the throw.
        if (done > limit.maxBytes) {
            throw Error("Архив " + path_.string() + ": файл " + name + " больше " +
                        std::to_string(limit.maxBytes >> 20) + " МБ, не распакован");
        }
        // The ratio counts only past ratioFloor bytes: with 1000 packed bytes and 5000000 written,
        // the integer ratio 5000 is compared with maxRatio.
        if (done > limit.ratioFloor && done / packed > limit.maxRatio) {
            throw Error("Архив " + path_.string() + ": файл " + name +
                        " сжат в недопустимое число раз, не распакован");
        }
    });
}

// Looks the name up by key and extracts with progress, without limits.
void ZipArchive::extract(std::string_view name, const fs::path& targetFile) {
    const auto index = locate(name);
    if (!index) {
        throw Error("В архиве " + path_.string() + " нет файла " + std::string(name));
    }
    extract(*index, targetFile);
}

std::vector<fs::path> ZipArchive::extractAll(const fs::path& targetDir) {
    const std::vector<ZipEntry> list = entries();
    std::vector<fs::path> relative;
    relative.reserve(list.size());
    std::uint64_t total = 0;
    // Every name is turned into a relative path before anything is written, so one bad name
    // refuses the whole archive with nothing extracted.
    for (const ZipEntry& e : list) {
        try {
            relative.push_back(entryRelativePath(e.name));
        } catch (const Error& error) {
            throw Error("Архив " + path_.string() + " не распакован. " + error.what());
        }
        total += e.size;
    }
    std::error_code ec;
    fs::create_directories(targetDir, ec);
    if (ec) throw Error("Не удалось создать папку " + targetDir.string() + ": " + ec.message());

    PercentReporter reporter(progress_);
    reporter.report(0);
    std::uint64_t done = 0;
    std::vector<fs::path> written;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A folder entry only makes its folders; for a file the parent folders are made first,
        // each refused if it is not a real folder.
        if (list[i].isFolder()) {
            makeFolders(targetDir, relative[i]);
            continue;
        }
        makeFolders(targetDir, relative[i].parent_path());
        const fs::path target = targetDir / relative[i];
        extractTo(list[i].index, target, [&](std::uint64_t n) {
            done += n;
            reporter.report(total == 0 ? 1.0
                                       : static_cast<double>(done) / static_cast<double>(total));
        });
        written.push_back(target);
    }
    reporter.report(1.0);
    return written;
}

// Reads the entire entry into memory; on a read error the entry is closed before the exception
// leaves.
std::string ZipArchive::read(std::uint64_t index) {
    zip_t* za = handle();
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (zf == nullptr) failWith("Не удалось прочитать файл из архива", zip_get_error(za));
    std::string out;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer, sizeof buffer);
        if (n < 0) {
            try {
                throwZipError("Архив " + path_.string() + " повреждён", zip_file_get_error(zf));
            } catch (...) {
                zip_fclose(zf);
                throw;
            }
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    zip_fclose(zf);
    return out;
}

void ZipArchive::commit() {
    zip_t* za = handle();
    PercentReporter reporter(progress_);
    // The reporter lives on this stack frame, so the callback is registered only when progress is
    // wanted and removed again on failure.
    if (progress_) {
        zip_register_progress_callback_with_state(za, 0.01, &PercentReporter::onZipProgress,
                                                  nullptr, &reporter);
    }
    if (zip_close(za) != 0) {
        // The archive stays open and unchanged on disk; the destructor discards the changes.
        zip_register_progress_callback_with_state(za, 0.01, nullptr, nullptr, nullptr);
        failWith("Не удалось записать архив", zip_get_error(za));
    }
    (void)za_.release();  // zip_close freed it
    byName_.clear();
    if (mode_ != Mode::Read) {
        std::error_code ec;
        // Read mode and an archive file absent after close skip the sync.
        if (fs::exists(path_, ec)) {
            syncPath(path_, 0);
            syncPath(path_.has_parent_path() ? path_.parent_path() : fs::path("."), O_DIRECTORY);
        }
    }
}

// Drops the handle and the name map; afterwards every call that needs the handle throws.
void ZipArchive::discard() {
    za_.reset();
    byName_.clear();
}

}  // namespace lv
