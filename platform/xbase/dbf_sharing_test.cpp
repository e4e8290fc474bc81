// Two openers of one table: two DbfTable objects in this process (the locks are per open file
// description, so they see each other) and xbase_peer, a second process.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

namespace fs = std::filesystem;

// xbase_peer with a pipe to its stdin and one from its stdout.
class Peer : public test::ChildProcess {
  public:
    explicit Peer(std::vector<std::string> args) : ChildProcess(withPeer(std::move(args))) {}

  private:
    static std::vector<std::string> withPeer(std::vector<std::string> args) {
        args.insert(args.begin(), lv::test::xbasePeerPath());
        return args;
    }
};

class DbfSharingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir / "DOK.DBF";
        DbfTable::create(path, {"NPP;N;5;0", "POL1;C;20"});
        DbfTable t(path);
        t.open();
        for (int i = 1; i <= 3; ++i) {
            t.append();
            t.setInteger("NPP", i);
            t.post();
        }
    }
    TempDir dir;
    std::string path;
};

TEST_F(DbfSharingTest, ExclusiveAndSharedOpensExcludeEachOther) {
    DbfTable shared(path);
    shared.open();
    DbfTable excl(path);
    excl.setExclusive(true);
    try {
        excl.open();
        FAIL() << "opened exclusively while shared";
    } catch (const SharingError& e) {
        EXPECT_STREQ(e.what(), "Таблица DOK.DBF занята другой программой");
    }
    EXPECT_FALSE(excl.isOpen());
    shared.close();
    excl.open();
    DbfTable second(path);
    EXPECT_THROW(second.open(), SharingError);
    DbfTable third(path);
    third.setExclusive(true);
    EXPECT_THROW(third.open(), SharingError);
    excl.close();
    second.open();
    third.setExclusive(false);
    third.open();  // two shared opens live together
}

TEST_F(DbfSharingTest, ASecondProcessHoldingTheTableBlocksTheOtherMode) {
    {
        Peer peer({"hold", path, "shared"});
        ASSERT_EQ(peer.line(), "ready");
        DbfTable t(path);
        t.setExclusive(true);
        EXPECT_THROW(t.open(), SharingError);
        DbfTable reader(path);
        reader.open();  // shared with shared is fine
        EXPECT_EQ(peer.finish(), 0);
        reader.close();
        t.open();
    }
    {
        Peer peer({"hold", path, "exclusive"});
        ASSERT_EQ(peer.line(), "ready");
        DbfTable t(path);
        EXPECT_THROW(t.open(), SharingError);
        EXPECT_EQ(peer.finish(), 0);
        t.open();
    }
    DbfTable t(path);
    t.open();
    Peer peer({"hold", path, "exclusive"});
    EXPECT_EQ(peer.line().rfind("sharing: Таблица DOK.DBF занята", 0), 0u);
    EXPECT_EQ(peer.finish(), 3);
}

TEST_F(DbfSharingTest, ASharedReaderSeesWhatAnotherProcessAppendedAndChanged) {
    DbfTable t(path);
    t.open();
    t.last();
    EXPECT_EQ(t.integer("NPP"), 3);

    Peer append({"append", path, "2", "NPP=77", "POL1=Получатель"});
    EXPECT_EQ(append.line(), "ok");
    EXPECT_EQ(append.finish(), 0);
    t.next();  // at the known end: the count is read again
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.integer("NPP"), 77);
    EXPECT_EQ(t.text("POL1"), "Получатель");
    EXPECT_EQ(t.recordCount(), 5);

    t.first();
    Peer edit({"edit", path, "1", "POL1", "Изменён"});
    EXPECT_EQ(edit.line(), "ok");
    EXPECT_EQ(edit.finish(), 0);
    t.refresh();
    EXPECT_EQ(t.text("POL1"), "Изменён");
    t.gotoBookmark(1);
    EXPECT_EQ(t.text("POL1"), "Изменён");
}

TEST_F(DbfSharingTest, ALockedRecordCannotBeEdited) {
    DbfTable a(path), b(path);
    a.open();
    b.open();
    a.edit();
    try {
        b.edit();
        FAIL() << "edited a locked record";
    } catch (const SharingError& e) {
        EXPECT_STREQ(e.what(), "Запись 1 таблицы DOK.DBF занята другим пользователем");
    }
    EXPECT_EQ(b.state(), data::DatasetState::Browse);
    EXPECT_THROW(b.deleteRecord(), SharingError);
    b.next();
    b.edit();  // another record is free
    b.cancel();
    a.setText("POL1", "A");
    a.post();
    b.first();
    b.edit();  // released by post
    b.cancel();

    {
        Peer peer({"lock", path, "2"});
        ASSERT_EQ(peer.line(), "ready");
        a.gotoBookmark(2);
        EXPECT_THROW(a.edit(), SharingError);
        a.append();  // appends only lock the header briefly
        a.setInteger("NPP", 9);
        a.post();
        EXPECT_EQ(peer.finish(), 0);
    }
    a.gotoBookmark(2);
    a.edit();
    Peer peer({"edit", path, "2", "POL1", "x"});
    EXPECT_EQ(peer.line().rfind("sharing: Запись 2", 0), 0u);
    EXPECT_EQ(peer.finish(), 3);
    a.cancel();
}

