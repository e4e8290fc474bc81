#include "platform/xbase/dbf_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

using data::DatasetState;
using data::Value;

class DbfTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir / "DOK.DBF";
        DbfTable::create(
            path, {"NPP;N;5;0", "SOOB1;C;1", "POL1;C;20", "SUMDOK;N;15;2", "DATOT;D", "FLAG;L"});
    }

    // Rows with NPP 1..n, SOOB1 cycling through "1", "2", "3".
    void addRows(int n) {
        DbfTable t(path);
        t.open();
        for (int i = 1; i <= n; ++i) {
            t.append();
            t.setInteger("NPP", i);
            t.setText("SOOB1", std::to_string((i - 1) % 3 + 1));
            t.setText("POL1", "Получатель " + std::to_string(i));
            t.post();
        }
    }

    // NPP of every visible record in the current order.
    static std::vector<std::int64_t> walk(DbfTable& t) {
        std::vector<std::int64_t> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.integer("NPP"));
        return out;
    }
    static std::vector<std::int64_t> walkBack(DbfTable& t) {
        std::vector<std::int64_t> out;
        for (t.last(); !t.bof(); t.prior()) out.push_back(t.integer("NPP"));
        return out;
    }

    TempDir dir;
    std::string path;
};

using TableIds = std::vector<std::int64_t>;

TEST_F(DbfTableTest, EmptyAndOneRowTablesHaveBothEnds) {
    DbfTable t(path, "DDok");
    t.open();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 0);
    EXPECT_EQ(t.bookmark(), data::kNoBookmark);
    EXPECT_TRUE(t.value("NPP").isNull());
    t.next();
    t.prior();
    t.last();
    EXPECT_TRUE(t.eof() && t.bof() && t.isEmpty());
    EXPECT_THROW(t.deleteRecord(), Error);
    t.close();

    addRows(1);
    t.open();
    EXPECT_FALSE(t.isEmpty());
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 1);
    t.next();
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 1);  // still standing on the last record
    EXPECT_EQ(t.integer("NPP"), 1);
    t.prior();
    EXPECT_TRUE(t.bof());
    t.last();
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.bof());
    EXPECT_EQ(t.moveBy(5), 0);
}

TEST_F(DbfTableTest, WalksBothWaysAndFindsFieldsByAnyCase) {
    addRows(5);
    DbfTable t(dir / "dok.dbf", "DDok");  // found without regard to letter case
    t.open();
    EXPECT_EQ(t.filePath(), path);
    EXPECT_EQ(walk(t), (TableIds{1, 2, 3, 4, 5}));
    EXPECT_EQ(walkBack(t), (TableIds{5, 4, 3, 2, 1}));
    EXPECT_EQ(t.recordCount(), 5);
    t.first();
    EXPECT_EQ(t.moveBy(3), 3);
    EXPECT_EQ(t.text("pol1"), "Получатель 4");
    EXPECT_EQ(t.value("sumdok").kind(), Value::Kind::Null);
    EXPECT_EQ(t.fieldIndex("Soob1"), 1);
    try {
        t.value("NOSUCH");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "DDok: Поле 'NOSUCH' не найдено");
    }
    EXPECT_THROW(t.value(99), Error);
    EXPECT_THROW(DbfTable(dir / "NONE.DBF").open(), Error);
}

TEST_F(DbfTableTest, EditPostCancelAndStates) {
    addRows(2);
    DbfTable t(path, "DDok");
    t.open();
    EXPECT_EQ(t.state(), DatasetState::Browse);
    EXPECT_THROW(t.setText("POL1", "x"), Error);

    t.edit();
    EXPECT_EQ(t.state(), DatasetState::Edit);
    t.setText("POL1", "Новый");
    EXPECT_EQ(t.text("POL1"), "Новый");
    t.cancel();
    EXPECT_EQ(t.state(), DatasetState::Browse);
    EXPECT_EQ(t.text("POL1"), "Получатель 1");

    t.edit();
    t.setMoney("SUMDOK", Money::fromKopecks(123456));
    t.setDate("DATOT", *Date::fromYmd(2007, 2, 1));
    t.setBool("FLAG", true);
    t.next();  // moving posts
    EXPECT_EQ(t.state(), DatasetState::Browse);
    EXPECT_EQ(t.integer("NPP"), 2);

    t.append();
    EXPECT_EQ(t.state(), DatasetState::Insert);
    EXPECT_TRUE(t.value("NPP").isNull());
    t.setInteger("NPP", 3);
    t.cancel();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.integer("NPP"), 2);

    t.insert();
    t.setInteger("NPP", 3);
    t.setText("POL1", "Третий получатель с очень длинным именем");
    EXPECT_THROW(t.setInteger("NPP", 123456), Error);  // N 5
    EXPECT_EQ(t.integer("NPP"), 3);                    // the buffer is unchanged
    t.post();
    EXPECT_EQ(t.recNo(), 3);
    EXPECT_EQ(t.recordCount(), 3);
    t.close();

    DbfTable again(path);
    again.open();
    EXPECT_EQ(again.money("SUMDOK"), Money::fromKopecks(123456));
    EXPECT_EQ(again.date("DATOT"), *Date::fromYmd(2007, 2, 1));
    EXPECT_TRUE(again.boolean("FLAG"));
    again.last();
    EXPECT_EQ(again.text("POL1"), "Третий получатель с");  // cut to 20, trailing blank dropped
}

