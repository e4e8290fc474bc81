// DbfTable with its CDX: keys kept up to date, tag order and seek, rebuilds of indexes that do
// not match the table.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

using data::Value;
using IndexIds = std::vector<std::int64_t>;

class DbfIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir / "DOK.DBF";
        DbfTable::create(path, {"NPP;N;5;0", "POL1;C;20", "DATFOR;D", "SUMDOK;N;15;2"});
    }

    void add(DbfTable& t, std::int64_t npp, const std::string& pol1) {
        t.append();
        t.setInteger("NPP", npp);
        t.setText("POL1", pol1);
        t.setDate("DATFOR", Date::fromYmd(2026, 1, 1)->addDays(npp));
        t.post();
    }

    static IndexIds walk(DbfTable& t) {
        IndexIds out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.integer("NPP"));
        return out;
    }
    static IndexIds walkBack(DbfTable& t) {
        IndexIds out;
        for (t.last(); !t.bof(); t.prior()) out.push_back(t.integer("NPP"));
        return out;
    }
    // The record numbers the CDX holds for a tag, in its order.
    std::vector<std::uint32_t> entries(const std::string& tag) {
        auto cdx = CdxFile::open(dir / "DOK.CDX", false);
        std::vector<std::uint32_t> out;
        for (const auto& e : cdx->entries(tag)) out.push_back(e.recno);
        return out;
    }

    // A table with five rows and the tags NPP and POL1 (created on a table with rows, so the
    // bulk build is used).
    void standardTable() {
        DbfTable t(path);
        t.open();
        add(t, 30, "Вектор");
        add(t, 10, "альфа");
        add(t, 50, "Бета");
        add(t, 20, "Вега");
        add(t, 40, "Альфа-Банк");
        t.createTag("NPP", "NPP");
        t.createTag("pol1", "POL1");
    }

    TempDir dir;
    std::string path;
};

TEST_F(DbfIndexTest, TagOrderWalksBothWaysAndKeepsTheCurrentRecord) {
    standardTable();
    DbfTable t(path);
    t.open();
    EXPECT_EQ(t.indexFilePath(), dir / "DOK.CDX");
    EXPECT_EQ(t.tagNames(), (std::vector<std::string>{"NPP", "POL1"}));
    EXPECT_EQ(t.indexNames(), t.tagNames());
    t.gotoBookmark(3);  // NPP 50
    t.setIndexName("npp");
    EXPECT_EQ(t.indexName(), "NPP");
    EXPECT_EQ(t.integer("NPP"), 50);  // kept when the order changes
    t.prior();
    EXPECT_EQ(t.integer("NPP"), 40);
    EXPECT_EQ(walk(t), (IndexIds{10, 20, 30, 40, 50}));
    EXPECT_EQ(walkBack(t), (IndexIds{50, 40, 30, 20, 10}));
    // Text keys in the DOS code page's byte order: Latin < А-Я < а-я.
    t.setIndexName("POL1");
    EXPECT_EQ(walk(t), (IndexIds{40, 50, 20, 30, 10}));
    t.setIndexName("");
    EXPECT_EQ(walk(t), (IndexIds{30, 10, 50, 20, 40}));
    EXPECT_THROW(t.setIndexName("NOSUCH"), Error);

    // Kept across close and open; chosen before open, taken when the index has the tag.
    t.setIndexName("POL1");
    t.close();
    t.open();
    EXPECT_EQ(t.indexName(), "POL1");
    t.close();
    t.setIndexName("npp");
    t.open();
    EXPECT_EQ(t.indexName(), "NPP");
    EXPECT_EQ(walk(t), (IndexIds{10, 20, 30, 40, 50}));

    DbfTable reader(path);
    reader.setReadOnly(true);
    reader.open();
    reader.setIndexName("NPP");
    EXPECT_EQ(walkBack(reader), (IndexIds{50, 40, 30, 20, 10}));
}

