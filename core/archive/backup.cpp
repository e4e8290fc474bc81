#include "core/archive/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/storage/data_module.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/locks.h"
#include "platform/zip/zip_archive.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kBackupMode = 0600;

std::string systemText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// The regular files of the folder matching the mask; symbolic links are left out, so a link
// placed in a data folder cannot pull a file from elsewhere into the copy.
std::vector<fs::path> plainFiles(const fs::path& dir, std::string_view mask) {
    std::vector<fs::path> out;
    for (fs::path& p : listMatching(dir, mask)) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) out.push_back(std::move(p));
    }
    return out;
}

// Takes the name of a backup that must be new: an empty file of mode 0600 made with O_EXCL, which
// the archive then replaces (libzip keeps the mode of the file it replaces).
void reserveNewFile(const fs::path& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kBackupMode);
    if (fd < 0) {
        const int err = errno;
        throw Error("Не удалось создать резервную копию " + target.string() + ": " +
                    systemText(err));
    }
    ::close(fd);
}

// What a backup killed while writing leaves: libzip's temporary archive, the target's name and
// six random letters or digits ("05032026.z#z.Ab12Cd"). A backup of hundreds of megabytes must
// not leave one behind at every interruption.
void removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = target.filename().string() + ".";
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        bool random = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i) {
            random = random && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        }
        std::error_code rec;
        if (random && it->is_regular_file(rec)) fs::remove(it->path(), rec);
    }
}

// How long a table's copy waits for the program that is changing it.
constexpr std::chrono::milliseconds kTableWait{5000};

// Where the tables are copied under their locks before the archive takes them: a folder of the
// owner's beside the backup, "05032026.z#z.copy", removed when the archive is written (and by
// the next backup when a kill left it).
class TableCopies {
  public:
    explicit TableCopies(const fs::path& target) : dir_(target.string() + ".copy") {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        if (::mkdir(dir_.c_str(), 0700) != 0) {
            const int err = errno;
            throw Error("Не удалось создать папку " + dir_.string() + ": " + systemText(err));
        }
    }
    ~TableCopies() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    TableCopies(const TableCopies&) = delete;
    TableCopies& operator=(const TableCopies&) = delete;

    // A copy of the table as its writers leave it: taken under a shared hold of the bytes they
    // lock (the open mark an exclusive user holds, the header an appender holds, and every
    // record an editor holds), so that no append, edit or pack is halfway through it.
    fs::path copy(const fs::path& table) {
        const int fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            throw Error("Не удалось открыть " + table.string() + ": " + systemText(err));
        }
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }  // the locks go with the file's last descriptor
        } closer{fd};
        const auto hold = [&](off_t offset, off_t length) {
            if (!xbase::lockRange(fd, offset, length, xbase::LockKind::Shared, kTableWait)) {
                throw Error("Таблица " + table.filename().string() +
                            " занята другой программой: резервная копия не создана");
            }
        };
        hold(xbase::kOpenLockOffset, 1);
        hold(xbase::kHeaderLockOffset, 1);
        unsigned char head[8] = {};
        if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)) {
            const std::uint32_t count = head[4] | (head[5] << 8) | (head[6] << 16) |
                                        (static_cast<std::uint32_t>(head[7]) << 24);
            // Record bytes lie below the header's; a count beyond them is no table's.
            if (count > 0 && count < xbase::kHeaderLockOffset) {
                hold(xbase::recordLockOffset(count), count);
            }
        }
        // The locks are the file's, whichever descriptor reads it.
        const fs::path to = dir_ / (std::to_string(++count_) + ".DBF");
        copyFile(table, to);
        // The entry keeps the table's own time, not the copy's.
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, to.c_str(), times, 0);
        }
        return to;
    }

  private:
    fs::path dir_;
    int count_ = 0;
};

bool isTable(const fs::path& file) {
    return equalNoCase(file.extension().string(), ".DBF");
}

}  // namespace

void pauseBeforeClosing(const BackupSeams& seams) {
    const std::chrono::seconds second(1);
    if (seams.pause) {
        seams.pause(second);
    } else {
        std::this_thread::sleep_for(second);
    }
}

std::string backupDateText(Date date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%04d", date.day(), date.month(), date.year());
    return text;
}

fs::path backupPath(const DirectoryLayout& layout, Date workDate) {
    const std::string name = backupDateText(workDate) + kBackupExtension;
    // An existing copy whatever the letter case of its name ("05032026.Z#Z" from a DOS tool).
    return resolvePath(layout.dataRoot, name);
}

