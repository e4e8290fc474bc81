/*
 * Unit tests for the shared helpers: DOS detection and its counters, the 866/1251 conversion over
 * all 256 bytes, decimal rounding, replacing and padding, column visibility on a fake grid, and
 * the accessors against dBase tables and an ini file in a temporary directory.
 */
#include "core/text/text_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

TEST(DosText, RecognisesDosCapitalsOnly) {
    const std::string russian = "ОТЧЕТ О ПЕРЕВОДЕ СРЕДСТВ ПО СЧЕТУ";
    EXPECT_TRUE(IsDosText(fromUtf8(russian, CodePage::Cp866)));
    EXPECT_FALSE(IsDosText(fromUtf8(russian, CodePage::Cp1251)));
    // Latin text and the empty text hold none of the decisive capitals, so both counts are equal
    // and the answer is false.
    EXPECT_FALSE(IsDosText("STATEMENT 40702810 OF 01.02.2007"));
    EXPECT_FALSE(IsDosText(""));

    CharFrequencies f;
    f.count(fromUtf8("ОТ", CodePage::Cp866));
    // Each DOS capital is counted once in translated, under its Windows byte.
    EXPECT_EQ(f.translated(206), 1);
    EXPECT_EQ(f.translated(210), 1);
    f.count("abc");  // a new count starts from zero
    EXPECT_EQ(f.translated(206), 0);
    EXPECT_EQ(f.raw('a'), 1);
}

// Every byte whose character both code pages have comes back unchanged, and every conversion
// keeps the length.
TEST(ConvertOemAnsi, RoundTripOfAllBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);

    const std::string windows = ConvertOemAnsi(all, false);
    ASSERT_EQ(windows.size(), 256u);
    const std::string dosAgain = ConvertOemAnsi(windows, true);
    ASSERT_EQ(dosAgain.size(), 256u);
    int kept = 0;
    // A DOS byte is checked only when its character survives a trip through code page 1251; those
    // bytes must come back unchanged.
    for (int b = 0; b < 256; ++b) {
        const char32_t c = charOf(static_cast<unsigned char>(b), CodePage::Cp866);
        const bool inBoth = charOf(byteOf(c, CodePage::Cp1251), CodePage::Cp1251) == c;
        if (inBoth) {
            EXPECT_EQ(static_cast<unsigned char>(dosAgain[b]), b) << "DOS byte " << b;
            ++kept;
        }
    }
    EXPECT_GE(kept, 128 + 66);  // ASCII and the whole Russian alphabet at least

    const std::string dos = ConvertOemAnsi(all, true);
    ASSERT_EQ(dos.size(), 256u);
    const std::string windowsAgain = ConvertOemAnsi(dos, false);
    for (int b = 0; b < 256; ++b) {
        // The two bytes replaced by Latin letters cannot come back, so they are skipped.
        if (b == 0xB2 || b == 0xB3) continue;
        const char32_t c = charOf(static_cast<unsigned char>(b), CodePage::Cp1251);
        if (charOf(byteOf(c, CodePage::Cp866), CodePage::Cp866) == c) {
            EXPECT_EQ(static_cast<unsigned char>(windowsAgain[b]), b) << "Windows byte " << b;
        }
    }
    // І and і have no DOS letter: they become the Latin ones.
    EXPECT_EQ(dos[0xB2], 'I');
    EXPECT_EQ(dos[0xB3], 'i');
    EXPECT_EQ(ConvertOemAnsi("", true), "");
    EXPECT_EQ(toUtf8(ConvertOemAnsi(fromUtf8("Ёлка", CodePage::Cp1251), true), CodePage::Cp866),
              "Ёлка");
}

TEST(RoundToScale, HalvesAwayFromZero) {
    // 2.125 splits into 2 and 0.125; 12.5 leaves a rest of exactly 0.5, so the digits go up to 13.
    EXPECT_DOUBLE_EQ(RoundToScale(100, 2.125), 2.13);
    EXPECT_DOUBLE_EQ(RoundToScale(100, -2.125), -2.13);
    EXPECT_DOUBLE_EQ(RoundToScale(100, 2.124), 2.12);
    EXPECT_DOUBLE_EQ(RoundToScale(10000, 1.23456), 1.2346);
    EXPECT_DOUBLE_EQ(RoundToScale(100, 7), 7);
    // The fraction 0.999 scales to 99.9 and rounds to 100 digits, which carry into the whole part:
    // 0 + 100/100 = 1.0.
    EXPECT_DOUBLE_EQ(RoundToScale(100, 0.999), 1.0);
}

