#include "platform/xbase/dbf_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/error.h"

namespace lv::xbase {
namespace {

// The blank test reads whole words, overlapping at the end: every width and every position of
// a single other byte must still be seen, and no byte outside the field.
TEST(DbfCodec, AllBlankSeesAnyOtherByteAtAnyWidth) {
    for (std::size_t n = 0; n <= 70; ++n) {
        std::string field(n + 32, 'x');  // what surrounds the field is not blank
        for (std::size_t i = 0; i < n; ++i) field[16 + i] = i % 3 == 0 ? '\0' : ' ';
        const char* p = field.data() + 16;
        EXPECT_TRUE(allBlank(p, n)) << n;
        for (std::size_t at = 0; at < n; ++at) {
            for (const char other : {'A', '\x80', '\xA0', '\x01', '0'}) {
                const char was = field[16 + at];
                field[16 + at] = other;
                EXPECT_FALSE(allBlank(p, n)) << n << " " << at << " " << int(other);
                field[16 + at] = was;
            }
        }
    }
}

using data::Value;

// One field at offset 1 of a record that holds only it.
struct OneField {
    DbfField f;
    std::string rec;
    OneField(char type, int length, int decimals = 0, std::string name = "FLD") {
        f.name = std::move(name);
        f.type = type;
        f.length = length;
        f.decimals = decimals;
        f.offset = 1;
        rec.assign(static_cast<std::size_t>(length) + 1, ' ');
    }
    std::string bytes() const { return rec.substr(1); }
    Value read() const { return decodeField(f, rec.data()); }
    void write(const Value& v) { encodeField(f, v, rec.data()); }
    void raw(const std::string& b) { rec = " " + b; }
};

TEST(DbfCodec, TextIsCp866CutToWidthAndTrimmedOnTheRight) {
    OneField c('C', 6);
    c.write(Value::text("Ёж и"));
    EXPECT_EQ(c.bytes(), "\xF0\xA6 \xA8  ");
    EXPECT_EQ(c.read(), Value::text("Ёж и"));

    c.write(Value::text("Привет, мир"));  // 11 characters into 6: cut by characters
    EXPECT_EQ(c.bytes().size(), 6u);
    EXPECT_EQ(c.read(), Value::text("Привет"));

    c.write(Value::text("  ab  "));
    EXPECT_EQ(c.read(), Value::text("  ab"));  // leading blanks kept

    c.write(Value::text("      "));
    EXPECT_TRUE(c.read().isNull());
    c.write(Value());
    EXPECT_EQ(c.bytes(), "      ");
    c.raw(std::string("ab\0\0\0\0", 6));  // NUL padding of some writers
    EXPECT_EQ(c.read(), Value::text("ab"));

    c.write(Value::money(Money::fromKopecks(-150)));
    EXPECT_EQ(c.read(), Value::text("-1.50"));
}

// Text writes through the codec's own tables for one-, two- and three-byte characters: any
// text must come out as the code page conversion gives it, bad UTF-8 included.
TEST(DbfCodec, TextWritesAsTheCodePageConversionGivesIt) {
    OneField c('C', 12);
    for (const std::string& text :
         {std::string("№ 5 ╔═╗ √"), std::string("Счёт №12345"),
          std::string("a\xEF\xBF\xBD"
                      "b"),
          std::string("\xE0\x80\x80x"), std::string("\xED\xA0\x80y"), std::string("\xE2\x84"),
          std::string("z\xF0\x9F\x98\x80"), std::string("\xC3"), std::string("€‰™")}) {
        c.write(Value::text(text));
        std::string expected = fromUtf8(text, CodePage::Cp866);
        expected.resize(12, ' ');
        EXPECT_EQ(c.bytes(), expected) << text;
    }
}

// Text reads through the codec's own byte table: every byte of the code page, and the longest
// field, must read as the code page conversion gives it.
TEST(DbfCodec, TextReadsEveryCodePageByte) {
    OneField c('C', 254);
    std::string all;
    for (int b = 0x21; b < 0x100; ++b) all.push_back(static_cast<char>(b));
    all.resize(254, 'x');
    c.raw(all);
    EXPECT_EQ(c.read(), Value::text(toUtf8(all, CodePage::Cp866)));
    c.raw(std::string(253, ' ') + "\xFC");
    EXPECT_EQ(c.read(), Value::text(std::string(253, ' ') + "№"));
    c.raw(std::string(200, '\xDB') + std::string(54, '\0'));
    EXPECT_EQ(c.read(), Value::text(toUtf8(std::string(200, '\xDB'), CodePage::Cp866)));
}

// Latin runs go through eight bytes at a time, the rest byte by byte: runs of every length at
// every place read as the code page's own conversion.
TEST(DbfCodec, TextMixingLatinAndCyrillicRunsReadsAsTheCodePageGivesIt) {
    OneField c('C', 60);
    for (std::size_t cyr = 0; cyr <= 9; ++cyr) {
        for (std::size_t lat = 1; lat <= 17; ++lat) {
            const std::string bytes = std::string(cyr, '\xAF') + std::string(lat, 'z') +
                                      "\xFC\xE0" + std::string(lat, '7') + "\xB0";
            c.raw(bytes + std::string(60 - bytes.size(), ' '));
            EXPECT_EQ(c.read(), Value::text(toUtf8(bytes, CodePage::Cp866))) << cyr << ' ' << lat;
        }
    }
}

// Blank fields are found without the decoder: any single other byte, wherever it lies, must be
// seen.
TEST(DbfCodec, OneNonBlankByteAnywhereIsSeen) {
    for (int len = 1; len <= 40; ++len) {
        for (char type : {'C', 'N'}) {
            OneField f(type, len);
            f.raw(std::string(static_cast<std::size_t>(len), ' '));
            EXPECT_TRUE(f.read().isNull()) << len;
            f.raw(std::string(static_cast<std::size_t>(len), '\0'));
            EXPECT_TRUE(f.read().isNull()) << len;
            for (int at = 0; at < len; ++at) {
                std::string b(static_cast<std::size_t>(len), ' ');
                b[static_cast<std::size_t>(at)] = '7';
                f.raw(b);
                EXPECT_FALSE(f.read().isNull()) << type << len << " " << at;
            }
        }
    }
}

// Text writes through the codec's own table for two-byte characters: every one of them must give
// the code page conversion's byte (best fit included), cut to the width.
TEST(DbfCodec, TextWritesEveryTwoByteCharacterAsTheCodePage) {
    OneField c('C', 3);
    for (char32_t ch = 0x80; ch < 0x800; ++ch) {
        std::string s = "a";
        s.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        s.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
        c.write(Value::text(s));
        ASSERT_EQ(c.bytes(), fromUtf8(s, CodePage::Cp866) + " ") << static_cast<unsigned>(ch);
    }
    c.write(Value::text("ЖЖЖЖЖ"));
    EXPECT_EQ(c.bytes(), "\x86\x86\x86");
    c.write(Value::text("a\xD0"));  // cut short: the general conversion's '?'
    EXPECT_EQ(c.bytes(), fromUtf8("a\xD0", CodePage::Cp866) +
                             std::string(3 - fromUtf8("a\xD0", CodePage::Cp866).size(), ' '));
    c.write(Value::text("€"));  // three bytes
    EXPECT_EQ(c.bytes(), fromUtf8("€", CodePage::Cp866) + "  ");
}

// A text written without a value must give the bytes, and raise the errors, that writing it as a
// text value gives, in a field of any type, over whatever the field held before; a text field
// the code page conversion's bytes, padded or cut to the width.
TEST(DbfCodec, TextWithoutAValueWritesAsTheTextValue) {
    const std::string texts[] = {
        "",
        "   ",
        "ab  ",                                 // blanks at the end
        "  ab",                                 // and at the start
        "Длинный текст, который длиннее поля",  // cut by characters
        "abcdefgЖabcdefghijklmnop",             // a Cyrillic letter across the 8-byte runs
        "12345678901234567890",                 // ASCII longer than the field
        "№ Ґ € ‰ ╔═╗",                          // three bytes, best fit, outside the page
        "z\xF0\x9F\x98\x80",                    // four bytes
        "a\xD0",                                // cut short
        "\xFF\xC0\x80",                         // invalid
        "12.5",
        "-3",
        "01.02.2024",
        "20240201",
        "T",
        "x",
    };
    const struct {
        char type;
        int length;
        int decimals;
    } fields[] = {{'C', 1, 0},  {'C', 8, 0}, {'C', 17, 0}, {'C', 254, 0}, {'N', 8, 2},
                  {'F', 10, 3}, {'D', 8, 0}, {'L', 1, 0},  {'M', 10, 0}};
    for (const auto& fd : fields) {
        for (const std::string& text : texts) {
            OneField byValue(fd.type, fd.length, fd.decimals);
            OneField byText(fd.type, fd.length, fd.decimals);
            const std::string before(static_cast<std::size_t>(fd.length), '#');
            byValue.raw(before);
            byText.raw(before);
            std::string valueError = "-";
            std::string textError = "-";
            try {
                byValue.write(Value::text(text));
            } catch (const Error& e) {
                valueError = e.what();
            }
            try {
                encodeText(byText.f, text, byText.rec.data());
            } catch (const Error& e) {
                textError = e.what();
            }
            const std::string where =
                std::string(1, fd.type) + std::to_string(fd.length) + " '" + text + "'";
            EXPECT_EQ(textError, valueError) << where;
            EXPECT_EQ(byText.rec, byValue.rec) << where;
            if (fd.type == 'C') {  // and both as the code page conversion gives them
                std::string expected = fromUtf8(text, CodePage::Cp866);
                expected.resize(static_cast<std::size_t>(fd.length), ' ');
                EXPECT_EQ(byText.bytes(), expected) << where;
            }
        }
    }
}

TEST(DbfCodec, NumbersAreRightAlignedWithTheDeclaredDecimals) {
    struct Case {
        int len, dec;
        Value in;
        const char* bytes;
    };
    const Case cases[] = {
        {6, 0, Value::integer(42), "    42"},
        {6, 0, Value::integer(-42), "   -42"},
        {15, 2, Value::money(Money::fromKopecks(123456789012)), "  1234567890.12"},
        {15, 2, Value::text("12.50"), "          12.50"},
        {15, 2, Value::text(" 1,5 "), "           1.50"},
        {15, 2, Value::text("-0.004"), "           0.00"},
        {15, 2, Value::floating(2.675), "           2.68"},
        {15, 2, Value::floating(-2.675), "          -2.68"},
        {6, 0, Value::decimal(25, 1), "     3"},  // 2.5 rounds half away from zero
        {5, 2, Value::decimal(5, 1), " 0.50"},
        {3, 2, Value::decimal(5, 1), ".50"},  // only the leading zero does not fit
        {6, 0, Value::boolean(true), "     1"},
        {6, 0, Value::text(""), "      "},
        {20, 0, Value::text("12345678901234567890"), "12345678901234567890"},
        {15, 2, Value::decimal(-5, 2), "          -0.05"},
        {8, 3, Value::integer(-7), "  -7.000"},
        {6, 2, Value::decimal(0, 1), "  0.00"},
        {20, 2, Value::integer(99999999999999999), "99999999999999999.00"},
    };
    for (const auto& c : cases) {
        OneField n('N', c.len, c.dec);
        n.write(c.in);
        EXPECT_EQ(n.bytes(), c.bytes) << c.in.asText();
    }
}

TEST(DbfCodec, NumbersReadAsIntegerOrDecimalAndBlankAsNull) {
    OneField i('N', 6, 0);
    i.raw("   -42");
    EXPECT_EQ(i.read().kind(), Value::Kind::Integer);
    EXPECT_EQ(i.read().asInteger(), -42);
    i.raw("      ");
    EXPECT_TRUE(i.read().isNull());
    i.raw("******");  // another program's overflow
    EXPECT_TRUE(i.read().isNull());

    OneField d('N', 15, 2);
    d.raw("     1234567.80");
    EXPECT_EQ(d.read().kind(), Value::Kind::Decimal);
    EXPECT_EQ(d.read().asMoney(), Money::fromKopecks(123456780));
    d.raw("            -.5");
    EXPECT_EQ(d.read().asMoney(), Money::fromKopecks(-50));

    // Numbers other programs wrote with more or fewer decimals than declared, or a comma.
    struct Case {
        int len, dec;
        const char* raw;
        Value::Kind kind;
        std::int64_t units;
        int scale;
    };
    const Case cases[] = {
        {15, 2, "           12.5", Value::Kind::Decimal, 1250, 2},
        {15, 2, "              7", Value::Kind::Decimal, 700, 2},
        {15, 2, "          1.235", Value::Kind::Decimal, 124, 2},
        {15, 2, "         -1.235", Value::Kind::Decimal, -124, 2},
        {8, 2, "   12,50", Value::Kind::Decimal, 1250, 2},
        {6, 0, "   2.5", Value::Kind::Integer, 3, 0},
        {6, 0, "  -2.5", Value::Kind::Integer, -3, 0},
        {6, 0, "    +7", Value::Kind::Integer, 7, 0},
        {19, 0, "   9999999999999999", Value::Kind::Integer, 9999999999999999, 0},
        {6, 0, " 1.2.3", Value::Kind::Null, 0, 0},
        {6, 0, "  1 2 ", Value::Kind::Null, 0, 0},
    };
    for (const Case& c : cases) {
        OneField n('N', c.len, c.dec);
        n.raw(c.raw);
        const Value v = n.read();
        EXPECT_EQ(v.kind(), c.kind) << c.raw;
        if (c.kind == Value::Kind::Integer) {
            EXPECT_EQ(v.asInteger(), c.units) << c.raw;
        } else if (c.kind == Value::Kind::Decimal) {
            EXPECT_EQ(v.decimalIf()->units, c.units) << c.raw;
            EXPECT_EQ(v.decimalIf()->scale, c.scale) << c.raw;
        }
    }

    OneField f('F', 10, 3);
    f.write(Value::floating(-1.25));
    EXPECT_EQ(f.bytes(), "    -1.250");
    EXPECT_EQ(f.read(), Value::floating(-1.25));
}

// A number is read exactly and converts to kopecks exactly, or it is refused as damaged: never a
// wrong amount.
TEST(DbfCodec, NumbersWithMoreDigitsThanHeldExactlyAreRefusedAsDamaged) {
    OneField big('N', 19, 0, "SUMDOK");
    big.raw("2222222222222222222");
    try {
        big.read();
        FAIL() << "read as " << big.read().asText();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Поле SUMDOK повреждено: в числе 2222222222222222222 больше цифр, чем "
                     "хранится точно");
    }
    struct Case {
        int len, dec;
        const char* raw;
        std::int64_t kopecks;  // 0: refused
    };
    const Case cases[] = {
        {19, 0, "  92233720368547758", 9223372036854775800},  // the greatest whole rubles
        {19, 0, "  92233720368547759", 0},
        {19, 0, " -92233720368547759", 0},
        {20, 2, "92233720368547758.07", 9223372036854775807},
        {20, 2, "92233720368547758.08", 0},
        {20, 2, "99999999999999999999", 0},
        {20, 1, " 9223372036854775.81", 922337203685477580},
        {20, 9, " 9223372036854775807", 0},
        {20, 3, "9223372036854775.807", 922337203685477581},
    };
    for (const Case& c : cases) {
        OneField n('N', c.len, c.dec);
        n.raw(c.raw);
        if (c.kopecks == 0) {
            EXPECT_THROW(n.read(), Error) << c.raw;
        } else {
            EXPECT_EQ(n.read().asMoney(), Money::fromKopecks(c.kopecks)) << c.raw;
        }
    }
}

TEST(DbfCodec, ValuesThatDoNotFitAreRefusedAndLeaveTheFieldAlone) {
    OneField n('N', 5, 0, "NPP");
    n.write(Value::integer(7));
    try {
        n.write(Value::integer(1234567));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Значение 1234567 не помещается в поле NPP (N 5,0)");
    }
    EXPECT_THROW(n.write(Value::integer(-12345)), Error);
    EXPECT_THROW(n.write(Value::text("12a")), Error);
    EXPECT_THROW(n.write(Value::date(*Date::fromYmd(2007, 2, 1))), Error);
    EXPECT_THROW(n.write(Value::floating(1e300)), Error);
    EXPECT_EQ(n.bytes(), "    7");

    OneField d('D', 8, 0, "DATOT");
    EXPECT_THROW(d.write(Value::text("31.02.2007")), Error);
    OneField l('L', 1);
    EXPECT_THROW(l.write(Value::text("X")), Error);
}

TEST(DbfCodec, DatesAndLogicals) {
    OneField d('D', 8);
    d.write(Value::date(*Date::fromYmd(2007, 2, 1)));
    EXPECT_EQ(d.bytes(), "20070201");
    EXPECT_EQ(d.read(), Value::date(*Date::fromYmd(2007, 2, 1)));
    d.write(Value::text("03.04.2008"));
    EXPECT_EQ(d.bytes(), "20080403");
    d.write(Value::text("20090506"));
    EXPECT_EQ(d.read().asDate(), *Date::fromYmd(2009, 5, 6));
    d.write(Value());
    EXPECT_EQ(d.bytes(), "        ");
    EXPECT_TRUE(d.read().isNull());
    for (const char* raw : {"00000000", "2007AB01", "20071301"}) {
        d.raw(raw);
        EXPECT_TRUE(d.read().isNull()) << raw;
    }

    OneField l('L', 1);
    const std::pair<const char*, Value> reads[] = {
        {"T", Value::boolean(true)},
        {"t", Value::boolean(true)},
        {"Y", Value::boolean(true)},
        {"y", Value::boolean(true)},
        {"F", Value::boolean(false)},
        {"f", Value::boolean(false)},
        {"N", Value::boolean(false)},
        {"n", Value::boolean(false)},
        {"?", Value()},
        {" ", Value()},
    };
    for (const auto& [raw, v] : reads) {
        l.raw(raw);
        EXPECT_EQ(l.read(), v) << raw;
    }
    l.write(Value::boolean(true));
    EXPECT_EQ(l.bytes(), "T");
    l.write(Value::text("n"));
    EXPECT_EQ(l.bytes(), "F");
    l.write(Value());
    EXPECT_EQ(l.bytes(), " ");
}

TEST(DbfCodec, MemoAndForeignTypesReadAsNull) {
    OneField m('M', 10);
    m.raw("        12");
    EXPECT_TRUE(m.read().isNull());
    m.write(Value());  // keeps the block number
    EXPECT_EQ(m.bytes(), "        12");
    EXPECT_THROW(m.write(Value::text("x")), Error);
    OneField y('Y', 8);
    y.raw(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_TRUE(y.read().isNull());
}

}  // namespace
}  // namespace lv::xbase
