#pragma once
// Zip archives on libzip: open or create, add files (with or without a stored folder path) with
// a comment and a date per entry, replace and delete entries, list them, extract one or all.
//
// Changes are collected in memory and written by commit(): libzip writes a temporary file beside
// the archive and renames it over the old one, so a failure or a crash leaves the old archive or
// the new one, never half of one. An archive left with no entries is not written at all: commit()
// then removes the file. A file added with addFile() is read only by commit(), so it must stay in
// place until then.
//
// Names and comments are UTF-8 in memory. New ones are written with the zip format's UTF-8 flag
// when they are not plain ASCII; stored ones without that flag that are not valid UTF-8 are read
// as DOS (866) text, as the DOS and Windows archivers wrote them. An archive opened with
// ZipTextEncoding::Cp1251 instead writes names and comments as Windows (1251) bytes without the
// flag and reads every unflagged one as 1251: the form the bank's side reads the salary-card list
// archives in (their comments are shown there as they are, CR LF included). The rare text whose
// 1251 bytes form valid UTF-8 is stored as UTF-8 with the flag instead (libzip stores no such
// bytes unflagged).
//
// Entry dates are DOS dates: local time, seconds in steps of two, years 1980 to 2107.
//
// Extraction places entries under a target folder only when their names are safe (see
// zip_entry_name.h): an absolute name or one climbing out with ".." is refused with lv::Error,
// and nothing is written through a symbolic link found inside the target folder.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/date.h"

namespace lv {

struct ZipEntry {
    std::uint64_t index = 0;  // position in the archive, for extract() and read()
    std::string name;         // as stored: folders separated by '/'
    std::uint64_t size = 0;   // uncompressed
    std::uint64_t compressedSize = 0;
    DateTime date;        // DOS date and time of the entry (local time)
    std::string comment;  // the entry's own comment, "" when it has none
    bool isFolder() const { return !name.empty() && name.back() == '/'; }
};

struct ZipAddOptions {
    // The entry's comment; nullopt leaves the comment of a replaced entry as it was (a new entry
    // has none), "" removes it.
    std::optional<std::string> comment;
    // The entry's date; nullopt takes the file's modification time (now for addBytes).
    std::optional<DateTime> date;
};

// Percentage 0..100 of the running commit() or extraction, reported when it changes. Anything
// it throws is ignored: a progress display must not stop the work.
using ZipProgress = std::function<void(int percent)>;

// Bytes of the files added with addFile() that the running commit() has read: called after
// each read with the file and how many more of its bytes were read. Anything it throws is
// ignored, as for ZipProgress.
using ZipReadProgress = std::function<void(const std::filesystem::path& file, std::uint64_t bytes)>;

// Bounds on what one entry of an archive from outside may unpack to. The bytes are counted as
// they are written, so an entry whose stored sizes lie is stopped all the same, and nothing
// beyond the bound ever reaches the disk.
struct ZipExtractLimit {
    std::uint64_t maxBytes = std::uint64_t{64} << 20;
    // Unpacked bytes per byte of the entry's compressed data; checked once the output passes
    // ratioFloor, since small texts compress far better than this without harm.
    std::uint64_t maxRatio = 100;
    std::uint64_t ratioFloor = std::uint64_t{1} << 20;
};

// How an archive stores the names and comments it writes, and reads those without the UTF-8 flag.
enum class ZipTextEncoding {
    Utf8,    // UTF-8 with the flag; unflagged stored texts: UTF-8 when valid, otherwise 866
    Cp1251,  // 1251 bytes without the flag; unflagged stored texts: 1251
};

class ZipArchive {
  public:
    enum class Mode {
        Read,    // an existing archive, read only
        Update,  // an existing archive, or a new one when the file does not exist
        Create,  // a new empty archive that replaces any file of that name on commit()
    };

    // Throws lv::Error when the archive cannot be opened (missing for Read, no access) and
    // lv::CorruptFileError when the file is not a readable zip archive.
    ZipArchive(const std::filesystem::path& path, Mode mode,
               ZipTextEncoding encoding = ZipTextEncoding::Utf8);
    // Discards changes that were not committed.
    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool isOpen() const { return za_ != nullptr; }

    // The entries in archive order (deleted ones left out).
    std::vector<ZipEntry> entries() const;
    // The entry of that name, letter case ignored ('\' taken as '/'); nullopt when none.
    std::optional<ZipEntry> find(std::string_view name) const;