TEST_F(DbfIndexTest, SeekFindsExactAndPartialKeys) {
    standardTable();
    DbfTable t(path);
    t.open();
    EXPECT_THROW(t.seek(Value::integer(1)), Error);  // no active tag
    t.setIndexName("NPP");
    EXPECT_TRUE(t.seek(Value::integer(20)));
    EXPECT_EQ(t.text("POL1"), "Вега");
    EXPECT_FALSE(t.eof());
    EXPECT_FALSE(t.seek(Value::integer(25)));
    EXPECT_EQ(t.integer("NPP"), 30);  // the next greater
    t.next();
    EXPECT_EQ(t.integer("NPP"), 40);
    EXPECT_FALSE(t.seek(Value::integer(99)));
    EXPECT_TRUE(t.eof());

    t.setIndexName("POL1");
    EXPECT_TRUE(t.seek(Value::text("Альфа"), true));
    EXPECT_EQ(t.integer("NPP"), 40);
    EXPECT_FALSE(t.seek(Value::text("Альфа")));  // the whole key differs
    EXPECT_TRUE(t.seek(Value::text("Альфа-Банк")));
    EXPECT_TRUE(t.seek(Value::text("Ве"), true));
    EXPECT_EQ(t.integer("NPP"), 20);
}

TEST_F(DbfIndexTest, KeysFollowAppendsEditsAndDeletes) {
    standardTable();
    DbfTable t(path);
    t.open();
    t.setIndexName("NPP");
    add(t, 25, "Гамма");
    EXPECT_EQ(t.recNo(), 6);
    EXPECT_EQ(walk(t), (IndexIds{10, 20, 25, 30, 40, 50}));

    ASSERT_TRUE(t.seek(Value::integer(10)));
    t.edit();
    t.setInteger("NPP", 45);
    t.post();
    EXPECT_EQ(t.integer("NPP"), 45);  // stands on the record at its new place
    t.next();
    EXPECT_EQ(t.integer("NPP"), 50);
    EXPECT_EQ(walk(t), (IndexIds{20, 25, 30, 40, 45, 50}));
    EXPECT_EQ(entries("NPP").size(), 6u);

    ASSERT_TRUE(t.seek(Value::integer(30)));
    t.deleteRecord();
    EXPECT_EQ(t.integer("NPP"), 40);  // the next in the tag's order
    EXPECT_EQ(walk(t), (IndexIds{20, 25, 40, 45, 50}));
    EXPECT_EQ(entries("NPP").size(), 6u);  // deleted records stay indexed
    t.setShowDeleted(true);
    EXPECT_EQ(walk(t), (IndexIds{20, 25, 30, 40, 45, 50}));

    // A second opener sees the keys another one changed.
    DbfTable other(path);
    other.open();
    other.setIndexName("POL1");
    add(t, 5, "Аааа");
    EXPECT_TRUE(other.seek(Value::text("Аааа")));
    EXPECT_EQ(other.integer("NPP"), 5);

    // The record under the other opener gets a new key: a refresh finds its new place.
    other.setIndexName("NPP");
    ASSERT_TRUE(other.seek(Value::integer(40)));
    ASSERT_TRUE(t.seek(Value::integer(40)));
    t.edit();
    t.setInteger("NPP", 1);
    t.post();
    other.refresh();
    EXPECT_EQ(other.integer("NPP"), 1);
    other.next();
    EXPECT_EQ(other.integer("NPP"), 5);
}

// A batch's keys go into the index together at its end, each tag's in key order, a leaf taking
// the run of them that belongs to it: runs that fill a leaf many times over (rising numbers,
// long runs of one date), keys spread over every leaf, keys equal to those of rows before, an
// empty index and one with a few levels, batches after batches (whose leaves, written by the
// batch before, take entries into their bytes). The index must hold exactly the table's rows.
TEST_F(DbfIndexTest, ABatchsKeysGoInTogetherAndMatchTheRows) {
    struct Case {
        int before;  // rows, indexed, before the batch
        int rows;    // rows appended
        int group;   // rows per batch
        bool shared;
    };
    for (const Case c :
         {Case{0, 2500, 2500, false}, Case{3000, 2500, 2500, false}, Case{3000, 700, 700, true},
          Case{200, 3, 3, true}, Case{3000, 1500, 100, true}}) {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.rows));
        std::filesystem::remove(dir / "DOK.CDX");
        DbfTable::create(path, {"NPP;N;5;0", "POL1;C;20", "DATFOR;D", "SUMDOK;N;15;2"});
        const auto put = [](DbfTable& t, int i) {
            t.append();
            t.setInteger("NPP", (i * 7919) % 99991);
            // Names of several lengths sharing prefixes, many of them more than once.
            t.setText("POL1", "Получатель " + std::string(static_cast<std::size_t>(i % 7), 'z') +
                                  std::to_string(i % 97));
            t.setDate("DATFOR", Date::fromYmd(2026, 1, 1)->addDays(i / 400));
            t.setInteger("SUMDOK", i % 3 == 0 ? i : 1000);
            t.post();
        };
        {
            DbfTable t(path);
            t.setExclusive(true);
            t.open();
            for (int i = 1; i <= c.before; ++i) put(t, i);
            for (const char* tag : {"NPP", "POL1", "DATFOR", "SUMDOK"}) t.createTag(tag, tag);
        }
        DbfTable t(path);
        t.setExclusive(!c.shared);
        t.open();
        for (int i = c.before + 1; i <= c.before + c.rows; ++i) {
            if ((i - c.before - 1) % c.group == 0) t.beginLockedAppendBatch();
            put(t, i);
            if ((i - c.before) % c.group == 0) t.endAppendBatch();
        }
        t.endAppendBatch();
        EXPECT_FALSE(test::indexMarked((dir / "DOK.CDX").string()));
        EXPECT_EQ(test::tagProblems(t), std::vector<std::string>{});
        EXPECT_TRUE(t.indexCurrent());
    }
}

