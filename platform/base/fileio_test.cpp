#include "platform/base/fileio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"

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
