#pragma once
// The backup copy of a workspace: one zip archive per working date in the data root
// ("05032026.z#z"), holding the tables of Bases/ (all but the bank directory, which the bank
// replaces anyway), the settings and registers beside them, and the archive tables of Arhiv/.
//
// Invariants:
//   - a backup file on disk is always a whole zip archive: the archive is written to a temporary
//     file beside it and renamed over it (ZipArchive::commit), so a crash or a kill during a
//     backup leaves the previous file as it was;
//   - a backup holds the users table and stored passwords, so it is readable by its owner only
//     (mode 0600), also when an older backup of the same date was made with other permissions;
//   - entries are named by their path from the root of the file system, folders separated by '/',
//     the leading '/' left out (the drive letter of the Windows program is not stored either), so
//     a restore recognises Bases/ and Arhiv/ from the name alone;
//   - a later backup on the same working date goes into the same file and replaces the entries of
//     the same name; the copy taken before an archive purge gets a name of its own that no later
//     backup writes into (prePurgeBackupPath), so the purged documents stay recoverable.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"

namespace lv::core {

class TDM;

inline constexpr const char* kBackupExtension = ".z#z";
// The progress window of a backup.
inline constexpr const char* kBackupCaption = "Архивирование данных";
inline constexpr const char* kBackupCollectLabel = "Создание списка файлов";
inline constexpr const char* kBackupZipLabel = "Создание архива";
// While the tables are copied under their locks, before the archive reads the copies.
inline constexpr const char* kBackupCopyLabel = "Копирование таблиц";

// "ddmmyyyy" of the date ("05032026").
std::string backupDateText(Date date);
// The backup of the working date: DataRoot/ddmmyyyy.z#z.
std::filesystem::path backupPath(const DirectoryLayout& layout, Date workDate);
// The copy taken before an archive purge: DataRoot/ddmmyyyy_clearNN.z#z with the first NN from 00
// whose file does not exist. Its name begins with the date, so the restore wizard lists it.
std::filesystem::path prePurgeBackupPath(const DirectoryLayout& layout, Date workDate);

// What a file of a backup is, for the message that ends it.
enum class BackupGroup {
    Table,         // a table of Bases/
    Settings,      // a settings file or a register of Bases/ ("*.INI", "*.XML")
    ArchiveTable,  // a table of Arhiv/
};

// One file of a backup and the name it is stored under.
struct BackupEntry {
    std::filesystem::path file;
    std::string entryName;  // "home/user/LV/Bases/DOK.DBF"
    BackupGroup group = BackupGroup::Table;
};

// What a finished backup wrote: the file and how many files of each group went into it.
struct BackupReport {
    std::filesystem::path file;
    int tables = 0;
    int settings = 0;
    int archiveTables = 0;
    int total() const { return tables + settings + archiveTables; }
};
inline constexpr const char* kBackupDoneCaption = "Сообщение";
// The message that ends the command: that the copy was made, where it is and what it holds.
std::string backupFinishedText(const BackupReport& report, const DirectoryLayout& layout);

// The files of a backup in the order they are stored: every "*.DBF" of Bases/ except
// "BANK.DBF", every "*.INI" and every "*.XML" (the registers) of Bases/, every "*.DBF" of Arhiv/;
// extensions and BANK.DBF compared without regard to letter case, each group sorted by name.
// `collected` is told after each folder (50 after Bases/, 100 after Arhiv/).
std::vector<BackupEntry> collectBackupEntries(
    const DirectoryLayout& layout, const std::function<void(int percent)>& collected = {});

// The entry name of a file: its absolute path without the leading '/'.
std::string backupEntryName(const std::filesystem::path& file);

enum class BackupTarget {
    SameDate,  // the working date's file: created, or updated when it exists
    NewFile,   // a file that must not exist yet (taken with O_EXCL, never overwritten)
};

struct BackupSeams {
    // The pause before the progress window closes. Default: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> pause;
    // Told each time the archive has read a piece of a file (a window test slows the backup
    // down with it to watch the window). Default: nothing.
    std::function<void()> pieceRead = {};
};
// The second the finished gauge stays on screen.
void pauseBeforeClosing(const BackupSeams& seams);

// Writes the backup of the workspace into `target` under the progress window (caption
// "Архивирование данных"; "Создание списка файлов" while the files are listed, "Создание архива"
// while the archive is written; gauge 100 and a second's pause at the end). The window is closed
// also when the backup fails; errors propagate as lv::Error and leave any earlier file at
// `target` unchanged. The temporary archive of an earlier backup of `target` that was killed is
// removed first. Returns the number of entries written.
// `report`, when given, receives what was written.
int WriteBackup(const DirectoryLayout& layout, const std::filesystem::path& target,
                BackupTarget kind, Prompt& prompt, const BackupSeams& seams = {},
                BackupReport* report = nullptr);

// The command "Создание резервной копии" (also the exit dialog's "Сделать копию"): closes the data
// module's tables, writes the working date's backup and, once the progress window is closed,
// says so (backupFinishedText, an information box). Returns the file written.
std::filesystem::path CreateArxMItemClick(TDM& dm, Date workDate, Prompt& prompt,
                                          const BackupSeams& seams = {});
// The copy an archive purge takes first: as the command, into prePurgeBackupPath, without the
// message (the purge that follows ends with its own).
std::filesystem::path CreatePrePurgeBackup(TDM& dm, Date workDate, Prompt& prompt,
                                           const BackupSeams& seams = {});

}  // namespace lv::core
