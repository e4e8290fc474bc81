/*
 * Checks CreateWorkspace against a scratch workspace that also holds an OTKAZ table, a Bink file
 * and a session journal. The first test seeds a target that already holds an upper-case
 * SPRMAIN.DBF and a foreign file. The target must get all five folders, the copies, the reset
 * client row and the kept foreign file, and the source must stay unchanged. The second test
 * removes OTKAZ from the source. It expects a single prefixed error naming OTKAZ, a false result,
 * and the SPRMAIN copied before the failure still in place.
 */
#include "core/startup/new_workspace.h"

#include <gtest/gtest.h>

#include "core/startup/startup.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_schemas.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

struct SeedFixture {
    SeedFixture() {
        const fs::path& root = ws.layout.dataRoot;
        // CreateWorkspace requires OTKAZ in the source, so the fixture creates it with the
        // schema's fields.
        xbase::DbfTable::create((root / "Bases" / "OTKAZ.DBF").string(),
                                fieldDefinitions(TableId::Otkaz));
        fs::create_directories(root / "Bink");
        writeFileAtomic(root / "Bink" / "client.cfg", "cfg");
        writeFileAtomic(root / "Arhiv" / "log.sec", "journal");
    }
    testing::Workspace ws;
    TempDir target;
    ScriptedPrompt prompt;
};

TEST(CreateWorkspace, SeedsAnUnregisteredClientFromTheCurrentWorkspace) {
    SeedFixture f;
    // A folder that already holds a workspace: its SPRMAIN is replaced, other files stay.
    fs::create_directories(f.target / "Bases");
    testing::writeSprMain(f.target / "Bases", {});
    // The upper-case name checks that the old SPRMAIN is replaced whatever its letter case.
    fs::rename(f.target / "Bases" / "SprMain.dbf", f.target / "Bases" / "SPRMAIN.DBF");
    writeFileAtomic(f.target / "Bases" / "keep.txt", "mine");

    ASSERT_TRUE(CreateWorkspace(f.ws.layout.dataRoot, f.target.path(), f.prompt))
        << f.prompt.problems();
    // A successful run shows no message at all.
    EXPECT_TRUE(f.prompt.messages().empty());
    for (const char* folder : {"Bink", "OutBound", "Bases", "Log", "Arhiv"}) {
        EXPECT_TRUE(fs::is_directory(f.target / folder)) << folder;
    }
    EXPECT_EQ(readFile(f.target / "Bink" / "client.cfg"), "cfg");
    EXPECT_EQ(readFile(f.target / "Arhiv" / "log.sec"), "journal");
    EXPECT_EQ(readFile(f.target / "Bases" / "keep.txt"), "mine");
    EXPECT_EQ(listMatching(f.target / "Bases", "sprmain.dbf").size(), 1u);
    // The users table arrives byte for byte as lv000x.dbf.
    EXPECT_EQ(readFile(f.target / "Bases" / "lv000x.dbf"),
              readFile(f.ws.layout.basesDir / "lv000x.dbf"));
    EXPECT_TRUE(fs::exists(f.target / "Bases" / "otkaz.dbf"));

    xbase::DbfTable t((f.target / "Bases" / "sprmain.dbf").string());
    t.open();
    // A single row: the copied row was edited in place, not added to.
    ASSERT_EQ(t.recordCount(), 1);
    t.first();
    EXPECT_EQ(t.text("NSCHPL"), kUnregisteredAccount);
    EXPECT_EQ(t.text("KODB"), "1111");
    EXPECT_EQ(t.text("CODETYPE"), "2");
    EXPECT_EQ(t.date("DATWH"), *Date::fromYmd(2002, 1, 1));
    EXPECT_EQ(t.integer("PORT"), 2);
    EXPECT_EQ(t.integer("BAUD"), 38400);
    EXPECT_EQ(t.integer("NPP"), 0);
    EXPECT_EQ(t.integer("NDOK"), 0);
    EXPECT_EQ(t.integer("NPACH"), 0);
    // The rest of the row is empty: the client's name and everything it had.
    EXPECT_EQ(t.text("PLAT1"), "");
    // The emptied columns are null, not zero.
    EXPECT_TRUE(t.isNull("FTPPORT"));
    t.close();
    // The current workspace is left as it was.
    xbase::DbfTable own((f.ws.layout.basesDir / "SprMain.dbf").string());
    own.open();
    // The reset worked on the copy; the source SPRMAIN keeps its own KODB.
    EXPECT_EQ(own.text("KODB"), "0042");
}

TEST(CreateWorkspace, AMissingTableIsReportedAndGivesFalse) {
    SeedFixture f;
    fs::remove(f.ws.layout.basesDir / "OTKAZ.DBF");
    fs::remove(f.ws.layout.arhivDir / "log.sec");
    EXPECT_FALSE(CreateWorkspace(f.ws.layout.dataRoot, f.target.path(), f.prompt));
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    EXPECT_EQ(f.prompt.messages()[0].caption, "Ошибка");
    // rfind from position 0 returning 0 means the text starts with the prefix.
    EXPECT_EQ(f.prompt.messages()[0].text.rfind("Ошибка копирования данных! ", 0), 0u);
    EXPECT_NE(f.prompt.messages()[0].text.find("OTKAZ"), std::string::npos);
    // What was copied before the error stays.
    EXPECT_TRUE(fs::exists(f.target / "Bases" / "sprmain.dbf"));
}

}  // namespace
}  // namespace lv::core
