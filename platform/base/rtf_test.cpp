#include "platform/base/rtf.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace lv {
namespace {

struct RtfCase {
    const char* name;
    std::string rtf;
    std::string text;
};

const std::vector<RtfCase>& cases() {
    static const std::vector<RtfCase> kCases = {
        {"cyrillic through \\'xx and the font table",
         R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fcharset204 Times New Roman;}})"
         R"({\colortbl;\red0\green0\blue0;}\f0\fs20 \'cf\'f0\'e8\'e2\'e5\'f2\par })",
         "Привет\n"},
        {"\\u with one fallback character", R"({\rtf1 \u1055?\u1088?\u1080?\u1074?\u1077?\u1090?})",
         "Привет"},
        {"\\uc2 skips two \\'xx fallbacks", R"({\rtf1\uc2\u1055\'3f\'3fx})", "Пx"},
        {"\\uc0 has no fallback", R"({\rtf1\uc0\u1055 x})", "Пx"},
        {"fallback ends at a group", R"({\rtf1\uc3\u1055?{b}c})", "Пbc"},
        {"negative \\u and a surrogate pair", R"({\rtf1 \u-10179?\u-8704?!})", "\U0001F600!"},
        {"\\ucN is kept per group", R"({\rtf1{\uc2\u1055??}\u1088??})", "Пр?"},
        {"nested groups", R"({\rtf1 a{b{\b c{\i d}}e}f})", "abcdef"},
        {"\\* destinations are skipped",
         R"({\rtf1 a{\*\generator Msftedit 5.41;}b{\*\unknown {deep} text}c})", "abc"},
        {"info, pictures, objects, style sheet",
         R"({\rtf1{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}})"
         R"({\pict\wmetafile8 0102ff}{\object{\objdata 0101}}x})",
         "x"},
        {"field shows its result", R"({\rtf1{\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}}})",
         "link"},
        {"headers and footers are not the text", R"({\rtf1{\header Page}{\footer 1}body})", "body"},
        {"par, line, tab", "{\\rtf1 a\\tab b\\line c\\par d\\\nend}", "a\tb\nc\nd\nend"},
        {"table cells and rows", R"({\rtf1\trowd\cellx100\cellx200 a\cell b\cell\row c})",
         "a\tb\nc"},
        {"escaped characters", R"({\rtf1 \\\{\}\~\emdash\ldblquote q\rdblquote})",
         "\\{}\u00A0\u2014\u201Cq\u201D"},
        {"raw line breaks are not text", "{\\rtf1 ab\r\ncd}", "abcd"},
        {"DOS code page", R"({\rtf1\ansi\ansicpg866 \'8f\'e0\'a8\'a2\'a5\'e2})", "Привет"},
        {"font charset over a Latin page",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Arial;}})"
         R"(\f0\'e9\f1\'e9})",
         "éй"},
        {"binary data is skipped", "{\\rtf1 a\\bin3 }{\\b}", "ab"},
        {"text after the document is ignored", R"({\rtf1 a}}}b{c})", "a"},
        {"truncated after a character", R"({\rtf1\ansicpg1251 \'cf\'f0\'e8)", "При"},
        {"truncated inside \\'xx", R"({\rtf1 ab\'c)", "ab"},
        {"truncated after a backslash", "{\\rtf1 ab\\", "ab"},
        {"truncated in a group", R"({\rtf1 ab{\b cd)", "abcd"},
        {"truncated inside a skipped destination", R"({\rtf1 ab{\*\gen)", "ab"},
        {"empty input", "", ""},
        {"hostile: huge numbers",
         R"({\rtf1\uc99999999999999999\u99999999999999999999 a\u-99999999999999 b\bin999999999999 x})",
         ""},
        {"hostile: a long control word and NULs",
         "{\\rtf1 \\" + std::string(500, 'z') + std::string("\0x\0", 3) + "}", "x"},
    };
    return kCases;
}

TEST(RtfTest, TextOfSamples) {
    for (const RtfCase& c : cases()) {
        EXPECT_EQ(rtfToText(c.rtf), c.text) << c.name;
    }
}

TEST(RtfTest, DeepNestingIsCapped) {
    const std::size_t depth = 200000;
    const std::string rtf =
        "{\\rtf1 a" + std::string(depth, '{') + "\\b x" + std::string(depth, '}') + "b}";
    EXPECT_EQ(rtfToText(rtf), "axb");
    // Nesting past the cap shares the deepest state: a skipped destination stays skipped.
    RtfLimits shallow;
    shallow.maxDepth = 4;
    EXPECT_EQ(rtfToText("{\\rtf1 a{{{{\\*\\x{{{{y}}}}}}}}b}", shallow), "ab");
    EXPECT_EQ(rtfToText("{\\rtf1 a{{{{{{{{y}}}}}}}}b}", shallow), "ayb");
}

TEST(RtfTest, OutputStopsAtTheLimit) {
    RtfLimits limits;
    limits.maxOutput = 5;
    EXPECT_EQ(rtfToText("{\\rtf1 abcdefgh}", limits), "abcde");
    // A character never goes out cut in two.
    EXPECT_EQ(rtfToText("{\\rtf1 ab\\u1055?\\u1088?\\u1080?}", limits), "abП");
}

TEST(RtfTest, HtmlIsEscapedAndKeepsEmphasis) {
    EXPECT_EQ(rtfToHtml(R"({\rtf1 a<b>&"{\b bold {\i both}}\ul u\ulnone\par x})"),
              "<html><body><pre>a&lt;b&gt;&amp;&quot;<b>bold </b><b><i>both</i></b><u>u</u>\n"
              "x</pre></body></html>");
    // Emphasis open at a truncation is closed.
    EXPECT_EQ(rtfToHtml(R"({\rtf1 {\b\'cf)"), "<html><body><pre><b>П</b></pre></body></html>");
    EXPECT_EQ(textToHtml("1 < 2\n"), "<html><body><pre>1 &lt; 2\n</pre></body></html>");
}