    // Adds 'file' as the entry 'entryName' ("Folder/Name.txt" stores a folder path; empty: the
    // file's base name without a folder). An entry of the same name (letter case ignored) is
    // replaced and takes the new name's spelling. Returns the entry's index. Throws lv::Error
    // for a name that is not safe (see zip_entry_name.h) or a file that cannot be read.
    std::uint64_t addFile(const std::filesystem::path& file, std::string_view entryName = {},
                          const ZipAddOptions& options = {});
    // Adds bytes held in memory as the entry 'entryName', as addFile does.
    std::uint64_t addBytes(std::string bytes, std::string_view entryName,
                           const ZipAddOptions& options = {});
    void setComment(std::uint64_t index, std::string_view comment);
    // Deflates the entry at level 1 (fastest) to 9 (smallest) when written; without it an entry
    // gets libzip's default, which is 9. libzip forgets the level of an entry that replaced one
    // whose data was deflated too, and writes the default: where the level matters, remove() the
    // old entry before adding the new one.
    void setDeflateLevel(std::uint64_t index, int level);
    // Throws lv::Error for a date outside 1980..2107.
    void setDate(std::uint64_t index, const DateTime& date);
    // Deletes the entry of that name (letter case ignored); false when there is none.
    bool remove(std::string_view name);

    // Extracts the entry to exactly 'targetFile' (written beside it and renamed into place, its
    // modification time set to the entry's date). The stored name plays no portion. Throws
    // lv::CorruptFileError when the entry's data is damaged; 'targetFile' is then unchanged.
    void extract(std::uint64_t index, const std::filesystem::path& targetFile);
    // The same for the entry of that name (letter case ignored); lv::Error when there is none.
    void extract(std::string_view name, const std::filesystem::path& targetFile);
    // The same under a limit: lv::Error as soon as the entry outgrows it; 'targetFile' is then
    // unchanged and the portion written is gone.
    void extract(std::uint64_t index, const std::filesystem::path& targetFile,
                 const ZipExtractLimit& limit);
    // Extracts every entry under 'targetDir' (made when missing) with its stored folders.
    // Every name is checked before anything is written: one unsafe name refuses the whole
    // extraction with lv::Error. Returns the files written.
    std::vector<std::filesystem::path> extractAll(const std::filesystem::path& targetDir);
    // The uncompressed bytes of one entry (small entries only).
    std::string read(std::uint64_t index);

    void setProgress(ZipProgress progress) { progress_ = std::move(progress); }
    // Takes effect for the files added from now on.
    void setReadProgress(ZipReadProgress progress) { *readProgress_ = std::move(progress); }

    // Writes the changes (nothing is written without changes) and closes the archive.
    void commit();
    // Closes the archive without writing.
    void discard();

  private:
    struct Discard {
        void operator()(zip_t* za) const { zip_discard(za); }
    };
    zip_t* handle() const;
    zip_t* writableHandle() const;
    std::uint64_t addSource(zip_source_t* source, std::string_view entryName,
                            const ZipAddOptions& options);
    std::optional<std::uint64_t> locate(std::string_view name) const;
    std::optional<ZipEntry> entryAt(std::uint64_t index) const;
    void extractTo(std::uint64_t index, const std::filesystem::path& targetFile,
                   const std::function<void(std::uint64_t)>& onBytes);
    [[noreturn]] void failWith(const std::string& what, zip_error_t* error) const;
    // A stored name or comment as UTF-8; 'strict' is the same text as libzip reads it by the
    // zip format's rule (the flag's UTF-8, otherwise 437), which tells whether the flag is set.
    std::string decodeText(std::string_view raw, std::string_view strict) const;
    // A UTF-8 name or comment as the bytes to store, and the libzip flag to store them with.
    std::string encodeText(std::string_view text) const;
    zip_flags_t encodeFlag() const;
    // Calls store(bytes, flag) with the text as encodeText gives it, and for a 1251 archive once
    // more with the UTF-8 text and the flag when libzip refuses those bytes; store's result.
    template <typename Store>
    int storeText(std::string_view text, Store store) const;
    std::string storedName(std::uint64_t index) const;

    std::filesystem::path path_;
    Mode mode_ = Mode::Read;
    ZipTextEncoding encoding_ = ZipTextEncoding::Utf8;
    std::unique_ptr<zip_t, Discard> za_;
    // Upper-cased name -> index of the live entries, for lookups that ignore letter case.
    std::unordered_map<std::string, std::uint64_t> byName_;
    ZipProgress progress_;
    // Held by the sources of the files added as well, which may outlive a moved-from archive.
    std::shared_ptr<ZipReadProgress> readProgress_ = std::make_shared<ZipReadProgress>();
};

}  // namespace lv
