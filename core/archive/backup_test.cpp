// The backup copy: what it holds, where and how it is written, and that nothing a crash or a
// second backup does can cost the copy already on disk.
#include "core/archive/backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/testing/run_program.h"
#include "platform/base/text.h"
#include "platform/xbase/locks.h"
#include "platform/zip/zip_archive.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

const Date kWorkDate = *Date::fromYmd(2026, 3, 5);

void backupNoPause(std::chrono::milliseconds) {}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

bool unzipTestPasses(const fs::path& zip) {
    return test::runQuietly({"/usr/bin/unzip", "-t", zip.string()}) == 0;
}

// Entry names of the archive with everything up to the data root cut off ("Bases/DOK.DBF").
std::set<std::string> entriesBelow(const fs::path& zip, const fs::path& root) {
    const std::string prefix = backupEntryName(root) + "/";
    std::set<std::string> out;
    for (const ZipEntry& e : ZipArchive(zip, ZipArchive::Mode::Read).entries()) {
        out.insert(
            upperUtf8(e.name.starts_with(prefix) ? e.name.substr(prefix.size()) : "!" + e.name));
    }
    return out;
}

// A workspace with every kind of file a data root holds, tables bound in the data module.
struct BackupWorkspace {
    BackupWorkspace() {
        createMissingTables(ws.layout, 0);
        dm.AssignTablePaths(ws.layout);
        testing::addDoc(dm.DDok, 1, "1");
        CreateIndexTags(dm.DDok, true);
        writeFileAtomic(l().basesDir / "Import.ini", "[Import]\r\n");
        writeFileAtomic(l().basesDir / "Readme.txt", "text");
        writeFileAtomic(l().arhivDir / "Log.sec", "journal");
        writeFileAtomic(l().arhivDir / "Log.z#z", "journal archive");
        writeFileAtomic(l().logDir / "RegHistory.log", "log");
    }
    const DirectoryLayout& l() const { return ws.layout; }
    int backup(const fs::path& target, BackupTarget kind = BackupTarget::SameDate) {
        return WriteBackup(l(), target, kind, prompt, {&backupNoPause});
    }
    testing::Workspace ws;
    ScriptedPrompt prompt;
    TDM dm{prompt};
};

TEST(Backup, HoldsTheTablesSettingsAndRegistersButNotTheBankDirectoryIndexesOrJournal) {
    BackupWorkspace w;
    const fs::path zip = CreateArxMItemClick(w.dm, kWorkDate, w.prompt, {&backupNoPause});
    EXPECT_EQ(zip, w.l().dataRoot / "05032026.z#z");
    ASSERT_TRUE(fs::exists(w.l().basesDir / "BANK.DBF"));
    ASSERT_TRUE(fs::exists(w.l().basesDir / "DOK.CDX"));
    const std::set<std::string> expected = {
        "BASES/BANKDOK.DBF",        "BASES/CURDOC.DBF",
        "BASES/CURMAIN.DBF",        "BASES/DOK.DBF",
        "BASES/NAZNPLT.DBF",        "BASES/QUERYDOC.DBF",
        "BASES/SELFDOK.DBF",        "BASES/SPROSNOV.DBF",
        "BASES/SPRSTAT.DBF",        "BASES/SPRTIP.DBF",
        "BASES/SPRKLASS.DBF",       "BASES/SPRKLID.DBF",
        "BASES/SPRMAIN.DBF",        "BASES/LV000X.DBF",
        "BASES/IMPORT.INI",         "BASES/CURFILES.XML",
        "BASES/CURFROMBANK.XML",    "BASES/FREEDOCSFROMBANK.XML",
        "BASES/FREEDOCSTOBANK.XML", "ARHIV/ABDOK.DBF",
        "ARHIV/ADOK.DBF",
    };
    EXPECT_EQ(entriesBelow(zip, w.l().dataRoot), expected);
    EXPECT_EQ(modeOf(zip), 0600u);
    EXPECT_TRUE(unzipTestPasses(zip));
    const ZipEntry dok =
        *ZipArchive(zip, ZipArchive::Mode::Read).find(backupEntryName(w.l().basesDir / "DOK.DBF"));
    EXPECT_EQ(ZipArchive(zip, ZipArchive::Mode::Read).read(dok.index),
              readFile(w.l().basesDir / "DOK.DBF"));
    EXPECT_EQ(w.prompt.events().front(),
              "progress begin \"Архивирование данных\" Создание списка файлов");
    EXPECT_EQ(w.prompt.problems(), "");
    EXPECT_EQ(w.prompt.progressValue(), 100);

    // The command ends with a word, after the progress window: what was copied and where to.
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    const PromptMessage& done = w.prompt.messages().back();
    EXPECT_EQ(done.icon, PromptIcon::Information);
    EXPECT_EQ(done.caption, "Сообщение");
    EXPECT_EQ(done.text, "Резервная копия создана.\nФайл копии: " + zip.string() +
                             "\nСкопировано файлов: 21\n - таблиц из папки " +
                             w.l().basesDir.lexically_normal().string() +
                             ": 14\n - файлов настроек и реестров: 5\n - таблиц архива из папки " +
                             w.l().arhivDir.lexically_normal().string() +
                             ": 2\nСправочник банков (BANK.DBF) не копируется: банк присылает "
                             "его заново.");
    EXPECT_EQ(w.prompt.events().end()[-3], "progress end");
}

