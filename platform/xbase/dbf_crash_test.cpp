// Crashes while a table and its index change: the mark of a change in the CDX, and a kill test
// in which xbase_churn, appending, editing, deleting and packing, is killed with SIGKILL at random
// moments. After every kill the table is opened as the next program opens it, and every tag must
// list exactly the table's rows in key order, every entry found by a seek.
//
// The number of kills is LV_KILL_ROUNDS (a few dozen by default); a long run:
//   LV_KILL_ROUNDS=300 build/test/lv_platform_tests --gtest_filter='DbfCrash*'
// prints its figures at the end.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/money.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/mapped_view.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

namespace fs = std::filesystem;
using data::Value;
using Ids = std::vector<std::int64_t>;

std::uint64_t inodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

bool markedOnDisk(const fs::path& cdx) {
    return test::indexMarked(cdx.string());
}

// ---------------------------------------------------------------- the mark

class DbfCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = (dir / "DOK.DBF").string();
        cdxPath = dir / "DOK.CDX";
        DbfTable::create(path, {"NPP;N;5;0", "POL1;C;20"});
        DbfTable t(path);
        t.open();
        for (int npp : {30, 10, 50, 20, 40}) add(t, npp);
        t.createTag("NPP", "NPP");
        t.createTag("POL1", "POL1");
    }

    static void add(DbfTable& t, std::int64_t npp) {
        t.append();
        t.setInteger("NPP", npp);
        t.setText("POL1", "Имя " + std::to_string(npp));
        t.post();
    }

    static Ids walk(DbfTable& t) {
        Ids out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.integer("NPP"));
        return out;
    }

    // What a writer that dies midway leaves: the index marked, then the table changed (a record
    // appended behind the engine's back), and nothing more.
    void dieAfterTheTableWrite(std::int64_t npp) {
        {
            auto cdx = CdxFile::open(cdxPath.string(), true);
            cdx->beginChange();
        }  // gone without endChange(), as a killed process
        DbfFile f;
        f.open(path, true);
        std::string rec(static_cast<std::size_t>(f.recordLength()), ' ');
        const std::string n = std::to_string(npp);
        // Copied in place: GCC 12 at -O3 takes a replace() of the same length for an overlap.
        std::copy(n.begin(), n.end(), rec.begin() + static_cast<std::ptrdiff_t>(1 + 5 - n.size()));
        f.append(rec.data());
    }

    TempDir dir;
    std::string path;
    fs::path cdxPath;
};

TEST_F(DbfCrashTest, AChangeLeftMidwayIsRebuiltByTheNextOpenBeforeAnyUse) {
    dieAfterTheTableWrite(25);
    ASSERT_TRUE(markedOnDisk(cdxPath));
    {
        // The tag list stays readable, the trees are refused.
        auto cdx = CdxFile::open(cdxPath.string(), false);
        EXPECT_EQ(cdx->tags().size(), 2u);
        EXPECT_TRUE(cdx->changeInterrupted());
        EXPECT_THROW(cdx->entries("NPP"), CorruptFileError);
        EXPECT_THROW(cdx->cursor("NPP"), CorruptFileError);
        auto writable = CdxFile::open(cdxPath.string(), true);
        EXPECT_THROW(writable->insertKey("NPP", encodeNumericKey(1), 1), CorruptFileError);
        EXPECT_THROW(writable->beginChange(), CorruptFileError);
    }
    const std::uint64_t before = inodeOf(cdxPath);
    DbfTable t(path);
    t.open();
    EXPECT_NE(inodeOf(cdxPath), before);  // rebuilt at open
    EXPECT_FALSE(markedOnDisk(cdxPath));
    EXPECT_EQ(t.tagNames(), (std::vector<std::string>{"NPP", "POL1"}));
    t.setIndexName("NPP");
    EXPECT_EQ(walk(t), (Ids{10, 20, 25, 30, 40, 50}));
    EXPECT_TRUE(t.seek(Value::integer(25)));
}

TEST_F(DbfCrashTest, ATableAlreadyOpenRebuildsAMarkedIndexBeforeReadingThroughIt) {
    DbfTable reader(path);
    reader.open();
    reader.setIndexName("NPP");
    EXPECT_EQ(walk(reader), (Ids{10, 20, 30, 40, 50}));
    dieAfterTheTableWrite(35);
    EXPECT_TRUE(reader.seek(Value::integer(35)));
    EXPECT_EQ(walk(reader), (Ids{10, 20, 30, 35, 40, 50}));
    EXPECT_FALSE(markedOnDisk(cdxPath));

    // An append by an opener that finds the mark first rebuilds, then adds its own key.
    dieAfterTheTableWrite(45);
    add(reader, 15);
    EXPECT_EQ(walk(reader), (Ids{10, 15, 20, 30, 35, 40, 45, 50}));
}

