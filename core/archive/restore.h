#pragma once
// Restoring tables from a backup copy (core/archive/backup.h): the list of the backups of a folder,
// the components of one backup, and their restore.
//
// An entry is restored only into Bases/ or Arhiv/ of the workspace, judged by the folder that
// holds it in the stored name ("…/Bases/DOK.DBF", "LV\ARHIV\ADOK.DBF": any letter case, '/' or
// '\'), under its own base name. An entry in any other folder, with an absolute name, or with a
// "." or ".." component is listed with the reason it is skipped and never written anywhere.
// The bank directory ("BANK.DBF") is never restored, nor index files and the session journal.
//
// The restore is all or nothing as far as the disk lets it be: every chosen entry is first
// unpacked (and a table's index tags built) in a private folder beside its target; a damaged
// archive stops the restore there with nothing changed. Then every target table is taken
// exclusively (a table another program holds stops the restore, nothing changed), and each file
// is renamed into place: a table's old index goes first, then the table, then its new index, so
// no moment shows a table beside an index of other records.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/backup.h"
#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"

namespace lv::core {

class TDM;

inline constexpr const char* kNoBackupsText = "Архивные копии не найдены!";
inline constexpr const char* kRestoreCaption = "Восстановление данных с копии";
inline constexpr const char* kRestoreLabel = "Распаковка архива";
// While a restored table gets its index tags.
inline constexpr const char* kRestoreIndexLabel = "Создание индексов";
inline constexpr const char* kRestoredText = "Данные восстановлены. Перезапустите приложение";

// A backup of a folder (ArxRxMemoryData).
struct BackupListing {
    Date Data;                        // "Архив за"
    std::filesystem::path ArxivFile;  // "Файл"
};

// The date of a backup's file name: its first eight characters as ddmmyyyy; nullopt otherwise.
std::optional<Date> backupNameDate(std::string_view fileName);

// Every "*.z#z" file of the folder (extension in any letter case) whose name begins with a date,
// newest first (equal dates by name).
std::vector<BackupListing> listBackups(const std::filesystem::path& folder);

// The folder of the workspace an entry is restored into.
enum class ComponentFolder { None, Bases, Arhiv };

// One entry of a backup as the wizard shows it (rxComp).
struct RestoreComponent {
    std::string entryName;  // as stored
    std::string FileName;   // the base name upper-cased
    std::string NOTE;       // the description
    DateTime FileDate;
    std::uint64_t FileSize = 0;
    ComponentFolder folder = ComponentFolder::None;
    std::filesystem::path FilePath;  // the folder restored into; empty when skipped
    bool Checked = false;
    // Why the entry cannot be restored; empty when it can.
    std::string skipReason;
    bool restorable() const { return skipReason.empty(); }
};

// The description of a component by its upper-cased file name ("DOK.DBF" "Документы в банк");
// the name itself for any other file.
std::string componentNote(std::string_view upperFileName);

// Where an entry goes, by the folder holding it; None also for unsafe names.
ComponentFolder componentFolder(std::string_view entryName);

// The components of the backup: one per entry except folders, "*.CDX", "*.MDX", "LOG.SEC",
// "LOG.Z#Z" and "BANK.DBF"; restorable ones checked, the others unchecked with their reason.
// Throws lv::Error when the archive cannot be read.
std::vector<RestoreComponent> readComponents(const std::filesystem::path& archive,
                                             const DirectoryLayout& layout);

// The pause before the progress window closes, as for a backup.
using RestoreSeams = BackupSeams;

// Restores the checked restorable components of the archive under the progress window
// ("Восстановление данных с копии", "Распаковка архива"), rebuilding the index tags of every
// table that has them. Returns the files replaced or created; throws lv::Error (nothing changed
// on disk when it comes before the first rename).
std::vector<std::filesystem::path> RestoreComponents(
    const std::filesystem::path& archive, const std::vector<RestoreComponent>& components,
    const DirectoryLayout& layout, Prompt& prompt, const RestoreSeams& seams = {});

// OK of the wizard: closes the data module's tables and restores; then says "Данные
// восстановлены. Перезапустите приложение" (caption "Сообщение"). True when the program must now
// end (something was restored). An error is shown and gives false.
bool RestoreArxMItemClick(TDM& dm, const std::filesystem::path& archive,
                          const std::vector<RestoreComponent>& components, Prompt& prompt,
                          const RestoreSeams& seams = {});

}  // namespace lv::core
