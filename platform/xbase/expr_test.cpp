#include "platform/xbase/expr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/xbase/expr_scalars.h"

namespace lv::xbase {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

DbfStructure testStructure() {
    return parseFieldDefinitions({"NPP;N;5;0", "DATFOR;D", "SUMDOK;N;15;2", "POL1;C;20",
                                  "POMETKA;C;1", "SOOB1;C;1", "NAMEPL;C;30", "FLAG;L", "DTCR;N;1;0",
                                  "RATE;F;12;4"});
}

// A record laid out as on disk: text in the DOS code page, blank-padded on the right; numbers
// right-aligned; every other field blank unless given.
std::string makeRecord(const DbfStructure& s, const Fields& values, bool deleted = false) {
    std::string rec(static_cast<std::size_t>(s.recordLength), ' ');
    if (deleted) rec[0] = '*';
    for (const auto& [name, value] : values) {
        const int i = s.fieldIndex(name);
        EXPECT_GE(i, 0) << name;
        if (i < 0) continue;
        const DbfField& f = s.fields[static_cast<std::size_t>(i)];
        std::string bytes = fromUtf8(value, CodePage::Cp866);
        EXPECT_LE(bytes.size(), static_cast<std::size_t>(f.length)) << name;
        const std::size_t pad = static_cast<std::size_t>(f.length) - bytes.size();
        if (f.type == 'N' || f.type == 'F')
            bytes.insert(0, pad, ' ');
        else
            bytes.append(pad, ' ');
        rec.replace(static_cast<std::size_t>(f.offset), bytes.size(), bytes);
    }
    return rec;
}

std::string keyOf(const std::string& expr, const Fields& values) {
    const DbfStructure s = testStructure();
    const Expression e = Expression::compile(expr, s);
    std::string key = "stale contents";
    e.evalKey(makeRecord(s, values).data(), key);
    EXPECT_EQ(key.size(), static_cast<std::size_t>(e.keyLength())) << expr;
    return key;
}

std::string cp866(const std::string& utf8) {
    return fromUtf8(utf8, CodePage::Cp866);
}

// Well-formed UTF-8 without control characters: fit for a message box.
bool showable(const std::string& t) {
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        std::size_t n = 0;
        if (b >= 0x20 && b < 0x80) n = 1;
        if (b >= 0xC2 && b <= 0xDF) n = 2;
        if (b >= 0xE0 && b <= 0xEF) n = 3;
        if (n == 0 || i + n > t.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// The case tables byte for byte: only Latin a-z and the 32 basic Cyrillic letters change.
TEST(ExprKey, CaseTablesOfTheDosCodePage) {
    const auto& up = scalar::upperTable866();
    const auto& low = scalar::lowerTable866();
    for (int b = 0; b < 256; ++b) {
        int wantUp = b;
        int wantLow = b;
        if (b >= 'a' && b <= 'z') wantUp = b - 32;
        if (b >= 'A' && b <= 'Z') wantLow = b + 32;
        if (b >= 0xA0 && b <= 0xAF) wantUp = b - 0x20;  // а..п -> А..П
        if (b >= 0xE0 && b <= 0xEF) wantUp = b - 0x50;  // р..я -> Р..Я
        if (b >= 0x80 && b <= 0x8F) wantLow = b + 0x20;
        if (b >= 0x90 && b <= 0x9F) wantLow = b + 0x50;
        EXPECT_EQ(up[static_cast<std::size_t>(b)], wantUp) << std::hex << b;
        EXPECT_EQ(low[static_cast<std::size_t>(b)], wantLow) << std::hex << b;
    }
    // Ё ё Є є Ї ї Ў ў, the bytes the other programs leave as they are.
    for (int b = 0xF0; b <= 0xF7; ++b) {
        EXPECT_EQ(up[static_cast<std::size_t>(b)], b);
        EXPECT_EQ(low[static_cast<std::size_t>(b)], b);
    }
}

TEST(ExprKey, KeysAreTheBytesFoxProStores) {
    struct Case {
        const char* expr;
        Fields fields;
        std::string key;
    };
    const std::string blank20(20, ' ');
    const std::vector<Case> cases = {
        {"POL1", {{"POL1", "ABC"}}, "ABC" + std::string(17, ' ')},
        {"pol1", {{"POL1", "Оплата"}}, cp866("Оплата") + std::string(14, ' ')},
        {"POMETKA", {{"POMETKA", "1"}}, "1"},
        {"SUBSTR(NAMEPL,1,20)",
         {{"NAMEPL", "ООО Ромашка и партнёры, Москва"}},
         cp866("ООО Ромашка и партнё")},
        {"SUBSTR(NAMEPL,5)", {{"NAMEPL", "ООО Ромашка"}}, cp866("Ромашка") + std::string(19, ' ')},
        {"SUBSTR(POL1,19,5)", {{"POL1", "12345678901234567890"}}, "90"},
        {"LEFT(POL1,3)+RIGHT(POL1,2)", {{"POL1", "ABCDEFGHIJKLMNOPQRST"}}, "ABCST"},
        // Ё Є Ї Ў keep their case, as in the other xBase programs for the DOS code page.
        {"UPPER(POL1)", {{"POL1", "оплата ёж abc"}}, cp866("ОПЛАТА ёЖ ABC") + std::string(7, ' ')},
        {"UPPER(POL1)",
         {{"POL1", "ёЁєЄїЇўЎ яЯ zZ №"}},
         cp866("ёЁєЄїЇўЎ ЯЯ ZZ №") + std::string(4, ' ')},
        {"LOWER(SUBSTR(POL1,1,5))", {{"POL1", "ПРИВЕТ"}}, cp866("приве")},
        {"LOWER(POL1)", {{"POL1", "ЁёЄєЇїЎў АЯ"}}, cp866("ЁёЄєЇїЎў ая") + std::string(9, ' ')},
        {"STR(NPP)", {{"NPP", "42"}}, "        42"},
        {"STR(NPP,6)", {}, "     0"},
        {"STR(SUMDOK,10,2)", {{"SUMDOK", "1234.5"}}, "   1234.50"},
        {"STR(SUMDOK,12,1)", {{"SUMDOK", "-0.05"}}, "        -0.1"},
        {"STR(SUMDOK,6,2)", {{"SUMDOK", "1234.56"}}, "1234.6"},  // fewer decimals fit
        {"STR(SUMDOK,4)", {{"SUMDOK", "12345.00"}}, "****"},
        {"STR(2.675,5,2)+STR(-1.5,3)+STR(0.125,4,2)", {}, " 2.68 -20.13"},
        {"STR(RATE,12,4)", {{"RATE", "0.1235"}}, "      0.1235"},
        {"DTOS(DATFOR)", {{"DATFOR", "20070215"}}, "20070215"},
        {"DTOS(DATFOR)", {}, std::string(8, ' ')},
        {"DTOS(DATFOR)", {{"DATFOR", "20070231"}}, std::string(8, ' ')},  // no such day
        {"DTOS(DATFOR)+STR(NPP,6)", {{"DATFOR", "20070215"}, {"NPP", "17"}}, "20070215    17"},
        {"STR(DTCR)+DTOS(DATFOR)+STR(NPP)",
         {{"DTCR", "1"}, {"DATFOR", "19991231"}, {"NPP", "5"}},
         "         119991231         5"},
        {"NPP", {{"NPP", "1"}}, std::string("\xBF\xF0\x00\x00\x00\x00\x00\x00", 8)},
        {"SUMDOK", {{"SUMDOK", "-1.00"}}, std::string("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8)},
        {"SUMDOK", {{"SUMDOK", "100.10"}}, std::string("\xC0\x59\x06\x66\x66\x66\x66\x66", 8)},
        {"NPP", {}, std::string("\x80\x00\x00\x00\x00\x00\x00\x00", 8)},
        {"DATFOR", {{"DATFOR", "20000101"}}, std::string("\xC1\x42\xB4\x2C\x80\x00\x00\x00", 8)},
        {"DATFOR", {}, std::string("\x80\x00\x00\x00\x00\x00\x00\x00", 8)},
        {"FLAG", {{"FLAG", "T"}}, "T"},
        {"FLAG", {{"FLAG", "?"}}, "F"},
        {"FLAG", {}, "F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyOf(c.expr, c.fields), c.key) << c.expr;
    }
}

TEST(ExprKey, TypesAndLengths) {
    const DbfStructure s = testStructure();
    struct Case {
        const char* expr;
        KeyType type;
        int length;
    };
    for (const Case& c :
         std::vector<Case>{{"POL1", KeyType::Character, 20},
                           {"SUBSTR(NAMEPL,1,20)", KeyType::Character, 20},
                           {"SUBSTR(NAMEPL,25,20)", KeyType::Character, 6},
                           {"DTOS(DATFOR)+STR(NPP,6)", KeyType::Character, 14},
                           {"STR(DTCR)+DTOS(DATFOR)+STR(NPP)", KeyType::Character, 28},
                           {"SUMDOK", KeyType::Numeric, 8},
                           {"DATFOR", KeyType::Date, 8},
                           {"FLAG", KeyType::Logical, 1}}) {
        const Expression e = Expression::compile(c.expr, s);
        EXPECT_EQ(e.type(), c.type) << c.expr;
        EXPECT_EQ(e.keyLength(), c.length) << c.expr;
        EXPECT_EQ(e.text(), c.expr);
    }
}

// The keys of values listed in ascending order must come out in ascending memcmp order.
void expectSortedKeys(const char* expr, const char* field, const std::vector<std::string>& values) {
    const DbfStructure s = testStructure();
    const Expression e = Expression::compile(expr, s);
    std::vector<std::string> keys;
    for (const auto& v : values) {
        std::string k;
        e.evalKey(makeRecord(s, {{field, v}}).data(), k);
        keys.push_back(k);
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        EXPECT_LT(keys[i - 1], keys[i]) << expr << ": " << values[i - 1] << " < " << values[i];
    }
}

TEST(ExprKey, NumericKeysSortLikeNumbers) {
    expectSortedKeys("SUMDOK", "SUMDOK",
                     {"-99999999.99", "-100.50", "-100.49", "-2", "-0.01", "0", "0.01", "0.1", "1",
                      "1.5", "10", "99.99", "100", "1000", "99999999999.99"});
    // Blanks read as 0, like "0" and "-0.00".
    EXPECT_EQ(keyOf("SUMDOK", {}), keyOf("SUMDOK", {{"SUMDOK", "0.00"}}));
    EXPECT_EQ(keyOf("SUMDOK", {{"SUMDOK", "-0.00"}}), keyOf("SUMDOK", {{"SUMDOK", "0"}}));
    for (double v : {-1e300, -123.456, -1.0, 0.0, 1e-300, 0.5, 100.1, 4e15}) {
        EXPECT_EQ(decodeNumericKey(encodeNumericKey(v)), v);
    }
}

TEST(ExprKey, DateKeysSortLikeDatesWithEmptyFirst) {
    expectSortedKeys("DATFOR", "DATFOR",
                     {"", "00010101", "18991230", "19991231", "20000101", "20000102", "20070228",
                      "20070301", "99991231"});
    EXPECT_EQ(keyOf("DATFOR", {{"DATFOR", "20000101"}}), encodeDateKey(*Date::fromYmd(2000, 1, 1)));
    EXPECT_EQ(keyOf("DATFOR", {}), encodeDateKey(Date()));
    EXPECT_EQ(encodeDateKey(Date()), encodeNumericKey(0));
}

TEST(ExprKey, DateKeysAgreeWithTheCalendar) {
    // Record keys come from the field's digits, seek keys from a Date: both must name one day.
    const DbfStructure s = testStructure();
    const Expression e = Expression::compile("DATFOR", s);
    std::string k;
    for (Date d = *Date::fromYmd(1, 1, 1); d.year() < 9999; d = d.addDays(997)) {
        e.evalKey(makeRecord(s, {{"DATFOR", d.toCompact()}}).data(), k);
        ASSERT_EQ(k, e.keyFromValue(data::Value::date(d))) << d.toCompact();
    }
    EXPECT_EQ(scalar::julianDay(2000, 1, 1), 2451545);
}

TEST(ExprScalars, NumbersReadExactlyLikeFromChars) {
    // The fast path must round like a correct decimal-to-binary conversion.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string t = std::to_string(rng() % 100000000000000000ULL);
        const std::size_t point = rng() % (t.size() + 1);
        if (point < t.size()) t.insert(point, 1, '.');
        double expected = 0;
        std::from_chars(t.data(), t.data() + t.size(), expected);
        ASSERT_EQ(scalar::parseNumber("  " + t), expected) << t;
        ASSERT_EQ(scalar::parseNumber("-" + t + " "), -expected) << t;
    }
    int dec = -1;
    EXPECT_EQ(scalar::parseNumber(" +12.50*", &dec), 12.5);
    EXPECT_EQ(dec, 2);
    EXPECT_EQ(scalar::parseNumber("*****"), 0.0);
    EXPECT_EQ(scalar::parseNumber("-.5"), -0.5);
}

TEST(ExprKey, CharacterKeysSortInDosCodePageOrder) {
    // 'п' < 'Ё' in the DOS code page (0xAF < 0xF0), the other way round in Unicode.
    EXPECT_LT(keyOf("POL1", {{"POL1", "п"}}), keyOf("POL1", {{"POL1", "Ё"}}));
    EXPECT_LT(keyOf("POL1", {{"POL1", "Я"}}), keyOf("POL1", {{"POL1", "а"}}));
}

TEST(ExprKey, KeyFromValueMatchesRecordKeys) {
    const DbfStructure s = testStructure();
    std::string k;
    const Expression name = Expression::compile("SUBSTR(NAMEPL,1,20)", s);
    name.evalKey(makeRecord(s, {{"NAMEPL", "Ромашка"}}).data(), k);
    EXPECT_EQ(name.keyFromValue(data::Value::text("Ромашка")), k);
    EXPECT_EQ(name.keyFromValue(data::Value::text("Ром"), true), cp866("Ром"));
    EXPECT_EQ(name.keyFromValue(data::Value::text(std::string(30, 'x')), true),
              std::string(20, 'x'));

    const Expression sum = Expression::compile("SUMDOK", s);
    sum.evalKey(makeRecord(s, {{"SUMDOK", "1234.56"}}).data(), k);
    EXPECT_EQ(sum.keyFromValue(data::Value::money(Money::fromKopecks(123456))), k);

    const Expression date = Expression::compile("DATFOR", s);
    date.evalKey(makeRecord(s, {{"DATFOR", "20070215"}}).data(), k);
    EXPECT_EQ(date.keyFromValue(data::Value::date(*Date::fromYmd(2007, 2, 15))), k);

    const Expression flag = Expression::compile("FLAG", s);
    EXPECT_EQ(flag.keyFromValue(data::Value::boolean(true)), "T");
}

TEST(ExprValue, ResultsAsValues) {
    const DbfStructure s = testStructure();
    const std::string rec = makeRecord(
        s, {{"POL1", "Иванов"}, {"SUMDOK", "1234.50"}, {"DATFOR", "20070215"}, {"FLAG", "Y"}});
    EXPECT_EQ(Expression::compile("POL1", s).evalValue(rec.data()).asText(),
              "Иванов" + std::string(14, ' '));
    EXPECT_EQ(Expression::compile("SUMDOK", s).evalValue(rec.data()),
              data::Value::decimal(123450, 2));
    EXPECT_EQ(Expression::compile("DATFOR+1", s).evalValue(rec.data()).asDate(),
              *Date::fromYmd(2007, 2, 16));
    EXPECT_TRUE(Expression::compile("DATFOR", s).evalValue(makeRecord(s, {}).data()).isNull());
    EXPECT_EQ(Expression::compile("FLAG", s).evalValue(rec.data()), data::Value::boolean(true));
}

TEST(ExprFilter, XBaseSemantics) {
    struct Case {
        const char* filter;
        Fields fields;
        bool expected;
    };
    const std::vector<Case> cases = {
        // "=" compares over the right side's length (SET EXACT OFF)
        {"SOOB1='3'", {{"SOOB1", "3"}}, true},
        {"SOOB1='3'", {{"SOOB1", "2"}}, false},
        {"Pometka = \"1\"", {{"POMETKA", "1"}}, true},
        {"POL1='ABC'", {{"POL1", "ABCDEF"}}, true},
        {"POL1=''", {{"POL1", "ABC"}}, true},
        {"POL1='ABC   '", {{"POL1", "ABC"}}, true},
        {"POL1='ABCD'", {{"POL1", "ABC"}}, false},
        {"'ABC'=POL1", {{"POL1", "ABC"}}, true},  // the shorter left side counts as blank-padded
        {"'AB'=POL1", {{"POL1", "ABC"}}, false},
        {"POL1=[ABC]", {{"POL1", "ABC"}}, true},
        // "==" compares whole values, trailing blanks ignored
        {"POL1=='ABC'", {{"POL1", "ABCDEF"}}, false},
        {"POL1=='ABC'", {{"POL1", "ABC"}}, true},
        {"POL1==''", {}, true},
        {"POL1<>'ABC'", {{"POL1", "ABCD"}}, false},
        {"POL1#'ABC'", {{"POL1", "ABD"}}, true},
        {"POL1!='AB'", {{"POL1", "AB"}}, false},
        {"POL1<'B'", {{"POL1", "ABC"}}, true},
        {"POL1>='ABC'", {{"POL1", "ABD"}}, true},
        {"POL1<='AB'", {{"POL1", "ABZ"}}, true},
        {"POL1>'AB'", {{"POL1", "ABZ"}}, false},
        {"POL1<'Ё'", {{"POL1", "п"}}, true},  // DOS code page byte order
        {"POL1='Оплата'", {{"POL1", "Оплата счета"}}, true},
        // numbers compare as numbers
        {"SUMDOK=100.1", {{"SUMDOK", "100.10"}}, true},
        {"SUMDOK>100", {{"SUMDOK", "100.01"}}, true},
        {"SUMDOK<-5", {{"SUMDOK", "-10.00"}}, true},
        {"NPP=5", {{"NPP", "5"}}, true},
        {"NPP=0", {}, true},
        {"SUMDOK+10>=110.1", {{"SUMDOK", "100.10"}}, true},
        {"-NPP<-4", {{"NPP", "5"}}, true},
        {"RATE=0.1235", {{"RATE", "0.1235"}}, true},
        // dates compare as dates; an empty date is the smallest
        {"DATFOR>={^2007-02-01}", {{"DATFOR", "20070201"}}, true},
        {"DATFOR<{^2007-02-01}", {}, true},
        {"DATFOR={}", {}, true},
        {"DTOS(DATFOR)>='20070201'", {{"DATFOR", "20070315"}}, true},
        {"(DatFor>=CTOD(\"01.02.2007\")).AND.(DatFor<=CTOD(\"28.02.2007\"))",
         {{"DATFOR", "20070215"}},
         true},
        {"(DatFor>=CTOD(\"01.02.2007\")).AND.(DatFor<=CTOD(\"28.02.2007\"))",
         {{"DATFOR", "20070301"}},
         false},
        {"((DATFOR>=CTOD(\"01.12.2006\")).AND.(DATFOR<=CTOD(\"31.12.2006\"))).OR.((DATFOR>=CTOD("
         "\"01.01.2007\")).AND.(DATFOR<CTOD(\"01.02.2007\")))",
         {{"DATFOR", "20070131"}},
         true},
        {"DATFOR+1={^2007-03-01}", {{"DATFOR", "20070228"}}, true},
        {"DATFOR-{^2007-01-01}=58", {{"DATFOR", "20070228"}}, true},
        // logical values, .NOT., precedence
        {"FLAG", {{"FLAG", "T"}}, true},
        {"!FLAG", {{"FLAG", "F"}}, true},
        {".NOT.FLAG", {{"FLAG", "y"}}, false},
        {"FLAG=.T.", {{"FLAG", "T"}}, true},
        {".NOT. SOOB1='3'", {{"SOOB1", "3"}}, false},
        {"SOOB1='3' .OR. SOOB1='4' .AND. POMETKA='1'", {{"SOOB1", "3"}}, true},
        {"(SOOB1='3' .OR. SOOB1='4') .AND. POMETKA='1'", {{"SOOB1", "3"}}, false},
        {"soob1='4' .and. pometka='1' .or. .f.", {{"SOOB1", "4"}, {"POMETKA", "1"}}, true},
        // functions
        {"EMPTY(POL1)", {}, true},
        {"EMPTY(POL1)", {{"POL1", "x"}}, false},
        {"EMPTY(DATFOR).AND.EMPTY(SUMDOK).AND.EMPTY(FLAG)", {}, true},
        {"EMPTY(SUMDOK)", {{"SUMDOK", "0.01"}}, false},
        {"'BC'$POL1", {{"POL1", "ABCD"}}, true},
        {"'BD'$POL1", {{"POL1", "ABCD"}}, false},
        {"''$POL1", {{"POL1", "ABCD"}}, false},
        {"'РОМ'$UPPER(NAMEPL)", {{"NAMEPL", "ООО ромашка"}}, true},
        {"ALLTRIM(POL1)=='ABC'", {{"POL1", "  ABC"}}, true},
        {"TRIM(POL1)+'X'='ABCX'", {{"POL1", "ABC"}}, true},
        {"LTRIM(POL1)='ABC'", {{"POL1", "  ABC"}}, true},
        {"VAL(POL1)=12.5", {{"POL1", " 12.50xyz"}}, true},
        {"SUBSTR(NAMEPL,5,7)='Ромашка'", {{"NAMEPL", "ООО Ромашка"}}, true},
        {"STR(NPP,3)=' 42'", {{"NPP", "42"}}, true},
    };
    const DbfStructure s = testStructure();
    for (const auto& c : cases) {
        const Expression e = compileFilter(c.filter, s);
        EXPECT_EQ(e.evalBool(makeRecord(s, c.fields).data()), c.expected) << c.filter;
    }
}

TEST(ExprFilter, DeletedReadsTheDeletionFlag) {
    const DbfStructure s = testStructure();
    const Expression e = compileFilter("DELETED()", s);
    EXPECT_TRUE(e.evalBool(makeRecord(s, {}, true).data()));
    EXPECT_FALSE(e.evalBool(makeRecord(s, {}).data()));
    EXPECT_EQ(e.keyLength(), 1);
}

TEST(ExprErrors, BadTextRaisesAClearError) {
    const DbfStructure s = testStructure();
    struct Case {
        const char* text;
        bool filter;
        const char* message;  // a piece of the message
    };
    const std::vector<Case> cases = {
        {"SOOB1=", true, "Ошибка в выражении \"SOOB1=\": выражение оборвано"},
        {"", false, "пустое выражение"},
        {"NOSUCH", false, "нет поля NOSUCH"},
        {"FOO(NPP)", false, "неизвестная функция FOO"},
        {"SUBSTR(NPP,1,2)", false, "функция SUBSTR: ожидается строка, а не число"},
        {"SUBSTR(POL1,NPP,2)", false, "ожидается число-константа"},
        {"SUBSTR(POL1,0,2)", false, "вне допустимых пределов"},
        {"SUBSTR(POL1)", false, "неверное число аргументов"},
        {"STR(NPP,1,2,3)", false, "слишком много аргументов"},
        {"NPP='1'", true, "сравниваются разные типы: число и строка"},
        {"POL1+NPP", false, "операция + неприменима"},
        {"'abc", false, "не закрыта строка"},
        {"{^2007-02-30}", false, "неверная дата"},
        {"(NPP", false, "ожидается \")\" в конце выражения"},
        {"NPP)", false, "лишний текст \")\""},
        {"NPP=1 .XOR. FLAG", true, "неизвестная операция"},
        {"NPP ~ 1", true, "недопустимый символ \"~\""},
        {"FLAG .AND. NPP", true, ".AND.: ожидается логическое значение"},
        {"TRIM(POL1)", false, "длина значения зависит от записи"},
        {"SUBSTR(POL1,21)", false, "пустое значение"},
        {"NAMEPL+NAMEPL+NAMEPL+NAMEPL+NAMEPL+NAMEPL+NAMEPL+NAMEPL+NAMEPL", false, "больше 240"},
        {"NPP", true, "условие должно иметь логическое значение"},
    };
    for (const auto& c : cases) {
        try {
            if (c.filter) {
                compileFilter(c.text, s);
            } else {
                Expression::compile(c.text, s);
            }
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.text << " -> " << e.what();
        }
    }
    EXPECT_THROW(Expression::compile("NPP", s).evalBool(makeRecord(s, {}).data()), Error);
}

TEST(ExprErrors, GarbageAndDeepNestingNeverCrash) {
    const DbfStructure s = testStructure();
    const auto repeat = [](const std::string& fragment, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += fragment;
        return r;
    };
    for (const std::string& text :
         {repeat("(", 5000) + "NPP" + repeat(")", 5000), repeat("-", 5000) + "1",
          repeat(".NOT.", 5000) + "FLAG", repeat("NPP+", 5000) + "NPP",
          repeat("UPPER(", 3000) + "POL1" + repeat(")", 3000),
          std::string("\x01\xFF\xFE\x80", 4)}) {
        EXPECT_THROW(Expression::compile(text, s), Error);
    }
    // Garbage from a damaged index file shows as '?' in the message, never as raw bytes.
    try {
        Expression::compile(std::string("NPP\x01\xFF", 5), s);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"NPP??\""), std::string::npos) << e.what();
    }
    try {
        Expression::compile("NPP\xED\xA0\x80", s);  // an encoded surrogate is not a character
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("символ \"?\""), std::string::npos) << e.what();
    }

    // Random mutations of real expressions: each either compiles and evaluates or raises
    // lv::Error.
    const std::vector<std::string> seeds = {
        "(DatFor>=CTOD(\"01.02.2007\")).AND.(DatFor<=CTOD(\"28.02.2007\"))",
        "STR(DTCR)+DTOS(DATFOR)+STR(NPP)", "SUBSTR(NAMEPL,1,20)", "'AB'$UPPER(POL1).OR.!FLAG",
        "SUMDOK+1>={^2007-01-01}-DATFOR"};
    const std::string alphabet = "()'\"[]{}^.,+-=<>#!$ 0123456789ANDORTFNPSUBSTRDATFOR\xFF\x01";
    std::mt19937 rng(12345);
    const std::string rec = makeRecord(s, {{"POL1", "ABC"}, {"DATFOR", "20070215"}});
    for (int i = 0; i < 3000; ++i) {
        std::string t = seeds[rng() % seeds.size()];
        for (int m = 1 + static_cast<int>(rng() % 4); m > 0; --m) {
            const std::size_t at = rng() % (t.size() + 1);
            const char c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
                case 0:
                    t.insert(at, 1, c);
                    break;
                case 1:
                    if (at < t.size()) t.erase(at, 1);
                    break;
                default:
                    if (at < t.size()) t[at] = c;
                    break;
            }
        }
        try {
            const Expression e = Expression::compile(t, s);
            std::string key;
            e.evalKey(rec.data(), key);
            EXPECT_EQ(key.size(), static_cast<std::size_t>(e.keyLength())) << t;
            (void)e.evalValue(rec.data());
        } catch (const Error& e) {
            ASSERT_TRUE(showable(e.what())) << e.what();
        }
    }
}

}  // namespace
}  // namespace lv::xbase