// Within a batch the index shows every row posted so far to whatever reads it: a seek, the
// tag's order, a post in a tag order, an edit of a row of the batch.
TEST_F(DbfIndexTest, WithinABatchTheIndexShowsTheRowsPostedSoFar) {
    standardTable();
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    add(t, 60, "Гамма");
    add(t, 5, "Омега");
    t.setIndexName("NPP");
    ASSERT_TRUE(t.seek(Value::integer(5)));
    EXPECT_EQ(t.text("POL1"), "Омега");
    EXPECT_EQ(walk(t), (IndexIds{5, 10, 20, 30, 40, 50, 60}));
    add(t, 15, "Дельта");  // placed in the order it is posted in
    EXPECT_EQ(t.integer("NPP"), 15);
    t.next();
    EXPECT_EQ(t.integer("NPP"), 20);
    t.setIndexName("");
    add(t, 35, "Эпсилон");
    ASSERT_TRUE(t.gotoBookmark(9));  // NPP 35, its keys not yet in the index
    t.edit();
    t.setInteger("NPP", 1);
    t.post();
    t.setIndexName("POL1");
    ASSERT_TRUE(t.seek(Value::text("Эпсилон")));
    EXPECT_EQ(t.integer("NPP"), 1);
    t.setIndexName("");
    add(t, 70, "Зета");
    t.endAppendBatch();
    t.setIndexName("NPP");
    EXPECT_EQ(walk(t), (IndexIds{1, 5, 10, 15, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(test::tagProblems(t), std::vector<std::string>{});
}

TEST_F(DbfIndexTest, PackAndReindexRebuildTheTags) {
    standardTable();
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.setIndexName("NPP");
    ASSERT_TRUE(t.seek(Value::integer(20)));
    t.deleteRecord();
    t.pack();
    EXPECT_EQ(t.recordCount(), 4);
    EXPECT_EQ(walk(t), (IndexIds{10, 30, 40, 50}));
    EXPECT_EQ(entries("NPP"), (std::vector<std::uint32_t>{2, 1, 4, 3}));
    t.reindex();
    EXPECT_EQ(entries("POL1").size(), 4u);
    t.zap();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(entries("NPP").empty());
    t.deleteTag("POL1");
    EXPECT_EQ(t.tagNames(), (std::vector<std::string>{"NPP"}));
}

TEST_F(DbfIndexTest, IndexesThatDoNotMatchTheTableAreRebuilt) {
    standardTable();
    // A tag over a field the table lacks, one with a wrong key length, and one whose record
    // numbers lie beyond the table.
    {
        auto cdx = CdxFile::open(dir / "DOK.CDX", true);
        cdx->createTag({"GONE", "NOFIELD", KeyType::Character, 10}, {});
        cdx->createTag({"SHORT", "POL1", KeyType::Character, 10}, {});
        std::vector<CdxKeyEntry> stale;
        for (std::uint32_t n = 1; n <= 9; ++n) stale.push_back({encodeNumericKey(n), n});
        cdx->createTag({"NPP", "NPP", KeyType::Numeric, 8}, stale);
    }
    DbfTable t(path);
    t.open();
    EXPECT_EQ(t.tagNames(), (std::vector<std::string>{"NPP", "POL1", "SHORT"}));
    t.setIndexName("SHORT");
    EXPECT_EQ(walk(t), (IndexIds{40, 50, 20, 30, 10}));
    t.setIndexName("NPP");
    EXPECT_EQ(walk(t), (IndexIds{10, 20, 30, 40, 50}));  // rebuilt when record 6 turned up
    EXPECT_EQ(entries("NPP").size(), 5u);
    t.close();

    // A damaged file: the table opens without it and the tags are built anew.
    test::writeBytes(dir / "DOK.CDX", std::string(1024, 'x'));
    t.open();
    EXPECT_TRUE(t.tagNames().empty());
    EXPECT_EQ(walk(t).size(), 5u);
    t.createTag("NPP", "NPP");
    t.setIndexName("NPP");
    EXPECT_EQ(walk(t), (IndexIds{10, 20, 30, 40, 50}));
}

TEST_F(DbfIndexTest, TheIndexIsFoundInAnyLetterCaseAndSurvivesAReplacement) {
    standardTable();
    std::filesystem::rename(dir / "DOK.CDX", dir / "Dok.cdx");
    DbfTable a(path), b(path);
    a.open();
    b.open();
    EXPECT_EQ(a.indexFilePath(), dir / "Dok.cdx");
    b.setIndexName("NPP");
    b.first();
    a.reindex();  // a new file renamed into place under b
    add(a, 15, "Новый");
    b.next();
    EXPECT_EQ(b.integer("NPP"), 15);
    EXPECT_EQ(walk(b), (IndexIds{10, 15, 20, 30, 40, 50}));
}

// A tag this program built while its UPPER() still changed Ё Є Ї Ў holds other keys than the
// expression gives now: the table's open builds it again. A tag built since is left alone.
TEST_F(DbfIndexTest, TagsOfTheFormerCaseRuleAreRebuilt) {
    DbfTable t(path);
    t.open();
    add(t, 1, "ёлка");
    add(t, 2, "Ёж");
    t.createTag("UP", "UPPER(POL1)");
    t.close();
    const auto key = [](const std::string& text) {
        std::string k = fromUtf8(text, CodePage::Cp866);
        k.resize(20, ' ');
        return k;
    };
    {
        auto cdx = CdxFile::open(dir / "DOK.CDX", true);
        EXPECT_EQ(cdx->entries("UP")[0].key, key("ЁЖ"));
        EXPECT_EQ(cdx->entries("UP")[1].key, key("ёЛКА"));
        const std::string unchanged = test::readBytes(dir / "DOK.CDX");
        t.open();
        t.close();
        EXPECT_EQ(test::readBytes(dir / "DOK.CDX"), unchanged);
        // As the former rule made it: both keys with Ё, and no mark of the rule.
        cdx->createTag({"UP", "UPPER(POL1)", KeyType::Character, 20},
                       {{key("ЁЛКА"), 1}, {key("ЁЖ"), 2}});
        const std::uint32_t header = cdx->tags()[0].headerOffset;
        std::string bytes = test::readBytes(dir / "DOK.CDX");
        bytes.replace(header + 1016, 4, 4, '\0');
        test::writeBytes(dir / "DOK.CDX", bytes);
    }
    t.open();
    t.setIndexName("UP");
    EXPECT_TRUE(t.seek(Value::text("ёЛКА")));
    EXPECT_EQ(t.integer("NPP"), 1);
    auto cdx = CdxFile::open(dir / "DOK.CDX", false);
    EXPECT_EQ(cdx->entries("UP")[1].key, key("ёЛКА"));
    EXPECT_FALSE(cdx->tags()[0].oldCaseRule);
}

// A tag with a FOR condition keeps only the records it admits; the record under the cursor may
// leave it (an edit) or never have been in it (a bookmark): it stays current, steps go to the
// tag's entries either side of its place, and nothing is rebuilt for it.
TEST_F(DbfIndexTest, RecordsOutsideAConditionalTagAreSteppedFromTheirPlace) {
    standardTable();  // records 1..5: NPP 30, 10, 50, 20, 40
    {
        auto cdx = CdxFile::open(dir / "DOK.CDX", true);
        CdxTagInfo info{"SOME", "NPP", KeyType::Numeric, 8};
        info.forExpression = "NPP<>30";
        info.descending = true;
        std::vector<CdxKeyEntry> v;
        const std::int64_t npp[] = {0, 30, 10, 50, 20, 40};
        for (std::uint32_t n : {2u, 3u, 4u, 5u}) {
            v.push_back({encodeNumericKey(static_cast<double>(npp[n])), n});
        }
        cdx->createTag(info, v);
    }
    const auto inode = [&] {
        struct stat st {};
        ::stat((dir / "DOK.CDX").c_str(), &st);
        return st.st_ino;
    };
    const auto original = inode();
    const std::string before = test::readBytes(dir / "DOK.CDX");
    DbfTable t(path);
    t.open();
    t.setIndexName("SOME");
    EXPECT_EQ(walk(t), (IndexIds{50, 40, 20, 10}));
    EXPECT_EQ(test::readBytes(dir / "DOK.CDX"), before);  // taken as it is

    ASSERT_TRUE(t.gotoBookmark(1));  // NPP 30: not in the tag
    EXPECT_EQ(t.integer("NPP"), 30);
    t.prior();
    EXPECT_EQ(t.integer("NPP"), 40);
    t.next();
    EXPECT_EQ(t.integer("NPP"), 20);
    ASSERT_TRUE(t.gotoBookmark(1));
    t.next();
    EXPECT_EQ(t.integer("NPP"), 20);

    ASSERT_TRUE(t.seek(Value::integer(40)));
    t.edit();
    t.setInteger("NPP", 35);  // stays in, moves
    t.post();
    t.next();
    EXPECT_EQ(t.integer("NPP"), 20);
    t.edit();
    t.setInteger("NPP", 30);  // leaves the tag, stays current
    t.post();
    EXPECT_EQ(t.integer("NPP"), 30);
    t.prior();
    EXPECT_EQ(t.integer("NPP"), 35);
    ASSERT_TRUE(t.gotoBookmark(4));
    t.next();
    EXPECT_EQ(t.integer("NPP"), 10);
    add(t, 60, "Новый");
    add(t, 30, "Не в теге");
    EXPECT_EQ(walk(t), (IndexIds{60, 50, 35, 10}));
    EXPECT_EQ(entries("SOME"), (std::vector<std::uint32_t>{6, 3, 5, 2}));
    t.close();
    // The keys were kept up to date in place: the file is the one we had, not a rebuilt one.
    EXPECT_EQ(inode(), original);
    const auto tags = CdxFile::open(dir / "DOK.CDX", false)->tags();
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[2].forExpression, "NPP<>30");
    EXPECT_TRUE(tags[2].descending);
}

// replaceAll sets one field in the records its condition admits, deleted ones aside, in one run:
// the count is what was written, the rows not admitted or already holding the value are left,
// and every tag (a plain one on the field, one on another field, one whose FOR condition asks
// the field, a unique one) holds after it exactly what a rebuild from the table gives. The
// cursor stays on its record, read again. On a shared and on an exclusive open.
TEST_F(DbfIndexTest, ReplaceAllSetsAFieldInTheAdmittedRowsAndEveryTagFollows) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        DbfTable::create(path, {"NPP;N;5;0", "POL1;C;20", "SOOB1;C;1"});
        std::filesystem::remove(dir / "DOK.CDX");
        constexpr int kRows = 3000;
        {
            DbfTable t(path);
            t.open();
            t.beginLockedAppendBatch();
            for (int i = 1; i <= kRows; ++i) {
                t.append();
                t.setInteger("NPP", i);
                t.setText("POL1", i % 11 == 0 ? "Помечен" : "Строка " + std::to_string(i % 7));
                t.setText("SOOB1", std::to_string(i % 4));
                t.post();
            }
            t.endAppendBatch();
            for (int i = 5; i <= kRows; i += 10) {
                t.gotoBookmark(i);
                t.deleteRecord();
            }
            t.createTag("NPP", "NPP");
            t.createTag("POL1", "POL1");
            auto cdx = CdxFile::open(dir / "DOK.CDX", true);
            CdxTagInfo some{"SOME", "NPP", KeyType::Numeric, 8};
            some.forExpression = "POL1='Помечен'";
            cdx->createTag(some, {});
            CdxTagInfo once{"ONCE", "POL1", KeyType::Character, 20};
            once.unique = true;
            cdx->createTag(once, {});
        }
        DbfTable t(path);
        t.setExclusive(exclusive);
        t.open();
        t.reindex();  // the tags made above get their entries
        const std::vector<std::string> before = test::allRecords(t);
        t.setIndexName("POL1");
        ASSERT_TRUE(t.seek(Value::text("Строка 1")));
        const auto standing = t.recNo();
        ASSERT_EQ(t.text("SOOB1"), std::to_string(standing % 4));

        const std::uint32_t written = t.replaceAll(t.requireField("POL1"), "Помечен", "SOOB1='1'");
        EXPECT_EQ(t.recNo(), standing);
        EXPECT_EQ(t.indexName(), "POL1");
        EXPECT_EQ(t.text("POL1"), standing % 4 == 1 ? "Помечен" : "Строка 1");

        std::uint32_t expected = 0;
        const std::vector<std::string> after = test::allRecords(t);
        ASSERT_EQ(after.size(), before.size());
        std::string marked = fromUtf8("Помечен", CodePage::Cp866);
        marked.resize(20, ' ');
        for (std::size_t i = 0; i < after.size(); ++i) {
            const std::string& was = before[i];
            const bool admitted = was[0] != '*' && was[26] == '1';
            std::string want = was;
            if (admitted && was.compare(6, 20, marked) != 0) {
                want.replace(6, 20, marked);
                ++expected;
            }
            ASSERT_EQ(after[i], want) << "record " << i + 1;
        }
        EXPECT_EQ(written, expected);
        EXPECT_GT(expected, 500u);
        EXPECT_FALSE(test::indexMarked(dir / "DOK.CDX"));
        EXPECT_TRUE(t.indexCurrent());

        const auto everyTag = [&] {
            auto cdx = CdxFile::open(dir / "DOK.CDX", false);
            std::vector<std::vector<CdxKeyEntry>> out;
            for (const char* tag : {"NPP", "POL1", "SOME", "ONCE"})
                out.push_back(cdx->entries(tag));
            return out;
        };
        const auto kept = everyTag();
        t.reindex();
        const auto rebuilt = everyTag();
        for (std::size_t k = 0; k < kept.size(); ++k) {
            ASSERT_EQ(kept[k].size(), rebuilt[k].size()) << "tag " << k;
            for (std::size_t i = 0; i < kept[k].size(); ++i) {
                ASSERT_EQ(kept[k][i].key, rebuilt[k][i].key) << "tag " << k << ", entry " << i;
                ASSERT_EQ(kept[k][i].recno, rebuilt[k][i].recno) << "tag " << k << ", entry " << i;
            }
        }
        // Nothing differs now; a condition that does not compile raises before anything.
        EXPECT_EQ(t.replaceAll(t.requireField("POL1"), "Помечен", "SOOB1='1'"), 0u);
        EXPECT_THROW(t.replaceAll(t.requireField("POL1"), "x", "NOSUCH='1'"), Error);
        EXPECT_EQ(test::allRecords(t), after);
    }
}

