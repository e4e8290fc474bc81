#include "platform/xbase/table_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/data/register.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::uint64_t inode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

std::vector<std::string> fileNames(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

const std::vector<std::string> kWriterDefinitions = {"NPP;N;6;0", "NAME;C;20;0", "SUM;N;12;2"};

void addRow(DbfTable& t, int npp, const std::string& name) {
    t.append();
    t.setInteger("NPP", npp);
    t.setText("NAME", name);
    t.setMoney("SUM", Money::fromKopecks(npp * 100 + 1));
    t.post();
}

// `column` of the visible rows, in the order of `tag` ("" natural).
std::vector<std::string> column(const fs::path& table, const char* field,
                                const std::string& tag = "") {
    // As a reader: an index that does not describe the table is then passed over, not rebuilt.
    DbfTable t(table.string());
    t.setReadOnly(true);
    t.open();
    if (!tag.empty()) t.setIndexName(tag);
    std::vector<std::string> out;
    for (t.first(); !t.eof() && !t.isEmpty(); t.next()) out.push_back(t.text(field));
    return out;
}

class TableWriterTest : public ::testing::TestWithParam<IndexAfterWrite> {
  protected:
    TableWriterTest() {
        // The old table with an index of its own.
        DbfTable::create(target.string(), kWriterDefinitions);
        DbfTable t(target.string());
        t.open();
        for (int npp : {1, 2, 3}) addRow(t, npp, "старая " + std::to_string(npp));
        t.createTag("NPP", "NPP");
    }
    TempDir tmp;
    fs::path target = tmp / "DOK.DBF";
};

TEST_P(TableWriterTest, ReplacesTheTableInOneRenameWithItsIndexAsTold) {
    const IndexAfterWrite index = GetParam();
    const std::string oldIndex = test::readBytes((tmp / "DOK.CDX").string());
    const auto oldInode = inode(target);
    const TagDefinition tags[] = {{"npp", "NPP"}, {"NAME", "SUBSTR(NAME,1,5)"}};
    {
        TableWriter w(target.string(), parseFieldDefinitions(kWriterDefinitions), index, tags);
        DbfTable source(target.string());
        source.open();
        source.last();
        w.add(source.recordData());  // NPP 3
        source.first();
        w.add(source.recordData());  // NPP 1
        source.close();
        EXPECT_THAT(column(target, "NPP"), ElementsAre("1", "2", "3"));  // nothing in place yet
        w.commit();
        EXPECT_EQ(w.count(), 2u);
    }
    EXPECT_NE(inode(target), oldInode);
    EXPECT_THAT(column(target, "NPP"), ElementsAre("3", "1"));
    EXPECT_THAT(column(target, "NAME"), ElementsAre("старая 3", "старая 1"));

    switch (index) {
        case IndexAfterWrite::LeftAlone:
            EXPECT_EQ(test::readBytes((tmp / "DOK.CDX").string()), oldIndex);
            EXPECT_THAT(fileNames(tmp.path()), ElementsAre("DOK.CDX", "DOK.DBF"));
            break;
        case IndexAfterWrite::Dropped:
            EXPECT_THAT(fileNames(tmp.path()), ElementsAre("DOK.DBF"));
            break;
        case IndexAfterWrite::Rebuilt: {
            EXPECT_THAT(fileNames(tmp.path()), ElementsAre("DOK.CDX", "DOK.DBF"));
            EXPECT_THAT(column(target, "NPP", "NPP"), ElementsAre("1", "3"));
            // What the engine's own rebuild writes for these records, byte for byte.
            const std::string built = test::readBytes((tmp / "DOK.CDX").string());
            DbfTable t(target.string());
            t.setExclusive(true);
            t.open();
            EXPECT_THAT(t.tagNames(), ::testing::UnorderedElementsAre("NPP", "NAME"));
            t.reindex();
            t.close();
            EXPECT_EQ(test::readBytes((tmp / "DOK.CDX").string()), built);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFate, TableWriterTest,
                         ::testing::Values(IndexAfterWrite::LeftAlone, IndexAfterWrite::Dropped,
                                           IndexAfterWrite::Rebuilt),
                         [](const auto& p) {
                             switch (p.param) {
                                 case IndexAfterWrite::LeftAlone:
                                     return "LeftAlone";
                                 case IndexAfterWrite::Dropped:
                                     return "Dropped";
                                 case IndexAfterWrite::Rebuilt:
                                     return "Rebuilt";
                             }
                             return "";
                         });

TEST_F(TableWriterTest, WithoutCommitNothingChanges) {
    const std::string before = test::readBytes(target.string());
    {
        TableWriter w(target.string(), parseFieldDefinitions(kWriterDefinitions),
                      IndexAfterWrite::Dropped);
        DbfTable source(target.string());
        source.open();
        EXPECT_EQ(w.addAll(source), 3u);
    }
    EXPECT_EQ(test::readBytes(target.string()), before);
    EXPECT_THAT(fileNames(tmp.path()), ElementsAre("DOK.CDX", "DOK.DBF"));
}

TEST_F(TableWriterTest, AnIndexFoundInAnotherLetterCaseIsTheTablesIndex) {
    fs::rename(tmp / "DOK.CDX", tmp / "dok.cdx");
    EXPECT_EQ(indexFileFor(target.string()), (tmp / "dok.cdx").string());
    EXPECT_EQ(indexFileFor((tmp / "ADok.dbf").string()), (tmp / "ADok.cdx").string());
    EXPECT_EQ(indexFileFor((tmp / "ADOK.NDY").string()), (tmp / "ADOK.CDX").string());
    writeTable(target.string(), parseFieldDefinitions(kWriterDefinitions), {},
               IndexAfterWrite::Dropped);
    EXPECT_THAT(fileNames(tmp.path()), ElementsAre("DOK.DBF"));
    EXPECT_THAT(column(target, "NPP"), IsEmpty());
}

TEST_F(TableWriterTest, AddAllTakesWhatADatasetShowsFieldsMatchedByName) {
    // A DBF table with a filter and a deleted record: the visible rows, mapped to another layout.
    const fs::path out = tmp / "OUT.DBF";
    const DbfStructure layout = parseFieldDefinitions({"NAME;C;10;0", "EXTRA;C;4;0", "NPP;N;8;0"});
    {
        DbfTable source(target.string());
        source.open();
        source.first();
        source.deleteRecord();
        source.setFilterText("NPP<3");
        TableWriter w(out.string(), layout, IndexAfterWrite::Dropped);
        EXPECT_EQ(w.addAll(source), 1u);
        w.commit();
    }
    EXPECT_THAT(column(out, "NPP"), ElementsAre("2"));
    EXPECT_THAT(column(out, "NAME"), ElementsAre("старая 2"));
    EXPECT_THAT(column(out, "EXTRA"), ElementsAre(""));

    // Another kind of dataset: its values written into the fields of the same name.
    const fs::path packet = tmp / "REG.XML";
    writeFileAtomic(packet,
                    "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  "
                    "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                    "<FIELD attrname=\"Npp\" fieldtype=\"i4\"/>"
                    "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"30\"/>"
                    "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                    "<ROW Npp=\"41\" NAME=\"first row of the register\"/><ROW Npp=\"42\"/>"
                    "</ROWDATA></DATAPACKET>");
    data::Register reg(packet, "REG");
    reg.open();
    TableWriter w(out.string(), layout, IndexAfterWrite::Dropped);
    EXPECT_EQ(w.addAll(reg), 2u);
    w.commit();
    EXPECT_THAT(column(out, "NPP"), ElementsAre("41", "42"));
    EXPECT_THAT(column(out, "NAME"), ElementsAre("first row", ""));
}

TEST_F(TableWriterTest, ATagThatDoesNotFitTheLayoutIsRefusedBeforeAnythingIsWritten) {
    const TagDefinition tags[] = {{"BAD", "NOSUCH"}};
    EXPECT_THROW(TableWriter(target.string(), parseFieldDefinitions(kWriterDefinitions),
                             IndexAfterWrite::Rebuilt, tags),
                 Error);
    EXPECT_THAT(fileNames(tmp.path()), ElementsAre("DOK.CDX", "DOK.DBF"));
}

// ---------------------------------------------------------------- field maps

TEST(FieldMap, MapsByNameInTheTargetsWidthsCopyingEqualFieldsAsStoredOrAsWritten) {
    const DbfStructure from =
        parseFieldDefinitions({"NPP;N;5;0", "NAME;C;10;0", "OLD;C;3;0", "SUM;N;10;2"});
    const DbfStructure to =
        parseFieldDefinitions({"name;C;12;0", "NPP;N;6;0", "SUM;N;10;2", "NEW;C;4;0"});
    // As another program may store them: a sum with leading zeros.
    std::string raw = std::string(" ") + "   17" + "Ivanov    " + "abc" + "0000001.50";
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(from.recordLength));

    const FieldMap stored(from, to);
    EXPECT_FALSE(stored.identity());
    const std::string a = stored.map(raw.data());
    ASSERT_EQ(a.size(), static_cast<std::size_t>(to.recordLength));
    EXPECT_EQ(a.substr(1, 12), "Ivanov      ");
    EXPECT_EQ(a.substr(static_cast<std::size_t>(to.fields[1].offset), 6), "    17");
    EXPECT_EQ(a.substr(static_cast<std::size_t>(to.fields[2].offset), 10), "0000001.50");
    EXPECT_EQ(a.substr(static_cast<std::size_t>(to.fields[3].offset), 4), "    ");

    const FieldMap written(from, to, FieldMap::Bytes::AsWritten);
    const std::string b = written.map(raw.data());
    EXPECT_EQ(b.substr(static_cast<std::size_t>(to.fields[2].offset), 10), "      1.50");
    EXPECT_EQ(b.substr(0, static_cast<std::size_t>(to.fields[2].offset)),
              a.substr(0, static_cast<std::size_t>(to.fields[2].offset)));

    // The deletion flag goes along; the same layout copies as it is.
    raw[0] = '*';
    EXPECT_EQ(stored.map(raw.data())[0], '*');
    const FieldMap same(from, from);
    EXPECT_TRUE(same.identity());
    EXPECT_EQ(same.map(raw.data()), raw);
    EXPECT_FALSE(FieldMap(from, from, FieldMap::Bytes::AsWritten).identity());
}

}  // namespace
}  // namespace lv::xbase