fs::path prePurgeBackupPath(const DirectoryLayout& layout, Date workDate) {
    return layout.dataRoot / FindFreeFileName(layout.dataRoot, backupDateText(workDate) +
                                                                   "_clear%.2d" + kBackupExtension);
}

std::string backupEntryName(const fs::path& file) {
    std::string name = fs::absolute(file).lexically_normal().generic_string();
    const std::size_t first = name.find_first_not_of('/');
    return first == std::string::npos ? std::string() : name.substr(first);
}

std::vector<BackupEntry> collectBackupEntries(const DirectoryLayout& layout,
                                              const std::function<void(int)>& collected) {
    std::vector<BackupEntry> entries;
    auto add = [&](const fs::path& file, BackupGroup group) {
        entries.push_back({file, backupEntryName(file), group});
    };
    for (const fs::path& f : plainFiles(layout.basesDir, "*.DBF")) {
        if (!equalNoCase(f.filename().string(), "BANK.DBF")) add(f, BackupGroup::Table);
    }
    for (const fs::path& f : plainFiles(layout.basesDir, "*.INI")) add(f, BackupGroup::Settings);
    for (const fs::path& f : plainFiles(layout.basesDir, "*.XML")) add(f, BackupGroup::Settings);
    if (collected) collected(50);
    for (const fs::path& f : plainFiles(layout.arhivDir, "*.DBF")) {
        add(f, BackupGroup::ArchiveTable);
    }
    if (collected) collected(100);
    return entries;
}

std::string backupFinishedText(const BackupReport& r, const DirectoryLayout& layout) {
    const auto folder = [](const fs::path& dir) { return dir.lexically_normal().string(); };
    return "Резервная копия создана.\nФайл копии: " + r.file.string() +
           "\nСкопировано файлов: " + std::to_string(r.total()) + "\n - таблиц из папки " +
           folder(layout.basesDir) + ": " + std::to_string(r.tables) +
           "\n - файлов настроек и реестров: " + std::to_string(r.settings) +
           "\n - таблиц архива из папки " + folder(layout.arhivDir) + ": " +
           std::to_string(r.archiveTables) +
           "\nСправочник банков (BANK.DBF) не копируется: банк присылает его заново.";
}

namespace {

// The gauge of a pass over the files of a backup, by bytes: the label names the file at hand
// ("Создание архива: ADOK.DBF"), the gauge the share of all the bytes done. The window is told
// only when either changes, so a pass over a gigabyte says at most a hundred and some things.
class BytesGauge {
  public:
    BytesGauge(ProgressScope& progress, std::string label, std::uintmax_t total)
        : progress_(progress), label_(std::move(label)), total_(total) {
        progress_.label(label_);
        progress_.percent(0);
    }
    void file(const fs::path& file) {
        const std::string name = file.filename().string();
        if (name == file_) return;
        file_ = name;
        progress_.label(label_ + ": " + name);
    }
    void add(std::uintmax_t bytes) {
        done_ += bytes;
        const int percent =
            total_ == 0 ? 100
                        : static_cast<int>(std::min<std::uintmax_t>(done_, total_) * 100 / total_);
        if (percent == percent_) return;
        percent_ = percent;
        progress_.percent(percent);
    }

