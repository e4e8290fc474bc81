// The restore of tables from a backup copy: which backups are listed, where each entry may go,
// and that a restore replaces exactly the chosen tables, with their tags, and nothing else.
#include "core/archive/restore.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <set>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/fileio.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

// The date the fixture's backup is made for; backupPath derives the archive name from it.
const Date kRestoreWorkDate = *Date::fromYmd(2026, 3, 5);

// Passed as the seams' pause so restores in these tests return without waiting.
void restoreNoPause(std::chrono::milliseconds) {}

// A zip archive written with libzip directly, keeping every name exactly as given (our own
// ZipArchive refuses unsafe names, which is what a hostile archive does not do).
void writeRawZip(const fs::path& path,
                 const std::vector<std::pair<std::string, std::string>>& entries) {
    // ZIP_TRUNCATE replaces any earlier file at path, and ZIP_FL_ENC_RAW stores each name byte for
    // byte, with backslashes, dots and leading slashes intact.
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, bytes] : entries) {
        // With freep 0 libzip neither copies nor frees the buffer; it is read at zip_close, while
        // entries is still alive.
        zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_RAW), 0) << name;
    }
    // Entries are written out here. An ASSERT failure returns from this helper only, and the
    // calling test goes on with the failure recorded.
    ASSERT_EQ(zip_close(za), 0);
}

TEST(RestoreList, OnlyFilesNamedByADateAreListedNewestFirst) {
    TempDir dir;
    for (const char* name :
         {"05032026.z#z", "archive.z#z", "04032026_clear00.z#z", "31122025.Z#Z", "32012026.z#z",
          "0503202.z#z", "06032026.zip", "29022025.z#z", "05032026.z#z.Ab12Cd"}) {
        writeFileAtomic(dir.path() / name, "");
    }
    std::vector<std::string> listed;
    for (const BackupListing& b : listBackups(dir.path())) {
        listed.push_back(b.Data.toDots() + " " + b.ArxivFile.filename().string());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"05.03.2026 05032026.z#z",
                                                "04.03.2026 04032026_clear00.z#z",
                                                "31.12.2025 31122025.Z#Z"}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(listBackups(dir.path() / "missing").empty());
}

TEST(RestoreList, EntriesGoOnlyToBasesOrArhivByTheFolderHoldingThem) {
    // Backslashes and any letter case still reach Bases or Arhiv. A bare name, another folder, a
    // deeper subfolder, dot components, absolute or drive-letter names and a folder entry go
    // nowhere.
    const std::pair<const char*, ComponentFolder> cases[] = {
        {"home/user/LV/Bases/DOK.DBF", ComponentFolder::Bases},
        {"LV\\BASES\\DOK.DBF", ComponentFolder::Bases},
        {"lv/bases/dok.dbf", ComponentFolder::Bases},
        {"Program Files\\LV\\Arhiv\\ADOK.DBF", ComponentFolder::Arhiv},
        {"arhiv/ADok.dbf", ComponentFolder::Arhiv},
        {"DOK.DBF", ComponentFolder::None},
        {"LV/Doc/DOK.DBF", ComponentFolder::None},
        {"Bases/Sub/DOK.DBF", ComponentFolder::None},
        {"../Bases/DOK.DBF", ComponentFolder::None},
        {"Bases/../DOK.DBF", ComponentFolder::None},
        {"./Bases/DOK.DBF", ComponentFolder::None},
        {"/etc/Bases/DOK.DBF", ComponentFolder::None},
        {"\\Bases\\DOK.DBF", ComponentFolder::None},
        {"C:\\LV\\Bases\\DOK.DBF", ComponentFolder::None},
        {"Bases/", ComponentFolder::None},
    };
    for (const auto& [name, folder] : cases) {
        EXPECT_EQ(componentFolder(name), folder) << name;
    }
}

// A started workspace with documents and directories, and its backup of the working date.
struct RestoreWorkspace {
    RestoreWorkspace() {
        // Builds empty tables, five documents in DOK, three in the document archive, tags on three
        // tables and an Import.ini. It then makes the backup and keeps DOK's bytes as of that
        // moment.
        createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        for (int i = 1; i <= 5; ++i) testing::addDoc(dm.DDok, i, "1");
        for (int i = 1; i <= 3; ++i) testing::addDoc(dm.DArxDok, 100 + i, "3");
        for (xbase::DbfTable* t : {&dm.DDok, &dm.DArxDok, &dm.dSprKlid}) CreateIndexTags(*t, true);
        writeFileAtomic(ws.layout.basesDir / "Import.ini", "[Import]\r\n");
        backup = backupPath(ws.layout, kRestoreWorkDate);
        WriteBackup(ws.layout, backup, BackupTarget::SameDate, prompt, {&restoreNoPause});
        backedUpDok = readFile(ws.layout.basesDir / "DOK.DBF");
    }
    const DirectoryLayout& l() const { return ws.layout; }
    // The components with only the named files checked.
    std::vector<RestoreComponent> only(const std::set<std::string>& names) {
        auto comps = readComponents(backup, l());
        // Only Checked changes and skipReason is untouched, so unchecked files stay restorable but
        // are passed over.
        for (RestoreComponent& c : comps) c.Checked = names.count(c.FileName) == 1;
        return comps;
    }
    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
    fs::path backup;
    std::string backedUpDok;
};

