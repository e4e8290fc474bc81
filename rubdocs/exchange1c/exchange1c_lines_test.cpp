/*
 * Tests the exchange file's line reader, section finder and code-page detection against tables of
 * cases. sectionsOf walks nextDocumentSection over a string and splits each found span back into
 * lines. The first test compares the sections it collects for each kind of line end. The second
 * builds headers in either code page and checks exchangeFileCodePage.
 */
#include "rubdocs/exchange1c/exchange1c_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace lv::rubdocs::ex1c {
namespace {

// One section as the finder gives it: the number of its opening line and its lines.
struct FoundSection {
    std::size_t openLine;
    std::vector<std::string> lines;
    bool operator==(const FoundSection&) const = default;
};

std::vector<FoundSection> sectionsOf(const std::string& bytes) {
    std::vector<FoundSection> found;
    ExchangeLineReader reader(bytes);
    SectionSpan span;
    while (nextDocumentSection(reader, "СекцияДокумент", "КонецДокумента", span)) {
        std::vector<std::string_view> lines;
        // A span's [begin, end) leaves out both the opening and the closing line, so this slice
        // yields only the inner lines: "СекцияДокумент=П\nНомер=1\nКонецДокумента\n" gives {1,
        // {"Номер=1"}}.
        splitExchangeLines(std::string_view(bytes).substr(span.begin, span.end - span.begin),
                           lines);
        found.push_back({span.openLine, {lines.begin(), lines.end()}});
        // after equals end only when no closing line was read. In the unclosed case both are the
        // size of the bytes.
        EXPECT_GE(span.after, span.end);
        EXPECT_LE(span.after, bytes.size());
    }
    return found;
}

TEST(Exchange1CLines, LinesAndSectionsAtEveryKindOfEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<FoundSection> sections;
    };
    const std::vector<Case> cases = {
        {"CR LF",
         "A=1\r\nСекцияДокумент=П\r\nНомер=1\r\nКонецДокумента\r\nB=2\r\n",
         {{2, {"Номер=1"}}}},
        {"LF", "СекцияДокумент=П\nНомер=1\nДата=\nКонецДокумента\n", {{1, {"Номер=1", "Дата="}}}},
        {"lone CR", "СекцияДокумент=П\rНомер=1\rКонецДокумента\r", {{1, {"Номер=1"}}}},
        {"mixed, the last line without an end",
         "СекцияДокумент=П\r\nНомер=1\rСумма=2\nКонецДокумента",
         {{1, {"Номер=1", "Сумма=2"}}}},
        {"empty lines are lines",
         "\n\nСекцияДокумент=\n\nНомер=1\n\nКонецДокумента\n",
         {{3, {"", "Номер=1", ""}}}},
        {"a blank after the closing word does not close",
         "СекцияДокумент=П\nКонецДокумента \nНомер=1\nКонецДокумента\n",
         {{1, {"КонецДокумента ", "Номер=1"}}}},
        {"unclosed to the end",
         "СекцияДокумент=П\nНомер=1\nНомер=2",
         {{1, {"Номер=1", "Номер=2"}}}},
        {"no \"=\" opens nothing", "СекцияДокумент\nНомер=1\nКонецДокумента\n", {}},
        {"the key is the text before the first \"=\"",
         "СекцияДокумент==\nНомер=a=b\nКонецДокумента\nСекцияДокументX=\nКонецДокумента\n",
         {{1, {"Номер=a=b"}}}},
        {"two sections, an empty one",
         "СекцияДокумент=A\nКонецДокумента\nСекцияДокумент=B\r\nНомер=2\r\nКонецДокумента\r\n",
         {{1, {}}, {3, {"Номер=2"}}}},
        {"a section opened inside one is a line of it",
         "СекцияДокумент=A\nСекцияДокумент=B\nКонецДокумента\n",
         {{1, {"СекцияДокумент=B"}}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sectionsOf(c.bytes), c.sections) << c.name;
}

TEST(Exchange1CLines, TheHeaderBeforeTheFirstSectionNamesTheCodePage) {
    // The UTF-8 literals are encoded into each code page, so the detector sees the bytes such a
    // file would hold.
    const auto dos = [](const std::string& utf8) { return fromUtf8(utf8, CodePage::Cp866); };
    const auto win = [](const std::string& utf8) { return fromUtf8(utf8, CodePage::Cp1251); };
    struct Case {
        const char* name;
        std::string bytes;
        CodePage page;
    };
    // The search stops at the first section key, so a later "Кодировка=DOS" gives Windows. A key
    // must equal "Кодировка" exactly, and empty bytes fall back to Windows.
    const std::vector<Case> cases = {
        {"said in DOS", dos("1CClientBankExchange\r\nКодировка=DOS\r\n"), CodePage::Cp866},
        {"said in Windows", win("Кодировка=DOS\r\n"), CodePage::Cp866},
        {"letter case and blanks", win("Кодировка= dos\t\n"), CodePage::Cp866},
        {"Windows", win("Кодировка=Windows\r\n"), CodePage::Cp1251},
        {"not said", win("ВерсияФормата=1.01\r\n"), CodePage::Cp1251},
        {"said after the first section",
         win("СекцияДокумент=П\r\nКонецДокумента\r\nКодировка=DOS\r\n"), CodePage::Cp1251},
        {"another key", win("Кодировка1=DOS\r\n"), CodePage::Cp1251},
        {"empty", "", CodePage::Cp1251},
    };
    for (const Case& c : cases) EXPECT_EQ(exchangeFileCodePage(c.bytes), c.page) << c.name;
}

}  // namespace
}  // namespace lv::rubdocs::ex1c