TEST(RtfTest, LooksLikeRtf) {
    EXPECT_TRUE(looksLikeRtf("{\\rtf1\\ansi}"));
    EXPECT_TRUE(looksLikeRtf("\r\n {\\rtf"));
    EXPECT_FALSE(looksLikeRtf("Выписка"));
    EXPECT_FALSE(looksLikeRtf("{rtf"));
    EXPECT_FALSE(looksLikeRtf(""));
}

bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Random mutations of the samples, with tokens that steer the reader into its odd paths: the
// reader must not crash (the sanitizers watch it), must stay within its limits and must give
// valid UTF-8.
TEST(RtfTest, MutatedSamplesStayBounded) {
    const char* tokens[] = {"{",    "}",         "\\",    "\\'",           "\\'e",
                            "\\u-", "\\u65535",  "\\uc9", "\\bin",         "\\bin99",
                            "\\*",  "\\fonttbl", "\\f1",  "\\fcharset255", "\\ansicpg866",
                            "\\b",  "\\cell",    "\\row", "\\par",         "\\u-10179"};
    std::mt19937 rng(20261213);
    RtfLimits limits;
    limits.maxDepth = 16;
    limits.maxOutput = 2048;
    for (int round = 0; round < 3000; ++round) {
        std::string s = cases()[rng() % cases().size()].rtf;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 5) {
                case 0:
                    if (at < s.size()) s[at] = static_cast<char>(rng() % 256);
                    break;
                case 1:
                    s.insert(at, tokens[rng() % std::size(tokens)]);
                    break;
                case 2:
                    s.erase(at, rng() % 16);
                    break;
                case 3:
                    s.insert(at, s.substr(at, rng() % 64));
                    break;
                default:
                    s.insert(at, std::string(rng() % 64, "{}\\"[rng() % 3]));
                    break;
            }
        }
        const std::string text = rtfToText(s, limits);
        ASSERT_LE(text.size(), limits.maxOutput) << s;
        ASSERT_TRUE(validUtf8(text)) << s;
        const std::string html = rtfToHtml(s, limits);
        // Escaping grows a byte to at most 6, and each character opens and closes at most
        // three tags.
        ASSERT_LE(html.size(), 64 + limits.maxOutput * (6 + 21)) << s;
    }
}

// The seed corpus: documents shaped as the bank writes them (a statement with a table in 1251, a
// letter in \u with a field, a picture and \bin, a receipt in 866 with a header and an object).
std::vector<std::pair<std::string, std::string>> rtfSeeds() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::filesystem::path dir =
        std::filesystem::path(lv::test::sourceDir()) / "platform/base/testdata/rtf";
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out.emplace_back(e.path().filename().string(), bytes.str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Random edits of the seed corpus under the default limits: any input gives bounded, valid
// UTF-8 text and never a crash. A short run by default; LV_FUZZ_ROUNDS sets a longer one.
TEST(RtfFuzz, SeedCorpusMutations) {
    const auto seeds = rtfSeeds();
    ASSERT_EQ(seeds.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {
        {"letter.rtf", "Уважаемый клиент!\n"},
        {"receipt.rtf", "КВИТАНЦИЯ\nПакет 3 принят банком\n"},
        {"statement.rtf", "ВЫПИСКА ПО СЧЕТУ 40702810900000000042\n"},
    };
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_EQ(seeds[i].first, expected[i].first);
        EXPECT_TRUE(rtfToText(seeds[i].second).starts_with(expected[i].second))
            << rtfToText(seeds[i].second);
    }
    const char* tokens[] = {"{",
                            "}",
                            "\\",
                            "\\'",
                            "\\'c",
                            "\\u",
                            "\\u-32768",
                            "\\uc0",
                            "\\uc4",
                            "\\bin",
                            "\\bin2147483647",
                            "\\*",
                            "\\fonttbl",
                            "\\f9",
                            "\\fcharset204",
                            "\\ansicpg1251",
                            "\\ansicpg65001",
                            "\\pict",
                            "\\cell",
                            "\\row",
                            "\\par",
                            "\\line",
                            "\\field",
                            "\\fldrslt",
                            "\\header",
                            "\r\n",
                            "\0"};
    const char* rounds = std::getenv("LV_FUZZ_ROUNDS");
    const int n = rounds ? std::atoi(rounds) : 2000;
    std::mt19937 rng(20261205);
    const RtfLimits limits;
    for (int round = 0; round < n; ++round) {
        std::string s = seeds[static_cast<std::size_t>(round) % seeds.size()].second;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
            switch (rng() % 5) {
                case 0:
                    if (at < s.size()) s[at] = static_cast<char>(rng() % 256);
                    break;
                case 1: {
                    const std::string t = tokens[rng() % std::size(tokens)];
                    s.insert(at, t.empty() ? std::string(1, '\0') : t);
                    break;
                }
                case 2:
                    s.erase(at, rng() % 32);
                    break;
                case 3:
                    // A portion repeated: the way a damaged transfer or a bomb grows a file.
                    s.insert(at, s.substr(at, rng() % 256));
                    break;
                default:
                    s.resize(at);  // truncated
                    break;
            }
        }
        const std::string text = rtfToText(s, limits);
        ASSERT_LE(text.size(), limits.maxOutput);
        ASSERT_TRUE(validUtf8(text)) << s;
        const std::string html = rtfToHtml(s, limits);
        ASSERT_TRUE(html.starts_with("<")) << s;
    }
}

}  // namespace
}  // namespace lv
