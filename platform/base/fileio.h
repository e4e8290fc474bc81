#pragma once
// Whole-file reads and writes. Failures throw lv::Error with a Russian text naming the file.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lv {

// ---- the file operations of the storage engine
//
// Tables, index files, replacement files and temporary files are opened, read, written, flushed
// and renamed through fileOps(), so that a test can put in a set of its own that fails or tears
// a chosen call and show what an I/O error at that point leaves on disk. This class is the real
// thing: each call is the POSIX call of its name, returning what it returns and setting errno
// the same way. A replacement overrides what it wants to disturb and calls these for the rest.
// Locks (fcntl), fstat and stat stay direct calls: no fault of theirs changes a file.
class FileOps {
  public:
    FileOps() = default;
    virtual ~FileOps() = default;
    FileOps(const FileOps&) = delete;
    FileOps& operator=(const FileOps&) = delete;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void* out, std::size_t size);
    virtual ssize_t pread(int fd, void* out, std::size_t size, off_t offset);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
    virtual int fsync(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
};

// The operations in use: the POSIX ones unless a FileOpsOverride is in scope.
FileOps& fileOps() noexcept;

// Puts `ops` in place of the file operations of the whole process for its lifetime, then puts
// back what was there before. For tests: set it up while no other thread does file I/O.
class FileOpsOverride {
  public:
    explicit FileOpsOverride(FileOps& ops) noexcept;
    ~FileOpsOverride();
    FileOpsOverride(const FileOpsOverride&) = delete;
    FileOpsOverride& operator=(const FileOpsOverride&) = delete;

  private:
    FileOps* previous_;
};

// Writes all of `bytes` at `offset` through fileOps(), going on after an interrupted or short
// write: 0, or the errno of the failure (a write that makes no progress counts as EIO).
int writeAllAt(int fd, std::string_view bytes, std::uint64_t offset) noexcept;
// The same at the descriptor's position.
int writeAll(int fd, std::string_view bytes) noexcept;
// Reads `size` bytes at `offset` through fileOps(), going on after an interrupted or short read:
// how many were read (fewer only where the file ends), or -1 with errno set.
ssize_t readAllAt(int fd, char* out, std::size_t size, std::uint64_t offset) noexcept;

// Flushes a folder's entries (a file just created or renamed in it) to the disk. A file system
// that cannot flush a folder, and a folder we may not read, are let be; any other failure throws
// lv::Error, since the rename it was to make lasting may not survive a crash.
void syncFolder(const std::filesystem::path& dir);

// The whole content of the file.
std::string readFile(const std::filesystem::path& path);

// Replaces the file (or creates it) so that a crash leaves either the old content or the new one:
// writes a temporary file in the same folder, flushes it, renames it over 'path' and flushes the
// folder. An existing file's permission bits are kept; a new file gets 0666 less the umask.
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);
// The same with the permission bits given (a file holding a secret: 0600 from its creation on).
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode);
// The same for content made piece by piece: 'produce' hands each piece to the writer it is
// given, in order, so that a large file is never held whole in memory. An exception from
// 'produce' leaves the file as it was (the temporary file is removed) and passes on.
using PieceWriter = std::function<void(std::string_view piece)>;
void writeFileAtomic(const std::filesystem::path& path,
                     const std::function<void(const PieceWriter& write)>& produce);
// True when `fileName` has the form of the temporary files writeFileAtomic writes and renames:
// "." + the file's name + "." + six random letters or digits + ".tmp" (what a process killed
// while writing leaves behind).
bool isAtomicWriteTempName(std::string_view fileName);

// Creates the folder and the folders above it that are missing; throws lv::Error when one cannot
// be created (a file of that name stands in the way, no permission).
void createFolders(const std::filesystem::path& dir);

// Copies the content of 'from' to 'to', replacing 'to' when it exists. The copy gets the source's
// permission bits less the process's umask.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves 'from' to 'to', replacing 'to' when it exists: a rename, or a copy and a delete when the
// two lie on different file systems.
void moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The permission bits for a file written in place of 'path': the existing file's, or for a new
// file 0666 less the process's umask (read without changing it).
mode_t replacementFileMode(const std::filesystem::path& path);

// Deletes every file of the folder named `fileName` whatever its letter case ("DOK.CDX" and
// "Dok.cdx"); throws lv::Error when one cannot be deleted.
void removeFileAnyCase(const std::filesystem::path& folder, std::string_view fileName);

// A file descriptor, closed (through fileOps()) when it goes out of scope; get() is negative
// when there is none (a failed open, whose errno is left as it was).
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

}  // namespace lv
