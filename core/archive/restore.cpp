/*
 * Restores chosen files of a zip backup into the Bases and Arhiv folders of a workspace, and lists
 * backups and their entries for the wizard. readComponents turns each zip entry into a
 * RestoreComponent, picking its target folder from the entry's immediate parent folder and
 * recording why any entry is skipped. restore works in phases. It first unpacks every chosen entry
 * into a staging folder on the target's file system and builds its index tags there. It then holds
 * every existing target table exclusively, and only after that removes old indexes and renames
 * files into place, appending each success to the caller's replaced list. RestoreArxMItemClick
 * closes the data module's tables first and uses that list to tell a failed restore that changed
 * nothing from one that changed some files.
 */
#include "core/archive/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "core/storage/data_module.h"
#include "core/storage/table_maintenance.h"
#include "core/storage/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/locks.h"
#include "platform/xbase/table_writer.h"
#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_entry_name.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

// Any folder in Bases or Arhiv whose name starts with this prefix is treated as left over and
// deleted by the next StagingFolder, so no other file there may use it.
constexpr std::string_view kStagingPrefix = ".lvrestore-";

// Turns a saved errno value into its system message; callers copy errno into a local first because
// building the message strings may overwrite errno.
std::string errnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Case-sensitive suffix test, so both arguments must already be upper-cased. The size check comes
// first because a start position past the end makes substr throw, e.g. "DB" against ".DBF".
bool hasExtension(std::string_view upperName, std::string_view ext) {
    return upperName.size() >= ext.size() && upperName.substr(upperName.size() - ext.size()) == ext;
}

// Upper-cases first, so "dok.dbf" and "Dok.Dbf" both count as tables.
bool isTableFile(std::string_view name) {
    return hasExtension(upperAscii(name), ".DBF");
}

// The entries a backup never gives back: index files (rebuilt from the tables), the session
// journal and its archive, and the bank directory (the bank sends it anew).
bool neverListed(std::string_view upperName) {
    // Exact comparisons against upper-case literals on the base name only, so the folder in the
    // entry name never matters and e.g. "Doc/bank.dbf" is dropped as well.
    return hasExtension(upperName, ".CDX") || hasExtension(upperName, ".MDX") ||
           upperName == "LOG.SEC" || upperName == "LOG.Z#Z" || upperName == "BANK.DBF";
}

