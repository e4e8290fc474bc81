// Our tables against independent DBF readers (python3-dbfread, python3-dbf), and tables those
// write read by us.

#include <gtest/gtest.h>
#include <cstdio>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

using data::Value;

const std::string kPython = "/usr/bin/python3";
const std::string kTestData = std::string(lv::test::sourceDir()) + "/platform/xbase/testdata/";

bool pythonReadersPresent() {
    std::string out;
    return test::runProgram({kPython, "-c", "import dbf, dbfread"}, out) == 0;
}

struct Row {
    Value name, amount, neg, born, ok, rate;
};

TEST(DbfInterop, IndependentReadersReadOurTablesFieldForField) {
    if (!pythonReadersPresent()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const std::vector<Row> rows = {
        {Value::text("Иван Петров"), Value::text("-1234.56"), Value::integer(-42),
         Value::date(*Date::fromYmd(2007, 2, 1)), Value::boolean(true), Value::floating(3.125)},
        {Value(), Value(), Value(), Value(), Value(), Value()},
        {Value::text("  Ёлка-Палка №1"), Value::money(Money::fromKopecks(50)), Value::integer(0),
         Value::text("31.12.1999"), Value::boolean(false), Value::floating(-0.5)},
        {Value::text("ЯЮЭЬЫЪЩШЧЦ яюэьыъщшчц"), Value::integer(99999), Value::text("123456"),
         Value::date(*Date::fromYmd(2100, 12, 31)), Value(), Value()},
    };
    const std::string expected = R"({"fields": ["NAME", "AMOUNT", "NEG", "BORN", "OK", "RATE"],
 "records": [
  ["Иван Петров", "-1234.56", "-42", "2007-02-01", true, "3.125"],
  [null, null, null, null, null, null],
  ["  Ёлка-Палка №1", "0.50", "0", "1999-12-31", false, "-0.5"],
  ["ЯЮЭЬЫЪЩШЧЦ яюэьыъщшч", "99999.00", "123456", "2100-12-31", null, null]]})";
    for (auto flavor : {TableFlavor::DBase4, TableFlavor::FoxPro2}) {
        TempDir dir;
        const std::string path = dir / "OUR.DBF";
        DbfTable::create(
            path, {"NAME;C;20", "AMOUNT;N;15;2", "NEG;N;6;0", "BORN;D", "OK;L", "RATE;F;10;3"},
            flavor);
        DbfTable t(path);
        t.open();
        for (const auto& r : rows) {
            t.append();
            t.setValue("NAME", r.name);
            t.setValue("AMOUNT", r.amount);
            t.setValue("NEG", r.neg);
            t.setValue("BORN", r.born);
            t.setValue("OK", r.ok);
            t.setValue("RATE", r.rate);
            t.post();
        }
        t.close();
        test::writeBytes(dir / "expected.json", expected);
        std::string out;
        EXPECT_EQ(test::runProgram(
                      {kPython, kTestData + "dbf_read_back.py", path, dir / "expected.json"}, out),
                  0)
            << out;
    }
}

