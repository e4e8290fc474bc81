/*
 * Checks the day change against a scratch workspace. DOK rows in state "3" must move into ADOK,
 * and every BANKDOK row into ABDOK, each exactly once, even when a run is cut off at any named
 * checkpoint and then repeated. The NewDayTest fixture creates the tables, seeds them, gives them
 * index tags and installs a sealLog service. expectMovedOnce states the result every complete run
 * must reach. Further tests cover the progress gauge, archives that are missing or held by another
 * handle, log rotation into the growing zip, and the clearing of old free-form register rows.
 */
#include "core/startup/new_day.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/data/register.h"
#include "platform/zip/zip_archive.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using testing::addDoc;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Dereferences the optional without a check, so it relies on every date passed here being a valid
// calendar date.
Date newDayDate(int day, int month, int year) {
    return *Date::fromYmd(year, month, day);
}

// Returns the inode number of the file, which tells an append in place from a rewrite into a new
// file. If stat fails, the zero-initialised struct gives 0.
std::uint64_t inode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

// NPP of the visible rows, in file order.
std::vector<int> npps(xbase::DbfTable& t) {
    data::OpenForScope open(t);
    std::vector<int> out;
    // The isEmpty test ends the loop at once on a table with no rows, so no field is read from an
    // empty table.
    for (t.first(); !t.eof() && !t.isEmpty(); t.next()) {
        out.push_back(static_cast<int>(t.integer("NPP")));
    }
    return out;
}

// Returns the SOOB1 text of each visible row in file order; expectMovedOnce uses it to check that
// no row in state "3" stays in DOK.
std::vector<std::string> states(xbase::DbfTable& t) {
    data::OpenForScope open(t);
    std::vector<std::string> out;
    for (t.first(); !t.eof() && !t.isEmpty(); t.next()) out.push_back(t.text("SOOB1"));
    return out;
}

class NewDayTest : public ::testing::Test {
  protected:
    NewDayTest() {
        // Kind 0 creates every missing table of the layout, as the start-up's table step does. The
        // data module's tables are then pointed at those files.
        createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        // DOK: NPP 1..12 in the states 1, 2, 3, 4 in turn; ADOK already holds two documents.
        for (int i = 1; i <= 12; ++i) addDoc(dm.DDok, i, std::to_string((i - 1) % 4 + 1));
        addDoc(dm.DArxDok, 901, "3");
        addDoc(dm.DArxDok, 902, "3");
        // Three bank documents, 201 to 203, all in state "1"; every one of them is expected in
        // ABDOK after the change.
        for (int i = 201; i <= 203; ++i) addDoc(dm.DBankDok, i, "1");
        // The start-up has given every table its tags before the day change runs.
        for (xbase::DbfTable* t : {&dm.DDok, &dm.DArxDok, &dm.DBankDok, &dm.DArxBDok}) {
            CreateIndexTags(*t, true);
        }
        // The FTP log that the day change rotates; the log test shows it zipped and recreated as a
        // sealed log.
        writeFileAtomic(l().logDir / "SantFTPClient.log", "ftp log");
        // Appends the seal text to the file it is given, so a freshly created log reads exactly
        // "K/S: SEALED".
        services.sealLog = [](const fs::path& p) {
            writeFileAtomic(p, readFile(p) + "K/S: SEALED");
        };
    }
    const DirectoryLayout& l() const { return ws.layout; }
    // Builds the table set StartNewDay works on from the data module; each run takes a fresh one.
    NewDayTables tables() { return NewDayTables::of(dm); }

    // What must hold after a complete day change of the fixture's tables (plus the extra
    // documents given).
    void expectMovedOnce(const std::vector<int>& extraDok, const std::vector<int>& extraBank) {
        // Rows 3, 7 and 11 are the DOK rows whose state (i-1)%4+1 is 3. For example, i=7 gives
        // 6%4+1 = 3. They join the two documents ADOK already held.
        std::vector<int> archived = {901, 902, 3, 7, 11};
        archived.insert(archived.end(), extraDok.begin(), extraDok.end());
        EXPECT_THAT(npps(dm.DArxDok), UnorderedElementsAreArray(archived));
        // The other nine DOK rows stay in file order, with no gaps left by the three that moved.
        EXPECT_THAT(npps(dm.DDok), ElementsAre(1, 2, 4, 5, 6, 8, 9, 10, 12));
        EXPECT_THAT(states(dm.DDok), ::testing::Not(::testing::Contains("3")));
        std::vector<int> bank = {201, 202, 203};
        bank.insert(bank.end(), extraBank.begin(), extraBank.end());
        EXPECT_THAT(npps(dm.DArxBDok), UnorderedElementsAreArray(bank));
        EXPECT_THAT(npps(dm.DBankDok), IsEmpty());
        EXPECT_FALSE(findExisting(l().arhivDir, "ADOK.NDY"));
        EXPECT_FALSE(findExisting(l().arhivDir, "ABDOK.NDY"));
        expectIndexed();
        // Every table must end packed, closed and not held exclusively, so the rest of the
        // start-up can open it again.
        for (xbase::DbfTable* t : {&dm.DDok, &dm.DArxDok, &dm.DBankDok, &dm.DArxBDok}) {
            EXPECT_FALSE(HasDeletedRecords(*t)) << t->path();
            EXPECT_FALSE(t->isOpen());
            EXPECT_FALSE(t->exclusive());
        }
    }

