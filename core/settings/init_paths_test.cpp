/*
 * Tests InitPaths and its helpers against real folders in a temporary directory. Each case builds
 * a program folder and a candidate workspace folder, lays down files with touch, runs InitPaths
 * and checks both the returned layout and what is left on disk. The cases cover the choice of data
 * root, the letter-case lookup of existing folders, the clearing of Pered and its hold while a
 * sending record exists, the values read from the settings files, and the stop on a folder that
 * cannot be created.
 */
#include "core/settings/init_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

class InitPathsTest : public ::testing::Test {
  protected:
    // Both folders exist before each case. Unless an argument or a default root names another
    // folder, prog is also the data root, so most checks look under it.
    InitPathsTest() : prog(tmp / "prog"), work(tmp / "work") {
        fs::create_directories(prog);
        fs::create_directories(work);
    }
    // No default root is passed, so the fallback root is the program folder itself.
    DirectoryLayout run(std::vector<std::string> args = {}) {
        return InitPaths({prog, "LV", std::move(args)});
    }
    // The parent folders are created first, so one call can place a file deep in a tree that does
    // not exist yet.
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        writeFileAtomic(p, "x");
    }

    // Must stay declared before prog and work: members are initialised in declaration order, and
    // their initialisers read tmp.
    TempDir tmp;
    fs::path prog;
    fs::path work;
};

TEST_F(InitPathsTest, WithoutArgumentTheProgramFolderIsTheRootAndTheFoldersAreCreated) {
    const DirectoryLayout l = run();
    EXPECT_EQ(l.dataRoot, prog);
    EXPECT_EQ(l.startFormSection(), "StartForm");
    for (const char* name :
         {"Doc", "Arhiv", "SantCard", "Currency", "ErrorFiles", "Priem", "Pered", "Log"}) {
        EXPECT_TRUE(fs::is_directory(prog / name)) << name;
    }
    EXPECT_TRUE(fs::is_directory(prog / "PLUGINS"));
    // Bases and Bink are never created; their paths are still set.
    EXPECT_FALSE(fs::exists(prog / "Bases"));
    EXPECT_FALSE(fs::exists(prog / "Bink"));
    EXPECT_EQ(l.basesDir, prog / "Bases");
    EXPECT_EQ(l.binkDir, prog / "Bink");
    EXPECT_EQ(l.mainIni, prog / "LVMain.ini");
    EXPECT_EQ(l.docIni, prog / "Doc" / "LV.ini");
    // With no Doc/LV.ini present, the key folder falls back to its default.
    EXPECT_EQ(l.keyDir, "A:\\");
    EXPECT_TRUE(l.creditFileName.empty());
}

TEST_F(InitPathsTest, AnArgumentHoldingAWorkspaceInAnyLetterCaseIsTheRoot) {
    touch(work / "BASES" / "sprmain.DBF");
    // The trailing "/" shows that dataRoot drops the separator, while startFormSection keeps the
    // argument exactly as it was given.
    const DirectoryLayout l = run({work.string() + "/"});
    EXPECT_EQ(l.dataRoot, work);
    // Bases keeps the spelling found on disk rather than the name InitPaths would use.
    EXPECT_EQ(l.basesDir, work / "BASES");
    EXPECT_EQ(l.startFormSection(), "StartForm\\" + work.string() + "/");
    EXPECT_TRUE(fs::is_directory(work / "Pered"));
    EXPECT_FALSE(fs::exists(prog / "Pered"));
    // The plug-ins stay beside the program.
    EXPECT_EQ(l.pluginsDir, prog / "PLUGINS");
}

TEST_F(InitPathsTest, AnArgumentWithoutSprMainIsIgnored) {
    fs::create_directories(work / "Bases");
    // A Bases folder alone is not enough, since the root needs Bases/SprMain.dbf. A refused
    // argument leaves its folder untouched.
    const DirectoryLayout l = run({work.string()});
    EXPECT_EQ(l.dataRoot, prog);
    EXPECT_TRUE(l.dataRootArgument.empty());
    EXPECT_EQ(l.startFormSection(), "StartForm");
    EXPECT_FALSE(fs::exists(work / "Doc"));
}

TEST_F(InitPathsTest, TheDefaultRootStandsInForTheProgramFolder) {
    const fs::path home = tmp / "home" / "LV";
    touch(home / "Bases" / "SprMain.dbf");
    // Runs once without an argument and once with an argument that holds no workspace; both fall
    // back to home.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{work.string()}}) {
        const DirectoryLayout l = InitPaths({prog, "LV", args, home});
        EXPECT_EQ(l.dataRoot, home);
        EXPECT_TRUE(l.dataRootArgument.empty());
        EXPECT_TRUE(fs::is_directory(home / "Pered"));
        // Beside the program only what belongs to it.
        EXPECT_FALSE(fs::exists(prog / "Pered"));
        EXPECT_FALSE(fs::exists(work / "Pered"));
        EXPECT_EQ(l.mainIni, prog / "LVMain.ini");
    }
    EXPECT_TRUE(holdsWorkspace(home));
    EXPECT_FALSE(holdsWorkspace(work));
    // A workspace named by the argument still wins.
    touch(work / "Bases" / "SPRMAIN.DBF");
    // chooseDataRoot only looks, so it can be checked without preparing any folders.
    EXPECT_EQ(chooseDataRoot({prog, "LV", {work.string()}, home}).root, work);
}

