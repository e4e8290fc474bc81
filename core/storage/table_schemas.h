#pragma once
// Every local table of a workspace in one row: its file, the folder it lives in and, for the
// dBASE tables, the exact field list with which a missing table is created, the creation kind
// that creates it, its index tags and the rebuild kind that brings an older layout up to date.
// The order of the fields is a piece of the file format that other programs read: never reorder a
// list.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/table_writer.h"

namespace lv::core {

enum class TableId {
    Dok,       // ruble documents to the bank
    ADok,      // their archive
    BankDok,   // documents from the bank
    ABDok,     // their archive
    SelfDok,   // own-documents book
    SprKlid,   // partners
    NaznPlt,   // payment-purpose texts
    SprKlass,  // budget classification codes
    SprOsnov,  // payment basis codes
    SprTip,    // tax payment type codes
    SprStat,   // payer status codes
    Bank,      // bank directory
    CurDoc,    // currency payment orders
    CurMain,   // the client's currency requisites
    QueryDoc,  // archive requests
    SprMain,   // client requisites and settings (shipped, never created)
    Otkaz,     // refusal codes (shipped, never created)
    Users,     // users and password digests (shipped, never created)
    // The registers: client-dataset data packets written from the template of the same name.
    CurFiles,
    CurFromBank,
    FreeDocsToBank,
    FreeDocsFromBank,
    ACurDoc,  // currency payment orders moved to the archive by force (CURDOC's own layout)
};

enum class TableFolder { Bases, Arhiv };
enum class TableStorage { Dbf, Register };

// An index tag: ascending, no condition, duplicate keys allowed.
using IndexTag = xbase::TagDefinition;
// When CreateIndexTags makes a table's tags: at every call, or only when asked to rebuild or
// when the table has no index file (the large tables, whose index is kept up to date as they
// change).
enum class TagsMade { Always, WhenBuilt };

struct TableSchema {
    TableId id;
    // "DOK", "CURFILES": the table's name; for a register also the name of its template.
    std::string_view name;
    // "DOK.DBF": the file, looked up without regard to letter case.
    std::string_view fileName;
    // "DOK.DBF", "SprKliD.DBF": the exact name a new file gets in its folder.
    std::string_view newName;
    TableFolder folder;
    TableStorage storage;
    // "NAME;T;LEN;DEC" in file order (dBASE tables); empty for the registers.
    std::span<const std::string_view> fields{};
    // The creation kind that creates a missing file (see tablesOfKind); 0 for the shipped tables
    // SPRMAIN, OTKAZ and the users table, which are never created.
    int creationKind = 0;
    // The index tags ("DOK.CDX" beside "DOK.DBF"); none for the tables without an index.
    std::span<const IndexTag> tags{};
    TagsMade tagsMade = TagsMade::Always;
    // The rebuild of an older layout (UpgradeTable): its kind, 0 for a table never rebuilt; the
    // new file written in the bases folder ("zDOK.DBF"); the name under which the old table and
    // its index are kept in the table's folder ("#DOK": "#DOK.DBF", "#DOK.CDX").
    int upgradeKind = 0;
    std::string_view upgradeCopy{};
    std::string_view oldCopy{};
    // An archive is created and rebuilt in the bases folder and moved into the archive folder:
    // its exact name there ("ABDOK.DBF"; "ADok.dbf").
    std::string_view transitName{};
};

// Every table, in TableId order.
std::span<const TableSchema> tableSchemas();
const TableSchema& tableSchema(TableId id);

// The dBASE table whose file has that name ("DOK.DBF", "ADok.dbf": letter case ignored);
// nullptr for any other file.
const TableSchema* schemaOfFile(std::string_view fileName);
// The table of a rebuild kind; nullptr for the kinds without one (0, 10, 11, 13, 15 and above).
const TableSchema* schemaOfUpgradeKind(int kind);

// The field list as the table creator takes it (xbase::DbfTable::create).
std::vector<std::string> fieldDefinitions(TableId id);

}  // namespace lv::core