    // Both archives and both sources have their index file, one key per record in every tag.
    void expectIndexed() {
        for (xbase::DbfTable* t : {&dm.DDok, &dm.DArxDok, &dm.DBankDok, &dm.DArxBDok}) {
            // Looks for the table file in any letter case; an empty result means the file is
            // missing.
            const std::string path = xbase::findFileNoCase(t->path());
            ASSERT_FALSE(path.empty()) << t->path();
            EXPECT_EQ(testing::indexProblems(path), "") << path;
        }
    }

    testing::Workspace ws;
    // prompt is declared before dm because dm is built with it, and members are initialised in
    // declaration order.
    ScriptedPrompt prompt;
    TDM dm{prompt};
    NewDayServices services;
};

TEST_F(NewDayTest, MovesExecutedAndBankDocumentsIntoTheirArchivesAppendingInPlace) {
    // Without ABDOK the run must create the bank archive itself, with BANKDOK's fields; the KODB
    // width check below confirms this.
    fs::remove(tablePath(l(), TableId::ABDok));
    const fs::path adok = tablePath(l(), TableId::ADok);
    // If the inode is the same after the run, ADOK was appended to in place rather than replaced
    // by a new file.
    const auto adokInode = inode(adok);
    StartNewDay(tables(), newDayDate(11, 3, 2026), services);
    expectMovedOnce({}, {});
    // The archive was appended to, not rewritten; the new bank archive has the source's fields.
    EXPECT_EQ(inode(adok), adokInode);
    // The moved rows follow the existing 901 and 902, in DOK's file order.
    EXPECT_THAT(npps(dm.DArxDok), ElementsAre(901, 902, 3, 7, 11));
    ASSERT_TRUE(findExisting(l().arhivDir, "ABDOK.DBF"));
    EXPECT_EQ(FieldWidth("KODB", dm.DArxBDok), 4);
    // The document's values travel with it.
    dm.DArxDok.open();
    dm.DArxDok.last();
    // Row 11 is the last one appended; its recipient and sum, as written into DOK, must arrive
    // unchanged.
    EXPECT_EQ(dm.DArxDok.text("POL1"), "Получатель 11");
    EXPECT_EQ(dm.DArxDok.money("SUMDOK"), Money::fromKopecks(1101));
    dm.DArxDok.close();
}

// The gauge moves while the documents to archive are first read, before any is written: the
// read of a large table is not one long stand at the same place. Every value it shows is higher
// than the last, up to 100.
TEST_F(NewDayTest, TheGaugeMovesWhileTheDocumentsToArchiveAreRead) {
    dm.DDok.open();
    // Appends rows 13 to 3000 in one locked batch, so the read is long enough for the gauge to
    // report several values.
    dm.DDok.beginLockedAppendBatch();
    for (int i = 13; i <= 3000; ++i) addDoc(dm.DDok, i, std::to_string((i - 1) % 4 + 1));
    dm.DDok.endAppendBatch();
    dm.DDok.close();
    std::vector<int> shown;
    services.progress = [&](int percent) { shown.push_back(percent); };
    StartNewDay(tables(), newDayDate(11, 3, 2026), services);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 100);
    // Together with the no-adjacent-duplicates check below, this requires a strictly rising
    // sequence.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
    // The documents take the first 60 of the way; their read the first fifth of that.
    const auto whileReading =
        std::count_if(shown.begin(), shown.end(), [](int p) { return p > 0 && p < 12; });
    EXPECT_GE(whileReading, 2);
}

TEST_F(NewDayTest, MissingArchivesAreCreatedEvenWithNothingToMove) {
    fs::remove(tablePath(l(), TableId::ADok));
    fs::remove(tablePath(l(), TableId::ABDok));
    // With DOK and BANKDOK emptied there is nothing to move, yet both archives must still be
    // created and indexed.
    for (xbase::DbfTable* t : {&dm.DDok, &dm.DBankDok}) ZapTable(*t);
    StartNewDay(tables(), newDayDate(11, 3, 2026), services);
    EXPECT_TRUE(findExisting(l().arhivDir, "ADOK.DBF"));
    EXPECT_TRUE(findExisting(l().arhivDir, "ABDOK.DBF"));
    EXPECT_THAT(npps(dm.DArxDok), IsEmpty());
    expectIndexed();
}