TEST_F(InitPathsTest, ExistingFoldersAreFoundInAnyLetterCase) {
    fs::create_directories(prog / "DOC");
    fs::create_directories(prog / "pered");
    fs::create_directories(prog / "plugins");
    const DirectoryLayout l = run();
    EXPECT_EQ(l.docDir, prog / "DOC");
    EXPECT_EQ(l.peredDir, prog / "pered");
    // PLUGINS beside the program follows the same any-case lookup as the data folders.
    EXPECT_EQ(l.pluginsDir, prog / "plugins");
    EXPECT_FALSE(fs::exists(prog / "Doc"));
    EXPECT_FALSE(fs::exists(prog / "Pered"));
}

TEST_F(InitPathsTest, PeredIsEmptiedOfFilesAndThePreparedCardListsKept) {
    touch(prog / "Pered" / "0001a.m01");
    touch(prog / "Pered" / "0001b.m02");
    // Sub-folders of Pered and their contents survive, because deleteFolderFiles skips
    // directories.
    touch(prog / "Pered" / "keep" / "inside.txt");
    // Files in SantCard survive in any letter case, whether or not their names are SCard.z#z.
    touch(prog / "SantCard" / "scard.Z#Z");
    touch(prog / "SantCard" / "SCard.zip");
    run();
    EXPECT_FALSE(fs::exists(prog / "Pered" / "0001a.m01"));
    EXPECT_FALSE(fs::exists(prog / "Pered" / "0001b.m02"));
    EXPECT_TRUE(fs::exists(prog / "Pered" / "keep" / "inside.txt"));
    EXPECT_TRUE(fs::exists(prog / "SantCard" / "scard.Z#Z"));
    EXPECT_TRUE(fs::exists(prog / "SantCard" / "SCard.zip"));
}

// A session killed during its transfer: what it left decides its recovery, which clears the
// folders itself once it ran.
TEST_F(InitPathsTest, AnInterruptedSessionsFilesWaitForItsRecovery) {
    touch(prog / "Pered" / "0001a.m01");
    touch(prog / "SantCard" / "SCard.z#z");
    touch(prog / kSessionRecordFile);
    const DirectoryLayout l = run();
    EXPECT_TRUE(interruptedSessionWaits(l));
    EXPECT_TRUE(fs::exists(prog / "Pered" / "0001a.m01"));
    EXPECT_TRUE(fs::exists(prog / "SantCard" / "SCard.z#z"));
    // Called directly, as the recovery would call it: Pered is cleared, but the card list still
    // stays.
    clearRestartLeftovers(l);
    EXPECT_FALSE(fs::exists(prog / "Pered" / "0001a.m01"));
    EXPECT_TRUE(fs::exists(prog / "SantCard" / "SCard.z#z"));
}

TEST_F(InitPathsTest, KeyFolderAndImportTablesComeFromTheSettings) {
    IniFile doc;
    doc.writeString("Config", "PathKluch", "/media/key/");
    fs::create_directories(prog / "Doc");
    // The lower-case name lv.INI is still found where docIni points at Doc/LV.ini.
    doc.save(prog / "Doc" / "lv.INI");
    IniFile main;
    main.writeInteger("Config", "Import", 1);
    main.save(prog / "LVMain.ini");
    IniFile import;
    import.writeString("Import", "CreditFileName", "/data/in.dbf");
    import.writeString("Import", "DebetFileName", "/data/<out>.dbf");
    fs::create_directories(prog / "Bases");
    import.save(prog / "Bases" / "IMPORT.INI");

    // The debit name holds < and >, so validImportFileName turns it into an empty string, while
    // the credit name passes unchanged.
    const DirectoryLayout l = run();
    EXPECT_EQ(l.keyDir, "/media/key/");
    EXPECT_EQ(l.creditFileName, "/data/in.dbf");
    EXPECT_EQ(l.debetFileName, "");

    // With Import=0, Import.ini is not read at all, so even a valid name stays empty.
    main.writeInteger("Config", "Import", 0);
    main.save(prog / "LVMain.ini");
    EXPECT_EQ(run().creditFileName, "");
}

TEST(ImportFileName, RefusesNamesWithForbiddenCharacters) {
    EXPECT_EQ(validImportFileName("C:\\import\\in.dbf"), "C:\\import\\in.dbf");
    // Each of the six refused characters is tried alone, in the middle of an otherwise valid name.
    for (const char* bad : {"a<b", "a>b", "a\"b", "a[b", "a]b", "a|b"}) {
        EXPECT_EQ(validImportFileName(bad), "") << bad;
    }
}

TEST_F(InitPathsTest, AFolderThatCannotBeCreatedStopsBeforeAnythingIsDeleted) {
    touch(prog / "Pered" / "0001a.m01");
    // Log is the last folder to be ensured, after Pered already exists but before any clearing.
    // The throw therefore shows that nothing is deleted until every folder is in place.
    touch(prog / "Log");  // a file where the folder must be
    EXPECT_THROW(run(), Error);
    EXPECT_TRUE(fs::exists(prog / "Pered" / "0001a.m01"));
}

}  // namespace
}  // namespace lv::core