// A private folder beside the targets, on their file system, so that what is unpacked there is
// renamed into place. Removed with what is left in it at the end of the scope.
class StagingFolder {
  public:
    // Sweeps stale staging folders out of the parent, then creates a fresh one; failures of the
    // sweep are ignored and only a failed creation throws.
    explicit StagingFolder(const fs::path& parent) {
        // Folders left by a restore that was killed.
        std::error_code ec;
        // The error_code overloads keep an unreadable folder or entry from throwing: the loop just
        // stops once ec is set.
        for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().starts_with(kStagingPrefix)) {
                std::error_code rec;
                fs::remove_all(it->path(), rec);
            }
        }
        // mkdtemp replaces the six trailing X characters in place through the string's buffer and
        // creates the folder with mode 0700, so path_ is taken from pattern only after it
        // succeeds.
        std::string pattern = (parent / (std::string(kStagingPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            const int err = errno;
            // Throwing from the constructor means the destructor never runs, so no removal is
            // tried for a folder that was never made.
            throw Error("Не удалось создать временную папку в " + parent.string() + ": " +
                        errnoText(err));
        }
        path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing, even while an exception from the
    // restore unwinds. After a full restore only leftovers remain; after a failure everything
    // unpacked goes with it.
    ~StagingFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The table's file held exclusively on the open byte that every xBase open of it holds (see
// platform/xbase/locks.h): nobody has it open meanwhile, and nobody opens it until the hold ends.
// The file itself is not read, so a damaged table can be held and replaced too.
class TableFileHold {
  public:
    // A missing table throws Error here, which is why restore holds only targets that already
    // exist.
    explicit TableFileHold(const fs::path& table) {
        fd_ = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            const int err = errno;
            throw Error("Не удалось открыть таблицу " + table.string() + ": " + errnoText(err));
        }
        // A try, not a wait: if any open of the table holds the byte, the restore stops at once.
        // The descriptor is closed by hand because a constructor that throws gets no destructor
        // call.
        if (!xbase::tryLockRange(fd_, xbase::kOpenLockOffset, 1, xbase::LockKind::Exclusive)) {
            ::close(fd_);
            throw SharingError("Таблица " + table.filename().string() +
                               " открыта другой программой. Данные не восстановлены.");
        }
    }
    ~TableFileHold() { ::close(fd_); }  // closing the descriptor drops its locks
    TableFileHold(const TableFileHold&) = delete;
    TableFileHold& operator=(const TableFileHold&) = delete;

  private:
    int fd_ = -1;
};

// A relative name without "." or ".." components ('/' separators).
bool plainRelativeName(std::string_view name) {
    // Splits on '/' only, so callers pass the name after normalizedEntryName; e.g. "Bases/./z.DBF"
    // yields a "." fragment and is refused.
    if (!isSafeEntryName(name)) return false;
    for (std::string_view p : split(name, '/')) {
        if (p == "." || p == "..") return false;
    }
    return true;
}

// The staging folder sits in the target's own parent folder, so this rename stays on one file
// system and replaces an existing target in one step.
void renameInto(const fs::path& from, const fs::path& to) {
    if (fileOps().rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        throw Error("Не удалось записать файл " + to.string() + ": " + errnoText(err));
    }
}

// One component on its way in.
struct Staged {
    // Points into the caller's components vector, which outlives the restore call.
    const RestoreComponent* component;
    fs::path target;       // the file it replaces or becomes
    fs::path file;         // unpacked in the staging folder
    fs::path stagedIndex;  // its new index there, empty when the table has no tags
};

// Fills replaced as it goes instead of returning it, so when a later step throws the caller still
// knows which files were already swapped in.
void restore(const fs::path& archive, const std::vector<RestoreComponent>& components,
             const DirectoryLayout& layout, Prompt& prompt, const RestoreSeams& seams,
             std::vector<fs::path>& replaced) {
    ProgressScope progress(prompt, kRestoreCaption, kRestoreLabel);
    progress.percent(0);
    // One read handle serves every entry; its progress callback is reset for each entry below.
    ZipArchive zip(archive, ZipArchive::Mode::Read);

    std::vector<const RestoreComponent*> chosen;
    std::uint64_t total = 0;
    for (const RestoreComponent& c : components) {
        // BANK.DBF is dropped here too, by its upper-cased name, even when a caller builds a
        // checked, restorable component for it by hand.
        if (!c.Checked || !c.restorable() || c.FileName == "BANK.DBF") continue;
        chosen.push_back(&c);
        // The sum of the chosen sizes is the denominator of the progress percentage.
        total += c.FileSize;
    }

    // At most one staging folder per target folder, created on first use. The map owns them, so on
    // any throw their destructors remove everything unpacked so far.
    std::map<ComponentFolder, std::unique_ptr<StagingFolder>> staging;
    std::vector<Staged> staged;
    std::uint64_t done = 0;
    for (const RestoreComponent* c : chosen) {
        // The target folder comes from the component's folder value and the layout, not from
        // FilePath.
        const fs::path& folder =
            c->folder == ComponentFolder::Arhiv ? layout.arhivDir : layout.basesDir;
        auto& stage = staging[c->folder];
        if (!stage) stage = std::make_unique<StagingFolder>(folder);
        Staged s{c, resolvePath(folder, c->FileName), {}, {}};
        // The staged copy takes the target's own file name, so the index name derived from it
        // later matches the one derived from the target.
        s.file = stage->path() / s.target.filename();
        const auto entry = zip.find(c->entryName);
        // A checked component absent from the archive stops the restore before any target is
        // touched.
        if (!entry) throw Error("В архиве " + archive.string() + " нет файла " + c->entryName);
        progress.label(std::string(kRestoreLabel) + ": " + c->FileName);
        // p is the percent done of the current entry; e.g. total 1000, done 400, size 200 and p 50
        // give (400 + 100) * 100 / 1000 = 50. With total 0 it shows 100 instead of dividing by
        // zero.
        zip.setProgress([&](int p) {
            const std::uint64_t size = c->FileSize;
            progress.percent(total == 0 ? 100
                                        : static_cast<int>((done + size * p / 100) * 100 / total));
        });
        zip.extract(entry->index, s.file);
        done += c->FileSize;
        struct stat st {};
        // An existing target passes its permission bits to the staged file; 07777 keeps setuid,
        // setgid and sticky and drops the file type. A new target keeps whatever extract gave it,
        // and a failed chmod is ignored.
        if (::stat(s.target.c_str(), &st) == 0) ::chmod(s.file.c_str(), st.st_mode & 07777);
        // Tags are built on the staged copy, so a file that cannot be opened or indexed as a table
        // throws here, while no target has changed yet. Files with no known schema or no tags get
        // no staged index.
        if (isTableFile(s.file.filename().string())) {
            const TableSchema* schema = schemaOfFile(s.file.filename().string());
            if (schema != nullptr && !schema->tags.empty()) {
                progress.label(std::string(kRestoreIndexLabel) + ": " + c->FileName);
                xbase::DbfTable table(s.file.string());
                table.setExclusive(true);  // nobody else knows the staged file
                CreateIndexTags(table, true);
                table.close();
                s.stagedIndex = xbase::indexFileFor(s.file.string());
            }
        }
        staged.push_back(std::move(s));
    }

    // Every table that is replaced is held before the first one is.
    std::vector<std::unique_ptr<TableFileHold>> holds;
    for (const Staged& s : staged) {
        std::error_code ec;
        // Only tables that already exist are held, because TableFileHold throws on a missing file;
        // an error from exists counts as absent.
        if (isTableFile(s.target.filename().string()) && fs::exists(s.target, ec)) {
            // If a later hold throws, the vector's destructor releases the earlier ones and the
            // staging folders are removed, so nothing has changed.
            holds.push_back(std::make_unique<TableFileHold>(s.target));
        }
    }
    std::set<fs::path> folders;
    for (const Staged& s : staged) {
        const fs::path folder = s.target.parent_path();
        if (isTableFile(s.target.filename().string())) {
            // The old index describes other records: it goes before the table comes in.
            removeFileAnyCase(folder,
                              fs::path(xbase::indexFileFor(s.target.string())).filename().string());
        }
        renameInto(s.file, s.target);
        // Recorded right after its rename, so a failure on a later file still reports this one.
        replaced.push_back(s.target);
        if (!s.stagedIndex.empty()) {
            // The new index goes in only after its table, mirroring the removal of the old index
            // before it.
            renameInto(s.stagedIndex, xbase::indexFileFor(s.target.string()));
        }
        folders.insert(folder);
    }
    // Each distinct folder is synced once, after all renames and while the holds still keep every
    // replaced table closed to others.
    for (const fs::path& f : folders) syncFolder(f);
    // Releases every hold only now, after the sync.
    holds.clear();

    progress.percent(100);
    // The seams decide the pause; tests pass a function that returns at once.
    pauseBeforeClosing(seams);
}

}  // namespace

