#pragma once
// Loading the accounting program's client-bank exchange file into the documents to the bank.
//
// The file is text, one "key=value" or one section word a line, lines ending in CR LF, LF or CR. It
// is read in the Windows code page unless its header says "Кодировка=DOS" (the format allows
// it), then in the DOS code page. Each document section ("СекцияДокумент=..." up to a line that
// is exactly "КонецДокумента") becomes at most one row of DOK in state "0" (imported); the
// document list checks those rows afterwards. Everything outside the sections is skipped.
//
// Each section ends in one of four ways, which the load counts:
//   - stored: a new row of DOK;
//   - account mismatch: the payer account is not the client's (an empty filter accepts any);
//   - duplicate: DOK already has a row with the same key (see DokKey), a row of an earlier load
//     or one stored earlier by this load;
//   - error: a number, date or amount that does not read, a value holding a control character
//     (named with its line in the result), a document with none of the fields
//     that tell one document from another, or (LoadDocument alone) a row that could not be
//     written. Loading a file, a row that cannot be written ends the load instead (see
//     LoadExchangeFile).
// Only a stored document leaves a row: the others never add one, so that an interrupted or
// failed load leaves no half-made or refused documents behind.
//
// Amounts are read as whole kopecks from their text ("1500.50" is 150050 kopecks), with "." or
// "," as the decimal point and never through the locale or a floating-point number; an amount
// with a fraction of a kopeck is an error, not rounded.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "rubdocs/exchange1c/exchange1c_dok_keys.h"
#include "rubdocs/exchange1c/exchange1c_lines.h"
#include "rubdocs/exchange1c/exchange1c_section.h"

namespace lv::rubdocs::ex1c {

// Called now and then during long work with what is done of the total; may be empty.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

struct LoadCounts {
    int stored = 0;
    int accountMismatch = 0;
    int duplicates = 0;
    int errors = 0;

    bool operator==(const LoadCounts&) const = default;
};

// What a load came to: its counts, and what the user is told besides them.
struct LoadReport : LoadCounts {
    LoadReport() = default;
    // Implicit: the counts alone are the report of a load that said nothing more.
    LoadReport(const LoadCounts& counts) : LoadCounts(counts) {}

    // Why the load ended before the file's end: DOK refused a write (a full disk, a file-size
    // limit). The counts are then those of the documents up to the last row on disk; the
    // documents after it are not counted, and a second load of the file takes them up.
    std::string stopReason;
    // Documents refused for a control character (a NUL, a line end of another kind) in a value,
    // each as "строка 57: управляющий символ в значении Плательщик1", the first few of them.
    std::vector<std::string> errorNotes;
};

// Loads every document section of `file` into `dok` (the DOK table). `account` is the filter
// (empty accepts every payer account). A row DOK refuses to write ends the load: every document
// counted as stored is then a row of DOK, whole and in its index (an index a failed write left
// marked is rebuilt by the table's next open), and LoadReport::stopReason says why. Throws
// lv::Error with "Нет доступа к файлу " + name when
// the file is missing, and with "Нет доступа к файлу базы данных " + the table's file name when
// the table fails outside a document's own handling. `dok` is opened for the load when it is
// closed, and closed again. `progress` hears the bytes read of the file's bytes.
LoadReport LoadExchangeFile(const std::filesystem::path& file, const std::string& account,
                            data::Dataset& dok, const Progress& progress = {});

inline constexpr const char* kLoadStoppedText = "Загрузка прервана: ";
inline constexpr const char* kRefusedValuesText =
    "Не подгружены документы с недопустимыми символами:";
inline constexpr const char* kLoadRestText =
    "Остальные документы файла не загружены. Устраните причину и загрузите файл ещё раз: "
    "уже загруженные документы будут пропущены как дубликаты.";

// The message shown after a load, with the four counters (and why it stopped, when it did).
std::string LoadResultText(const LoadCounts& counts);
std::string LoadResultText(const LoadReport& report);

// ---- the pieces of a load

// What LoadDocument made of a section.
enum class LoadResult : int {
    Stored = 1,
    AccountMismatch = 0,
    Error = -1,
    Duplicate = -2,
};
// Loads one document section (its lines, without the opening and closing lines) into `dok`,
// which is open. A stored row's key is added to `keys`. The project's errors of a document (a
// value that does not read, a row that cannot be written) give Error, never an exception; an
// exception leaves only when a row that failed to be written could not be taken back.
LoadResult LoadDocument(std::span<const std::string> lines, const std::string& account,
                        data::Dataset& dok, DokKeys& keys);

}  // namespace lv::rubdocs::ex1c
