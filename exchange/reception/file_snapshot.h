#pragma once
// All or nothing for a change spread over several files: before an answer from the bank touches
// its tables, the files of those tables (a DBF with its index, a register) are copied aside; when
// the change fails halfway, the copies are put back, so that a failed answer leaves every table
// as it was and the same answer can be applied again later. The tables must be closed when
// restore() runs.

#include <filesystem>
#include <vector>

#include "platform/base/tempfile.h"

namespace lv::exchange {

class FileSnapshot {
  public:
    // Copies every existing file of the list; a file that does not exist is removed again by
    // restore(). Throws lv::Error when a copy cannot be made (nothing has changed then).
    explicit FileSnapshot(const std::vector<std::filesystem::path>& files);
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;

    // Puts every file back as it was when the snapshot was taken. Never throws; true when every
    // file was put back.
    bool restore() noexcept;

  private:
    struct Entry {
        std::filesystem::path file;
        std::filesystem::path copy;  // empty: the file did not exist
    };
    TempDir dir_;
    std::vector<Entry> entries_;
};

// The files of a DBF table: the table and its index.
std::vector<std::filesystem::path> tableFiles(const std::filesystem::path& table);

}  // namespace lv::exchange