TEST(DbfInterop, WeReadTablesOtherProgramsWrote) {
    if (!pythonReadersPresent()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    TempDir dir;
    std::string out;
    ASSERT_EQ(test::runProgram({kPython, kTestData + "dbf_write_foreign.py", dir.path()}, out), 0)
        << out;
    for (const std::string name : {"DB3.DBF", "FOX.DBF", "VFP.DBF"}) {
        SCOPED_TRACE(name);
        DbfTable t(dir / name);
        t.open();
        EXPECT_EQ(t.flavor(), name[0] == 'D' ? TableFlavor::DBase3 : TableFlavor::FoxPro2);
        const bool vfp = name[0] == 'V';
        ASSERT_EQ(t.fieldCount(), vfp ? 10 : 6);
        EXPECT_EQ(t.fieldDefs()[5].type, data::FieldType::Memo);
        // Whoever takes the records as data is told which field it would lose.
        try {
            requirePlainFields(t.structure(), name);
            ADD_FAILURE() << "a memo field passed";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Поле NOTE типа M таблицы " + name + " не поддерживается");
        }
        // Binary field types of Visual FoxPro are not read.
        for (int i = 6; i < t.fieldCount(); ++i) {
            EXPECT_EQ(t.fieldDefs()[static_cast<std::size_t>(i)].type, data::FieldType::Unknown);
            EXPECT_TRUE(t.value(i).isNull());
        }
        EXPECT_EQ(t.recordCount(), 3);

        EXPECT_EQ(t.text("NAME"), "Иван Петров");
        EXPECT_EQ(t.money("AMOUNT"), Money::fromKopecks(-1250));
        EXPECT_EQ(t.value("COUNT"), Value::integer(7));
        EXPECT_EQ(t.date("BORN"), *Date::fromYmd(2007, 2, 1));
        EXPECT_EQ(t.value("OK"), Value::boolean(true));
        EXPECT_TRUE(t.value("NOTE").isNull());

        t.next();
        for (int i = 0; i < t.fieldCount(); ++i) EXPECT_TRUE(t.value(i).isNull()) << i;

        t.next();
        EXPECT_EQ(t.text("NAME"), "ООО \"Ёлка\"");
        EXPECT_EQ(t.money("AMOUNT"), Money::fromKopecks(123456789));
        EXPECT_EQ(t.integer("COUNT"), -999);
        EXPECT_EQ(t.date("BORN"), *Date::fromYmd(1999, 12, 31));
        EXPECT_EQ(t.value("OK"), Value::boolean(false));

        // Writable too: a change keeps the memo field's bytes.
        t.edit();
        t.setText("NAME", "Изменено");
        t.post();
        t.close();
        ASSERT_EQ(test::runProgram({kPython, "-c",
                                    "import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                                    "print(t[2].name.strip(), t[0].note.strip())",
                                    dir / name},
                                   out),
                  0)
            << out;
        EXPECT_EQ(out, "Изменено длинная заметка\n");
    }
}

// ---------------------------------------------------------------- index tags of other programs

// The tags the peer writer (testdata/cdx_write_foreign.py) makes: an UPPER() key, a descending
// one, a unique one, two with FOR conditions we evaluate and one with a condition we cannot.
const std::vector<std::string> kForeignTags = {"NAME", "NPPD", "KODU", "SOOB", "LIVE", "ODD"};
const std::vector<std::string> kBinaryTags = {"NPPD", "LIVE", "ODD"};

struct ForeignRow {
    int npp;
    const char* name;
    const char* soob1;
    const char* kod;
};

void appendRow(DbfTable& t, const ForeignRow& r) {
    t.append();
    t.setInteger("NPP", r.npp);
    t.setText("NAME", r.name);
    t.setText("SOOB1", r.soob1);
    t.setText("KOD", r.kod);
    t.post();
}

// The peer writes a CDX for the table with the given tags; --counts as given.
void writeForeignIndex(const std::string& table, const std::string& cdx,
                       const std::vector<std::string>& tags, const std::string& counts = "shared") {
    std::vector<std::string> args{
        kPython, kTestData + "cdx_write_foreign.py", table, cdx, "--counts", counts};
    args.insert(args.end(), tags.begin(), tags.end());
    std::string out;
    ASSERT_EQ(test::runProgram(args, out), 0) << out;
}

// The independent walker's listing of a CDX, per tag ("TAG ..." line, flags and entries); the
// walker's complaint under "" when it rejects the file.
std::map<std::string, std::string> walkTags(const std::string& cdx) {
    std::vector<std::string> args{kPython, kTestData + "cdx_walk.py", cdx};
    for (const auto& t : kBinaryTags) {
        args.push_back("--binary");
        args.push_back(t);
    }
    std::string out;
    std::map<std::string, std::string> tags;
    if (test::runProgram(args, out) != 0) {
        tags[""] = out;
        return tags;
    }
    std::istringstream in(out);
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (line.rfind("TAG ", 0) == 0) current = line.substr(4, line.find(' ', 4) - 4);
        tags[current] += line + "\n";
    }
    return tags;
}

