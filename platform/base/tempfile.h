#pragma once
// Temporary files and folders. Everything temporary lives in one private folder (mode 0700,
// under $TMPDIR or /tmp) made on first use and removed when the process exits normally, so that
// no other user can guess, read or replace what we write there.

#include <filesystem>
#include <string>
#include <string_view>

namespace lv {

// The process's private temporary folder; throws lv::Error when it cannot be created.
const std::filesystem::path& privateTempDir();

// A new empty file (mkstemp, mode 0600), open for writing, deleted by the destructor unless
// keep() was called.
class TempFile {
  public:
    // In the private temporary folder; the name ends with 'suffix' (e.g. ".dbf").
    explicit TempFile(std::string_view suffix = {});
    // In 'dir' (e.g. beside a file that will be replaced by rename); the name starts with
    // 'prefix' and ends with 'suffix'.
    TempFile(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix);
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The open descriptor, -1 after close().
    int fd() const { return fd_; }
    // Writes all of 'bytes' at the current position; throws lv::Error on failure.
    void write(std::string_view bytes);
    // Flushes the data to the disk (fsync); throws lv::Error on failure.
    void sync();
    // Closes the descriptor (the file stays until destruction); throws lv::Error on failure.
    void close();
    // Leaves the file on disk: the destructor only closes it.
    void keep() { keep_ = true; }

  private:
    void open(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix);
    void reset() noexcept;
    std::filesystem::path path_;
    int fd_ = -1;
    bool keep_ = false;
};

// A new empty folder (mkdtemp, mode 0700) in the private temporary folder, removed with all it
// holds by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() / name.
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    void reset() noexcept;
    std::filesystem::path path_;
};

}  // namespace lv
