/*
 * Tests the settings rules. A table of typed balances with their kopecks or refusal checks the
 * parser. Direct calls check the shortest form, the export value and the characters that may be
 * typed. In a temporary folder, the two names are read and written beside an unrelated section,
 * and a write with no folder to write into must fail with the settings message.
 */
#include "rubdocs/exchange1c/exchange1c_settings.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"

namespace lv::rubdocs::ex1c {
namespace {

namespace fs = std::filesystem;

TEST(Exchange1CBalance, ParsesExactDecimalsWithEitherSeparator) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> kopecks;
    };
    // Each case pairs a typed text with its kopecks, or with nullopt when it must be refused.
    const Case cases[] = {
        {"0", 0},
        {"1500", 150000},
        {"1500.5", 150050},
        {"1500,50", 150050},
        {" 12.3 ", 1230},
        {".5", 50},
        {"7.", 700},
        {"0.005", 1},      // half away from zero on the exact digits
        {"0.0049999", 0},  // never rounded twice
        {"2.125", 213},
        {"999999999999999.99", 99999999999999999},
        {"1000000000000000", std::nullopt},  // beyond the kopecks that fit
        {"", std::nullopt},
        {"  ", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2.3", std::nullopt},
        {"-5", std::nullopt},  // the opening balance is never negative
        {"+5", std::nullopt},
        {"1 000", std::nullopt},
        {"12a", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        // The trace names the text of whichever case fails.
        SCOPED_TRACE(c.text);
        const auto parsed = ParseOpeningBalance(c.text);
        // Stops the test at the first case accepted or refused wrongly, before any kopecks are
        // compared.
        ASSERT_EQ(parsed.has_value(), c.kopecks.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->kopecks(), *c.kopecks);
        }
    }
}

TEST(Exchange1CBalance, ShortestFormAndTheValueTheExportTakes) {
    EXPECT_EQ(ShortestAmount(Money::fromKopecks(150000)), "1500");
    EXPECT_EQ(ShortestAmount(Money::fromKopecks(150050)), "1500.5");
    EXPECT_EQ(ShortestAmount(Money::fromKopecks(150005)), "1500.05");
    EXPECT_EQ(ShortestAmount(Money::fromKopecks(0)), "0");
    EXPECT_EQ(ShortestAmount(Money::fromKopecks(10)), "0.1");
    EXPECT_EQ(OpeningBalanceForExport("1500,50"), "1500.5");
    EXPECT_EQ(OpeningBalanceForExport(" "), "0.00");
    EXPECT_EQ(OpeningBalanceForExport("1,5,0"), std::nullopt);
}

TEST(Exchange1CBalance, OnlyDigitsAndSeparatorsMayBeTyped) {
    for (const char32_t c : {U'0', U'9', U'.', U','}) EXPECT_TRUE(OpeningBalanceChar(c));
    // The Latin e and its Cyrillic look-alike are both refused, as are signs and the blank.
    for (const char32_t c : {U'-', U'+', U' ', U'a', U'е', U'e'})
        EXPECT_FALSE(OpeningBalanceChar(c));
}

TEST(Exchange1CSettings, NamesAreReadAndWrittenTrimmedBesideTheRestOfTheFile) {
    TempDir tmp;
    EXPECT_EQ(ReadExchangeFileNames(tmp.path()).importName, "");  // no file: empty names
    EXPECT_EQ(ReadExchangeFileNames(tmp.path()).exportName, "");

    // The folder and file are created in lower case to check that the settings path still finds
    // them.
    fs::create_directory(tmp / "bases");  // found whatever its letter case
    writeFileAtomic(tmp / "bases" / "import.ini",
                    "[Import]\r\nCreditFileName=in.dbf\r\n[Exchange1C]\r\n"
                    "ImportFileName=  /data/1c/kl_to_1c.txt  \r\n");
    const ExchangeFileNames read = ReadExchangeFileNames(tmp.path());
    EXPECT_EQ(read.importName, "/data/1c/kl_to_1c.txt");
    EXPECT_EQ(read.exportName, "");

    // Both names carry blanks around them to check that they are trimmed on writing.
    WriteExchangeFileNames(tmp.path(), {" /data/1c/in.txt ", "out.txt  "});
    IniFile ini(tmp / "bases" / "import.ini");
    // The unrelated section must survive the rewrite.
    EXPECT_EQ(ini.readString("Import", "CreditFileName"), "in.dbf");
    EXPECT_EQ(ini.readString("Exchange1C", "ImportFileName"), "/data/1c/in.txt");
    EXPECT_EQ(ini.readString("Exchange1C", "ExportFileName"), "out.txt");
    // The writer must not create a second folder in its own letter case.
    EXPECT_FALSE(fs::exists(tmp / "Bases"));
}

TEST(Exchange1CSettings, AFileThatCannotBeWrittenSaysSo) {
    TempDir tmp;  // no Bases folder to write into
    try {
        // The data root does not exist, so the write cannot succeed.
        WriteExchangeFileNames(tmp / "missing", {"a", "b"});
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Нет доступа к конфигурационному файлу.");
    }
}

TEST(Exchange1CSettings, QuotesAreRemovedFromAName) {
    EXPECT_EQ(WithoutQuotes("\"/data/1c/in file.txt\""), "/data/1c/in file.txt");
    // Every quote goes, not just the outer pair.
    EXPECT_EQ(WithoutQuotes("a\"b\"\"c"), "abc");
}

}  // namespace
}  // namespace lv::rubdocs::ex1c