// A tag's listing with its record numbers mapped (0: the entry goes).
std::string renumberListing(const std::string& listing, const std::map<int, int>& to) {
    std::istringstream in(listing);
    std::string line;
    std::string out;
    while (std::getline(in, line)) {
        const auto blank = line.find(' ');
        if (line.rfind("TAG ", 0) == 0 || line.rfind("FOR ", 0) == 0 ||
            blank == std::string::npos) {
            out += line + "\n";
            continue;
        }
        const int recno = std::stoi(line.substr(blank + 1));
        const auto it = to.find(recno);
        const int mapped = it == to.end() ? recno : it->second;
        if (mapped != 0) out += line.substr(0, blank + 1) + std::to_string(mapped) + "\n";
    }
    return out;
}

// Rows appended and changed by a program that does not keep the index (python3-dbf knows no CDX):
// an open notices the appended rows and rebuilds the index rather than serve a partial order; a
// reader that may not rebuild goes in the natural order. A row changed in place leaves the count
// and size alone: the index is then not current, and a rebuild makes it so.
TEST(DbfInterop, IndexBehindRowsAnotherProgramWroteIsRebuiltOnOpen) {
    if (!pythonReadersPresent()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    TempDir dir;
    const std::string path = dir / "DOK.DBF";
    DbfTable::create(path, {"NPP;N;5;0", "NAME;C;20"});
    {
        DbfTable t(path);
        t.open();
        t.createTag("NAME", "NAME");
        for (const auto& [npp, name] : {std::pair{3, "CHARLIE"}, {1, "ALPHA"}, {2, "BRAVO"}}) {
            t.append();
            t.setInteger("NPP", npp);
            t.setText("NAME", name);
            t.post();
        }
        EXPECT_TRUE(t.indexCurrent());
    }
    const auto python = [&](const std::string& code) {
        std::string out;
        ASSERT_EQ(test::runProgram({kPython, "-c",
                                    "import dbf, sys\nt = dbf.Table(sys.argv[1])\n"
                                    "t.open(dbf.READ_WRITE)\n" +
                                        code + "\nt.close()\n",
                                    path},
                                   out),
                  0)
            << out;
    };
    python("t.append((5, 'ECHO'))\nt.append((0, 'AARON'))");
    const std::vector<std::string> all = {"AARON", "ALPHA", "BRAVO", "CHARLIE", "ECHO"};
    const auto walk = [](DbfTable& t) {
        std::vector<std::string> names;
        for (t.first(); !t.eof(); t.next()) names.push_back(t.text("NAME"));
        return names;
    };
    {
        DbfTable reader(path);
        reader.setReadOnly(true);
        reader.open();
        EXPECT_TRUE(reader.indexFilePath().empty());
        EXPECT_EQ(walk(reader).size(), 5u);
    }
    {
        DbfTable t(path);
        t.open();
        ASSERT_FALSE(t.indexFilePath().empty());
        t.setIndexName("NAME");
        EXPECT_EQ(walk(t), all);
        EXPECT_TRUE(t.indexCurrent());
        EXPECT_TRUE(test::tagProblems(t).empty());
    }
    python("with t[0] as r:\n    r.name = 'ZULU'");
    DbfTable t(path);
    t.open();
    EXPECT_FALSE(t.indexCurrent());
    t.reindex();
    EXPECT_TRUE(t.indexCurrent());
    t.setIndexName("NAME");
    EXPECT_EQ(walk(t), (std::vector<std::string>{"AARON", "ALPHA", "BRAVO", "ECHO", "ZULU"}));
}

std::vector<std::int64_t> walkNpp(DbfTable& t, const std::string& tag) {
    t.setIndexName(tag);
    std::vector<std::int64_t> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.integer("NPP"));
    return out;
}

class ForeignIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!pythonReadersPresent()) GTEST_SKIP() << "python3 missing";
        DbfTable::create(table, {"NPP;N;5;0", "NAME;C;20", "SOOB1;C;1", "KOD;C;3"});
        DbfTable t(table);
        t.open();
        for (const auto& r : rows) appendRow(t, r);
    }

    // What the other program's index for the table as it is now holds, tag by tag.
    std::map<std::string, std::string> peerListing() {
        writeForeignIndex(table, dir / "PEER.CDX", kForeignTags);
        return walkTags(dir / "PEER.CDX");
    }

    void expectAgreesWithPeer(const std::string& odd) {
        const auto ours = walkTags(cdx);
        ASSERT_EQ(ours.count(""), 0u) << ours.at("");
        const auto peer = peerListing();
        for (const std::string tag : {"NAME", "NPPD", "KODU", "SOOB", "LIVE"}) {
            EXPECT_EQ(ours.at(tag), peer.at(tag)) << tag;
        }
        // The tag whose condition we cannot evaluate is as the other program left it.
        EXPECT_EQ(ours.at("ODD"), odd);
    }

    TempDir dir;
    std::string table = dir / "DOK.DBF";
    std::string cdx = dir / "DOK.CDX";
    const std::vector<ForeignRow> rows = {
        {5, "ёлка", "3", "A"},  {2, "Ёжик", "1", "B"},    {9, "альфа", "3", "A"},
        {1, "єнот Ї", "", "C"}, {7, "ЇЖАК ўЎ", "3", "B"}, {4, "Ель", "1", "D"},
        {8, "ёлка", "1", "E"},  {3, "ЯГОДА", "3", "D"},   {6, "ёЛКА", "3", "A"},
    };
};