TEST(Restore, ComponentsAreTheTablesOfTheBackupWithTheirDescriptions) {
    RestoreWorkspace w;
    std::map<std::string, std::string> notes;
    for (const RestoreComponent& c : readComponents(w.backup, w.l())) {
        // Every entry of the fixture's own backup is restorable, and only ADOK and ABDOK go to
        // Arhiv.
        EXPECT_TRUE(c.Checked) << c.FileName;
        EXPECT_EQ(c.FilePath, c.FileName == "ADOK.DBF" || c.FileName == "ABDOK.DBF"
                                  ? w.l().arhivDir
                                  : w.l().basesDir)
            << c.FileName;
        notes[c.FileName] = c.NOTE;
    }
    // The fixture's backup yields 21 listed components, BANK.DBF not among them.
    EXPECT_EQ(notes.size(), 21u);
    EXPECT_EQ(notes["DOK.DBF"], "Документы в банк");
    EXPECT_EQ(notes["ADOK.DBF"], "Архив собственных документов");
    EXPECT_EQ(notes["IMPORT.INI"], "Конфигурация импорта");
    // A file with no note is described by its own name.
    EXPECT_EQ(notes["CURFILES.XML"], "CURFILES.XML");
    EXPECT_EQ(notes.count("BANK.DBF"), 0u);
}

TEST(Restore, RestoringDokAloneReplacesItRebuildsItsTagsAndTouchesNothingElse) {
    RestoreWorkspace w;
    // After the backup: more documents, a changed directory, a damaged index of DOK.
    for (int i = 6; i <= 9; ++i) testing::addDoc(w.dm.DDok, i, "2");
    testing::addDoc(w.dm.DArxDok, 104, "3");
    writeFileAtomic(w.l().basesDir / "Import.ini", "[Import]\r\nOn=1\r\n");
    // Snapshot of every file under the data root, keyed by relative path.
    auto before = testing::fileContents(w.l().dataRoot);

    EXPECT_TRUE(
        RestoreArxMItemClick(w.dm, w.backup, w.only({"DOK.DBF"}), w.prompt, {&restoreNoPause}));
    EXPECT_EQ(w.prompt.messages().back().text, "Данные восстановлены. Перезапустите приложение");
    EXPECT_EQ(w.prompt.messages().back().caption, "Сообщение");
    EXPECT_EQ(w.prompt.problems(), "");

    auto after = testing::fileContents(w.l().dataRoot);
    // DOK comes back byte for byte as it was backed up.
    EXPECT_EQ(after["Bases/DOK.DBF"], w.backedUpDok);
    // Only DOK and its rebuilt index may differ; a staging folder left behind would show up as
    // extra keys.
    for (const char* changed : {"Bases/DOK.DBF", "Bases/DOK.CDX"}) {
        before.erase(changed);
        after.erase(changed);
    }
    EXPECT_EQ(after, before);  // every other file byte for byte, no staging folder left
    const fs::path dok = w.l().basesDir / "DOK.DBF";
    // The rebuilt index is sound and orders NPP 1 to 5, so documents 6 to 9, added after the
    // backup, are gone.
    EXPECT_EQ(testing::indexProblems(dok), "");
    xbase::DbfTable t(dok.string());
    t.open();
    t.setIndexName("NPP");
    std::vector<std::int64_t> npps;
    for (t.first(); !t.eof(); t.next()) npps.push_back(t.integer("NPP"));
    EXPECT_EQ(npps, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
}

TEST(Restore, TheBankDirectoryIsNeverRestoredEvenFromAnArchiveHoldingIt) {
    RestoreWorkspace w;
    const std::string bank = readFile(w.l().basesDir / "BANK.DBF");
    const fs::path zip = w.l().dataRoot / "01012026.z#z";
    // Only Import.ini is listed: the bank directory, the index and the journal are never
    // components.
    writeRawZip(zip, {{"LV/Bases/BANK.DBF", "not a bank directory"},
                      {"LV/Bases/DOK.CDX", "index"},
                      {"LV/Arhiv/Log.sec", "journal"},
                      {"LV/Bases/Import.ini", "[Import]\r\nFrom=zip\r\n"}});
    auto comps = readComponents(zip, w.l());
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].FileName, "IMPORT.INI");
    // Even a component made up by hand for it is passed over.
    RestoreComponent forced = comps[0];
    forced.entryName = "LV/Bases/BANK.DBF";
    forced.FileName = "BANK.DBF";
    comps.push_back(forced);
    RestoreComponents(zip, comps, w.l(), w.prompt, {&restoreNoPause});
    EXPECT_EQ(readFile(w.l().basesDir / "BANK.DBF"), bank);
    EXPECT_EQ(readFile(w.l().basesDir / "Import.ini"), "[Import]\r\nFrom=zip\r\n");
}

