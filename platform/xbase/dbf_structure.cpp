/*
 * Maps DBF field descriptors to the Dataset view, tells which field types hold values the engine
 * reads, and builds a table layout from "NAME;T;LEN;DEC" text entries. parseFieldDefinitions
 * parses each entry with parseFieldDefinition, rejects a name already present (letter case
 * ignored, through fieldIndex) and appends the field through add, so entry order becomes record
 * order.
 */
#include "platform/xbase/dbf_structure.h"

#include <charconv>

#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::xbase {

namespace {

// Succeeds only when the trimmed text is non-empty and from_chars consumes all of it: " 12 " gives
// 12, while "12a", "" and a value too large for int give false.
bool toInt(std::string_view s, int& out) {
    s = trim(s, Blanks::SpaceTab);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// A type letter other than the six listed, for example 'B' from a foreign file, maps to Unknown.
data::FieldDef DbfField::def() const {
    data::FieldDef d;
    d.name = name;
    d.length = length;
    d.decimals = decimals;
    switch (type) {
        case 'C':
            d.type = data::FieldType::Text;
            break;
        case 'N':
            d.type = data::FieldType::Numeric;
            break;
        case 'F':
            d.type = data::FieldType::Float;
            break;
        case 'D':
            d.type = data::FieldType::Date;
            break;
        case 'L':
            d.type = data::FieldType::Logical;
            break;
        case 'M':
            d.type = data::FieldType::Memo;
            break;
        default:
            d.type = data::FieldType::Unknown;
            break;
    }
    return d;
}

bool holdsPlainValues(const DbfField& f) {
    switch (f.type) {
        case 'C':
        case 'N':
        case 'F':
        case 'D':
        case 'L':
            return true;
        default:
            return false;
    }
}

// Fields are checked in record order, so the first unreadable one is the one named.
void requirePlainFields(const DbfStructure& s, std::string_view table) {
    for (const DbfField& f : s.fields) {
        if (!holdsPlainValues(f)) {
            throw Error("Поле " + f.name + " типа " + std::string(1, f.type) + " таблицы " +
                        std::string(table) + " не поддерживается");
        }
    }
}

// A linear scan where the first match wins; parseFieldDefinitions relies on this to catch
// duplicates before add.
int DbfStructure::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (equalNoCase(fields[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

// Offsets follow from add order: recordLength starts at 1 for the deletion flag, so C 10 gets
// offset 1 (length becomes 11), then N 5 gets offset 11 (length 16). add itself does no duplicate
// check.
void DbfStructure::add(DbfField f) {
    f.offset = recordLength;
    recordLength += f.length;
    fields.push_back(std::move(f));
}

DbfField parseFieldDefinition(std::string_view entry) {
    auto bad = [&](const char* why) {
        return Error("Неверное описание поля \"" + std::string(entry) + "\": " + why);
    };
    std::vector<std::string_view> fragments = split(entry, ';');
    for (std::string_view& fragment : fragments) fragment = trim(fragment, Blanks::SpaceTab);
    // "NAME;C" passes this count, but its length stays 0 and then fails the C range check below.
    if (fragments.size() < 2 || fragments.size() > 4) throw bad("ожидается ИМЯ;ТИП;ДЛИНА;ДРОБЬ");
    DbfField f;
    if (fragments[0].empty() || fragments[0].size() > 10) throw bad("имя поля от 1 до 10 символов");
    for (char c : fragments[0]) {
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) throw bad("недопустимый символ в имени поля");
        f.name.push_back(upperAscii(c));
    }
    if (fragments[1].size() != 1) throw bad("тип поля - одна буква");
    f.type = upperAscii(fragments[1][0]);
    // A missing or empty length or decimals fragment leaves the value at 0.
    int len = 0, dec = 0;
    if (fragments.size() > 2 && !fragments[2].empty() && !toInt(fragments[2], len))
        throw bad("длина не число");
    if (fragments.size() > 3 && !fragments[3].empty() && !toInt(fragments[3], dec))
        throw bad("дробь не число");
    switch (f.type) {
        case 'C':
            if (len < 1 || len > 254) throw bad("длина текста от 1 до 254");
            dec = 0;
            break;
        case 'N':
        case 'F':
            if (len < 1 || len > 20) throw bad("длина числа от 1 до 20");
            // For N or F, any non-zero decimals must be at most len - 2: length 5 allows 0 to 3,
            // and length 1 allows only 0.
            if (dec < 0 || dec > 15 || (dec > 0 && dec > len - 2))
                throw bad("неверное число знаков дроби");
            break;
        // D and L take fixed widths whatever length was given.
        case 'D':
            len = 8;
            dec = 0;
            break;
        case 'L':
            len = 1;
            dec = 0;
            break;
        default:
            throw bad("допустимы типы C, N, F, D, L");
    }
    f.length = len;
    f.decimals = dec;
    return f;
}

DbfStructure parseFieldDefinitions(const std::vector<std::string>& definitions) {
    DbfStructure s;
    for (const auto& entry : definitions) {
        DbfField f = parseFieldDefinition(entry);
        if (s.fieldIndex(f.name) >= 0) {
            throw Error("Поле \"" + f.name + "\" описано дважды");
        }
        s.add(std::move(f));
    }
    // Checked after the loop, so an empty list raises here and no entry is parsed.
    if (s.fields.empty()) throw Error("Таблица без полей");
    return s;
}

}  // namespace lv::xbase
