#include "core/startup/leftover_files.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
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

// In the data root only the unfinished writes of the exchange session's own files: the sending
// record and the pins of packets of unknown delivery (anything else there is not ours).
bool sessionLeftover(const std::string& name) {
    if (!isAtomicWriteTempName(name)) return false;
    for (const std::string_view file : {kSessionRecordFile, kPinnedPacketsFile}) {
        if (name.size() > file.size() + 2 && name.compare(1, file.size(), file) == 0 &&
            name[file.size() + 1] == '.') {
            return true;
        }
    }
    return false;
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
    std::error_code ec;
    for (fs::directory_iterator it(l.dataRoot, ec), end; !l.dataRoot.empty() && !ec && it != end;
         it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec) || !sessionLeftover(it->path().filename().string())) continue;
        if (fs::remove(it->path(), fec)) ++removed;
    }
    return removed;
}

}  // namespace lv::core
