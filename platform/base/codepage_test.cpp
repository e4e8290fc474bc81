#include "platform/base/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/text.h"

namespace lv {
namespace {

std::string allBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

TEST(CodePageTest, EveryByteRoundTripsThroughUtf8) {
    const std::string bytes = allBytes();
    for (CodePage cp : {CodePage::Cp866, CodePage::Cp1251}) {
        const std::string utf8 = toUtf8(bytes, cp);
        EXPECT_EQ(utf8Length(utf8), 256u);
        EXPECT_EQ(fromUtf8(utf8, cp), bytes);
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            EXPECT_EQ(byteOf(charOf(byte, cp), cp), byte) << b;
        }
    }
}

// Runs of ASCII of every length around the 8-byte steps, with letters of two and three bytes in
// UTF-8 at every place before, between and after them.
TEST(CodePageTest, AsciiRunsAndLettersAtEveryOffset) {
    for (std::size_t before = 0; before <= 17; ++before) {
        for (std::size_t between = 0; between <= 9; ++between) {
            const std::string a(before, 'a'), b(between, 'b');
            const std::string bytes = a + "\xC0" + b + "\xB9" + a + "\xFF";
            EXPECT_EQ(toUtf8(bytes, CodePage::Cp1251), a + "А" + b + "№" + a + "я")
                << before << ' ' << between;
            EXPECT_EQ(toUtf8(bytes, CodePage::Cp866), a + "└" + b + "╣" + a + "\u00A0")
                << before << ' ' << between;
        }
    }
}

TEST(CodePageTest, KnownLetters) {
    struct Case {
        const char* utf8;
        unsigned char cp866;
        unsigned char cp1251;
    };
    const Case cases[] = {
        {"А", 0x80, 0xC0},      {"Я", 0x9F, 0xDF}, {"а", 0xA0, 0xE0}, {"п", 0xAF, 0xEF},
        {"р", 0xE0, 0xF0},      {"я", 0xEF, 0xFF}, {"Ё", 0xF0, 0xA8}, {"ё", 0xF1, 0xB8},
        {"№", 0xFC, 0xB9},      {"Є", 0xF2, 0xAA}, {"ї", 0xF5, 0xBF}, {"°", 0xF8, 0xB0},
        {"\u00A0", 0xFF, 0xA0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromUtf8(c.utf8, CodePage::Cp866), std::string(1, static_cast<char>(c.cp866)))
            << c.utf8;
        EXPECT_EQ(fromUtf8(c.utf8, CodePage::Cp1251), std::string(1, static_cast<char>(c.cp1251)))
            << c.utf8;
        EXPECT_EQ(cp866ToCp1251(std::string(1, static_cast<char>(c.cp866))),
                  std::string(1, static_cast<char>(c.cp1251)));
    }
    EXPECT_EQ(toUtf8("\x8F\xE0\xA8\xA2\xA5\xE2", CodePage::Cp866), "Привет");
    EXPECT_EQ(toUtf8("\xCF\xF0\xE8\xE2\xE5\xF2", CodePage::Cp1251), "Привет");
    EXPECT_EQ(charOf(0x98, CodePage::Cp1251), U'\u0098');
    EXPECT_EQ(charOf(0xC4, CodePage::Cp866), U'\u2500');
}

TEST(CodePageTest, BestFitKeepsOneBytePerCharacter) {
    struct Case {
        const char* utf8;
        const char* cp866;
        const char* cp1251;
    };
    const Case cases[] = {
        {"Іі", "Ii", "\xB2\xB3"},
        {"Ґґ", "\x83\xA3", "\xA5\xB4"},
        {"«Ок»", "\"\x8E\xAA\"", "\xAB\xCE\xEA\xBB"},
        {"„“”", "\"\"\"", "\x84\x93\x94"},
        {"a–b—c…", "a-b-c.",
         "a\x96"
         "b\x97"
         "c\x85"},
        {"┌─┬┐│╔═╗║", "\xDA\xC4\xC2\xBF\xB3\xC9\xCD\xBB\xBA", "+-++|+-+|"},
        {"€✓中😀", "????", "\x88???"},
        {"√■", "\xFB\xFE", "??"},
        {"Ѓќ", "\x83\xAA", "\x81\x9D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromUtf8(c.utf8, CodePage::Cp866), c.cp866) << c.utf8;
        EXPECT_EQ(fromUtf8(c.utf8, CodePage::Cp1251), c.cp1251) << c.utf8;
    }
}

TEST(CodePageTest, InvalidUtf8BecomesQuestionMarks) {
    // Stray continuation, truncated sequence, overlong, surrogate, beyond U+10FFFF.
    EXPECT_EQ(fromUtf8("a\x80z", CodePage::Cp866), "a?z");
    EXPECT_EQ(fromUtf8("a\xD0", CodePage::Cp866), "a?");
    EXPECT_EQ(fromUtf8("\xD0\xD0\x90", CodePage::Cp866), "?\x80");
    EXPECT_EQ(fromUtf8("\xC0\xAF", CodePage::Cp1251), "??");
    EXPECT_EQ(fromUtf8("\xED\xA0\x80", CodePage::Cp1251), "???");
    EXPECT_EQ(fromUtf8("\xF4\x90\x80\x80", CodePage::Cp1251), "????");
    EXPECT_EQ(fromUtf8("\xE2\x82", CodePage::Cp1251), "?");
    EXPECT_EQ(fromUtf8(std::string("a\0b", 3), CodePage::Cp866), std::string("a\0b", 3));
}

TEST(CodePageTest, DirectConversionsKeepLength) {
    const std::string bytes = allBytes();
    const std::string to1251 = cp866ToCp1251(bytes);
    ASSERT_EQ(to1251.size(), 256u);
    EXPECT_EQ(to1251, fromUtf8(toUtf8(bytes, CodePage::Cp866), CodePage::Cp1251));
    const std::string to866 = cp1251ToCp866(bytes);
    ASSERT_EQ(to866.size(), 256u);
    EXPECT_EQ(to866, fromUtf8(toUtf8(bytes, CodePage::Cp1251), CodePage::Cp866));
    // Every byte at every place of a run long enough to be recoded in blocks, among Russian
    // letters and among ASCII: the same bytes as the table gives one by one.
    for (const char filler : {'\xA0', 'a'}) {
        for (unsigned b = 0; b < 256; ++b) {
            for (std::size_t at = 0; at < 40; ++at) {
                std::string run(40, filler);
                run[at] = static_cast<char>(b);
                std::string recoded(run.size(), '\0');
                writeCp866AsCp1251(run, recoded.data());
                std::string expected;
                for (char c : run) expected += to1251[static_cast<unsigned char>(c)];
                ASSERT_EQ(recoded, expected) << "byte " << b << " at " << at;
            }
        }
    }
    // Cyrillic letters survive the trip both ways.
    const std::string word = fromUtf8("Съешь ещё этих мягких булок", CodePage::Cp866);
    EXPECT_EQ(cp1251ToCp866(cp866ToCp1251(word)), word);
}

}  // namespace
}  // namespace lv
