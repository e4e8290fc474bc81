#include "core/text/text_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/codepage.h"

namespace lv::core {
namespace {

const std::string kStatement = "ОТЧЕТ ОБ ОСТАТКЕ НА СЧЕТЕ\nИтого: 100,00";

TEST(TextDocumentTest, PlainTextInEitherCodePage) {
    const std::string dos = fromUtf8(kStatement, CodePage::Cp866);
    const std::string windows = fromUtf8(kStatement, CodePage::Cp1251);

    const ShownTextDocument converted = ShowTextDocument("V0010503.txt", dos, true);
    EXPECT_EQ(converted.text, kStatement);
    EXPECT_TRUE(converted.convertedFromDos);
    EXPECT_EQ(converted.html, "<html><body><pre>" + kStatement + "</pre></body></html>");

    // The code-page switch shows the stored bytes as they are, then converts them again.
    const ShownTextDocument stored = ShowTextDocument("V0010503.TXT", dos, false);
    EXPECT_EQ(stored.text, toUtf8(dos, CodePage::Cp1251));
    EXPECT_FALSE(stored.convertedFromDos);
    EXPECT_EQ(ConvertShownFromDos(stored.text), kStatement);

    const ShownTextDocument plainWindows = ShowTextDocument("P0030503.txt", windows, true);
    EXPECT_EQ(plainWindows.text, kStatement);
    EXPECT_FALSE(plainWindows.convertedFromDos);
}

TEST(TextDocumentTest, RichText) {
    const std::string rtf = R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset204 Courier New;}})"
                            R"(\f0{\b \'c2\'fb\'ef\'e8\'f1\'ea\'e0}\par \'ce\'d2\'d7\'c5\'d2 <1>})";
    const ShownTextDocument shown = ShowTextDocument("K0020403.rtf", rtf, true);
    EXPECT_EQ(shown.text, "Выписка\nОТЧЕТ <1>");
    EXPECT_EQ(shown.html, "<html><body><pre><b>Выписка</b>\nОТЧЕТ &lt;1&gt;</pre></body></html>");
    EXPECT_FALSE(shown.convertedFromDos);

    // DOS bytes written as \'xx of a Windows document read as DOS text when converting.
    const std::string dosRtf = R"({\rtf1\ansi\ansicpg1251 \'8e\'92\'97\'85\'92})";
    EXPECT_EQ(ShowTextDocument("K0020403.RTF", dosRtf, true).text, "ОТЧЕТ");
    EXPECT_EQ(ShowTextDocument("K0020403.RTF", dosRtf, false).text,
              toUtf8("\x8e\x92\x97\x85\x92", CodePage::Cp1251));

    // A rich-text name whose content is not RTF is plain text.
    EXPECT_EQ(ShowTextDocument("V0010503.rtf", fromUtf8(kStatement, CodePage::Cp1251), true).text,
              kStatement);
}

// How a text document's lines print: each case is the text and the memo lines it becomes.
TEST(TextDocumentLines, LineBreaksTabsAndWhatStaysWhole) {
    const std::string longest(300, 'W');  // wider than any page: the memo breaks it, not we
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty text", "", {}},
        {"one line, no break", "Итого", {"Итого"}},
        {"a final break adds no line", "Итого\n", {"Итого"}},
        {"Windows breaks", "Раз\r\nДва\r\n", {"Раз", "Два"}},
        {"a lone carriage return at the end", "Раз\r", {"Раз"}},
        {"an empty line kept", "Раз\n\nДва", {"Раз", "", "Два"}},
        {"an empty line of Windows breaks kept", "Раз\r\n\r\nДва", {"Раз", "", "Два"}},
        {"blanks at either end kept", "  Раз  \n", {"  Раз  "}},
        {"tab at the start", "\tОстаток", {"        Остаток"}},
        {"Cyrillic counts one column a letter", "Счет\tN", {"Счет    N"}},
        {"a tab on a stop goes a whole stop", "12345678\tX", {"12345678        X"}},
        {"two tabs", "а\tб\tв", {"а       б       в"}},
        {"the longest word whole", longest, {longest}},
    };
    for (const Case& c : cases) EXPECT_EQ(TextDocumentLines(c.text), c.lines) << c.what;
}

}  // namespace
}  // namespace lv::core