// replaceAll takes the lock of every record before it writes any: a record another process is
// editing is waited for, and when it stays locked nothing is written at all; once the edit is
// over within the wait, the run goes through. Afterwards every record is free again.
TEST_F(DbfSharingTest, ReplaceAllWaitsForAnEditInProgressAndWritesNothingWithoutIt) {
    DbfTable a(path);
    a.open();
    const int pol1 = a.requireField("POL1");
    const auto names = [&] {
        std::vector<std::string> out;
        for (a.first(); !a.eof(); a.next()) out.push_back(a.text("POL1"));
        return out;
    };
    {
        Peer peer({"lock", path, "2"});
        ASSERT_EQ(peer.line(), "ready");
        EXPECT_THROW(a.replaceAll(pol1, "Все", ""), SharingError);
        EXPECT_EQ(names(), (std::vector<std::string>{"", "", ""}));
        peer.send("");
        EXPECT_EQ(peer.finish(), 0);
    }
    {
        Peer peer({"lock", path, "3"});
        ASSERT_EQ(peer.line(), "ready");
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            peer.send("");
        });
        EXPECT_EQ(a.replaceAll(pol1, "Все", ""), 3u);
        release.join();
        EXPECT_EQ(peer.finish(), 0);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"Все", "Все", "Все"}));
    Peer peer({"edit", path, "2", "POL1", "Второй"});
    EXPECT_EQ(peer.line(), "ok");
    EXPECT_EQ(peer.finish(), 0);
}

// Each append reads the count, writes its record and then the new count, all under the header
// lock: two processes appending at once never lose or overwrite each other's rows. With an index
// both keep, and without one, where the appends run fastest and interleave most.
TEST_F(DbfSharingTest, AppendsOfTwoProcessesAtOnceKeepTableAndIndexWhole) {
    struct Case {
        bool indexed;
        int rows;  // by each process
    };
    for (const Case c : {Case{true, 100}, Case{false, 3000}}) {
        SCOPED_TRACE(c.indexed ? "with an index" : "without an index");
        const std::string table = dir / (c.indexed ? "INDEXED.DBF" : "PLAIN.DBF");
        fs::copy_file(path, table);
        DbfTable t(table);
        t.open();
        if (c.indexed) t.createTag("NPP", "NPP");
        Peer peer({"append", table, std::to_string(c.rows), "NPP=500", "POL1=Пир"});
        // Start once the peer is appending, so that the two really run at the same time.
        for (int wait = 0; wait < 5000 && t.recordCount() == 3; ++wait) {
            ::usleep(1000);
            t.refresh();
        }
        for (int i = 0; i < c.rows; ++i) {
            t.append();
            t.setInteger("NPP", 1000 + i);
            t.post();
        }
        EXPECT_EQ(peer.line(), "ok");
        EXPECT_EQ(peer.finish(), 0);

        if (c.indexed) t.setIndexName("NPP");
        t.refresh();
        int theirs = 0, total = 0;
        std::vector<int> ours(static_cast<std::size_t>(c.rows), 0);
        std::int64_t previous = -1;
        for (t.first(); !t.eof(); t.next(), ++total) {
            const std::int64_t npp = t.integer("NPP");
            if (c.indexed) {
                EXPECT_LE(previous, npp);
            }
            previous = npp;
            if (npp == 500) {
                EXPECT_EQ(t.text("POL1"), "Пир");
                ++theirs;
            } else if (npp >= 1000 && npp < 1000 + c.rows) {
                EXPECT_EQ(t.text("POL1"), "");
                ++ours[static_cast<std::size_t>(npp - 1000)];
            }
        }
        EXPECT_EQ(t.recordCount(), 3 + 2 * c.rows);
        EXPECT_EQ(total, 3 + 2 * c.rows);
        EXPECT_EQ(std::count(ours.begin(), ours.end(), 1), c.rows);
        EXPECT_EQ(theirs, c.rows);
        // The file ends right after the rows counted.
        EXPECT_EQ(fs::file_size(table),
                  static_cast<std::uintmax_t>(t.structure().recordLength) * (3 + 2 * c.rows) + 32 +
                      32 * 2 + 1 + 1);
        if (c.indexed) {
            EXPECT_EQ(CdxFile::open(t.indexFilePath(), false)->entries("NPP").size(),
                      static_cast<std::size_t>(3 + 2 * c.rows));
        }
    }
}

