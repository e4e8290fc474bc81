#include "platform/base/private_files.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process (what it changes is the whole process's) and returns its exit
// code.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

TEST(PrivateFiles, NewFilesAndFoldersAreTheOwnersWhateverTheUmask) {
    TempDir dir;
    EXPECT_EQ(inChild([&] {
                  ::umask(0);
                  keepNewFilesPrivate();
                  fs::create_directories(dir / "a" / "b");
                  writeFileAtomic(dir / "a" / "b" / "t.dbf", "x");
                  return (modeOf(dir / "a") == 0700 && modeOf(dir / "a" / "b") == 0700 &&
                          modeOf(dir / "a" / "b" / "t.dbf") == 0600)
                             ? 0
                             : 1;
              }),
              0);
    // A copy of a file others could read is not readable by them.
    writeFileAtomic(dir / "open.txt", "x", 0644);
    EXPECT_EQ(inChild([&] {
                  keepNewFilesPrivate();
                  copyFile(dir / "open.txt", dir / "copy.txt");
                  return modeOf(dir / "copy.txt") == 0600 ? 0 : 1;
              }),
              0);
}

TEST(PrivateFiles, KeyMaterialKeepsCoreFilesOff) {
    EXPECT_EQ(inChild([] {
                  keepSecretsOutOfCoreDumps();
                  rlimit r{};
                  ::getrlimit(RLIMIT_CORE, &r);
                  return r.rlim_cur == 0 && r.rlim_max == 0 &&
                                 ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0
                             ? 0
                             : 1;
              }),
              0);
}

// What another user can reach, and what the correction changes: only behind folders he may pass,
// links never followed (the file a link names elsewhere keeps its permissions).
TEST(PrivateFiles, OpenEntriesFoundAndClosed) {
    // In the system's temporary folder: the test's own temporary folders are private.
    struct Base {
        Base() {
            std::string name = (fs::temp_directory_path() / "lv-open-XXXXXX").string();
            if (::mkdtemp(name.data()) != nullptr) path = name;
        }
        ~Base() {
            std::error_code ec;
            if (!path.empty()) fs::remove_all(path, ec);
        }
        fs::path operator/(const char* name) const { return path / name; }
        fs::path path;
    } base;
    ASSERT_FALSE(base.path.empty());
    const fs::path root = base / "ws";
    fs::create_directories(root / "Bases");
    fs::create_directories(root / "Closed");
    fs::create_directories(root / "Shared");
    writeFileAtomic(root / "Bases" / "SprMain.dbf", "s", 0644);
    writeFileAtomic(root / "Bases" / "group.dbf", "g", 0640);
    writeFileAtomic(root / "Closed" / "hidden.dbf", "h", 0644);
    writeFileAtomic(base / "outside.txt", "o", 0644);
    fs::create_symlink(base / "outside.txt", root / "Bases" / "link.txt");
    fs::permissions(root, fs::perms(0755));
    fs::permissions(root / "Bases", fs::perms(0755));
    fs::permissions(root / "Closed", fs::perms(0700));
    fs::permissions(root / "Shared", fs::perms(0777));

    // A folder above that others cannot pass keeps them out of everything below it.
    fs::permissions(base.path, fs::perms(0700));
    EXPECT_TRUE(pathsOpenToOthers(root).empty());
    // Open above, the workspace's own permissions decide.
    fs::permissions(base.path, fs::perms(0755));
    EXPECT_EQ(pathsOpenToOthers(root),
              (std::vector<fs::path>{root / "Bases" / "SprMain.dbf", root / "Shared"}));
    EXPECT_EQ(pathsOpenToOthers(root, 1).size(), 1u);

    EXPECT_TRUE(closeToOthers(root).empty());
    EXPECT_TRUE(pathsOpenToOthers(root).empty());
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root / "Shared"), 0700u);
    EXPECT_EQ(modeOf(root / "Bases" / "SprMain.dbf"), 0600u);
    EXPECT_EQ(modeOf(root / "Bases" / "group.dbf"), 0600u);
    EXPECT_EQ(modeOf(root / "Closed" / "hidden.dbf"), 0600u);
    EXPECT_EQ(modeOf(base / "outside.txt"), 0644u);
}

}  // namespace
}  // namespace lv
