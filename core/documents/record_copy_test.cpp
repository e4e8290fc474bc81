/*
 * Tests the record copies on real DBF files in a temporary directory. makeTable creates a table
 * from field definitions and fills NPP and SOOB1 of each row, plus NAME and SUM when the table has
 * them. column reads one field of every shown record back as text through a fresh handle. The
 * tests cover a filtered copy with a deleted record, the refusal to replace a held file, the save
 * modes, the load, and deletion by value.
 */
#include "core/documents/record_copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// A small table: NPP N 6, SOOB1 C 1, NAME C 20, SUM N 15.2.
fs::path makeTable(const fs::path& path, const std::vector<std::pair<int, std::string>>& rows,
                   std::vector<std::string> definitions = {"NPP;N;6;0", "SOOB1;C;1;0",
                                                           "NAME;C;20;0", "SUM;N;15;2"}) {
    xbase::DbfTable::create(path.string(), definitions);
    xbase::DbfTable t(path.string());
    t.open();
    for (const auto& [npp, soob1] : rows) {
        t.append();
        t.setInteger("NPP", npp);
        t.setText("SOOB1", soob1);
        if (t.hasField("NAME")) t.setText("NAME", "Имя " + std::to_string(npp));
        // SUM is NPP rubles and 5 kopecks; for example, NPP 3 gives 305 kopecks, read back as
        // "3.05".
        if (t.hasField("SUM")) t.setMoney("SUM", Money::fromKopecks(npp * 100 + 5));
        t.post();
    }
    t.close();
    return path;
}

std::vector<std::string> column(const fs::path& path, const char* field) {
    xbase::DbfTable t(path.string());
    t.open();
    std::vector<std::string> out;
    for (t.first(); !t.eof() && !t.isEmpty(); t.next()) out.push_back(t.text(field));
    return out;
}

class RecordCopyTest : public ::testing::Test {
  protected:
    TempDir tmp;
};

TEST_F(RecordCopyTest, CopyWritesWhatTheDatasetShowsAndKeepsItsPosition) {
    const fs::path src = makeTable(tmp / "SRC.DBF", {{1, "3"}, {2, "1"}, {3, "3"}, {4, "3"}});
    xbase::DbfTable t(src.string());
    t.open();
    // The filter shows NPP 1, 3 and 4. NPP 4 is deleted, and first() then next() leaves the table
    // on NPP 3, the position the copy must keep.
    t.setFilterText("SOOB1='3'");
    t.last();
    t.deleteRecord();  // hidden: not copied
    t.first();
    t.next();
    // An old table of the target's name with an index that would no longer fit.
    makeTable(tmp / "OUT.DBF", {{9, "9"}});
    {
        xbase::DbfTable old((tmp / "OUT.DBF").string());
        old.open();
        // The index tag creates an index file beside OUT.DBF, which the copy must remove.
        old.createTag("NPP", "NPP");
    }
    CopyTableToFile(t, tmp / "OUT.DBF");
    EXPECT_EQ(t.integer("NPP"), 3);
    EXPECT_THAT(column(tmp / "OUT.DBF", "NPP"), ElementsAre("1", "3"));
    EXPECT_THAT(column(tmp / "OUT.DBF", "SUM"), ElementsAre("1.05", "3.05"));
    EXPECT_FALSE(findExisting(tmp.path(), "OUT.CDX"));
    // A closed dataset is opened for the copy and closed again.
    xbase::DbfTable closed(src.string());
    // Unfiltered, the copy still leaves out the deleted NPP 4.
    CopyTableToFile(closed, tmp / "ALL.DBF");
    EXPECT_FALSE(closed.isOpen());
    EXPECT_THAT(column(tmp / "ALL.DBF", "NPP"), ElementsAre("1", "2", "3"));
}

TEST_F(RecordCopyTest, CopyRefusesATargetAnotherProgramHolds) {
    const fs::path src = makeTable(tmp / "SRC.DBF", {{1, "3"}});
    makeTable(tmp / "OUT.DBF", {{9, "9"}});
    xbase::DbfTable holder((tmp / "OUT.DBF").string());
    // The holder keeps OUT.DBF open, so the copy's exclusive open fails and the old row 9
    // survives.
    holder.open();
    xbase::DbfTable t(src.string());
    EXPECT_THROW(CopyTableToFile(t, tmp / "OUT.DBF"), SharingError);
    holder.close();
    EXPECT_THAT(column(tmp / "OUT.DBF", "NPP"), ElementsAre("9"));
}