// A day change that fails at any point and is run again at the next start (after a day of work:
// a new executed document and a new bank document, and the start's packs) moves every document
// exactly once.
class InterruptedNewDayTest : public NewDayTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(InterruptedNewDayTest, RerunMovesEveryDocumentExactlyOnce) {
    const std::string failAt = GetParam();
    // A type thrown nowhere else, so EXPECT_THROW can only be satisfied by the checkpoint named in
    // failAt.
    struct Crash {};
    NewDayServices failing = services;
    failing.checkpoint = [&](std::string_view point) {
        if (point == failAt) throw Crash{};
    };
    EXPECT_THROW(StartNewDay(tables(), newDayDate(11, 3, 2026), failing), Crash);
    // A failure at any checkpoint must leave no table of the data module open.
    for (xbase::DbfTable* t : dm.tables()) EXPECT_FALSE(t->isOpen()) << t->path();

    addDoc(dm.DDok, 13, "3");
    addDoc(dm.DBankDok, 204, "1");
    for (xbase::DbfTable* t : {&dm.DDok, &dm.DArxDok, &dm.DBankDok, &dm.DArxBDok}) {
        PackTable(*t, true);
    }

    // The rerun uses the normal services and the same work date as the interrupted run.
    StartNewDay(tables(), newDayDate(11, 3, 2026), services);
    expectMovedOnce({13}, {204});
    // Whichever checkpoint failed, no loose .log file may remain in the archive folder after the
    // rerun.
    EXPECT_THAT(listMatching(l().arhivDir, "*.log"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, InterruptedNewDayTest,
                         ::testing::Values("documents staged", "documents archiving",
                                           "documents archived", "documents removed",
                                           "documents done", "bank documents staged",
                                           "bank documents archiving", "bank documents archived",
                                           "bank documents removed", "bank documents done",
                                           "ftp log moved", "logs zipped"),
                         [](const auto& p) {
                             // Test names may contain only letters, digits and underscores, so
                             // "ftp log moved" becomes ftp_log_moved.
                             std::string n = p.param;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(NewDayTest, AnArchiveHeldByAnotherProgramFailsTheDayChangeAndLosesNothing) {
    // A second handle on ADOK's file; while it is open the run must throw SharingError.
    xbase::DbfTable other(dm.DArxDok.path());
    other.open();
    EXPECT_THROW(StartNewDay(tables(), newDayDate(11, 3, 2026), services), SharingError);
    other.close();
    // Only the two original rows: none of 3, 7 or 11 was written before the failure.
    EXPECT_THAT(npps(dm.DArxDok), ElementsAre(901, 902));
    EXPECT_EQ(npps(dm.DDok).size(), 12u);
    StartNewDay(tables(), newDayDate(11, 3, 2026), services);
    expectMovedOnce({}, {});
}

// ---------------------------------------------------------------- logs

std::map<std::string, std::string> zipContents(const fs::path& zip) {
    // Maps each entry name of the zip to its content.
    ZipArchive a(zip, ZipArchive::Mode::Read);
    std::map<std::string, std::string> out;
    for (const ZipEntry& e : a.entries()) out[e.name] = a.read(e.index);
    return out;
}

TEST_F(NewDayTest, LogsAreRotatedIntoTheGrowingZipAndCreatedAnewSealed) {
    writeFileAtomic(l().logDir / "SantFTPClient.log", "ftp day 1");
    // A mail folder under the data root. Only the copied layout points binkDir at it; l() stays as
    // it was.
    fs::create_directories(l().dataRoot / "Bink");
    dm.AssignTablePaths(l());
    DirectoryLayout layout = l();
    layout.binkDir = l().dataRoot / "Bink";
    writeFileAtomic(l().logDir / "bink1.log", "bink day 1");
    // A log already lying in the archive folder is zipped along with the rotated ones.
    writeFileAtomic(l().arhivDir / "stray.log", "stray");

    RotateFtpLog(layout, newDayDate(11, 3, 2026), services);
    ZipArchivedLogs(layout);
    RotateMailLogs(layout, newDayDate(11, 3, 2026), services);
    // After rotation and zipping, no .log file remains in the archive folder.
    EXPECT_THAT(listMatching(l().arhivDir, "*.log"), IsEmpty());
    EXPECT_EQ(readFile(l().logDir / "SantFTPClient.log"), "K/S: SEALED");
    EXPECT_EQ(readFile(l().logDir / "files.log"), "K/S: SEALED");  // missing: created anew
    EXPECT_EQ(readFile(l().logDir / "bink1.log"), "K/S: SEALED");

    // The next day, and the same day once more (a repeated day change): nothing is replaced.
    writeFileAtomic(l().logDir / "SantFTPClient.log", "ftp day 2");
    RotateFtpLog(layout, newDayDate(12, 3, 2026), services);
    ZipArchivedLogs(layout);
    writeFileAtomic(l().logDir / "SantFTPClient.log", "ftp day 2 again");
    RotateFtpLog(layout, newDayDate(12, 3, 2026), services);
    ZipArchivedLogs(layout);

    const auto zip = zipContents(l().arhivDir / "log.z#z");
    // Rotated FTP logs are named hp plus ddmmyy of the work date: 11.03.2026 gives hp110326.log.
    EXPECT_EQ(zip.at("hp110326.log"), "ftp day 1");
    EXPECT_EQ(zip.at("hp120326.log"), "ftp day 2");
    // A second rotation on the same date adds a "_1" suffix instead of replacing the earlier
    // entry.
    EXPECT_EQ(zip.at("hp120326_1.log"), "ftp day 2 again");
    // The mail logs are named with hb: bink1.log of 11.03.2026 becomes hb110326.log.
    EXPECT_EQ(zip.at("hb110326.log"), "bink day 1");
    EXPECT_EQ(zip.at("stray.log"), "stray");
    EXPECT_EQ(zip.size(), 5u);  // the missing mail logs had nothing to rotate
    // Entries are stored flat, with no folder part in any name.
    for (const auto& [name, bytes] : zip) EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST_F(NewDayTest, WithoutTheMailFolderItsLogsAreLeftAlone) {
    DirectoryLayout layout = l();
    layout.binkDir = l().dataRoot / "Bink";  // not there
    RotateMailLogs(layout, newDayDate(11, 3, 2026), services);
    // With no Bink folder, RotateMailLogs does not create bink1.log in the log folder.
    EXPECT_FALSE(findExisting(l().logDir, "bink1.log"));
}

// ---------------------------------------------------------------- free-form registers

void addRegisterRow(const fs::path& file, const char* dateField, std::optional<Date> date,
                    const std::string& name) {
    data::Register r(file);
    r.open();
    r.append();
    // With no date the date field stays unset, which gives an undated row.
    if (date) r.setDate(dateField, *date);
    r.setText("FILENAME", name);
    r.setText("NOTE", "файл");
    r.post();
    r.close();
}

std::map<std::string, std::string> notes(const fs::path& file) {
    data::Register r(file);
    r.open();
    std::map<std::string, std::string> out;
    for (r.first(); !r.eof() && !r.isEmpty(); r.next()) {
        // Keys each row by FILENAME and joins NOTE and SOOB1 as "NOTE|SOOB1", with SOOB1 empty
        // where the column is absent.
        out[r.text("FILENAME")] =
            r.text("NOTE") + "|" + (r.hasField("SOOB1") ? r.text("SOOB1") : "");
    }
    return out;
}

TEST_F(NewDayTest, FreeFormRowsOlderThanThirtyDaysAreClearedWhenConfigured) {
    const fs::path fromBank = l().basesDir / "FREEDOCSFROMBANK.XML";
    const fs::path toBank = l().basesDir / "FREEDOCSTOBANK.XML";
    dm.dFreeDocsFromBankFileName = fromBank;
    dm.dFreeDocsToBankFileName = toBank;
    const Date work = newDayDate(11, 3, 2026);
    // Against 11.03.2026, 31 days back is older than thirty days and is cleared; exactly 30 days
    // back is kept.
    addRegisterRow(fromBank, "DATRECV", work.addDays(-31), "old");
    addRegisterRow(fromBank, "DATRECV", work.addDays(-30), "recent");
    addRegisterRow(toBank, "DATOT", work.addDays(-45), "old");
    addRegisterRow(toBank, "DATOT", std::nullopt, "undated");

    // With no ClearFreeDocs=1 in the main ini nothing is touched, and the count is 0.
    EXPECT_EQ(ClearOldFreeDocs(tables(), work), 0);  // not configured
    IniFile ini;
    ini.writeInteger("Config", "ClearFreeDocs", 1);
    ini.save(l().mainIni);
    // Two rows are cleared, "old" of each register; the undated row is kept.
    EXPECT_EQ(ClearOldFreeDocs(tables(), work), 2);

    const std::string cleared = "Содержимое  файла очищено 11.03.2026";
    const auto from = notes(fromBank);
    EXPECT_EQ(from.at("old").substr(0, cleared.size()), cleared);
    EXPECT_EQ(from.at("recent").substr(0, 8), "файл");
    const auto to = notes(toBank);
    // The cleared outgoing row also has its SOOB1 set to 7.
    EXPECT_EQ(to.at("old"), cleared + "|7");
    EXPECT_EQ(to.at("undated"), "файл|");
}

}  // namespace
}  // namespace lv::core