// Reads the first eight characters as a two-digit day, a two-digit month and a four-digit year:
// "05032026.z#z" gives 5, 3 and 2026, hence Date::fromYmd(2026, 3, 5). A non-digit among them or a
// shorter name gives nullopt, and fromYmd gives nullopt for a date like 29022025.
std::optional<Date> backupNameDate(std::string_view fileName) {
    if (fileName.size() < 8) return std::nullopt;
    int v[3] = {0, 0, 0};
    const int widths[3] = {2, 2, 4};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++pos) {
            const char ch = fileName[pos];
            if (ch < '0' || ch > '9') return std::nullopt;
            v[i] = v[i] * 10 + (ch - '0');
        }
    }
    return Date::fromYmd(v[2], v[1], v[0]);
}

std::vector<BackupListing> listBackups(const fs::path& folder) {
    std::vector<BackupListing> out;
    // Files whose name does not begin with a valid date are left out instead of failing the
    // listing.
    for (const fs::path& f : listMatching(folder, std::string("*") + kBackupExtension)) {
        if (const auto d = backupNameDate(f.filename().string())) out.push_back({*d, f});
    }
    // Newest first; stable_sort keeps listMatching's order among backups of one date.
    std::stable_sort(out.begin(), out.end(), [](const BackupListing& a, const BackupListing& b) {
        return a.Data > b.Data;
    });
    return out;
}

std::string componentNote(std::string_view upperFileName) {
    // Keys are upper-case literals and the lookup is exact, so callers pass the upper-cased name.
    // A name not listed here, such as "CURFILES.XML", is returned as its own description.
    static const std::map<std::string_view, std::string_view> notes = {
        {"DOK.DBF", "Документы в банк"},
        {"SPRKLID.DBF", "Справочник партнеров"},
        {"NAZNPLT.DBF", "Справочник назначений платежа"},
        {"BANKDOK.DBF", "Документы из банка"},
        {"SPRKLASS.DBF", "Справочник КБК"},
        {"SPROSNOV.DBF", "Справочник оснований платежа"},
        {"SPRTIP.DBF", "Справочник типов платежа"},
        {"SPRSTAT.DBF", "Справочник показателей статуса"},
        {"IMPORT.INI", "Конфигурация импорта"},
        {"SELFDOK.DBF", "Собственные документы"},
        {"OTKAZ.DBF", "Справочник отказов"},
        {"SPRMAIN.DBF", "Файл конфигурации системы"},
        {"ADOK.DBF", "Архив собственных документов"},
        {"ABDOK.DBF", "Архив документов из банка"},
        {"CURDOC.DBF", "Валютные документы в банк"},
        {"CURMAIN.DBF", "Конфигурация по валютным документам"},
        {"QUERYDOC.DBF", "Запросы архива документов"},
    };
    const auto it = notes.find(upperFileName);
    return it != notes.end() ? std::string(it->second) : std::string(upperFileName);
}

