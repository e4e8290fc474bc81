/*
 * Copies each existing listed file into the snapshot's temporary directory, and on restore writes
 * each copy back over its file and deletes the files that had no copy; tableFiles pairs a DBF path
 * with its index path.
 */
#include "exchange/reception/file_snapshot.h"

#include <string>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/xbase/table_writer.h"

namespace lv::exchange {

namespace fs = std::filesystem;

FileSnapshot::FileSnapshot(const std::vector<fs::path>& files) {
    int n = 0;
    for (const fs::path& file : files) {
        if (file.empty()) continue;
        Entry e{file, {}};
        std::error_code ec;
        if (fs::exists(file, ec)) {
            // n counts existing files only, so the copies are named 0.copy, 1.copy and so on, with
            // no gaps for missing files.
            e.copy = dir_ / (std::to_string(n++) + ".copy");
            copyFile(file, e.copy);
        }
        entries_.push_back(std::move(e));
    }
}

bool FileSnapshot::restore() noexcept {
    bool ok = true;
    for (const Entry& e : entries_) {
        try {
            if (e.copy.empty()) {
                std::error_code ec;
                fs::remove(e.file, ec);
                // A failed removal makes the result false, but the later entries are still
                // restored.
                if (ec) ok = false;
            } else {
                // Written beside and renamed over, so that the file is never half restored.
                writeFileAtomic(e.file, readFile(e.copy));
            }
        } catch (const Error&) {
            ok = false;
        }
    }
    return ok;
}

std::vector<fs::path> tableFiles(const fs::path& table) {
    if (table.empty()) return {};
    return {table, fs::path(xbase::indexFileFor(table.string()))};
}

}  // namespace lv::exchange
