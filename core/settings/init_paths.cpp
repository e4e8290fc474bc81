#include "core/settings/init_paths.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "core/settings/settings.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

[[noreturn]] void cannotCreate(const fs::path& p, const std::error_code& ec) {
    throw Error("Ошибка ввода-вывода: не удалось создать папку " + p.string() + " (" +
                ec.message() + ")");
}

// The folder 'name' of 'parent' as it exists (any letter case), created with the exact name
// when missing.
fs::path ensureFolder(const fs::path& parent, std::string_view name) {
    if (auto found = findExisting(parent, name)) {
        if (isFolder(*found)) return *found;
        cannotCreate(parent / name, std::make_error_code(std::errc::not_a_directory));
    }
    const fs::path p = parent / name;
    std::error_code ec;
    fs::create_directory(p, ec);
    if (ec && !isFolder(p)) cannotCreate(p, ec);
    return p;
}

void ensureRoot(const fs::path& p) {
    if (isFolder(p)) return;
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec && !isFolder(p)) cannotCreate(p, ec);
}

fs::path absoluteOf(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a.lexically_normal();
}

// Without a trailing separator, so that "/data/ws/" and "/data/ws" name the same root.
fs::path withoutTrailingSeparator(fs::path p) {
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
    return p;
}

IniFile loadIniQuietly(const fs::path& path) {
    IniFile ini;
    try {
        ini.load(path);
    } catch (const Error&) {
        // An unreadable settings file reads as an empty one: every key takes its default.
    }
    return ini;
}

}  // namespace

std::string validImportFileName(std::string_view name) {
    if (name.find_first_of("<>\"[]|") != std::string_view::npos) return {};
    return std::string(name);
}

int deleteFolderFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!fs::is_directory(it->symlink_status(sec)) && !sec) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    int deleted = 0;
    for (const fs::path& f : files) {
        std::error_code rec;
        if (!fs::remove(f, rec) || rec) break;
        ++deleted;
    }
    return deleted;
}

bool interruptedSessionWaits(const DirectoryLayout& layout) {
    std::error_code ec;
    return fs::exists(layout.sessionRecord(), ec) || ec;
}

void clearRestartLeftovers(const DirectoryLayout& layout) {
    // SantCard/SCard.z#z stays: its lists were prepared by the operator and wait for the next
    // session, which moves what it sent into ASCard.z#z.
    deleteFolderFiles(layout.peredDir);
}

bool holdsWorkspace(const fs::path& root) {
    return findExisting(root, "Bases/SprMain.dbf").has_value();
}

DataRootChoice chooseDataRoot(const InitPathsInput& input) {
    // The argument only when it holds a workspace.
    if (!input.arguments.empty() && !input.arguments.front().empty()) {
        const fs::path arg = withoutTrailingSeparator(absoluteOf(input.arguments.front()));
        if (holdsWorkspace(arg)) return {arg, input.arguments.front()};
    }
    const fs::path& fallback =
        input.defaultDataRoot.empty() ? input.programDir : input.defaultDataRoot;
    return {withoutTrailingSeparator(absoluteOf(fallback)), {}};
}

void applyFolderOverrides(DirectoryLayout& l) {
    const ConfigFile mainIni(l.mainIni);
    const std::string root = trimmed(mainIni.text(cfg::PathRoot));
    if (root.empty() || withoutTrailingSeparator(absoluteOf(root)) != l.dataRoot) return;
    const std::pair<const cfg::TextKey*, fs::path*> folders[] = {
        {&cfg::PathBases, &l.basesDir}, {&cfg::PathDoc, &l.docDir},
        {&cfg::PathArhiv, &l.arhivDir}, {&cfg::PathPered, &l.peredDir},
        {&cfg::PathPriem, &l.priemDir}, {&cfg::PathModem, &l.binkDir},
    };
    for (const auto& [key, folder] : folders) {
        fs::path chosen = folderOverride(mainIni, *key);
        if (!chosen.empty()) *folder = withoutTrailingSeparator(absoluteOf(chosen));
    }
}

DirectoryLayout InitPaths(const InitPathsInput& input) {
    DirectoryLayout l;
    l.programDir = withoutTrailingSeparator(absoluteOf(input.programDir));
    l.programName = input.programName;

    // 1. The data root.
    DataRootChoice root = chooseDataRoot(input);
    l.dataRoot = std::move(root.root);
    l.dataRootArgument = std::move(root.argument);

    // 2. Beside the program.
    l.mainIni = resolvePath(l.programDir, "LVMain.ini");
    l.pluginsDir = ensureFolder(l.programDir, "PLUGINS");
    l.systemDir = resolvePath(l.programDir, "System");
    ensureRoot(l.dataRoot);

    // 3. The data folders, in this order. Log is not used by the start itself, but the day
    // change rotates logs into it and fails on a fresh root without it.
    l.basesDir = resolvePath(l.dataRoot, "Bases");
    l.docDir = ensureFolder(l.dataRoot, "Doc");
    l.arhivDir = ensureFolder(l.dataRoot, "Arhiv");
    l.cardListDir = ensureFolder(l.dataRoot, "SantCard");
    l.currencyDir = ensureFolder(l.dataRoot, "Currency");
    l.errorFilesDir = ensureFolder(l.dataRoot, "ErrorFiles");
    l.priemDir = ensureFolder(l.dataRoot, "Priem");
    l.peredDir = ensureFolder(l.dataRoot, "Pered");
    l.binkDir = resolvePath(l.dataRoot, "Bink");
    l.logDir = ensureFolder(l.dataRoot, "Log");
    applyFolderOverrides(l);
    l.docIni = resolvePath(l.docDir, l.programName + ".ini");

    // 5. The key folder.
    l.keyDir = loadIniQuietly(l.docIni).readString("Config", "PathKluch", "A:\\");

    // 4 and 6. Prepared salary-card lists and files prepared for a session that never ran do not
    // survive a restart; those of a session interrupted during its transfer wait for its
    // recovery, which clears them afterwards.
    if (!interruptedSessionWaits(l)) clearRestartLeftovers(l);

    // 7. Import tables.
    if (loadIniQuietly(l.mainIni).readInteger("Config", "Import", 0) == 1) {
        const IniFile import = loadIniQuietly(resolvePath(l.basesDir, "Import.ini"));
        l.creditFileName = validImportFileName(import.readString("Import", "CreditFileName"));
        l.debetFileName = validImportFileName(import.readString("Import", "DebetFileName"));
    }
    return l;
}

}  // namespace lv::core