TEST_F(RecordCopyTest, SaveAppendsByFieldNameOrCreatesOrReplaces) {
    const fs::path src = makeTable(tmp / "SRC.DBF", {{1, "3"}, {2, "1"}});
    // The target has the fields in another order, one field fewer and one more.
    makeTable(tmp / "Target.dbf", {{7, "7"}},
              {"EXTRA;C;5;0", "SUM;N;15;2", "NPP;N;6;0", "SOOB1;C;1;0"});
    xbase::DbfTable t(src.string());
    SaveDataSetToFile(t, tmp / "TARGET", kCopyAppend);  // ".dbf" added, found in any case
    EXPECT_FALSE(t.isOpen());
    EXPECT_THAT(column(tmp / "Target.dbf", "NPP"), ElementsAre("7", "1", "2"));
    EXPECT_THAT(column(tmp / "Target.dbf", "SUM"), ElementsAre("7.05", "1.05", "2.05"));
    EXPECT_THAT(column(tmp / "Target.dbf", "EXTRA"), ElementsAre("", "", ""));

    // NEW does not exist, so it is written by the full copy, NAME included.
    SaveDataSetToFile(t, tmp / "NEW", kCopyAppend);
    EXPECT_THAT(column(tmp / "NEW.dbf", "NAME"), ElementsAre("Имя 1", "Имя 2"));
    SaveDataSetToFile(t, tmp / "Target.dbf", kCopyReplace);
    EXPECT_THAT(column(tmp / "Target.dbf", "NPP"), ElementsAre("1", "2"));
    // Mode 1 is neither append nor replace, so no file is created.
    SaveDataSetToFile(t, tmp / "OTHER", 1);
    EXPECT_FALSE(findExisting(tmp.path(), "OTHER.dbf"));
}

TEST_F(RecordCopyTest, LoadAppendsTheFileToTheDataset) {
    const fs::path file =
        makeTable(tmp / "IN.DBF", {{5, "1"}, {6, "2"}}, {"NPP;N;6;0", "SOOB1;C;1;0"});
    const fs::path target = makeTable(tmp / "T.DBF", {{1, "3"}});
    xbase::DbfTable t(target.string());
    // IN.DBF has no NAME field, so the loaded rows leave it empty; the later mode-4 call adds
    // nothing.
    LoadDataSetFromFile(t, file, kCopyAppend);
    LoadDataSetFromFile(t, file, 4);  // other modes do nothing
    EXPECT_THAT(column(target, "NPP"), ElementsAre("1", "5", "6"));
    EXPECT_THAT(column(target, "NAME"), ElementsAre("Имя 1", "", ""));
}

TEST_F(RecordCopyTest, DeleteMatchingRecordsDeletesEveryMatchInOnePass) {
    const fs::path path =
        makeTable(tmp / "D.DBF", {{1, "3"}, {2, "1"}, {3, "3"}, {4, "3"}, {5, "2"}, {6, "3"}});
    xbase::DbfTable t(path.string());
    // NPP 1, 3, 4 and 6 match and are deleted, leaving 2 and 5. The adjacent matches 3 and 4 check
    // that the search goes on right after a deletion.
    EXPECT_EQ(DeleteMatchingRecords(t, "SOOB1", data::Value::text("3")), 4);
    EXPECT_FALSE(t.isOpen());
    EXPECT_THAT(column(path, "NPP"), ElementsAre("2", "5"));
    // Letter case is ignored.
    t.open();
    t.append();
    t.setText("NAME", "abc");
    t.post();
    // The stored "abc" matches the search for "ABC"; a value with no match deletes nothing and
    // returns 0.
    EXPECT_EQ(DeleteMatchingRecords(t, "NAME", data::Value::text("ABC")), 1);
    EXPECT_EQ(DeleteMatchingRecords(t, "NAME", data::Value::text("none")), 0);
    t.close();
}

}  // namespace
}  // namespace lv::core
