// Two openers of one table: two DbfTable objects in this process (the locks are per open file
// description, so they see each other) and xbase_peer, a second process.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_table.h"

extern char** environ;

namespace lv::xbase {
namespace {

// xbase_peer with a pipe to its stdin and one from its stdout.
class Peer {
  public:
    explicit Peer(std::vector<std::string> args) {
        ::signal(SIGPIPE, SIG_IGN);  // a peer that failed does not read its stdin
        args.insert(args.begin(), LV_XBASE_PEER);
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = ::fdopen(out[0], "r");
    }
    ~Peer() {
        if (toPeer_ >= 0) ::close(toPeer_);
        if (pid_ > 0) finish();
        if (fromPeer_) ::fclose(fromPeer_);
    }
    std::string line() {
        char buf[512];
        if (!::fgets(buf, sizeof buf, fromPeer_)) return "<eof>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Lets a holding peer go; returns its exit code.
    int finish() {
        if (toPeer_ >= 0) {
            (void)::write(toPeer_, "\n", 1);
            ::close(toPeer_);
            toPeer_ = -1;
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int toPeer_ = -1;
    FILE* fromPeer_ = nullptr;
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

TEST_F(DbfSharingTest, AppendsOfTwoProcessesAtOnceKeepTableAndIndexWhole) {
    DbfTable t(path);
    t.open();
    t.createTag("NPP", "NPP");
    Peer peer({"append", path, "100", "NPP=500", "POL1=Пир"});
    // Start once the peer is appending, so that the two really run at the same time.
    for (int wait = 0; wait < 5000 && t.recordCount() == 3; ++wait) {
        ::usleep(1000);
        t.refresh();
    }
    for (int i = 0; i < 100; ++i) {
        t.append();
        t.setInteger("NPP", 1000 + i);
        t.post();
    }
    EXPECT_EQ(peer.line(), "ok");
    EXPECT_EQ(peer.finish(), 0);

    t.setIndexName("NPP");
    int ours = 0, theirs = 0, total = 0;
    std::int64_t previous = -1;
    for (t.first(); !t.eof(); t.next(), ++total) {
        const std::int64_t npp = t.integer("NPP");
        EXPECT_LE(previous, npp);
        previous = npp;
        if (npp == 500) {
            EXPECT_EQ(t.text("POL1"), "Пир");
            ++theirs;
        } else if (npp >= 1000) {
            ++ours;
        }
    }
    EXPECT_EQ(t.recordCount(), 203);
    EXPECT_EQ(total, 203);
    EXPECT_EQ(ours, 100);
    EXPECT_EQ(theirs, 100);
    EXPECT_EQ(CdxFile::open(t.indexFilePath(), false)->entries("NPP").size(), 203u);
}

}  // namespace
}  // namespace lv::xbase