// Batches under the header lock on a shared open, beside another process appending row by row:
// every row of both arrives once, the index follows them, and a reader that opens the table
// while a batch holds the lock waits for it and then finds the batch whole.
TEST_F(DbfSharingTest, LockedBatchesOnASharedOpenKeepTableAndIndexWhole) {
    constexpr int kBatches = 6;
    constexpr int kBatchRows = 50;
    constexpr int kPeerRows = 100;
    DbfTable t(path);
    t.open();
    t.createTag("NPP", "NPP");
    Peer peer({"append", path, std::to_string(kPeerRows), "NPP=500", "POL1=Пир"});
    for (int wait = 0; wait < 5000 && t.recordCount() == 3; ++wait) {
        ::usleep(1000);
        t.refresh();
    }
    std::int64_t seenByReader = -1;
    for (int b = 0; b < kBatches; ++b) {
        t.beginLockedAppendBatch();
        for (int i = 0; i < kBatchRows; ++i) {
            t.append();
            t.setInteger("NPP", 1000 + b * kBatchRows + i);
            t.post();
        }
        if (b == 2) {
            // Opened while the batch holds the lock: the open waits for the batch's end.
            std::thread reader([&] {
                DbfTable r(path);
                r.open();
                r.setIndexName("NPP");
                std::int64_t ours = 0;
                for (r.first(); !r.eof(); r.next()) {
                    if (r.integer("NPP") >= 1000) ++ours;
                }
                // Read through the table only: the index file itself may be in the middle of
                // the other process' append, and only the table's lock makes it whole.
                seenByReader = ours;
            });
            ::usleep(200000);
            t.endAppendBatch();
            reader.join();
        } else {
            t.endAppendBatch();
        }
    }
    EXPECT_EQ(seenByReader, 3 * kBatchRows);
    EXPECT_EQ(peer.line(), "ok");
    EXPECT_EQ(peer.finish(), 0);

    t.setIndexName("NPP");
    t.refresh();
    std::vector<int> ours(kBatches * kBatchRows, 0);
    int theirs = 0, total = 0;
    std::int64_t previous = -1;
    for (t.first(); !t.eof(); t.next(), ++total) {
        const std::int64_t npp = t.integer("NPP");
        EXPECT_LE(previous, npp);
        previous = npp;
        if (npp == 500) ++theirs;
        if (npp >= 1000) ++ours[static_cast<std::size_t>(npp - 1000)];
    }
    const int rows = 3 + kBatches * kBatchRows + kPeerRows;
    EXPECT_EQ(total, rows);
    EXPECT_EQ(theirs, kPeerRows);
    EXPECT_EQ(std::count(ours.begin(), ours.end(), 1), kBatches * kBatchRows);
    EXPECT_EQ(fs::file_size(path),
              static_cast<std::uintmax_t>(t.structure().recordLength) * rows + 32 + 32 * 2 + 1 + 1);
    EXPECT_EQ(CdxFile::open(t.indexFilePath(), false)->entries("NPP").size(),
              static_cast<std::size_t>(rows));
    EXPECT_FALSE(test::indexMarked(t.indexFilePath()));
}

// Seeks answered from the index nodes held in memory (no lock, no read) stop trusting them once
// the index changes: at once for a change by this process, after kLeafTrust for another's.
TEST_F(DbfSharingTest, SeeksDoNotUseIndexNodesAnotherWriterChanged) {
    DbfTable t(path);
    t.open();
    const char* const names[] = {"Альфа", "Бета", "Гамма"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.gotoBookmark(i + 1));
        t.edit();
        t.setText("POL1", names[i]);
        t.post();
    }
    t.createTag("POL1", "POL1");
    t.setIndexName("POL1");
    for (int round = 0; round < 3; ++round) {  // the later ones from the nodes held
        ASSERT_TRUE(t.seek(data::Value::text("Бет"), true));
        EXPECT_EQ(t.recNo(), 2);
    }

    Peer edit({"edit", path, "2", "POL1", "Яблоко"});
    EXPECT_EQ(edit.line(), "ok");
    EXPECT_EQ(edit.finish(), 0);
    ::usleep(static_cast<useconds_t>(2 * kLeafTrust.count()));
    EXPECT_FALSE(t.seek(data::Value::text("Бет"), true));
    ASSERT_TRUE(t.seek(data::Value::text("Ябл"), true));
    EXPECT_EQ(t.recNo(), 2);

    DbfTable other(path);
    other.open();
    ASSERT_TRUE(other.gotoBookmark(3));
    other.edit();
    other.setText("POL1", "Ёлка");
    other.post();
    EXPECT_FALSE(t.seek(data::Value::text("Гам"), true));
    ASSERT_TRUE(t.seek(data::Value::text("Ёл"), true));
    EXPECT_EQ(t.recNo(), 3);
}

}  // namespace
}  // namespace lv::xbase
