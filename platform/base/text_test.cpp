#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lv {
namespace {

using namespace std::string_literals;

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

TEST(TextTest, AppendUtf8AtTheSequenceBoundaries) {
    const std::pair<char32_t, std::string> cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x42F, "Я"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\uFFFD"},
        {0xDFFF, "\uFFFD"},
        {0x110000, "\uFFFD"},
    };
    for (const auto& [ch, utf8] : cases) {
        std::string out = "x";
        appendUtf8(out, ch);
        EXPECT_EQ(out, "x" + utf8) << static_cast<unsigned long>(ch);
    }
}

TEST(TextTest, TrimsRemoveOnlyTheirSet) {
    const std::string pad(20, ' ');
    struct Case {
        std::string text;
        Blanks set;
        std::string left, right, both;
    };
    const Case cases[] = {
        {"", Blanks::Space, "", "", ""},
        {"  a b  ", Blanks::Space, "a b  ", "  a b", "a b"},
        {pad, Blanks::Space, "", "", ""},
        // A tab is text to a fixed-width field and a blank to an INI line.
        {"\t a \t", Blanks::Space, "\t a \t", "\t a \t", "\t a \t"},
        {"\t a \t", Blanks::SpaceTab, "a \t", "\t a", "a"},
        {"\r\n5\r\n", Blanks::SpaceTab, "\r\n5\r\n", "\r\n5\r\n", "\r\n5\r\n"},
        {" \r\n5\t\r\n", Blanks::Whitespace, "5\t\r\n", " \r\n5", "5"},
        // Zero bytes pad xBase fields only; elsewhere they are kept.
        {"\0 a\0 "s, Blanks::SpaceNul, "a\0 "s, "\0 a"s, "a"},
        {"\0 a\0 "s, Blanks::Space, "\0 a\0 "s, "\0 a\0"s, "\0 a\0"s},
        {"\x01 x\x1f ", Blanks::Control, "x\x1f ", "\x01 x", "x"},
        // UTF-8 bytes are above ' ' even as signed chars.
        {" ё\x7f ", Blanks::Control, "ё\x7f ", " ё\x7f", "ё\x7f"},
        // The padding of wide fields is skipped a word at a time: a word with any other byte
        // stops it, whatever its place in the word.
        {"abc" + pad, Blanks::SpaceNul, "abc" + pad, "abc", "abc"},
        {"abc    \0\0\0\0"s + pad, Blanks::SpaceNul, "abc    \0\0\0\0"s + pad, "abc", "abc"},
        {"abc" + pad + "\0"s + pad, Blanks::Space, "abc" + pad + "\0"s + pad, "abc" + pad + "\0"s,
         "abc" + pad + "\0"s},
        {"x       y" + pad, Blanks::Space, "x       y" + pad, "x       y", "x       y"},
        {pad + "\0"s, Blanks::SpaceNul, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " set " +
                     std::to_string(static_cast<int>(c.set)));
        EXPECT_EQ(trimLeft(c.text, c.set), c.left);
        EXPECT_EQ(trimRight(c.text, c.set), c.right);
        EXPECT_EQ(trim(c.text, c.set), c.both);
        EXPECT_EQ(trimmed(c.text, c.set), c.both);
        EXPECT_EQ(trimmedRight(c.text, c.set), c.right);
    }
    // The text ending at every place of a word, its last byte of either half of the byte range.
    for (std::size_t k = 1; k <= 17; ++k) {
        for (const std::string last : {"z", "ж"}) {
            const std::string text = std::string(k, 'a') + last;
            EXPECT_EQ(trimRight(text + pad + "\0"s, Blanks::SpaceNul), text) << k;
            EXPECT_EQ(trimRight(text + pad, Blanks::Space), text) << k;
        }
    }
    // Blanks alone is the default.
    EXPECT_EQ(trim("\t a \t"), "\t a \t");
}

TEST(TextTest, CaseOfLatinAndCyrillic) {
    struct Case {
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"abc xyz", "ABC XYZ"},
        {"абв эюя ёїієґў", "АБВ ЭЮЯ ЁЇІЄҐЎ"},
        {"ђѓѕјљњћќѝџ ѐ", "ЂЃЅЈЉЊЋЌЍЏ Ѐ"},
        {"123 ß€ ѣ", "123 ß€ ѣ"},  // no pair in the Windows code page
        {"\xD0", "\xD0"},          // a truncated sequence stays
        {"\xD0z", "\xD0Z"},        // and what follows it is still a letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        EXPECT_EQ(upperUtf8(c.lower), c.upper);
        EXPECT_EQ(lowerUtf8(c.upper), c.lower);
    }
    // Converting text agrees with converting its characters, across every two-byte character.
    for (char32_t ch = 0; ch < 0x800; ++ch) {
        SCOPED_TRACE(static_cast<unsigned>(ch));
        EXPECT_EQ(upperUtf8(utf8Of(ch)), utf8Of(upperChar(ch)));
        EXPECT_EQ(lowerUtf8(utf8Of(ch)), utf8Of(lowerChar(ch)));
        if (upperChar(ch) != ch) {
            EXPECT_EQ(lowerChar(upperChar(ch)), ch);
        }
    }
}

TEST(TextTest, AsciiCaseLeavesOtherBytes) {
    EXPECT_EQ(upperAscii("tag_1 [x] ёж"), "TAG_1 [X] ёж");
    EXPECT_EQ(lowerAscii("TAG_1 [X] ЁЖ"), "tag_1 [x] ЁЖ");
    EXPECT_EQ(upperAscii('\xE5'), '\xE5');  // a letter of a code page is not ASCII
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},    {"NSchPl", "NSCHPL", true}, {"name", "nam", false}, {"ё", "Ё", false},
        {"[", "{", false}, {"@", "`", false},          {"a_1", "A_1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(TextTest, CountsAndCutsCharacters) {
    struct Case {
        const char* text;
        std::size_t length;
        std::size_t chars;
        const char* prefix;
    };
    const Case cases[] = {
        {"", 0, 2, ""},
        {"Привет, world", 13, 3, "При"},
        {"a€b", 3, 2, "a€"},
        {"ёж", 2, 0, ""},
        {"abc", 3, 5, "abc"},
        // Damage counts as the decoder splits it: a stray byte and a cut sequence are one each.
        {"a\x80z", 3, 2, "a\x80"},
        {"\xE2\x82z", 2, 1, "\xE2\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8Length(c.text), c.length);
        EXPECT_EQ(utf8Prefix(c.text, c.chars), c.prefix);
    }
}

TEST(TextTest, SplitKeepsEmptyPieces) {
    struct Case {
        const char* text;
        std::vector<std::string_view> pieces;
    };
    const Case cases[] = {
        {"", {""}},
        {"abc", {"abc"}},
        {";", {"", ""}},
        {"a;;b", {"a", "", "b"}},
        {"NAME;C;40;", {"NAME", "C", "40", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split(c.text, ';'), c.pieces) << c.text;
    }
}

}  // namespace
}  // namespace lv
