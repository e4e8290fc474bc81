#pragma once
// The layout of a DBF table: its field descriptors and where each field lies in a record.
// Shared by the table engine, the index tags and the expression evaluator.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"

namespace lv::xbase {

// What the file header says about the program that wrote it.
enum class TableFlavor {
    DBase3,   // dBASE III / III PLUS (read only)
    DBase4,   // dBASE IV: what LV creates
    FoxPro2,  // FoxPro 2.x: what the salary-card list needs
};

struct DbfField {
    std::string name;  // upper-case ASCII, at most 10 characters
    char type = 'C';   // C, N, F, D, L, M, or any other letter of a foreign file
    int length = 0;    // bytes in the record
    int decimals = 0;
    int offset = 0;  // from the start of the record; the deletion flag is byte 0

    data::FieldDef def() const;  // as the Dataset interface shows it
};

struct DbfStructure {
    std::vector<DbfField> fields;
    int recordLength = 1;  // deletion flag + every field

    // Index of the named field, letter case ignored; -1 when there is none.
    int fieldIndex(std::string_view name) const;
    // Appends a field at the end and places it in the record.
    void add(DbfField f);
};

// True for the field types whose values the engine reads and writes: C, N, F, D, L. A memo's
// text lies in another file and the binary types of later programs are not decoded: such a
// field opens and reads as null, and writing a value into it raises.
bool holdsPlainValues(const DbfField& f);
// Raises lv::Error naming the first field of `table` whose values are not read ("Поле NOTE
// типа M таблицы SRC.DBF не поддерживается"): for a caller that takes every record of a foreign
// table as data and must not silently take a null for what the field holds.
void requirePlainFields(const DbfStructure& s, std::string_view table);

// One field of a "NAME;T;LEN;DEC" list (types C, N, D; also F and L). D is always 8 wide and L
// 1. Raises lv::Error with the text of the bad entry when it cannot be read.
DbfField parseFieldDefinition(std::string_view entry);
DbfStructure parseFieldDefinitions(const std::vector<std::string>& definitions);

}  // namespace lv::xbase
