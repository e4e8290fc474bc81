/*
 * Checks that RemoveLeftoverWorkFiles deletes only the work files whose writers are gone. The test
 * plants files in every folder the cleanup visits: writes named with an ended process's number,
 * temporary and work-file names, and near misses of those names. A rebuild by this process is kept
 * open during the call. The test then compares the returned count with the planted files marked to
 * go and checks, file by file, which remain.
 */
#include "core/startup/leftover_files.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/startup/workspace_test_util.h"
#include "platform/base/fileio.h"
#include "platform/xbase/dbf_file.h"

// posix_spawn takes the environment explicitly; passing this one gives the child the test's own.
extern char** environ;

namespace lv::core {
namespace {

namespace fs = std::filesystem;

// The number of a process that has ended.
std::string deadProcess() {
    pid_t pid = 0;
    char arg0[] = "/bin/true";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(posix_spawn(&pid, arg0, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child was reaped by waitpid, so kill(pid, 0) on this number fails and the cleanup counts
    // its writer as dead. An unreaped child would still count as alive.
    return std::to_string(pid);
}

// What packs, index rebuilds, upgrades and day changes killed midway leave, beside what users
// and the recovery of upgrades keep.
TEST(LeftoverWorkFiles, OnlyTheWorkFilesOfWritersThatDiedAreRemoved) {
    testing::Workspace ws;
    DirectoryLayout l = ws.layout;
    // Only MailLogFolder reads binkDir: it resolves to "Log" beside it, which is the mailLog
    // folder below. The Bink folder itself need not exist.
    l.binkDir = ws.tmp / "Bink";
    const fs::path mailLog = ws.tmp / "Log";
    fs::create_directories(mailLog);
    for (const fs::path& d : {l.basesDir, l.arhivDir, l.logDir}) fs::create_directories(d);
    const std::string dead = deadProcess();
    // A rebuild of this (live) process under way: its file stays.
    xbase::ReplacementFile writing((l.basesDir / "DOK.CDX").string());
    // `writing` lives past the call, and its temp name carries this process's live number, so it
    // must survive.
    writing.write("index");

    struct Planted {
        fs::path dir;
        std::string name;
        bool goes;
    };
    // In the data root only unfinished writes of the session record and pins go, so
    // ".other.lst.Zx81Qa.tmp" stays although it has the same shape.
    const Planted files[] = {
        {l.basesDir, ".DOK.DBF." + dead + ".0.tmp", true},
        {l.arhivDir, ".ADok.cdx." + dead + ".12.tmp", true},
        {l.arhivDir, ".ADOK.DBF.move", true},
        {l.logDir, ".SantFTPClient.log.new", true},
        {l.logDir, "..SantFTPClient.log.new.aB3xYz.tmp", true},
        {mailLog, ".bink1.log.new", true},
        {l.arhivDir, "log.z#z.k3J9qa", true},
        {l.basesDir, ".FREEDOCSTOBANK.XML.Q1w2E3.tmp", true},
        {l.basesDir, "#DOK.DBF", false},
        {l.basesDir, "zDOK.DBF", false},
        {l.arhivDir, "log.z#z", false},
        {l.arhivDir, "log.z#z.old", false},
        {l.basesDir, ".hidden", false},
        {l.basesDir, "notes.tmp", false},
        {l.basesDir, ".DOK.DBF.tmp", false},
        {l.basesDir, ".DOK.DBF.x.1.tmp", false},
        {l.basesDir, "DOK.DBF.aB3xYz.tmp", false},
        {l.logDir, ".profile.new", false},
        // The exchange session's record and pins, half written in the data root.
        {l.dataRoot, ".SessionSent.lst.Zx81Qa.tmp", true},
        {l.dataRoot, ".SessionPacket.pin.00aB9z.tmp", true},
        {l.dataRoot, "SessionSent.lst", false},
        {l.dataRoot, "SessionPacket.pin", false},
        {l.dataRoot, ".SessionSent.lst.tmp", false},
        {l.dataRoot, ".other.lst.Zx81Qa.tmp", false},
        {l.docDir, ".tmpdok.dbf." + dead + ".0.tmp", true},
        {l.docDir, ".tmpdok.clr.Zx81qP.tmp", true},
        {l.docDir, "tmpdok.clr", false},
        {l.docDir, "00010001.m07", false},
    };
    int goes = 0;
    for (const Planted& f : files) {
        fs::create_directories(f.dir);
        writeFileAtomic(f.dir / f.name, "x");
        goes += f.goes ? 1 : 0;
    }

    // The call must report exactly the files it removed, no more.
    EXPECT_EQ(RemoveLeftoverWorkFiles(l), goes);
    for (const Planted& f : files) EXPECT_EQ(fs::exists(f.dir / f.name), !f.goes) << f.name;
    EXPECT_TRUE(fs::exists(writing.tempPath()));
    EXPECT_TRUE(fs::exists(l.basesDir / "SprMain.dbf"));
}

}  // namespace
}  // namespace lv::core
