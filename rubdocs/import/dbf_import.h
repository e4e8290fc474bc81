#pragma once
// The import of payment orders from another program's DBF table into the documents to the bank
// (DOK): the records are appended to a working copy of DOK (Doc/tmpdok.dbf with its index
// Doc/tmpdok.cdx), which replaces DOK, and then leave the source table. The dialog that picks the
// source, the count and the field mapping, and the list opened afterwards come in as functions.
//
// No record is ever lost and none arrives twice:
//   - DOK is held exclusively for the whole command, so nobody writes into it between the copy
//     and its replacement; a DOK another program holds (the controller's program) refuses the
//     import before anything changes.
//   - The source is held exclusively from the copy to its clearing, so what was copied is what
//     is removed.
//   - DOK is replaced before the source is cleared, never the other way round: a crash between
//     the two leaves the records in both, not in neither. To keep the next import from bringing
//     them in again, the clearing owed is recorded (Doc/tmpdok.clr: the source, the count and a
//     digest of the records copied) before DOK is replaced, and removed once the source is
//     cleared. The next import first settles a record it finds: when DOK did take the records
//     (the working copy is gone, renamed into DOK) and the source still begins with exactly
//     those records, they are removed from it; otherwise the source is left alone.
//   - The index goes in before the table (both renames in one folder): a crash between leaves the
//     old DOK beside an index that recorded another record count, which the next open rebuilds.
//   - The source is cleared in one rewrite (a new file renamed over it) or, when nothing is left,
//     deleted: a failure leaves it with all its records or without exactly those copied, never
//     part-way. Both need the right to change the source's folder, which is tried (a file made
//     and removed there) before anything changes: a folder that refuses it refuses the import.
//     A clearing that fails all the same keeps its record, and the next import settles it
//     first; when that fails too the user is asked whether to give the clearing up (the records
//     are then his to remove), so that no state needs a hand in the files to end.
//
// Only the document's content comes from the source: CopyRecords clears the state, the marks,
// the numbers, the keys and the controller's signature of every row it appends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/directory_layout.h"
#include "platform/base/prompt.h"
#include "platform/xbase/dbf_table.h"

namespace lv::rubdocs {

inline constexpr const char* kImportCaption = "Импорт документов";
inline constexpr const char* kImportIniName = "Import.ini";  // in the bases folder
inline constexpr const char* kImportSection = "Import";
inline constexpr const char* kWorkCopyName = "tmpdok.dbf";  // in the settings folder (Doc/)
inline constexpr const char* kWorkIndexName = "tmpdok.cdx";
inline constexpr const char* kPendingClearName = "tmpdok.clr";

inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kCopyFailedText = "Во время подгрузки возникли ошибки";
inline constexpr const char* kLoadedCaption = "Подгрузка завершена успешно";
inline constexpr const char* kClearFailedText =
    "Возникли ошибки при очистке базы импортируемых платежек";
// Asked when a clearing owed by an earlier import still fails.
inline constexpr const char* kForgetClearQuestion =
    "Эти записи уже перенесены в документы в банк: чтобы они не попали туда ещё раз, удалите их "
    "из файла сами.\n\nБольше не пытаться очистить этот файл?";
inline constexpr const char* kDokBusyText =
    "Ошибка совместного доступа. Закройте программу контролера";
inline constexpr const char* kMissingDestinationText = "Не найден файл - ";

// "Количество подгруженных платежных документов: 3 шт."
std::string loadedText(int count);
// "Файл <name> не существует"
std::string missingSourceText(const std::string& name);
// Why a source whose folder does not let it be cleared is refused before anything changes.
std::string sourceNotClearableText(const std::string& name, const std::string& reason);

// ---- the dialog's settings: Bases/Import.ini [Import]

struct ImportSettings {
    std::string fileName;  // ImportFileName: the last source
    int noRecs = 1;        // NoRecs: the last count typed (1 when missing or not a number)

    static ImportSettings read(const std::filesystem::path& iniFile);
    void write(const std::filesystem::path& iniFile) const;
};

// ---- the field mapping

// One row of the mapping grid: a source field and the destination field it feeds, one blank
// when it feeds none.
struct MappingRow {
    std::string source;
    std::string destination = " ";
};

// The field names of a table file, in order. Raises lv::Error when it cannot be read.
std::vector<std::string> TableFieldNames(const std::string& tablePath);
// A row per source field in its order, its destination the destination field of the same name
// (letter case ignored) in the destination's spelling, else one blank.
std::vector<MappingRow> MappingRowsFor(const std::vector<std::string>& sourceFields,
                                       const std::vector<std::string>& destinationFields);
// "SRC=DST" for every row whose two names are not blank (names trimmed).
std::vector<std::string> MappingLines(const std::vector<MappingRow>& rows);
// Whether the grid is filled again for the file chosen: never filled, another file, or a name
// with a blank or "-" in it (such a name counts as different every time).
bool MappingNeedsRefill(bool filled, const std::string& filledFor, const std::string& chosen);

// ---- the command

// What the dialog returns on OK.
struct ImportRequest {
    std::string sourceFile;
    int recCount = 0;                   // 0: every record; otherwise the first recCount
    int mode = 0;                       // "Append": records are always appended
    std::vector<std::string> mappings;  // "SRC=DST" lines
};

struct DbfImportSeams {
    // Shows the dialog over the working copy; false on Cancel.
    std::function<bool(xbase::DbfTable& destination, ImportRequest& request)> dialog;
    // Opens the list of documents to the bank with the check of imported documents.
    std::function<void()> openCheckedList;
};

enum class ImportResult {
    Refused,           // DOK held by another program, or an earlier clearing still fails
    Cancelled,         // nothing changed
    CopyFailed,        // nothing changed in DOK or the source
    Imported,          // DOK has the rows, the source is cleared of them
    SourceNotCleared,  // DOK has the rows; the source still has them, its clearing recorded
};

// The command "Импорт документов" on the data module's DOK dataset (closed during the command
// and closed afterwards).
ImportResult ImportDocuments(const core::DirectoryLayout& layout, xbase::DbfTable& dok,
                             Prompt& prompt, const DbfImportSeams& seams);

// Settles a clearing an earlier import left recorded (see the unit's comment). True when there
// was none, it is settled, or the user gave it up when asked; false when the source cannot be
// cleared and the user keeps the clearing owed.
bool SettlePendingClear(const core::DirectoryLayout& layout, Prompt& prompt);

// Empty when the source's folder lets the source be cleared (rewritten and renamed, or
// deleted); otherwise why not.
std::string SourceClearingRefusal(const std::filesystem::path& source);

// The digest of the first `count` records not deleted of an open table (natural order, the
// bytes as stored): what the clearing record keeps to know the records again.
std::uint64_t FirstRecordsDigest(xbase::DbfTable& table, int count);

}  // namespace lv::rubdocs
