#pragma once
// Upkeep of the local tables: the rebuild of a table written by an older version (fields missing
// or narrower), the CDX index tags of every table, the pack (removal of deleted records) and the
// zap (removal of all records), and the recovery of a rebuild that a crash interrupted.
//
// A rebuild never leaves a workspace without its table: the new file is written complete as
// "z" + name, the old table is renamed to "#" + name, and only then is the new file moved in.
// RecoverInterruptedUpgrades, run at start before any table is created, puts back a table that
// is missing beside its "#" copy (or a complete "z" copy).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/directory_layout.h"
#include "core/storage/data_module.h"
#include "core/storage/table_schemas.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {

// ---- field widths

// The declared width of the field in the table's file; 0 when the table has no such field, or
// its file is missing or cannot be read. Reads the header of a closed table without opening it
// (so another program holding the table changes nothing), the structure of an open one.
int FieldWidth(std::string_view fieldName, const xbase::DbfTable& table);

// ---- upgrade

// What a rebuild works on: the workspace's folders and the data module's dataset of the table.
// The kinds and their files are in the tables' schema rows (table_schemas.h): 1 SPRKLASS, 2 DOK,
// 3 BANKDOK, 4 ADOK and 5 ABDOK (old copies in the archive folder), 6 SELFDOK, 7 SPRMAIN (its
// old copy deleted once the new table is in place), 8 CURDOC, 9 SPRKLID, 12 BANK, 14 CURMAIN;
// every "z" file lies in the bases folder.
struct UpgradeTarget {
    const DirectoryLayout& layout;
    TableId table;
    xbase::DbfTable& dataset;

    // The table of the rebuild kind with its dataset in the data module; nullopt for the kinds
    // without a table (0, 10, 11, 13, 15 and above).
    static std::optional<UpgradeTarget> of(TDM& dm, int kind);
};

// Rebuilds the target's table with its current field list, keeping every record (values
// copied between fields of the same name, new fields empty, dropped fields gone, deleted records
// left out). The table is held exclusively while it is copied and replaced, so the rebuild
// fails with lv::SharingError while another program has it open. Afterwards the table has no
// index file; the start-up's index step makes its tags. SPRMAIN then gets the bank's FTP server
// in an empty FTPADR and 1021 in an empty FTPPORT. A table that has no rebuild kind is left alone.
void UpgradeTable(const UpgradeTarget& target);

// True when `fileName` is the copy a rebuild writes beside its target when a move must cross
// file systems ("." + the target's name + ".move"): what a rebuild cut short leaves behind.
bool IsUpgradeWorkFile(std::string_view fileName);

// Puts back the tables an interrupted rebuild left missing: a table whose file is gone is
// restored from its "#" copy (with its index file), or else from a complete "z" file (or, for
// an archive, from the copy on its way through the bases folder). Files are renamed, never
// rewritten. Returns the tables restored. Run before any table is created or opened.
std::vector<TableId> RecoverInterruptedUpgrades(const DirectoryLayout& layout);

// ---- index tags

// Creates the tags of the table (recognised by its file name, see schemaOfFile) in the CDX file
// beside it ("DOK.CDX"), each replacing a tag of its name, and leaves the table on its natural
// order with the index attached. For ADOK, BANKDOK and ABDOK only when `rebuild` or their CDX
// file is missing; for the other known tables always. An index that already holds exactly these
// tags and is current (DbfTable::indexCurrent: it recorded the table as it is now) is left as it
// is: building it again would give the same bytes. A table closed on entry is opened and closed
// again; an unknown table is left alone. Errors while creating tags propagate.
void CreateIndexTags(xbase::DbfTable& table, bool rebuild);

// ---- pack and zap

// Takes the table exclusively (failing with lv::SharingError while another program has it open)
// and, when doPack, removes its deleted records and rebuilds its tags; a table without deleted
// records is not rewritten (a large archive is only read when there is nothing to remove), but
// its tags are rebuilt all the same unless the index is current (see CreateIndexTags); an index
// behind its table is rebuilt by the open itself. Afterwards the table is in its previous open
// state and sharing mode (an open table reopened, on its first record), also when the exclusive
// open failed. True on return.
// `outcome`, when given, receives what was done.
struct PackOutcome {
    std::int64_t removedRecords = 0;  // deleted records taken out of the file
    bool tagsRebuilt = false;         // the table's index tags were built again
};
bool PackTable(xbase::DbfTable& table, bool doPack, PackOutcome* outcome = nullptr);

// As PackTable, removing every record.
bool ZapTable(xbase::DbfTable& table);

// True when the table's file holds a record marked deleted (a sequential read of the file).
bool HasDeletedRecords(const xbase::DbfTable& table);

}  // namespace lv::core
