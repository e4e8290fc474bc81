#include "platform/base/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/faulty_file_ops.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

std::size_t entries(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(FileIoTest, AtomicWriteReplacesAndKeepsPermissions) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    writeFileAtomic(file, std::string("first\0x", 7));
    EXPECT_EQ(readFile(file), std::string("first\0x", 7));
    ::chmod(file.c_str(), 0640);
    writeFileAtomic(file, "second");
    EXPECT_EQ(readFile(file), "second");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), 1u);  // no temporary file left behind
}

TEST(FileIoTest, FailuresThrowWithTheFileName) {
    TempDir dir;
    try {
        readFile(dir / "nope.txt");
        FAIL() << "no exception";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nope.txt"), std::string::npos);
    }
    EXPECT_THROW(readFile(dir.path()), Error);
    EXPECT_THROW(writeFileAtomic(dir / "no-such-dir" / "f", "x"), Error);
    EXPECT_THROW(copyFile(dir / "nope.txt", dir / "b"), Error);
    EXPECT_THROW(moveFile(dir / "nope.txt", dir / "b"), Error);
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(FileIoTest, CopyAndMoveReplaceTheTarget) {
    TempDir dir;
    writeFileAtomic(dir / "a", "AAA");
    writeFileAtomic(dir / "b", "old content, longer");
    copyFile(dir / "a", dir / "b");
    EXPECT_EQ(readFile(dir / "b"), "AAA");
    writeFileAtomic(dir / "c", "CCC");
    moveFile(dir / "c", dir / "a");
    EXPECT_EQ(readFile(dir / "a"), "CCC");
    EXPECT_FALSE(fs::exists(dir / "c"));
}

// Every call of the write failing, torn or the first of a dead disk: the write raises and the
// file holds its old content or its new, nothing beside it.
TEST(FileIoTest, AnAtomicWriteCutShortAnywhereLeavesTheOldContentOrTheNew) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    test::FaultyFileOps ops;
    const FileOpsOverride use(ops);
    writeFileAtomic(file, "old");
    ops.count();
    writeFileAtomic(file, "the new content");
    const auto points = test::everyPoint(ops);
    EXPECT_EQ(ops.calls(test::FaultyFileOps::Kind::Sync), 2);  // the file, then its folder
    for (const auto& p : points) {
        writeFileAtomic(file, "old");
        ops.arm(p);
        EXPECT_THROW(writeFileAtomic(file, "the new content"), Error)
            << test::FaultyFileOps::describe(p);
        ops.count();
        const std::string now = readFile(file);
        EXPECT_TRUE(now == "old" || now == "the new content") << test::FaultyFileOps::describe(p);
        EXPECT_EQ(entries(dir.path()), 1u) << test::FaultyFileOps::describe(p);
    }
    // A file system that keeps no folder to flush says so; the write stands.
    ops.arm({test::FaultyFileOps::Kind::Sync, 2, test::FaultyFileOps::Fault::Fail, EINVAL});
    writeFileAtomic(file, "the new content");
    EXPECT_TRUE(ops.fired());
    EXPECT_EQ(readFile(file), "the new content");
}

TEST(TempFileTest, RaiiRemovesFilesAndFolders) {
    fs::path filePath, dirPath;
    {
        TempFile f(".dbf");
        filePath = f.path();
        EXPECT_EQ(filePath.parent_path(), privateTempDir());
        EXPECT_EQ(filePath.extension(), ".dbf");
        f.write("hello");
        f.close();
        EXPECT_EQ(readFile(filePath), "hello");
        TempDir d;
        dirPath = d.path();
        writeFileAtomic(d / "inner", "x");
        TempDir moved = std::move(d);
        EXPECT_TRUE(fs::exists(dirPath / "inner"));
    }
    EXPECT_FALSE(fs::exists(filePath));
    EXPECT_FALSE(fs::exists(dirPath));

    struct stat st {};
    ASSERT_EQ(::stat(privateTempDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    TempDir d;
    fs::path kept;
    {
        TempFile f(d.path(), "pre", ".tmp");
        kept = f.path();
        EXPECT_EQ(kept.filename().string().substr(0, 3), "pre");
        f.keep();
    }
    EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace lv