TEST(TextHelpers, ReplaceAndPad) {
    // The search resumes after each inserted replacement, so each of the three a's becomes aa
    // exactly once.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("Сумма 10.00, НДС 1.50", ".", "-"), "Сумма 10-00, НДС 1-50");
    EXPECT_EQ(ReplaceAll("xyx", "x", ""), "y");

    EXPECT_EQ(RepeatChar(U'-', 3), "---");
    EXPECT_EQ(RepeatChar(U'-', 0), "");
    EXPECT_EQ(RepeatChar(U'-', -2), "");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("длинный текст", 3), "длинный текст");
    // Four Cyrillic letters take eight bytes but count as four characters, so two blanks are
    // added.
    EXPECT_EQ(PadRight("Иван", 6), "Иван  ");  // characters, not bytes
    EXPECT_EQ(PadRightWith(U'ж', "a", 3), "aжж");
}

class FakeGrid : public GridColumns {
  public:
    // Columns 0 and 2 name the same field in different case; column 1 has no field.
    std::vector<std::string> fields{"SOOB1", "", "soob1", "SUMDOK"};
    std::map<int, bool> visible;
    int columnCount() const override { return static_cast<int>(fields.size()); }
    std::string columnFieldName(int c) const override { return fields[c]; }
    void setColumnVisible(int c, bool v) override { visible[c] = v; }
};

TEST(TextHelpers, SetColumnVisibleByFieldInAnyCase) {
    FakeGrid grid;
    SetColumnVisible(grid, "Soob1", false);
    // Only the columns that were set appear in the map: column 3 has another field and column 1
    // has none.
    EXPECT_EQ(grid.visible, (std::map<int, bool>{{0, false}, {2, false}}));
}

TEST(Accessors, LastBankUpdateNumber) {
    TempDir dir;
    const std::string path = (dir / "BANK.DBF").string();
    xbase::DbfTable missing(path);
    // The table file does not exist yet, so the call gives 0.
    EXPECT_EQ(GetLastBankUpdateNumber(missing), 0);

    xbase::DbfTable::create(path, std::vector<std::string>{"MFOPL;C;9;0", "NOIZM;N;15;0"});
    xbase::DbfTable bank(path);
    EXPECT_EQ(GetLastBankUpdateNumber(bank), 0);  // empty
    bank.open();
    for (int n : {12, 345, 7}) {
        bank.append();
        bank.setInteger("NOIZM", n);
        bank.post();
    }
    bank.close();
    // 345 is the largest of 12, 345 and 7. The table is closed again because it was closed on
    // entry.
    EXPECT_EQ(GetLastBankUpdateNumber(bank), 345);
    EXPECT_FALSE(bank.isOpen());

    xbase::DbfTable::create((dir / "OTHER.DBF").string(), std::vector<std::string>{"A;C;1;0"});
    xbase::DbfTable other((dir / "OTHER.DBF").string());
    EXPECT_EQ(GetLastBankUpdateNumber(other), 0);  // no NOIZM field
}

TEST(Accessors, TypeKeyAndVersion) {
    TempDir dir;
    // No ini file exists yet, so the default 0 comes back.
    EXPECT_EQ(GetTypeKey(dir / "LVMain.ini"), 0);
    writeFileAtomic(dir / "LVMain.ini", "[Config]\r\nTypeKey=1\r\n");
    EXPECT_EQ(GetTypeKey(dir / "LVMain.ini"), 1);

    EXPECT_EQ(FourPartVersion(" 1.2 "), "1.2.0.0");
    EXPECT_EQ(FourPartVersion("0.1.0"), "0.1.0.0");
    // Only four numbers are read; the fifth is ignored.
    EXPECT_EQ(FourPartVersion("3.4.5.6.7"), "3.4.5.6");
    EXPECT_EQ(FourPartVersion("n/a"), "");
    const std::string v = GetProgramVersion();
    EXPECT_FALSE(v.empty());
    // The program version already has four parts, so completing it again changes nothing.
    EXPECT_EQ(FourPartVersion(v), v);
}

}  // namespace
}  // namespace lv::core