TEST_F(DbfTableTest, DeleteHidesRecallShows) {
    addRows(4);
    DbfTable t(path);
    t.open();
    t.moveBy(1);
    t.deleteRecord();
    EXPECT_EQ(t.integer("NPP"), 3);  // stands on the next one
    EXPECT_EQ(t.recordCount(), 4);
    EXPECT_EQ(walk(t), (TableIds{1, 3, 4}));
    EXPECT_FALSE(t.gotoBookmark(2));
    t.last();
    t.deleteRecord();  // the last: stands on the one before
    EXPECT_EQ(t.integer("NPP"), 3);
    EXPECT_EQ(walkBack(t), (TableIds{3, 1}));

    t.setShowDeleted(true);
    EXPECT_EQ(walk(t), (TableIds{1, 2, 3, 4}));
    ASSERT_TRUE(t.gotoBookmark(2));
    EXPECT_TRUE(t.isDeleted());
    t.recall();
    EXPECT_FALSE(t.isDeleted());
    t.setShowDeleted(false);
    EXPECT_EQ(walk(t), (TableIds{1, 2, 3}));

    t.first();
    for (int i = 0; i < 3; ++i) t.deleteRecord();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.eof() && t.bof());
}

TEST_F(DbfTableTest, FiltersByPredicateAndByCondition) {
    addRows(7);
    DbfTable t(path);
    t.open();
    t.setFilterText("SOOB1='3'");
    EXPECT_TRUE(t.isFiltered());
    EXPECT_EQ(walk(t), (TableIds{3, 6}));
    EXPECT_EQ(walkBack(t), (TableIds{6, 3}));
    EXPECT_FALSE(t.gotoBookmark(1));
    EXPECT_TRUE(t.gotoBookmark(6));

    t.setFilter([](const data::Dataset& ds) { return ds.integer("NPP") > 3; });
    EXPECT_EQ(walk(t), (TableIds{6}));
    t.setFilterText("");
    EXPECT_EQ(walk(t), (TableIds{4, 5, 6, 7}));
    t.setFilter({});
    EXPECT_FALSE(t.isFiltered());
    EXPECT_EQ(walk(t).size(), 7u);

    EXPECT_THROW(t.setFilterText("NOSUCH='1'"), Error);
    EXPECT_FALSE(t.isFiltered());  // the failed filter is not taken

    t.setFilterText("SOOB1='9'");
    EXPECT_TRUE(t.isEmpty());
    t.close();
    t.open();  // kept across close and open
    EXPECT_TRUE(t.isEmpty());
}

TEST_F(DbfTableTest, BookmarksReturnToRecords) {
    addRows(3);
    DbfTable t(path);
    t.open();
    t.last();
    const data::Bookmark b = t.bookmark();
    t.first();
    EXPECT_TRUE(t.gotoBookmark(b));
    EXPECT_EQ(t.integer("NPP"), 3);
    EXPECT_FALSE(t.eof());
    EXPECT_FALSE(t.gotoBookmark(99));
    EXPECT_FALSE(t.gotoBookmark(data::kNoBookmark));
    EXPECT_EQ(t.integer("NPP"), 3);  // unchanged after a failed jump
}

TEST_F(DbfTableTest, ObserversHearEveryChange) {
    addRows(2);
    DbfTable t(path);
    test::RecordingObserver rec;
    const data::ObserverConnection heard = t.addObserver(&rec);
    t.open();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"StateChanged", "Opened"}));
    rec.events.clear();
    t.next();
    t.edit();
    t.setText("POL1", "x");
    t.post();
    t.deleteRecord();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Scrolled", "StateChanged", "RecordChanged",
                                                    "StateChanged", "DataChanged", "DataChanged"}));
    rec.events.clear();
    {
        data::ControlsFrozen frozen(t);
        t.first();
        t.next();
    }
    EXPECT_EQ(rec.events, (std::vector<std::string>{"DataChanged"}));
    rec.events.clear();
    t.close();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"Closed"}));
}

