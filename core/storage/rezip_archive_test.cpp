/*
 * Tests RezipArchive on small archives built in a TempDir: replacing an entry named in other
 * letter case, keeping the old comment over a blank one, appending new entries, finding a source
 * named in other case, a missing source and the refusals. Each refusal is checked by comparing the
 * target's bytes before and after; unzip checks the result, and python3 builds a source with a
 * name that climbs out with "..".
 */
#include "core/storage/rezip_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/run_program.h"
#include "platform/zip/zip_archive.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

DateTime at(int y, int mo, int d, int h, int mi, int s) {
    // Date::fromYmd returns an optional, unwrapped here because every test date is valid.
    return DateTime(*Date::fromYmd(y, mo, d), h, mi, s);
}

// Counts a folder's direct entries, to show the move leaves nothing behind in the private
// temporary folder.
std::size_t entriesIn(const fs::path& dir) {
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

class RezipArchiveTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path target = dir / "ASCard.z#z";
    fs::path source = dir / "SCard.z#z";

    void makeTarget() {
        ZipArchive zip(target, ZipArchive::Mode::Create);
        zip.addBytes("old list", "cards/0001.xml",
                     {.comment = "старый комментарий", .date = at(2025, 1, 1, 10, 0, 0)});
        zip.addBytes("kept", "other.txt");
        zip.commit();
    }
    void makeSource() {
        ZipArchive zip(source, ZipArchive::Mode::Create);
        // Same entry as the target's, in other letter case, with a blank comment.
        zip.addBytes("new list", "CARDS/0001.XML",
                     {.comment = "   ", .date = at(2026, 3, 11, 9, 30, 0)});
        zip.addBytes("second", "cards/0002.xml",
                     {.comment = "Список на зарплату", .date = at(2026, 3, 11, 9, 31, 2)});
        zip.addBytes("flat", "flat.txt");
        zip.commit();
    }
};

TEST_F(RezipArchiveTest, MovesEveryEntryWithPathCommentAndDate) {
    makeTarget();
    makeSource();
    const std::size_t tempBefore = entriesIn(privateTempDir());
    EXPECT_EQ(RezipArchive(target, source, true), 0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(entriesIn(privateTempDir()), tempBefore) << "temporary folder removed";
    EXPECT_EQ(test::runQuietly({"/usr/bin/unzip", "-t", target.string()}), 0);

    ZipArchive zip(target, ZipArchive::Mode::Read);
    const auto list = zip.entries();
    // The target had two entries and the source three, one matching, so four remain: the replaced
    // entry keeps its place with the source's name, bytes and date but the target's comment, and
    // the new entries follow other.txt in source order.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "CARDS/0001.XML");
    EXPECT_EQ(zip.read(list[0].index), "new list");
    EXPECT_EQ(list[0].comment, "старый комментарий") << "a blank comment does not replace";
    EXPECT_EQ(list[0].date, at(2026, 3, 11, 9, 30, 0));
    EXPECT_EQ(list[1].name, "other.txt");
    EXPECT_EQ(list[2].name, "cards/0002.xml");
    EXPECT_EQ(list[2].comment, "Список на зарплату");
    EXPECT_EQ(list[2].date, at(2026, 3, 11, 9, 31, 2));
    EXPECT_EQ(zip.read(list[2].index), "second");
    EXPECT_EQ(list[3].name, "flat.txt");
}

TEST_F(RezipArchiveTest, NewTargetAndSourceKept) {
    makeSource();
    const std::string sourceBytes = readFile(source);
    // The source is named in other letter case and found anyway; without deleteSource its bytes
    // stay untouched, and the new target holds its three entries.
    EXPECT_EQ(RezipArchive(target, dir / "scard.Z#Z", false), 0) << "letter case ignored";
    EXPECT_EQ(readFile(source), sourceBytes);
    ZipArchive zip(target, ZipArchive::Mode::Read);
    EXPECT_EQ(zip.entries().size(), 3u);
}

TEST_F(RezipArchiveTest, MissingSourceChangesNothing) {
    // A missing source returns -1 before any archive is opened, so no target file appears.
    EXPECT_EQ(RezipArchive(target, source, true), -1);
    EXPECT_FALSE(fs::exists(target));
    makeTarget();
    const std::string before = readFile(target);
    EXPECT_EQ(RezipArchive(target, source, true), -1);
    EXPECT_EQ(readFile(target), before);
}

TEST_F(RezipArchiveTest, DamagedOrUnsafeSourceLeavesBothArchives) {
    makeTarget();
    const std::string before = readFile(target);

    std::ofstream(source, std::ios::binary) << "not a zip at all, not even close to one";
    // Bytes that are not a zip raise CorruptFileError and leave both files in place.
    EXPECT_THROW(RezipArchive(target, source, true), CorruptFileError);
    EXPECT_EQ(readFile(target), before);
    EXPECT_TRUE(fs::exists(source));

    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('fine.txt', 'fine')\n"
        "    z.writestr('../escape.txt', 'escaped')\n";
    ASSERT_EQ(test::runQuietly({"/usr/bin/python3", "-c", script, source.string()}), 0);
    // The entry named with ".." is refused before anything is extracted, so nothing lands beside
    // the test folder.
    EXPECT_THROW(RezipArchive(target, source, true), Error);
    EXPECT_EQ(readFile(target), before);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.txt"));

    // Moving an archive onto itself is refused.
    EXPECT_THROW(RezipArchive(target, target, true), Error);
    EXPECT_EQ(readFile(target), before);
}

}  // namespace
}  // namespace lv::core