// An index another program made for the table, with its UPPER() keys (Ё Є Ї Ў keep their case),
// a descending, a unique and conditional tags: our changes keep every tag exactly as that
// program would have it, and reindex and pack keep the flags.
TEST_F(ForeignIndexTest, TagsKeepTheirFlagsThroughOurChanges) {
    writeForeignIndex(table, cdx, kForeignTags);
    const std::string odd = walkTags(cdx).at("ODD");
    const std::string before = test::readBytes(cdx);
    {
        DbfTable t(table);
        t.open();
        // Nothing rebuilt at open; the tag we cannot maintain is no order here.
        EXPECT_EQ(test::readBytes(cdx), before);
        EXPECT_EQ(t.tagNames(), (std::vector<std::string>{"KODU", "LIVE", "NAME", "NPPD", "SOOB"}));
        EXPECT_EQ(walkNpp(t, "NPPD"), (std::vector<std::int64_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
        EXPECT_EQ(walkNpp(t, "SOOB"), (std::vector<std::int64_t>{3, 9, 6, 5, 7}));
        EXPECT_EQ(walkNpp(t, "KODU"), (std::vector<std::int64_t>{5, 2, 1, 4, 8}));
        t.setIndexName("NAME");
        EXPECT_TRUE(t.seek(Value::text("ёЛКА")));
        EXPECT_EQ(t.integer("NPP"), 5);
        EXPECT_FALSE(t.seek(Value::text("ЁЛКА")));

        appendRow(t, {10, "ёжик ў", "3", "A"});  // KOD A is held by record 1
        appendRow(t, {11, "Їжак", "1", "F"});
        appendRow(t, {12, "зЁрнышко", "3", "G"});
        ASSERT_TRUE(t.gotoBookmark(1));
        t.edit();
        t.setText("KOD", "Z");  // record 3 takes KOD A over
        t.setText("SOOB1", "1");
        t.post();
        ASSERT_TRUE(t.gotoBookmark(4));
        t.edit();
        t.setText("KOD", "E");  // takes E from record 7; C goes
        t.setText("SOOB1", "3");
        t.setText("NAME", "єнот Ё");
        t.post();
        ASSERT_TRUE(t.gotoBookmark(6));
        t.deleteRecord();  // leaves LIVE
        ASSERT_TRUE(t.gotoBookmark(8));
        t.deleteRecord();
        t.setShowDeleted(true);
        ASSERT_TRUE(t.gotoBookmark(8));
        t.recall();
        EXPECT_EQ(walkNpp(t, "KODU"), (std::vector<std::int64_t>{9, 2, 4, 1, 11, 12, 5}));
    }
    expectAgreesWithPeer(odd);

    DbfTable t(table);
    t.setExclusive(true);
    t.open();
    t.reindex();  // every key made by our engine now, UPPER() included
    expectAgreesWithPeer(odd);
    t.pack();  // record 6 goes: those after it move up one
    t.close();
    expectAgreesWithPeer(renumberListing(odd, {{6, 0}, {7, 6}, {8, 7}, {9, 8}}));
}

// Descending tags as this program once laid them out (keys falling in the file, its own marks):
// a reader uses them as they lie, seeks included; the first writer rebuilds them once in the
// published layout, which the other program's walker reads, and leaves them alone after that.
TEST_F(ForeignIndexTest, OurOldFallingLayoutIsReadAndRebuiltOnce) {
    writeForeignIndex(table, cdx, kForeignTags, "falling");
    const std::string odd = peerListing().at("ODD");
    const std::string before = test::readBytes(cdx);
    const std::vector<std::int64_t> falling{9, 8, 7, 6, 5, 4, 3, 2, 1};
    {
        DbfTable t(table);
        t.setReadOnly(true);
        t.open();
        EXPECT_EQ(walkNpp(t, "NPPD"), falling);
        EXPECT_TRUE(t.seek(Value::integer(4)));
        EXPECT_EQ(t.integer("NPP"), 4);
        t.next();
        EXPECT_EQ(t.integer("NPP"), 3);
    }
    EXPECT_EQ(test::readBytes(cdx), before);
    {
        DbfTable t(table);
        t.open();
        EXPECT_EQ(walkNpp(t, "NPPD"), falling);
    }
    expectAgreesWithPeer(odd);
    const std::string rebuilt = test::readBytes(cdx);
    {
        DbfTable t(table);
        t.open();
        EXPECT_EQ(walkNpp(t, "NPPD"), falling);
    }
    EXPECT_EQ(test::readBytes(cdx), rebuilt);
}

// Rows the other program appended without keeping its index: the index has fewer keys than the
// table has records. A reader does not use it (natural order); a writer rebuilds it at open.
TEST_F(ForeignIndexTest, AnIndexBehindItsTableIsFoundByItsKeyCount) {
    writeForeignIndex(table, cdx, kForeignTags);
    const std::string odd = peerListing().at("ODD");
    const std::string aside = dir / "ASIDE.CDX";
    ASSERT_EQ(std::rename(cdx.c_str(), aside.c_str()), 0);
    {
        DbfTable t(table);
        t.open();
        appendRow(t, {10, "ёрш", "3", "H"});
    }
    ASSERT_EQ(std::rename(aside.c_str(), cdx.c_str()), 0);
    {
        DbfTable t(table);
        t.setReadOnly(true);
        t.open();
        EXPECT_TRUE(t.tagNames().empty());
    }
    {
        DbfTable t(table);
        t.open();
        EXPECT_EQ(walkNpp(t, "NPPD"), (std::vector<std::int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    }
    // The ODD tag's condition is not ours to evaluate: it goes over as the other program left it.
    expectAgreesWithPeer(odd);
}

// Leaves may count the pad bytes a key shares with the previous one as duplicates or as
// trailing bytes: the published structure allows both. Our reader reads either, and the test
// walker accepts both but no other count.
TEST_F(ForeignIndexTest, BothWaysOfCountingSharedPadBytesAreRead) {
    std::vector<std::vector<CdxKeyEntry>> seen;
    for (const std::string counts : {"shared", "apart", "short"}) {
        SCOPED_TRACE(counts);
        const std::string file = dir / (counts + ".CDX");
        writeForeignIndex(table, file, kForeignTags, counts);
        const auto walked = walkTags(file);
        EXPECT_EQ(walked.count(""), counts == "short" ? 1u : 0u);
        auto f = CdxFile::open(file, false);
        for (const auto& t : kBinaryTags) f->setKeyType(t, KeyType::Numeric);
        for (const auto& tag : kForeignTags) seen.push_back(f->entries(tag));
    }
    const std::size_t n = kForeignTags.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k : {n, 2 * n}) {
            ASSERT_EQ(seen[i].size(), seen[i + k].size());
            for (std::size_t e = 0; e < seen[i].size(); ++e) {
                EXPECT_EQ(seen[i][e].key, seen[i + k][e].key);
                EXPECT_EQ(seen[i][e].recno, seen[i + k][e].recno);
            }
        }
    }
}

}  // namespace
}  // namespace lv::xbase
