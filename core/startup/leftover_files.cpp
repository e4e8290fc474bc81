#include "core/startup/leftover_files.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/startup/new_day.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/fileio.h"
#include "platform/xbase/dbf_file.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

bool processAlive(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool leftover(const std::string& name) {
    // Tables and indexes written whole (pack, zap, reindex, upgrade, the day change's staging
    // and new archives) carry the writer's process number.
    if (const auto owner = xbase::replacementFileOwner(name)) return !processAlive(*owner);
    return isAtomicWriteTempName(name) || IsDayChangeWorkFile(name) || IsUpgradeWorkFile(name);
}

}  // namespace

int RemoveLeftoverWorkFiles(const DirectoryLayout& l) {
    std::vector<fs::path> folders{l.basesDir, l.arhivDir, l.docDir, l.logDir, MailLogFolder(l)};
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    int removed = 0;
    for (const fs::path& dir : folders) {
        if (dir.empty()) continue;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fec;
            if (!it->is_regular_file(fec) || !leftover(it->path().filename().string())) continue;
            if (fs::remove(it->path(), fec)) ++removed;
        }
    }
    return removed;
}

}  // namespace lv::core