TEST_F(DbfCrashTest, AReadOnlyOpenerOfAMarkedIndexUsesTheNaturalOrder) {
    dieAfterTheTableWrite(25);
    DbfTable t(path);
    t.setReadOnly(true);
    t.open();
    EXPECT_TRUE(t.tagNames().empty());
    EXPECT_EQ(walk(t), (Ids{30, 10, 50, 20, 40, 25}));
    EXPECT_TRUE(markedOnDisk(cdxPath));  // not its to rebuild
}

TEST_F(DbfCrashTest, ChangesLeaveNoMarkAndAPackMarksTheOldIndexBeforeTheNewTableComesIn) {
    {
        DbfTable t(path);
        t.open();
        add(t, 60);
        ASSERT_TRUE(t.gotoBookmark(1));
        t.edit();
        t.setInteger("NPP", 5);
        t.post();
        EXPECT_FALSE(markedOnDisk(cdxPath));
        t.deleteRecord();
    }
    // The old index file, held open across the pack, is what a process dying between the rename
    // of the packed table and the rebuild of its index would have left in place.
    auto old = CdxFile::open(cdxPath.string(), false);
    EXPECT_FALSE(old->changeInterrupted());
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.pack();
    EXPECT_TRUE(old->changeInterrupted());
    EXPECT_FALSE(markedOnDisk(cdxPath));
    t.setIndexName("NPP");
    EXPECT_EQ(walk(t), (Ids{10, 20, 40, 50, 60}));
}

// ---------------------------------------------------------------- the kill test

struct Figures {
    int kills = 0;
    int tablesChecked = 0;
    int foundMarked = 0;
    int rebuilt = 0;
    int tempFilesLeft = 0;
    std::vector<std::string> wrong;
};

// The records an independent reader finds reading up to the end marker (python3-dbfread, as
// other programs read a table), deleted ones included; -1 when it cannot be asked.
int recordsToTheEndMarker(const std::string& table) {
    std::string out;
    const int rc = test::runProgram({"/usr/bin/python3", "-c",
                                     "import sys, dbfread\n"
                                     "t = dbfread.DBF(sys.argv[1], raw=True)\n"
                                     "print(sum(1 for _ in t) + sum(1 for _ in t.deleted))\n",
                                     table},
                                    out);
    return rc == 0 ? std::atoi(out.c_str()) : -1;
}

// Checks the table and its index as the next program finds them.
void checkAfterKill(const fs::path& dir, const std::string& table, Figures& fig) {
    const fs::path cdxPath = dir / "CHURN.CDX";
    const bool marked = markedOnDisk(cdxPath);
    const std::uint64_t before = inodeOf(cdxPath);
    const auto wrong = [&](const std::string& what) {
        fig.wrong.push_back("kill " + std::to_string(fig.kills) + ": " + what);
    };

    DbfTable t(table);
    t.setShowDeleted(true);
    t.open();
    ++fig.tablesChecked;
    if (marked) ++fig.foundMarked;
    const std::uint64_t after = inodeOf(cdxPath);
    if (after != before) ++fig.rebuilt;
    if (markedOnDisk(cdxPath)) wrong("the index is still marked after the open");
    if (t.tagNames().size() != 4) wrong("tags lost");

    for (const std::string& w : test::tagProblems(t)) wrong(w);
    // A reader that reads up to the end marker sees the rows the header counts, no more.
    const auto counted = t.recordCount();
    t.close();
    if (const int seen = recordsToTheEndMarker(table); seen >= 0 && seen != counted) {
        wrong("python3-dbfread reads " + std::to_string(seen) + " records, the header counts " +
              std::to_string(counted));
    }
    if (inodeOf(cdxPath) != after) wrong("the index was rebuilt while read, not at the open");

    // Files written beside and renamed into place, left behind by the kill.
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().front() != '.') continue;
        ++fig.tempFilesLeft;
        fs::remove(entry.path());
    }
}

// The table xbase_churn changes, and its four tags.
const std::vector<std::string> kChurnFields = {"ID;N;8;0", "NAME;C;24", "SUM;N;12;2", "DAT;D"};

void createChurnTags(DbfTable& t) {
    t.createTag("ID", "ID");
    t.createTag("NAME", "NAME");
    t.createTag("SUM", "SUM");
    t.createTag("DATNAME", "DTOS(DAT)+NAME");
}