TEST(Backup, ASecondBackupOfTheDayReplacesItsEntriesAndMakesAnOldCopyPrivate) {
    BackupWorkspace w;
    // Settings that deflate to another size at each level: the second copy of them must come out
    // as the first (libzip would write a replaced entry at its own level, 9, several times slower).
    std::string settings;
    for (int i = 0; settings.size() < 200000; ++i) {
        settings += "Key" + std::to_string(i * 7919 % 1000) + "=" + std::to_string(i) + "\r\n";
    }
    writeFileAtomic(w.l().basesDir / "Big.ini", settings);
    const fs::path zip = backupPath(w.l(), kWorkDate);
    EXPECT_EQ(w.backup(zip), 22);
    const auto packed = [&] {
        ZipArchive read(zip, ZipArchive::Mode::Read);
        return read.find(backupEntryName(w.l().basesDir / "Big.ini"))->compressedSize;
    };
    const std::uint64_t first = packed();
    ::chmod(zip.c_str(), 0644);
    testing::addDoc(w.dm.DDok, 2, "1");
    writeFileAtomic(w.l().basesDir / "Import.ini", "[Import]\r\nOn=1\r\n");
    EXPECT_EQ(w.backup(zip), 22);
    EXPECT_EQ(packed(), first);
    ZipArchive read(zip, ZipArchive::Mode::Read);
    EXPECT_EQ(read.entries().size(), 22u);
    for (const char* name : {"DOK.DBF", "Import.ini"}) {
        SCOPED_TRACE(name);
        const auto e = read.find(backupEntryName(w.l().basesDir / name));
        ASSERT_TRUE(e);
        EXPECT_EQ(read.read(e->index), readFile(w.l().basesDir / name));
    }
    EXPECT_EQ(modeOf(zip), 0600u);
    EXPECT_TRUE(unzipTestPasses(zip));
}

// Another program in the middle of a change of DOK.DBF (an append holding the header, an edit
// holding its record, a pack holding the table exclusively), the file half-changed: the backup
// waits for the lock and copies the table as the change leaves it, never the half-changed file.
TEST(Backup, ATableIsCopiedUnderTheLockItsWritersTake) {
    BackupWorkspace w;
    w.dm.DDok.close();
    const fs::path dok = w.l().basesDir / "DOK.DBF";
    const fs::path zip = backupPath(w.l(), kWorkDate);
    for (const off_t lockAt :
         {xbase::kHeaderLockOffset, xbase::recordLockOffset(1), xbase::kOpenLockOffset}) {
        SCOPED_TRACE(lockAt);
        const std::string whole = readFile(dok);
        const int fd = ::open(dok.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(xbase::tryLockRange(fd, lockAt, 1, xbase::LockKind::Exclusive));
        ASSERT_EQ(::pwrite(fd, "HALF", 4, static_cast<off_t>(whole.size()) - 10), 4);
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(::pwrite(fd, whole.data() + whole.size() - 10, 4,
                               static_cast<off_t>(whole.size()) - 10),
                      4);
            xbase::unlockRange(fd, lockAt, 1);
        });
        w.backup(zip);
        writer.join();
        ::close(fd);
        ZipArchive read(zip, ZipArchive::Mode::Read);
        EXPECT_TRUE(read.read(read.find(backupEntryName(dok))->index) == whole);
    }
    EXPECT_FALSE(fs::exists(zip.string() + ".copy"));
}

