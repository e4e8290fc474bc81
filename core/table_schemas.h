#pragma once
// Every local table of a workspace: its file, the folder it lives in and, for the dBASE tables,
// the exact field list with which a missing table is created. The order of the fields is part
// of the file format that other programs read: never reorder a list.

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
};

enum class TableFolder { Bases, Arhiv };
enum class TableStorage { Dbf, Register };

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
    std::span<const std::string_view> fields;
    // Whether a missing file is created by createMissingTables (not so for the shipped tables
    // SPRMAIN, OTKAZ and the users table).
    bool createdWhenMissing;
};

// Every table, in TableId order.
std::span<const TableSchema> tableSchemas();
const TableSchema& tableSchema(TableId id);

// The field list as the table creator takes it (xbase::DbfTable::create).
std::vector<std::string> fieldSpecs(TableId id);

}  // namespace lv::core