// The text setter is setValue with a text: refused outside an edit and for a field the table
// lacks, heard by observers, and a number or a date given as text goes through its own type.
TEST_F(DbfTableTest, FieldTextIsSetAsATextValue) {
    addRows(1);
    DbfTable t(path);
    t.open();
    const int pol1 = t.requireField("POL1");
    EXPECT_THROW(t.setFieldText(pol1, "x"), Error);
    test::RecordingObserver rec;
    const data::ObserverConnection heard = t.addObserver(&rec);
    t.append();
    EXPECT_THROW(t.setFieldText(-1, "x"), Error);
    EXPECT_THROW(t.setFieldText(6, "x"), Error);
    rec.events.clear();
    t.setFieldText(pol1, "Получатель с длинным именем");
    EXPECT_EQ(rec.events, (std::vector<std::string>{"RecordChanged"}));
    t.setFieldText(t.requireField("SUMDOK"), "12.5");
    t.setFieldText(t.requireField("DATOT"), "01.02.2007");
    EXPECT_THROW(t.setFieldText(t.requireField("NPP"), "12a"), Error);
    EXPECT_EQ(std::string(t.recordData(), 6), std::string(6, ' '));  // flag and NPP untouched
    t.post();
    EXPECT_EQ(t.text("POL1"), "Получатель с длинным");
    EXPECT_EQ(t.money("SUMDOK"), Money::fromKopecks(1250));
    EXPECT_EQ(t.date("DATOT"), *Date::fromYmd(2007, 2, 1));
    t.close();
}

// Taking the first live records off in the pack: deleted ones do not count, the index is
// renumbered with the rest, and asking for more than there are leaves an empty table.
TEST_F(DbfTableTest, PackDroppingFirstSkipsDeletedRecordsAndKeepsTheIndex) {
    addRows(6);
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.createTag("POL1", "POL1");
    t.setIndexName("");
    t.first();
    t.moveBy(1);
    t.deleteRecord();  // NPP 2
    EXPECT_EQ(t.packDroppingFirst(2), 3u);
    EXPECT_EQ(walk(t), (TableIds{4, 5, 6}));
    t.setIndexName("POL1");
    EXPECT_TRUE(t.seek(Value::text("Получатель 5")));
    EXPECT_EQ(t.integer("NPP"), 5);
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_EQ(t.packDroppingFirst(10), 0u);
    EXPECT_TRUE(t.isEmpty());
    t.close();
    t.setExclusive(false);
    t.open();
    EXPECT_THROW(t.packDroppingFirst(1), SharingError);
}

TEST_F(DbfTableTest, PackAndZapNeedTheTableExclusively) {
    addRows(5);
    DbfTable t(path);
    t.open();
    t.moveBy(1);
    t.deleteRecord();
    t.deleteRecord();
    EXPECT_THROW(t.pack(), SharingError);
    EXPECT_THROW(t.zap(), SharingError);
    t.close();

    t.setExclusive(true);
    t.open();
    t.pack();
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(walk(t), (TableIds{1, 4, 5}));
    t.setShowDeleted(true);
    EXPECT_EQ(walk(t), (TableIds{1, 4, 5}));
    t.append();  // still usable after the file was replaced
    t.setInteger("NPP", 6);
    t.post();
    EXPECT_EQ(t.recNo(), 4);
    t.close();
    // Nothing left beside the table.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    t.open();
    t.zap();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(t.recordCount(), 0);
    t.close();
    t.setExclusive(false);
    t.open();
    EXPECT_TRUE(t.isEmpty());
}

// An exclusive open appends on the count it holds; shared handles reread it before each
// append. Either way the file ends up with every row, counted once.
TEST_F(DbfTableTest, AppendsCountEveryRowExclusiveAndShared) {
    {
        DbfTable t(path);
        t.setExclusive(true);
        t.open();
        for (int i = 1; i <= 3; ++i) {
            t.append();
            t.setInteger("NPP", i);
            t.post();
            EXPECT_EQ(t.recNo(), i);
        }
    }
    DbfTable a(path);
    DbfTable b(path);
    a.open();
    b.open();
    for (int i = 4; i <= 7; ++i) {
        DbfTable& t = i % 2 == 0 ? a : b;
        t.append();
        t.setInteger("NPP", i);
        t.post();
        EXPECT_EQ(t.recNo(), i);
    }
    a.close();
    b.close();
    DbfTable t(path);
    t.open();
    EXPECT_EQ(t.recordCount(), 7);
    EXPECT_EQ(walk(t), (TableIds{1, 2, 3, 4, 5, 6, 7}));
    const auto size = std::filesystem::file_size(path);
    DbfFile f;
    f.open(path, false);
    EXPECT_EQ(size, static_cast<std::uintmax_t>(f.header().headerLength) +
                        7u * static_cast<std::uintmax_t>(f.recordLength()) + 1u);
}