ComponentFolder componentFolder(std::string_view entryName) {
    // Names are normalized first, and names refused by plainRelativeName go nowhere before any
    // folder is looked at.
    const std::string name = normalizedEntryName(entryName);
    if (!plainRelativeName(name)) return ComponentFolder::None;
    const std::vector<std::string_view> fragments = split(name, '/');
    // A bare name like "DOK.DBF" has one fragment and "Bases/" ends in an empty one; neither is a
    // file inside a folder.
    if (fragments.size() < 2 || fragments.back().empty()) return ComponentFolder::None;
    // Only the immediate parent counts, in any letter case: "Bases/Sub/DOK.DBF" has parent SUB and
    // goes nowhere, while "home/user/LV/Bases/DOK.DBF" goes to Bases.
    const std::string parent = upperUtf8(fragments[fragments.size() - 2]);
    if (parent == "BASES") return ComponentFolder::Bases;
    if (parent == "ARHIV") return ComponentFolder::Arhiv;
    return ComponentFolder::None;
}

std::vector<RestoreComponent> readComponents(const fs::path& archive,
                                             const DirectoryLayout& layout) {
    ZipArchive zip(archive, ZipArchive::Mode::Read);
    std::vector<RestoreComponent> out;
    // Folder and upper-cased name pairs already taken, so two entries landing on the same target
    // file cannot both be restored; the first in archive order wins.
    std::set<std::pair<ComponentFolder, std::string>> seen;
    for (const ZipEntry& e : zip.entries()) {
        if (e.isFolder()) continue;
        const std::string name = normalizedEntryName(e.name);
        // The base name is what follows the last '/' of the normalized name.
        const std::size_t slash = name.rfind('/');
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        RestoreComponent c;
        // The stored name is kept unchanged because restore looks the entry up in the zip by it.
        c.entryName = e.name;
        c.FileName = upperUtf8(base);
        if (neverListed(c.FileName)) continue;
        c.NOTE = componentNote(c.FileName);
        c.FileDate = e.date;
        c.FileSize = e.size;
        c.folder = componentFolder(name);
        if (c.folder == ComponentFolder::None) {
            // Rerunning plainRelativeName tells the two None cases apart: a valid name in another
            // folder versus a name refused outright.
            c.skipReason = plainRelativeName(name)
                               ? "не восстанавливается: файл не из папки Bases или Arhiv"
                               : "не восстанавливается: недопустимое имя файла в архиве";
        } else if (!seen.insert({c.folder, c.FileName}).second) {
            c.folder = ComponentFolder::None;
            c.skipReason = "не восстанавливается: файл повторяется в архиве";
        } else {
            // FilePath and Checked are set only for restorable entries, so skipped ones stay
            // unchecked with an empty path.
            c.FilePath = c.folder == ComponentFolder::Arhiv ? layout.arhivDir : layout.basesDir;
            c.Checked = true;
        }
        out.push_back(std::move(c));
    }
    return out;
}

// On a throw the partial replaced list is lost with the exception; only RestoreArxMItemClick
// reports it.
std::vector<fs::path> RestoreComponents(const fs::path& archive,
                                        const std::vector<RestoreComponent>& components,
                                        const DirectoryLayout& layout, Prompt& prompt,
                                        const RestoreSeams& seams) {
    std::vector<fs::path> replaced;
    restore(archive, components, layout, prompt, seams, replaced);
    return replaced;
}

bool RestoreArxMItemClick(TDM& dm, const fs::path& archive,
                          const std::vector<RestoreComponent>& components, Prompt& prompt,
                          const RestoreSeams& seams) {
    // Every xBase open holds the open byte, so the module's own open tables would make the
    // exclusive holds fail. They are not reopened here, hence the restart message.
    for (xbase::DbfTable* t : dm.tables()) t->close();
    std::vector<fs::path> replaced;
    try {
        prompt.runLong([&] { restore(archive, components, dm.layout(), prompt, seams, replaced); });
    } catch (const Error& e) {
        // An error before the first rename changed nothing, so the program may go on and false is
        // returned.
        if (replaced.empty()) {
            prompt.error("Ошибка", e.what());
            return false;
        }
        // Some files were already swapped in, so the message lists them and true is returned
        // because the program must end.
        std::string names;
        for (const fs::path& p : replaced) names += "\n" + p.filename().string();
        prompt.error("Ошибка", std::string(e.what()) + "\nВосстановлены только файлы:" + names +
                                   "\nПерезапустите приложение");
        return true;
    }
    prompt.info("Сообщение", kRestoredText);
    return true;
}

}  // namespace lv::core
