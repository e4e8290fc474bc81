#include "platform/base/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/base/text.h"

namespace lv {
namespace {

// The whole text as decode() walks it: "U+0416" for a character, "!2" for an invalid portion of two
// bytes.
std::string walk(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        char buf[16];
        if (d.valid) {
            std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(d.ch));
        } else {
            EXPECT_EQ(d.ch, utf8::kReplacement);
            std::snprintf(buf, sizeof buf, "!%u", static_cast<unsigned>(d.size));
        }
        if (!out.empty()) out += ' ';
        out += buf;
        EXPECT_GE(d.size, 1u);
        i += d.size;
    }
    return out;
}

TEST(Utf8Test, DecodesEachKindOfSequence) {
    struct Case {
        std::string bytes;
        const char* walk;
    };
    const Case cases[] = {
        // Valid, at the edges of each length and around the surrogates.
        {std::string("\0", 1), "U+0000"},
        {"\x7F", "U+007F"},
        {"\xC2\x80", "U+0080"},
        {"\xDF\xBF", "U+07FF"},
        {"Жё", "U+0416 U+0451"},
        {"\xE0\xA0\x80", "U+0800"},
        {"\xED\x9F\xBF", "U+D7FF"},
        {"\xEE\x80\x80", "U+E000"},
        {"\xEF\xBF\xBD", "U+FFFD"},  // a real U+FFFD is a character, not damage
        {"\xEF\xBF\xBF", "U+FFFF"},
        {"\xF0\x90\x80\x80", "U+10000"},
        {"\xF4\x8F\xBF\xBF", "U+10FFFF"},
        // Overlong forms: no lead could start them, so every byte is damage of its own.
        {"\xC0\x80", "!1 !1"},
        {"\xC1\x81", "!1 !1"},
        {"\xE0\x80\xAF", "!1 !1 !1"},
        {"\xE0\x9F\xBF", "!1 !1 !1"},
        {"\xF0\x8F\xBF\xBF", "!1 !1 !1 !1"},
        // Surrogates, and values past U+10FFFF.
        {"\xED\xA0\x80", "!1 !1 !1"},
        {"\xED\xBF\xBF", "!1 !1 !1"},
        {"\xF4\x90\x80\x80", "!1 !1 !1 !1"},
        {"\xF5\x80\x80\x80", "!1 !1 !1 !1"},
        {"\xF8\x88\x80\x80\x80", "!1 !1 !1 !1 !1"},
        {"\xFE\xFF", "!1 !1"},
        // Continuation bytes alone.
        {"\x80", "!1"},
        {"a\xBFz", "U+0061 !1 U+007A"},
        {"\xD0\x96\x96", "U+0416 !1"},
        // Cut short by a byte that cannot continue: the valid start is one portion, and the byte
        // that broke it is read again as the start of what follows.
        {"\xE2\x82z", "!2 U+007A"},
        {"\xE2Ж", "!1 U+0416"},
        {"\xF0\x9F\x98\xD0\x96", "!3 U+0416"},
        {"\xC3\xC3\xA9", "!1 U+00E9"},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", "!3 U+1F600"},
        // Cut short by the end.
        {"\xC3", "!1"},
        {"\xE0\xA0", "!2"},
        {"\xED\x9F", "!2"},
        {"\xF4\x8F\xBF", "!3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        EXPECT_EQ(walk(c.bytes), c.walk);
        EXPECT_EQ(utf8::valid(c.bytes), std::string(c.walk).find('!') == std::string::npos);
    }
}

// Every cut inside a character, taken as a view of the whole character so that the bytes past
// the cut are there in memory: the decoder must stop at the view's end, never read on.
TEST(Utf8Test, ACutAtEveryPositionIsOneInvalidPartAndReadsNothingBeyond) {
    for (const std::string whole :
         {"\xC3\xA9", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
        for (std::size_t cut = 1; cut < whole.size(); ++cut) {
            SCOPED_TRACE(whole + " cut at " + std::to_string(cut));
            const std::string_view fragment = std::string_view(whole).substr(0, cut);
            const utf8::Decoded d = utf8::decode(fragment, 0);
            EXPECT_FALSE(d.valid);
            EXPECT_EQ(d.size, cut);
            EXPECT_FALSE(utf8::valid(fragment));
            // What follows the cut is read as it stands.
            std::string followed(fragment);
            followed += 'z';
            std::string expected = "!";
            expected += std::to_string(cut);
            expected += " U+007A";
            EXPECT_EQ(walk(followed), expected);
        }
    }
}

// The decoder against the encoder, which is written independently: every scalar value comes back
// whole, and among all two-byte texts and three-byte ones with a three-byte lead only the
// encoder's outputs are valid.
TEST(Utf8Test, AgreesWithTheEncoderOnEveryCharacter) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string s;
        appendUtf8(s, c);
        const utf8::Decoded d = utf8::decode(s, 0);
        ASSERT_TRUE(d.valid && d.ch == c && d.size == s.size())
            << std::hex << static_cast<unsigned>(c);
    }
    for (unsigned b0 = 0x80; b0 < 0x100; ++b0) {
        for (unsigned b1 = 0; b1 < 0x100; ++b1) {
            for (unsigned b2 = 0; b2 < 0x100; b2 += (b0 >= 0xE0 && b0 < 0xF0 ? 1 : 0x100)) {
                std::string s{static_cast<char>(b0), static_cast<char>(b1)};
                if (b0 >= 0xE0 && b0 < 0xF0) s += static_cast<char>(b2);
                const utf8::Decoded d = utf8::decode(s, 0);
                ASSERT_LE(d.size, s.size());
                if (!d.valid) continue;
                std::string again;
                appendUtf8(again, d.ch);
                ASSERT_EQ(again, s.substr(0, d.size)) << std::hex << b0 << ' ' << b1 << ' ' << b2;
            }
        }
    }
}

}  // namespace
}  // namespace lv