// A scroll bar's jump: the record at a share of a tag's order is found through the interior
// nodes, and the share of a record read back, without walking the rows between. Within a few
// hundredths on a tag built in one pass and on one grown row by row; the ends are the ends.
TEST_F(DbfIndexTest, FractionOfATagOrderIsFoundWithoutAWalk) {
    constexpr int kRows = 3000;
    for (const bool builtAtOnce : {true, false}) {
        SCOPED_TRACE(builtAtOnce ? "built in one pass" : "grown row by row");
        DbfTable::create(path, {"NPP;N;5;0", "POL1;C;20", "DATFOR;D", "SUMDOK;N;15;2"});
        std::filesystem::remove(dir / "DOK.CDX");
        DbfTable t(path);
        t.open();
        if (!builtAtOnce) t.createTag("NPP", "NPP");
        // Numbers in an order other than the file's: record r holds (r * 7) mod kRows.
        for (int r = 1; r <= kRows; ++r) add(t, (r * 7) % kRows, "x");
        if (builtAtOnce) t.createTag("NPP", "NPP");
        t.setIndexName("NPP");
        for (const double f : {0.0, 0.1, 0.5, 0.77, 1.0}) {
            ASSERT_TRUE(t.moveToFraction(f));
            const double npp = static_cast<double>(t.integer("NPP"));
            EXPECT_NEAR(npp / (kRows - 1), f, 0.05) << f;
            const std::optional<double> back = t.orderFraction();
            ASSERT_TRUE(back.has_value());
            EXPECT_NEAR(*back, npp / (kRows - 1), 0.05) << f;
        }
        t.moveToFraction(0);
        EXPECT_EQ(t.integer("NPP"), 0);
        t.moveToFraction(1);
        EXPECT_EQ(t.integer("NPP"), kRows - 1);
        // The natural order: by record number.
        t.setIndexName("");
        ASSERT_TRUE(t.moveToFraction(0.5));
        EXPECT_NEAR(static_cast<double>(t.recNo()), kRows / 2.0, 1.0);
    }
}

}  // namespace
}  // namespace lv::xbase