// Starts a worker with `command` ("run ..."), kills it after `pause`, and reaps it.
void killWorker(test::ChildProcess& churn, const std::string& command,
                std::chrono::microseconds pause) {
    churn.send(command);
    const std::string ready = churn.line();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    const pid_t worker = static_cast<pid_t>(std::stol(ready.substr(6)));
    std::this_thread::sleep_for(pause);
    ::kill(worker, SIGKILL);
    churn.send("reap");
    ASSERT_EQ(churn.line(), "killed");  // not ended by an error of its own
}

int killRounds() {
    const char* env = std::getenv("LV_KILL_ROUNDS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 24;
}

// A batch of appends with tags keeps the index marked from its start to its end and writes the
// nodes it changed only then: files left by a process that dies within it (a copy of them as
// they are on disk) open with the index rebuilt from the rows that reached the table.
TEST_F(DbfCrashTest, ABatchOfAppendsLeavesTheIndexMarkedUntilItsEnd) {
    const auto cdxBytes = [&] { return test::readBytes(cdxPath.string()); };
    const std::string before = cdxBytes();
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    Ids all{10, 20, 30, 40, 50};
    for (int i = 0; i < 400; ++i) {
        const std::int64_t npp = 60 + (i * 7919) % 9000;
        add(t, npp);
        all.push_back(npp);
    }
    EXPECT_TRUE(markedOnDisk(cdxPath));
    EXPECT_EQ(cdxBytes().size(), before.size());  // no node written yet

    const TempDir crashed;
    fs::copy_file(path, crashed / "DOK.DBF");
    fs::copy_file(cdxPath, crashed / "DOK.CDX");
    {
        DbfTable left((crashed / "DOK.DBF").string());
        left.open();
        EXPECT_FALSE(markedOnDisk(crashed / "DOK.CDX"));
        left.setIndexName("NPP");
        EXPECT_EQ(walk(left), (Ids{10, 20, 30, 40, 50}));  // the batch's rows had not come in
    }

    t.endAppendBatch();
    EXPECT_FALSE(markedOnDisk(cdxPath));
    EXPECT_TRUE(t.indexCurrent());
    t.setIndexName("NPP");
    std::sort(all.begin(), all.end());
    EXPECT_EQ(walk(t), all);
    EXPECT_TRUE(t.seek(Value::integer(60 + 7919 % 9000)));
    t.close();
    auto cdx = CdxFile::open(cdxPath.string(), false);
    EXPECT_EQ(cdx->entries("POL1").size(), all.size());
}

// A batch whose records reached the table while their count did not (the writer died between
// the two writes; here the count's write fails) leaves records past the count. The engine never
// reads them, and a reader-only open leaves them; the next writable open cuts them off, so that
// a reader that reads up to the end marker sees exactly the counted rows.
TEST_F(DbfCrashTest, RecordsPastTheCountAreCutByTheNextWritableOpen) {
    if (recordsToTheEndMarker(path) < 0) GTEST_SKIP() << "python3-dbfread missing";
    const auto sizeBefore = fs::file_size(path);
    {
        // Without views the count is a write of its own, which the fault can hit.
        const testing::NoViews noViews;
        lv::test::FaultyFileOps ops;
        const FileOpsOverride use(ops);
        DbfTable t(path);
        t.setExclusive(true);
        t.open();
        t.beginAppendBatch();
        for (int i = 0; i < 40; ++i) add(t, 100 + i);
        ops.arm({lv::test::FaultyFileOps::Kind::Write, 2});  // the records, then the count
        EXPECT_THROW(t.endAppendBatch(), Error);
        EXPECT_TRUE(ops.fired());
        EXPECT_EQ(t.recordCount(), 5);
        ops.count();
    }
    EXPECT_EQ(recordsToTheEndMarker(path), 45);
    {
        DbfTable reader(path);
        reader.setReadOnly(true);
        reader.open();
        EXPECT_EQ(walk(reader), (Ids{30, 10, 50, 20, 40}));
    }
    EXPECT_EQ(recordsToTheEndMarker(path), 45);

    DbfTable t(path);
    t.open();
    EXPECT_EQ(recordsToTheEndMarker(path), 5);
    EXPECT_EQ(fs::file_size(path), sizeBefore);
    for (const std::string& w : test::tagProblems(t)) ADD_FAILURE() << w;
    add(t, 60);
    t.close();
    EXPECT_EQ(recordsToTheEndMarker(path), 6);
}

TEST(DbfCrash, EveryTagMatchesTheTableAfterAKillAtAnyMoment) {
    TempDir dir;
    const std::string table = (dir / "CHURN.DBF").string();
    DbfTable::create(table, kChurnFields);
    {
        DbfTable t(table);
        t.open();
        createChurnTags(t);
    }
    const int rounds = killRounds();
    std::mt19937 rnd(20260101);
    std::uniform_int_distribution<int> pause(0, 25000);  // microseconds
    Figures fig;
    test::ChildProcess churn({lv::test::xbaseChurnPath(), table});
    for (int round = 0; round < rounds; ++round) {
        // Every third worker packs often, so that kills land in packs as well.
        ASSERT_NO_FATAL_FAILURE(
            killWorker(churn, "run " + std::to_string(round + 1) + (round % 3 == 2 ? " pack" : ""),
                       std::chrono::microseconds(pause(rnd))));
        ++fig.kills;
        checkAfterKill(dir.path(), table, fig);
    }
    std::cout << "kills " << fig.kills << ", tables checked " << fig.tablesChecked
              << ", found marked " << fig.foundMarked << ", indexes rebuilt " << fig.rebuilt
              << ", temporary files left " << fig.tempFilesLeft << ", wrong " << fig.wrong.size()
              << std::endl;
    for (const std::string& w : fig.wrong) ADD_FAILURE() << w;
    EXPECT_EQ(fig.rebuilt, fig.foundMarked);
}

// One field set in thousands of rows at once (replaceAll), killed at random moments: every row
// whose field lies within one page of the file holds the old name or the new one whole, never a
// piece of each, and the index the next open finds matches the table, rebuilt when the kill left
// it marked. A field across a page boundary can be cut by the kernel between its pages (as any
// single write can); how often that was seen is printed.
TEST(DbfCrash, AFieldSetInManyRowsAtOnceLeavesEachRowOldOrNewAfterAKill) {
    const std::string a = "АААААААААААААААААААААААА";
    const std::string b = "ББББББББББББББББББББББББ";
    constexpr int kRows = 2000;
    TempDir dir;
    const std::string table = (dir / "CHURN.DBF").string();
    DbfTable::create(table, kChurnFields);
    {
        DbfTable t(table);
        t.setExclusive(true);
        t.open();
        t.beginAppendBatch();
        for (int i = 0; i < kRows; ++i) {
            t.append();
            t.setInteger("ID", i);
            t.setText("NAME", i % 3 == 0 ? b : a);
            t.setMoney("SUM", Money::fromKopecks(i * 7));
            t.setDate("DAT", Date::fromYmd(2026, 1, 1)->addDays(i % 300));
            t.post();
        }
        t.endAppendBatch();
        createChurnTags(t);
    }
    const int rounds = killRounds();
    std::mt19937 rnd(20261214);
    std::uniform_int_distribution<int> pause(0, 30000);  // microseconds
    Figures fig;
    int torn = 0;
    int tornAcrossPages = 0;  // rows seen so after each kill, counted again each round
    test::ChildProcess churn({lv::test::xbaseChurnPath(), table});
    for (int round = 0; round < rounds; ++round) {
        ASSERT_NO_FATAL_FAILURE(
            killWorker(churn, "run 1 replace", std::chrono::microseconds(pause(rnd))));
        ++fig.kills;
        checkAfterKill(dir.path(), table, fig);
        DbfTable t(table);
        t.open();
        ASSERT_EQ(t.recordCount(), kRows);
        const std::string head = test::readBytes(table).substr(0, 12);
        const std::uint64_t headerLength =
            static_cast<unsigned char>(head[8]) |
            static_cast<unsigned>(static_cast<unsigned char>(head[9])) << 8;
        const auto& name = t.structure().fields[1];
        for (t.first(); !t.eof(); t.next()) {
            const std::string text = t.text("NAME");
            if (text == a || text == b) continue;
            // The kernel may stop a write cut by a kill between two pages of the file.
            const std::uint64_t at = headerLength +
                                     static_cast<std::uint64_t>(t.recNo() - 1) *
                                         static_cast<std::uint64_t>(t.structure().recordLength) +
                                     static_cast<std::uint64_t>(name.offset);
            const bool acrossPages =
                at / 4096 != (at + static_cast<std::uint64_t>(name.length) - 1) / 4096;
            if (acrossPages) {
                ++tornAcrossPages;
            } else if (++torn < 5) {
                ADD_FAILURE() << "record " << t.recNo() << " written in part: " << text;
            }
        }
    }
    for (const std::string& w : fig.wrong) ADD_FAILURE() << w;
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(fig.rebuilt, fig.foundMarked);
    std::cout << "kills " << fig.kills << ", found marked " << fig.foundMarked
              << ", rows cut across a page boundary " << tornAcrossPages << std::endl;
}

}  // namespace
}  // namespace lv::xbase