// Bulk appends on an exclusive open go to the file in batches: the header counts a batch's
// rows once they are all written, at the end of the batch or before anything reads the table.
TEST_F(DbfTableTest, BatchedAppendsReachTheFileWholeAtTheBatchsEnd) {
    const auto countOnDisk = [&] {
        DbfFile f;
        f.open(path, false);
        return std::pair{f.header().recordCount, std::filesystem::file_size(path)};
    };
    const auto sizeFor = [&](std::uint32_t rows) {
        DbfFile f;
        f.open(path, false);
        return static_cast<std::uintmax_t>(f.header().headerLength) +
               rows * static_cast<std::uintmax_t>(f.recordLength()) + 1u;
    };
    {
        DbfTable shared(path);
        shared.open();
        EXPECT_THROW(shared.beginAppendBatch(), SharingError);
    }
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    const auto add = [&](int npp) {
        t.append();
        t.setInteger("NPP", npp);
        t.post();
        EXPECT_EQ(t.recNo(), npp);
        EXPECT_EQ(t.integer("NPP"), npp);
    };
    for (int i = 1; i <= 3; ++i) add(i);
    EXPECT_EQ(countOnDisk(), std::pair(0u, sizeFor(0)));
    EXPECT_EQ(walk(t), (TableIds{1, 2, 3}));  // a read writes the batch first
    EXPECT_EQ(countOnDisk(), std::pair(3u, sizeFor(3)));
    for (int i = 4; i <= 5; ++i) add(i);
    t.endAppendBatch();
    EXPECT_EQ(countOnDisk(), std::pair(5u, sizeFor(5)));
    // Once the batch is over every row is written as it is posted.
    add(6);
    EXPECT_EQ(countOnDisk(), std::pair(6u, sizeFor(6)));
    t.beginAppendBatch();
    add(7);
    t.close();  // closing writes the batch
    EXPECT_EQ(countOnDisk(), std::pair(7u, sizeFor(7)));
}

// A scan stands on records where the read-ahead block holds them. Reading the whole table for a
// tag, while the cursor stays, replaces that block: the current record must not change with it,
// whichever way the cursor came.
TEST_F(DbfTableTest, TheCurrentRecordOutlivesTheReadAheadBlock) {
    const std::string wide = (dir / "WIDE.DBF").string();
    DbfTable::create(wide, {"NPP;N;5;0", "A;C;254", "B;C;254", "C;C;254", "D;C;254"});
    constexpr int kRows = 700;  // about three blocks of records a kilobyte wide
    const auto text = [](int i) { return "Строка " + std::to_string(i); };
    {
        DbfTable t(wide);
        t.setExclusive(true);
        t.open();
        t.beginAppendBatch();
        for (int i = 1; i <= kRows; ++i) {
            t.append();
            t.setInteger("NPP", i);
            t.setText("D", text(i));
            t.post();
        }
        t.endAppendBatch();
    }
    DbfTable t(wide);
    t.open();
    const auto standsOn = [&](int i) {
        EXPECT_EQ(t.integer("NPP"), i);
        EXPECT_EQ(t.text("D"), text(i));
    };
    t.first();
    t.next();
    t.createTag("NPP", "NPP");
    standsOn(2);
    t.setIndexName("");
    t.next();
    standsOn(3);

    t.last();
    t.prior();
    t.createTag("NPP2", "STR(NPP, 5)");
    standsOn(kRows - 1);
    t.setIndexName("");
    t.deleteRecord();  // a change in place, then on to the next visible record
    standsOn(kRows);
    t.setShowDeleted(true);
    t.prior();
    standsOn(kRows - 1);
    EXPECT_TRUE(t.isDeleted());
}

TEST_F(DbfTableTest, ReadOnlyTablesRefuseChanges) {
    addRows(1);
    DbfTable t(path);
    t.setReadOnly(true);
    t.open();
    EXPECT_EQ(t.integer("NPP"), 1);
    EXPECT_THROW(t.edit(), Error);
    EXPECT_THROW(t.append(), Error);
    EXPECT_THROW(t.deleteRecord(), Error);
    EXPECT_EQ(t.state(), DatasetState::Browse);
}

}  // namespace
}  // namespace lv::xbase
