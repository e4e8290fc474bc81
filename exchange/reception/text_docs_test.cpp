/*
 * Exercises the text-document rules through table cases and small archives. One table runs names,
 * filters and stored times through isListedTextDoc, covering the kind flags, the name shape,
 * half-open date ranges and the single-document mode. The caption tests cover every month's
 * genitive form, the 29 February year and invalid dates, and the sort test follows the selection
 * through both directions. The last test builds a real archive in a temporary directory and reads
 * entries back with and without a trailer.
 */
#include "exchange/reception/text_docs.h"

#include <gtest/gtest.h>

#include "platform/base/tempfile.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {
namespace {

DateTime dayAt(int y, int m, int d) {
    // Dereferences the optional from Date::fromYmd, so only valid dates may be passed.
    return DateTime(*Date::fromYmd(y, m, d), 12);
}

TEST(TextDocs, WhichEntriesAreListed) {
    TextDocsFilter statements;
    statements.showStatements = true;
    TextDocsFilter all = statements;
    all.showLetters = all.showReceipts = true;
    TextDocsFilter december = all;
    // One half-open range: 1 December 2026 is inside, 1 January 2027 is not.
    december.dateRanges = {dayAt(2026, 12, 1), dayAt(2027, 1, 1)};
    TextDocsFilter odd = all;  // an odd number of dates limits nothing
    odd.dateRanges = {dayAt(2026, 12, 1)};
    TextDocsFilter single;
    single.singleDocument = true;
    single.documentName = "k0020403.RTF";
    const DateTime dec = dayAt(2026, 12, 5);
    struct Case {
        const char* name;
        // Held by reference; the filters declared above outlive the table.
        const TextDocsFilter& filter;
        DateTime stored;
        bool listed;
    } cases[] = {
        {"V0010503.txt", statements, dec, true},
        {"K0020403.rtf", statements, dec, false},  // receipts off
        {"K0020403.rtf", all, dec, true},
        {"p0030403.RTF", all, dec, true},
        {"V00A0503.txt", all, dec, false},   // a letter among the digits
        {"V0010503.doc", all, dec, false},   // another extension
        {"V00105031.txt", all, dec, false},  // 13 characters
        {"X0010503.txt", all, dec, false},
        {"V0010503.txt", december, dec, true},
        {"V0010503.txt", december, dayAt(2027, 1, 1), false},  // the end is excluded
        {"V0010503.txt", december, dayAt(2026, 11, 30), false},
        {"V0010503.txt", odd, dayAt(2020, 1, 1), true},
        {"K0020403.rtf", single, dec, true},  // one document alone, any case
        {"V0010503.txt", single, dec, false},
    };
    for (const Case& c : cases) {
        // Streams the name and stored time so a failing row can be identified.
        EXPECT_EQ(isListedTextDoc(c.name, c.stored, c.filter), c.listed)
            << c.name << ' ' << c.stored.format();
    }
}

TEST(TextDocs, DateCaptionsInTheGenitive) {
    const char* expected[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                              "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    for (int m = 1; m <= 12; ++m) {
        char name[16];
        // Day 15 and month m fill indices 4 to 7, giving "V0011503.txt" for March.
        std::snprintf(name, sizeof name, "V00115%02d.txt", m);
        EXPECT_EQ(textDocDateCaption(name, 2026), std::string("15 ") + expected[m - 1] + " 2026");
    }
    EXPECT_EQ(textDocDateCaption("V0012902.txt", 2026), "29 февраля 2008");
    EXPECT_EQ(textDocDateCaption("V0013002.txt", 2026), "без даты");
    // Month 13 fails Date::fromYmd.
    EXPECT_EQ(textDocDateCaption("V0010013.txt", 2026), "без даты");
    // Shorter than eight characters, so no date is read.
    EXPECT_EQ(textDocDateCaption("x.txt", 2026), "без даты");
    EXPECT_EQ(textDocKindCaption("v0010503.txt"), " Выписка");
    EXPECT_EQ(textDocKindCaption("K0010503.txt"), " Квитанция");
    EXPECT_EQ(textDocKindCaption("P0010503.txt"), " Письмо");
    EXPECT_EQ(textDocKindCaption("Z0010503.txt"), "Текстовый документ");
}

TEST(TextDocs, SortByMonthThenDayKeepsTheSelection) {
    std::vector<std::string> names = {"V0010503.txt", "V0022012.txt", "V0030101.txt",
                                      "V0040512.txt"};
    int selected = 1;  // V0022012
    // Keys are 0305, 1220, 0101 and 1205; descending gives 1220, 1205, 0305, 0101, so the selected
    // V0022012 moves from index 1 to 0.
    sortTextDocsByDate(names, false, selected);
    EXPECT_EQ(names, (std::vector<std::string>{"V0022012.txt", "V0040512.txt", "V0010503.txt",
                                               "V0030101.txt"}));
    EXPECT_EQ(selected, 0);
    // Ascending gives 0101, 0305, 1205, 1220, which moves V0022012 to the last index, 3.
    sortTextDocsByDate(names, true, selected);
    EXPECT_EQ(names.front(), "V0030101.txt");
    EXPECT_EQ(selected, 3);
}

TEST(TextDocs, TheSealSaysWhatWasChecked) {
    EXPECT_EQ(sealCaption(1).text, " [контрольная сумма совпадает]");
    EXPECT_TRUE(sealCaption(1).good);
    EXPECT_EQ(sealCaption(-1).text, " [контрольная сумма НЕ совпадает]");
    EXPECT_FALSE(sealCaption(-1).good);
    EXPECT_EQ(sealCaption(0).text, " [документ НЕ подписан]");
}

TEST(TextDocs, ReadingAnEntryChecksAndRemovesTheTrailer) {
    TempDir dir;
    const auto archive = dir / "TextDocs.z#z";
    {
        ZipArchive zip(archive, ZipArchive::Mode::Create);
        // No trailer, so verify is 0 and the bytes come back unchanged.
        zip.addBytes("text", "V0010503.txt");
        // A trailer expected not to match the body: verify is -1 and the trailer is still removed.
        zip.addBytes("textK/S: 0000000000000000000000000000000000000000", "V0020503.txt");
        // The archive is committed inside its own scope, before the reads below open it.
        zip.commit();
    }
    // The letter case differs from the stored name, so the entry lookup must ignore case.
    auto doc = readStoredTextDoc(archive, "v0010503.TXT");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->bytes, "text");
    EXPECT_EQ(doc->verify, 0);
    doc = readStoredTextDoc(archive, "V0020503.txt");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->bytes, "text");
    EXPECT_EQ(doc->verify, -1);
    EXPECT_FALSE(readStoredTextDoc(archive, "V0030503.txt"));
    // A missing archive gives nullopt rather than an error.
    EXPECT_FALSE(readStoredTextDoc(dir / "none.z#z", "V0010503.txt"));
}

}  // namespace
}  // namespace lv::exchange
