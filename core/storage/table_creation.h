#pragma once
// Creation of the local tables a workspace lacks, and the file of every table.
//
// A table counts as present when a file of its name exists in its folder in any letter case
// ("Dok.dbf" is DOK.DBF); a present file is never touched. A new dBASE table is created as
// dBASE IV without an index (the index tags are made separately) with its fields in the listed
// order; a new register is its template written byte for byte. Errors of the file system or of
// the table engine propagate as lv::Error.

#include <filesystem>
#include <vector>

#include "core/settings/directory_layout.h"
#include "core/storage/table_schemas.h"

namespace lv::core {

// The tables a creation kind covers, in the order they are created:
//   0  all of them: the kinds 1, 2, 3, 4, 6, 7, 11, 10, 12, 13, 14, 15, 16 in turn
//   1 DOK, 2 SPRKLID, 3 NAZNPLT, 4 BANKDOK, 6 ADOK, 7 ABDOK, 10 SELFDOK,
//   11 SPRKLASS, SPROSNOV, SPRTIP, SPRSTAT, 12 BANK, 13 CURDOC, 14 CURMAIN, 15 QUERYDOC,
//   16 CURFILES, CURFROMBANK, FREEDOCSTOBANK, FREEDOCSFROMBANK,
//   17 the last three of these, 18 the last two, 19 FREEDOCSFROMBANK,
//   21 ACURDOC (made only when a currency order is first moved to the archive by force);
//   any other kind (5, 8, 9 among them): none.
std::vector<TableId> tablesOfKind(int kind);

// Creates every table of the kind whose file is missing and returns the ones it created.
// SPRKLASS gets its one row (KOD " 0") and CURMAIN its ruble row. An archive (ADOK, ABDOK) is
// created in the bases folder and then moved into the archive folder, a leftover file of its
// name in the bases folder being deleted first.
std::vector<TableId> createMissingTables(const DirectoryLayout& layout, int kind);

// The folder of the table in the layout.
const std::filesystem::path& tableFolder(const DirectoryLayout& layout, TableId id);

// The full path of the table's file: the existing file whatever the letter case of its name,
// otherwise the exact name a new file gets.
std::filesystem::path tablePath(const DirectoryLayout& layout, TableId id);

// The files kept beside a table while it is indexed, moved or rebuilt.
enum class TableFile {
    Table,        // the table itself (tablePath)
    Index,        // its index file ("DOK.CDX" beside "DOK.DBF"; xbase::indexFileFor)
    DayStaging,   // the rows a day change moves into the table, in its folder ("ADOK.NDY")
    UpgradeCopy,  // the rebuild's new table, in the bases folder ("zDOK.DBF")
    OldTable,     // the rebuild's copy of the old table, in the table's folder ("#DOK.DBF")
    OldIndex,     // and of its index ("#DOK.CDX")
    Transit,      // an archive on its way through the bases folder ("ABDOK.DBF")
};
// The file of that kind for the table: the existing file whatever the letter case of its name,
// otherwise the exact name a new file gets. Empty for a kind the table does not have (the
// rebuild's files of a table never rebuilt, the transit name of a table that is no archive).
std::filesystem::path tableFile(const DirectoryLayout& layout, TableId id, TableFile file);

}  // namespace lv::core