TEST(Backup, TheCopyBeforeAPurgeNeverTakesTheNameOfAnotherBackup) {
    BackupWorkspace w;
    EXPECT_EQ(prePurgeBackupPath(w.l(), kWorkDate), w.l().dataRoot / "05032026_clear00.z#z");
    w.backup(prePurgeBackupPath(w.l(), kWorkDate), BackupTarget::NewFile);
    EXPECT_EQ(prePurgeBackupPath(w.l(), kWorkDate), w.l().dataRoot / "05032026_clear01.z#z");
    // A name taken meanwhile by somebody else is refused, not overwritten.
    const fs::path taken = w.l().dataRoot / "05032026_clear01.z#z";
    writeFileAtomic(taken, "someone else's");
    EXPECT_THROW(w.backup(taken, BackupTarget::NewFile), Error);
    EXPECT_EQ(readFile(taken), "someone else's");
    EXPECT_EQ(w.prompt.problems(), "");
}

TEST(Backup, AWorkspaceWithoutFilesGivesAnEmptyArchive) {
    testing::Workspace ws;
    fs::remove_all(ws.layout.basesDir);
    fs::create_directories(ws.layout.basesDir);
    ScriptedPrompt prompt;
    const fs::path zip = backupPath(ws.layout, kWorkDate);
    EXPECT_EQ(WriteBackup(ws.layout, zip, BackupTarget::SameDate, prompt, {&backupNoPause}), 0);
    EXPECT_TRUE(ZipArchive(zip, ZipArchive::Mode::Read).entries().empty());
    EXPECT_EQ(modeOf(zip), 0600u);
}

// A file of incompressible bytes, large enough that writing the archive takes a while.
void writeNoise(const fs::path& file, std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    writeFileAtomic(file, bytes);
}

// The temporary archives libzip writes beside the backup before renaming one over it: how many
// there are and the size of the largest (-1 when there is none).
std::pair<int, long long> tempArchives(const fs::path& zip) {
    std::pair<int, long long> found{0, -1};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(zip.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() == zip.filename().string().size() + 7 &&
            name.starts_with(zip.filename().string() + ".")) {
            ++found.first;
            std::error_code sec;
            const auto size = fs::file_size(e.path(), sec);
            if (!sec) found.second = std::max(found.second, static_cast<long long>(size));
        }
    }
    return found;
}

TEST(BackupKill, AKillDuringTheBackupLeavesThePreviousBackupWhole) {
    BackupWorkspace w;
    const fs::path zip = backupPath(w.l(), kWorkDate);
    w.backup(zip);
    const std::string previous = readFile(zip);
    writeNoise(w.l().basesDir / "Big.xml", 24 << 20, 1);

    // Killed as the temporary archive appears, and when it holds 1, 4, 8 and 16 MB.
    const long long points[] = {0, 1 << 20, 4 << 20, 8 << 20, 16 << 20};
    int kills = 0;
    for (const long long point : points) {
        SCOPED_TRACE(point);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ScriptedPrompt quiet;
            try {
                WriteBackup(w.l(), zip, BackupTarget::SameDate, quiet, {&backupNoPause});
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tempArchives(zip).second < point && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) break;  // finished first
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool killed = ::kill(child, SIGKILL) == 0;
        int status = 0;
        ::waitpid(child, &status, 0);
        if (killed && WIFSIGNALED(status)) ++kills;
        EXPECT_TRUE(readFile(zip) == previous);
        EXPECT_TRUE(unzipTestPasses(zip));
    }
    EXPECT_EQ(kills, 5);
    // The next backup goes through and holds the new file.
    EXPECT_EQ(tempArchives(zip).first, 1);  // what the last kill left
    w.backup(zip);
    EXPECT_EQ(tempArchives(zip).first, 0);
    EXPECT_TRUE(
        ZipArchive(zip, ZipArchive::Mode::Read).find(backupEntryName(w.l().basesDir / "Big.xml")));
    EXPECT_TRUE(unzipTestPasses(zip));
    std::cout << "[ backup ] " << kills
              << " kills during the backup, previous copy whole after each\n";
}

}  // namespace
}  // namespace lv::core