TEST(Restore, AnArchiveWithBackslashesRestoresAndHostileNamesWriteNothing) {
    RestoreWorkspace w;
    // A folder above the workspace, so any write that escaped the workspace would show in the
    // snapshot.
    const fs::path outside = w.ws.tmp.path();
    const auto before = testing::fileContents(outside);
    const fs::path zip = w.l().dataRoot / "02012026.z#z";
    writeRawZip(zip, {{"LV\\BASES\\Import.ini", "[Import]\r\nFrom=windows\r\n"},
                      {"../x.DBF", "up"},
                      {"/etc/Bases/passwd.DBF", "absolute"},
                      {"Bases/../../y.DBF", "climb"},
                      {"Bases/./z.DBF", "dot"},
                      {"Doc/Doc.ini", "elsewhere"},
                      {"NOFOLDER.DBF", "bare"}});
    auto comps = readComponents(zip, w.l());
    std::map<std::string, std::string> reasons;
    for (const RestoreComponent& c : comps) reasons[c.entryName] = c.skipReason;
    EXPECT_EQ(reasons["LV\\BASES\\Import.ini"], "");
    EXPECT_EQ(reasons["Doc/Doc.ini"], "не восстанавливается: файл не из папки Bases или Arhiv");
    EXPECT_EQ(reasons["NOFOLDER.DBF"], "не восстанавливается: файл не из папки Bases или Arhiv");
    for (const char* hostile :
         {"../x.DBF", "/etc/Bases/passwd.DBF", "Bases/../../y.DBF", "Bases/./z.DBF"}) {
        EXPECT_EQ(reasons[hostile], "не восстанавливается: недопустимое имя файла в архиве")
            << hostile;
    }
    // Checking every component changes nothing for skipped ones, since restore also requires
    // restorable().
    for (RestoreComponent& c : comps) c.Checked = true;  // checked or not, they stay out
    RestoreComponents(zip, comps, w.l(), w.prompt, {&restoreNoPause});
    auto after = testing::fileContents(outside);
    // Only the backslash entry lands, under Bases of the workspace.
    const std::string import = "prog/Bases/Import.ini";
    EXPECT_EQ(after[import], "[Import]\r\nFrom=windows\r\n");
    after.erase(import);
    auto expected = before;
    expected.erase(import);
    // The test archive itself is new and is left out of both sides.
    expected.erase("prog/02012026.z#z");
    after.erase("prog/02012026.z#z");
    EXPECT_EQ(after, expected);
}

TEST(Restore, ATableHeldByAnotherProgramStopsTheRestoreBeforeAnythingChanges) {
    RestoreWorkspace w;
    testing::addDoc(w.dm.DDok, 6, "1");
    testing::addDoc(w.dm.DArxDok, 104, "3");
    const auto before = testing::fileContents(w.l().dataRoot);
    // A separate open of the archive table makes its exclusive hold fail.
    xbase::DbfTable other(w.dm.DArxDok.path());  // another program reading the archive
    other.open();
    // All holds are taken before any rename, so DOK is not replaced either.
    EXPECT_FALSE(RestoreArxMItemClick(w.dm, w.backup, w.only({"DOK.DBF", "ADOK.DBF"}), w.prompt,
                                      {&restoreNoPause}));
    EXPECT_NE(w.prompt.messages().back().text.find("открыта другой программой"), std::string::npos);
    other.close();
    EXPECT_EQ(testing::fileContents(w.l().dataRoot), before);
    // The progress window has closed after the error.
    EXPECT_FALSE(w.prompt.progressActive());
}

TEST(Restore, ADamagedEntryRestoresNothing) {
    RestoreWorkspace w;
    testing::addDoc(w.dm.DDok, 6, "1");
    const fs::path zip = w.l().dataRoot / "03012026.z#z";
    // DOK.DBF whole, ADOK.DBF not a table at all.
    writeRawZip(zip, {{"LV/Bases/DOK.DBF", w.backedUpDok}, {"LV/Arhiv/ADOK.DBF", "garbage"}});
    const auto before = testing::fileContents(w.l().dataRoot);
    EXPECT_FALSE(
        RestoreArxMItemClick(w.dm, zip, readComponents(zip, w.l()), w.prompt, {&restoreNoPause}));
    // An error before any rename gives the Ошибка caption, a false result and an unchanged data
    // root.
    EXPECT_EQ(w.prompt.messages().back().caption, "Ошибка");
    EXPECT_EQ(testing::fileContents(w.l().dataRoot), before);
}

}  // namespace
}  // namespace lv::core
