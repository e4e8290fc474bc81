#pragma once
// xBase expressions over a DBF record: index key expressions ("NPP", "SUBSTR(NAMEPL,1,20)",
// "DTOS(DATFOR)", "UPPER(...)", "STR(...)", concatenation with "+") and filter conditions
// ("SOOB1='3'", comparisons, .AND., .OR., .NOT.). Compiled once against a table's structure,
// evaluated straight on the raw record bytes (text stays in the DOS code page, so character
// keys compare in its byte order).
//
// Only code writes these texts; nothing builds one from user input. The text is UTF-8: string
// literals are turned into the DOS code page. Text read from a damaged index file is refused with
// an lv::Error, never a crash (nesting and size are bounded).
//
// Operators, loosest first: .OR.; .AND.; .NOT. and !; = == <> # != < <= > >= and $; + and -
// (text concatenation, numbers, date +/- days, date - date); unary -. Values: field names,
// 'text' "text" [text], numbers, .T. .F., dates {^yyyy-mm-dd} {dd.mm.yyyy} {} (empty).
// Functions: SUBSTR(c,start[,len]) LEFT(c,n) RIGHT(c,n) (positions and lengths are constants),
// STR(n[,len[,dec]]), DTOS(d), CTOD("dd.mm.yyyy"), VAL(c), UPPER(c) LOWER(c) (DOS code page),
// TRIM RTRIM LTRIM ALLTRIM (conditions only: an index key keeps one width), EMPTY(x), DELETED().
// Keywords, functions and fields ignore letter case.
//
// Text comparison follows xBase with SET EXACT OFF: "=" and the orderings compare the left value
// over the length of the right one (an empty right side equals anything), "==" compares the
// whole values with trailing blanks ignored; bytes compare in the DOS code page's order. An empty
// date is smaller than any date.

#include <memory>
#include <string>
#include <string_view>

#include "platform/data/value.h"
#include "platform/xbase/dbf_structure.h"

namespace lv::xbase {

// The type of an expression's result, as an index key type.
enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

// FoxPro's sortable 8-byte form of a number: IEEE double, big-endian, sign bit flipped for
// values >= 0, every bit flipped for negative values. memcmp order = numeric order.
std::string encodeNumericKey(double v);
double decodeNumericKey(std::string_view key8);
// Date keys are the numeric form of the Julian day number (0 for an empty date).
std::string encodeDateKey(const Date& d);

class Expression {
  public:
    // Raises lv::Error with a clear text for a syntax error or an unknown field or function, and
    // for a character result whose width varies or is 0 or more than 240 bytes (no index key).
    static Expression compile(std::string_view text, const DbfStructure& s);

    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    ~Expression();

    const std::string& text() const;
    KeyType type() const;
    // Bytes of the key: the width of the character result, 8 for numbers and dates, 1 for
    // logical values.
    int keyLength() const;

    // The index key of a record (record = deletion flag + fields, as on disk).
    void evalKey(const char* record, std::string& out) const;
    // A condition's truth for a record; a non-logical expression raises lv::Error at compile.
    bool evalBool(const char* record) const;
    // The result as a value (text translated to UTF-8).
    data::Value evalValue(const char* record) const;

    // A key of this expression's type built from a value given by code (a seek): text is
    // translated to the DOS code page and padded or cut to the key length; partial == true
    // leaves a text key unpadded for a prefix seek.
    std::string keyFromValue(const data::Value& v, bool partial = false) const;

  private:
    friend Expression compileFilter(std::string_view text, const DbfStructure& s);
    static Expression compileAs(std::string_view text, const DbfStructure& s, bool filter);
    struct Impl;
    explicit Expression(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Compiles a condition; raises lv::Error when it is not a logical expression.
Expression compileFilter(std::string_view text, const DbfStructure& s);

}  // namespace lv::xbase