  private:
    ProgressScope& progress_;
    std::string label_;
    std::uintmax_t total_;
    std::uintmax_t done_ = 0;
    std::string file_;
    int percent_ = 0;
};

std::uintmax_t sizeOf(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

}  // namespace

int WriteBackup(const DirectoryLayout& layout, const fs::path& target, BackupTarget kind,
                Prompt& prompt, const BackupSeams& seams, BackupReport* report) {
    ProgressScope progress(prompt, kBackupCaption, kBackupCollectLabel);
    progress.percent(0);
    const std::vector<BackupEntry> entries =
        collectBackupEntries(layout, [&](int p) { progress.percent(p); });

    removeStaleTemporaries(target);
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if (kind == BackupTarget::NewFile || !exists) {
        reserveNewFile(target);
    } else if (::chmod(target.c_str(), kBackupMode) != 0) {
        // A copy made before copies were kept private: it becomes private before it grows.
        const int err = errno;
        throw Error("Не удалось открыть резервную копию " + target.string() + ": " +
                    systemText(err));
    }
    // An empty file is a name taken by a backup that was killed before its archive came in.
    const bool fresh = kind == BackupTarget::NewFile || !exists || fs::file_size(target, ec) == 0;
    try {
        TableCopies copies(target);
        // The tables first, each copied under its locks; then the archive, which reads the copies.
        std::vector<fs::path> sources;
        sources.reserve(entries.size());
        std::uintmax_t tableBytes = 0;
        std::uintmax_t totalBytes = 0;
        for (const BackupEntry& e : entries) {
            const std::uintmax_t size = sizeOf(e.file);
            totalBytes += size;
            if (isTable(e.file)) tableBytes += size;
        }
        {
            BytesGauge gauge(progress, kBackupCopyLabel, tableBytes);
            for (const BackupEntry& e : entries) {
                if (!isTable(e.file)) {
                    sources.push_back(e.file);
                    continue;
                }
                gauge.file(e.file);
                sources.push_back(copies.copy(e.file));
                gauge.add(sizeOf(sources.back()));
            }
        }
        ZipArchive zip(target, fresh ? ZipArchive::Mode::Create : ZipArchive::Mode::Update);
        BytesGauge gauge(progress, kBackupZipLabel, totalBytes);
        // The copies read are named by the files they stand for.
        std::unordered_map<std::string, fs::path> shownAs;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            shownAs.emplace(sources[i].string(), entries[i].file);
            // The old entry goes first: libzip would write a replaced entry at its own level 9
            // (see setDeflateLevel), which made a second backup of the day several times slower.
            zip.remove(entries[i].entryName);
            // Level 6, as zip and the DOS archivers use by default: libzip's own default (9) takes
            // several times as long on tables for an archive a few per cent smaller.
            zip.setDeflateLevel(zip.addFile(sources[i], entries[i].entryName), 6);
        }
        zip.setReadProgress([&](const fs::path& file, std::uint64_t bytes) {
            const auto it = shownAs.find(file.string());
            gauge.file(it == shownAs.end() ? file : it->second);
            gauge.add(bytes);
            if (seams.pieceRead) seams.pieceRead();
        });
        if (entries.empty() && fresh) {
            // An archive without entries is not written at all: keep an empty zip, so that the
            // name taken stays taken and the file reads as an (empty) archive.
            writeFileAtomic(target, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
            zip.discard();
        } else {
            zip.commit();
        }
    } catch (...) {
        // A reserved name that never received an archive is given back.
        if (fresh && fs::file_size(target, ec) == 0 && !ec) fs::remove(target, ec);
        throw;
    }
    progress.label(kBackupZipLabel);
    progress.percent(100);
    pauseBeforeClosing(seams);
    if (report) {
        *report = BackupReport{target};
        for (const BackupEntry& e : entries) {
            switch (e.group) {
                case BackupGroup::Table:
                    ++report->tables;
                    break;
                case BackupGroup::Settings:
                    ++report->settings;
                    break;
                case BackupGroup::ArchiveTable:
                    ++report->archiveTables;
                    break;
            }
        }
    }
    return static_cast<int>(entries.size());
}

namespace {

// The tables the program may hold open, closed so that what is copied is what is on disk.
void closeBackupTables(TDM& dm) {
    for (xbase::DbfTable* t :
         {&dm.DDok, &dm.DBank, &dm.DBankDok, &dm.DSprMain, &dm.DSDok, &dm.DSprNazPlt, &dm.DOtkaz,
          &dm.DArxBDok, &dm.DArxDok, &dm.DSprOsnov, &dm.dSprKlid, &dm.DSprTip, &dm.DSprKlass}) {
        t->close();
    }
}

}  // namespace

fs::path CreateArxMItemClick(TDM& dm, Date workDate, Prompt& prompt, const BackupSeams& seams) {
    closeBackupTables(dm);
    const fs::path target = backupPath(dm.layout(), workDate);
    BackupReport report;
    prompt.runLong(
        [&] { WriteBackup(dm.layout(), target, BackupTarget::SameDate, prompt, seams, &report); });
    prompt.info(kBackupDoneCaption, backupFinishedText(report, dm.layout()));
    return target;
}

fs::path CreatePrePurgeBackup(TDM& dm, Date workDate, Prompt& prompt, const BackupSeams& seams) {
    closeBackupTables(dm);
    const fs::path target = prePurgeBackupPath(dm.layout(), workDate);
    prompt.runLong([&] { WriteBackup(dm.layout(), target, BackupTarget::NewFile, prompt, seams); });
    return target;
}

}  // namespace lv::core
