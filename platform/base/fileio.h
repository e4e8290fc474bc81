#pragma once
// Whole-file reads and writes. Failures throw lv::Error with a Russian text naming the file.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace lv {

// The whole content of the file.
std::string readFile(const std::filesystem::path& path);

// Replaces the file (or creates it) so that a crash leaves either the old content or the new one:
// writes a temporary file in the same folder, flushes it, renames it over 'path' and flushes the
// folder. An existing file's permission bits are kept; a new file gets 0666 less the umask.
void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);
// True when `fileName` has the form of the temporary files writeFileAtomic writes and renames:
// "." + the file's name + "." + six random letters or digits + ".tmp" (what a process killed
// while writing leaves behind).
bool isAtomicWriteTempName(std::string_view fileName);

// Copies the content of 'from' to 'to', replacing 'to' when it exists.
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

// A file descriptor, closed when it goes out of scope; get() is negative when there is none
// (a failed ::open, whose errno is left as it was).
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
