/*
 * Exercises ZipArchive end to end through real files in a fresh temporary folder per test:
 * archives are built with addFile and addBytes, committed, reopened and checked by listing,
 * reading and extracting. Outside tools serve as independent judges: unzip -t checks what
 * ZipArchive writes, and python3's zipfile writes archives with names ZipArchive itself refuses to
 * add. Several tests work on the raw archive bytes to plant DOS text or read the central directory
 * flags. Each test opens a fresh ZipArchive per step, because commit() closes the archive and a
 * later step must see only what reached the disk.
 */
#include "platform/zip/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/run_program.h"
#include "platform/zip/zip_entry_name.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// unzip -t decompresses every entry and checks its CRC without writing anything; exit status 0
// means the whole archive passed.
bool unzipTestPasses(const fs::path& zip) {
    return test::runQuietly({"/usr/bin/unzip", "-t", zip.string()}) == 0;
}

// Binary mode, so the bytes land exactly as given, and sizes asserted later match the string
// lengths.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a local DateTime from its parts; the tests pass only valid dates, so the optional from
// fromYmd is always present here.
DateTime at(int y, int mo, int d, int h, int mi, int s) {
    return DateTime(*Date::fromYmd(y, mo, d), h, mi, s);
}

// Each test gets its own TempDir, so leftover files from one test never show up in another's
// directory listing.
class ZipArchiveTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path zipPath = dir / "test.z#z";
};

TEST_F(ZipArchiveTest, EntriesRoundTripWithPathsCommentsAndDates) {
    writeText(dir / "plain.txt", "plain content\n");
    writeText(dir / "nested.dat", std::string(100000, 'x') + "end");
    {
        // Create mode: any existing file of that name would be replaced only at commit().
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        zip.addFile(dir / "plain.txt", {},
                    {.comment = "Выписка за март", .date = at(2026, 3, 11, 14, 25, 36)});
        // The backslash is taken as a folder separator, so the stored name holds two folder levels
        // separated by '/'.
        zip.addFile(dir / "nested.dat", "Папка\\Вложенная/nested.dat",
                    {.comment = {}, .date = at(1999, 12, 31, 23, 59, 59)});
        zip.addBytes("in memory", "mem.bin", {.comment = "ascii note", .date = {}});
        zip.commit();
        // commit() closes the archive, so isOpen() turns false.
        EXPECT_FALSE(zip.isOpen());
    }
    EXPECT_TRUE(unzipTestPasses(zipPath));

    ZipArchive zip(zipPath, ZipArchive::Mode::Read);
    const auto list = zip.entries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "plain.txt");
    // "plain content\n" is 14 bytes.
    EXPECT_EQ(list[0].size, 14u);
    EXPECT_EQ(list[0].comment, "Выписка за март");
    EXPECT_EQ(list[0].date, at(2026, 3, 11, 14, 25, 36));
    EXPECT_EQ(list[1].name, "Папка/Вложенная/nested.dat");
    // 100000 'x' plus "end" gives 100003 bytes; the run of one letter deflates to far less,
    // checked on the next line.
    EXPECT_EQ(list[1].size, 100003u);
    EXPECT_LT(list[1].compressedSize, list[1].size);
    EXPECT_EQ(list[1].comment, "");
    // DOS time keeps seconds in steps of two, so 59 is stored and read back as 58.
    EXPECT_EQ(list[1].date, at(1999, 12, 31, 23, 59, 58)) << "DOS time keeps even seconds";
    EXPECT_EQ(list[2].comment, "ascii note");
    EXPECT_EQ(zip.read(list[2].index), "in memory");

    // One entry to a file of our choosing: content and date.
    zip.extract("PLAIN.TXT", dir / "out.txt");
    EXPECT_EQ(readFile(dir / "out.txt"), "plain content\n");
    // The extracted file's modification time must be the entry's date; comparing in local time
    // matches the DOS date, which is local time too.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2026);
    EXPECT_EQ(tm.tm_hour, 14);
    EXPECT_EQ(tm.tm_sec, 36);

    // Everything with its folders.
    const auto written = zip.extractAll(dir / "all");
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(readFile(dir / "all" / "Папка" / "Вложенная" / "nested.dat"),
              std::string(100000, 'x') + "end");
    EXPECT_EQ(readFile(dir / "all" / "mem.bin"), "in memory");
    // The archive was opened in Read mode, so any change is refused with lv::Error.
    EXPECT_THROW(zip.addBytes("x", "y"), Error) << "read-only archive";
}

// The same text is packed once at level 1 and once at level 9; the faster level must give the
// larger compressed size.
TEST_F(ZipArchiveTest, TheDeflateLevelCanBeChosenPerEntry) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "Оплата по счету " + std::to_string(i * 7919 % 100003) + "\n";
    writeText(dir / "rows.txt", text);
    std::uint64_t sizes[2] = {};
    for (int k = 0; k < 2; ++k) {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        // addFile returns the new entry's index, which setDeflateLevel takes directly.
        zip.setDeflateLevel(zip.addFile(dir / "rows.txt"), k == 0 ? 1 : 9);
        zip.commit();
        sizes[k] = ZipArchive(zipPath, ZipArchive::Mode::Read).entries().at(0).compressedSize;
        // Both levels must read back to the identical text.
        EXPECT_EQ(ZipArchive(zipPath, ZipArchive::Mode::Read).read(0), text);
    }
    EXPECT_GT(sizes[0], sizes[1]);
}

TEST_F(ZipArchiveTest, UpdateReplacesAddsAndDeletes) {
    {
        // Update on a missing file starts a new archive, so no Create step is needed first.
        ZipArchive zip(zipPath, ZipArchive::Mode::Update);  // missing file: a new archive
        zip.addBytes("old", "Day.log", {.comment = "kept", .date = at(2026, 1, 2, 3, 4, 6)});
        zip.addBytes("gone", "other.log");
        zip.commit();
    }
    writeText(dir / "day.log", "new content");
    writeText(dir / "second.log", "second");
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Update);
        // Replaced regardless of letter case; a comment not given stays.
        zip.addFile(dir / "day.log", {}, {.comment = {}, .date = at(2026, 5, 6, 7, 8, 10)});
        zip.addFile(dir / "second.log");
        EXPECT_TRUE(zip.remove("OTHER.log"));
        // The first remove already dropped the entry, so the same name, in any case, is not found
        // again.
        EXPECT_FALSE(zip.remove("other.log"));
        zip.commit();
    }
    EXPECT_TRUE(unzipTestPasses(zipPath));
    ZipArchive zip(zipPath, ZipArchive::Mode::Read);
    const auto list = zip.entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "day.log");
    EXPECT_EQ(zip.read(list[0].index), "new content");
    EXPECT_EQ(list[0].comment, "kept");
    EXPECT_EQ(list[0].date, at(2026, 5, 6, 7, 8, 10));
    EXPECT_EQ(list[1].name, "second.log");
    EXPECT_FALSE(zip.find("other.log"));
}

// A name removed in one session can be added again in that session with another case; removing the
// last entry then makes commit() delete the archive file.
TEST_F(ZipArchiveTest, DeletedNameCanBeAddedAgainAndAnEmptiedArchiveIsRemoved) {
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        zip.addBytes("first", "a.txt");
        zip.commit();
    }
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Update);
        EXPECT_TRUE(zip.remove("a.txt"));
        // Added right after the removal within the same uncommitted session; the stored spelling
        // becomes "A.txt".
        zip.addBytes("second", "A.txt");
        zip.commit();
    }
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Update);
        const auto list = zip.entries();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].name, "A.txt");
        EXPECT_EQ(zip.read(list[0].index), "second");
        EXPECT_TRUE(zip.remove("a.TXT"));
        zip.commit();
    }
    // With no entries left, commit() removes the file instead of writing an empty archive.
    EXPECT_FALSE(fs::exists(zipPath));
}

TEST_F(ZipArchiveTest, UncommittedChangesAndFailedWritesLeaveTheArchiveAlone) {
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        zip.addBytes("one", "one.txt");
        zip.commit();
    }
    // The bytes before any failed or abandoned change, compared against after each attempt.
    const std::string before = readFile(zipPath);
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Update);
        zip.addBytes("two", "two.txt");
    }  // destroyed without commit
    // The destructor discarded the uncommitted entry, so the file is byte for byte the same.
    EXPECT_EQ(readFile(zipPath), before);
    {
        writeText(dir / "vanishing.txt", "v");
        ZipArchive zip(zipPath, ZipArchive::Mode::Update);
        zip.addFile(dir / "vanishing.txt");
        // addFile reads the file only during commit(), so deleting it now makes the commit fail.
        fs::remove(dir / "vanishing.txt");
        EXPECT_THROW(zip.commit(), Error);
    }
    EXPECT_EQ(readFile(zipPath), before);
    // The only file left in the folder is the archive: the temporary file the failed commit wrote
    // beside it is gone.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(e.path().filename(), "test.z#z") << "no temporary file left behind";
    }
}

TEST_F(ZipArchiveTest, UnsafeNamesAreRefusedWhenAdding) {
    ZipArchive zip(zipPath, ZipArchive::Mode::Create);
    // "dir/" passes isSafeEntryName below, yet adding refuses it as well, as it does the empty
    // name.
    for (const char* name : {"../x", "/etc/x", "a/../../x", "..\\x", "C:x", "", "dir/"}) {
        EXPECT_THROW(zip.addBytes("x", name), Error) << name;
    }
}

TEST(ZipEntryNameTest, SafeAndUnsafeNames) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Backslashes count as separators, so "..\\x" escapes just as "../x" does, and a drive prefix
    // such as "C:x" is unsafe; ".." inside a longer segment, as in "a..b", is harmless.
    for (const Case& c : std::initializer_list<Case>{{"a.txt", true},
                                                     {"dir/a.txt", true},
                                                     {"dir\\a.txt", true},
                                                     {"./a.txt", true},
                                                     {"a..b/c..", true},
                                                     {"dir/", true},
                                                     {"../x", false},
                                                     {"..\\x", false},
                                                     {"a/../../x", false},
                                                     {"a\\..\\..\\x", false},
                                                     {"a/..", false},
                                                     {"/etc/x", false},
                                                     {"\\x", false},
                                                     {"C:x", false},
                                                     {"c:\\x", false},
                                                     {"", false},
                                                     {".", false},
                                                     {"./", false}}) {
        EXPECT_EQ(isSafeEntryName(c.name), c.safe) << c.name;
    }
    // Backslashes become '/' and "." segments are dropped from the relative path.
    EXPECT_EQ(entryRelativePath("a\\b/./c.txt"), fs::path("a/b/c.txt"));
    EXPECT_THROW(entryRelativePath("../x"), Error);
}

TEST_F(ZipArchiveTest, ArchiveWithEscapingEntryIsRefusedAndWritesNothing) {
    const fs::path target = dir / "target" / "inner";
    for (const std::string evil : {"../x", "/etc/x", "..\\x", "ok/../../x"}) {
        SCOPED_TRACE(evil);
        const fs::path evilZip = dir / "evil.zip";
        // python3's zipfile stores whatever name ZipInfo is given, so the archive holds an
        // escaping name that ZipArchive would never add itself.
        const std::string script =
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
            "    z.writestr('first.txt', 'harmless')\n"
            "    z.writestr(zipfile.ZipInfo(sys.argv[2]), 'escaped')\n";
        ASSERT_EQ(test::runQuietly({"/usr/bin/python3", "-c", script, evilZip.string(), evil}), 0);
        ZipArchive zip(evilZip, ZipArchive::Mode::Read);
        ASSERT_EQ(zip.entries().size(), 2u);
        try {
            zip.extractAll(target);
            ADD_FAILURE() << "extraction was not refused";
        } catch (const Error& e) {
            // The refusal names the bad entry in its message, which must contain this text.
            EXPECT_NE(std::string(e.what()).find("Недопустимое имя"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(dir / "target" / "x"));
        // first.txt is safe and comes first, yet it is not written either, because every name is
        // checked before anything is extracted.
        EXPECT_FALSE(fs::exists(target / "first.txt")) << "checked before anything is written";
        // Extracting the entry to a file the caller names stays possible.
        zip.extract(1, dir / "chosen.txt");
        EXPECT_EQ(readFile(dir / "chosen.txt"), "escaped");
    }
}

TEST_F(ZipArchiveTest, SymbolicLinkInsideTargetIsNotFollowed) {
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        zip.addBytes("payload", "link/x.txt");
        zip.commit();
    }
    fs::create_directories(dir / "target");
    fs::create_directories(dir / "elsewhere");
    // The target folder holds a link pointing outside it; extracting "link/x.txt" would write
    // through it.
    fs::create_directory_symlink(dir / "elsewhere", dir / "target" / "link");
    ZipArchive zip(zipPath, ZipArchive::Mode::Read);
    EXPECT_THROW(zip.extractAll(dir / "target"), Error);
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "x.txt"));
}

TEST_F(ZipArchiveTest, DosNamesWithoutUtf8FlagAreReadAsCp866) {
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        // ASCII placeholders of four bytes each; ASCII names are written without the UTF-8 flag.
        zip.addBytes("data", "@@@@.txt", {.comment = "####", .date = {}});
        zip.commit();
    }
    // Put DOS bytes in place of the ASCII placeholders, as a DOS archiver writes them.
    std::string bytes = readFile(zipPath);
    // Four letters become four 866 bytes, so each replacement keeps every length and offset in the
    // headers valid.
    const std::string name = fromUtf8("Тест", CodePage::Cp866);
    // Every copy is replaced, in the local header and in the central directory alike.
    for (std::size_t p; (p = bytes.find("@@@@")) != std::string::npos;) bytes.replace(p, 4, name);
    for (std::size_t p; (p = bytes.find("####")) != std::string::npos;) bytes.replace(p, 4, name);
    writeText(zipPath, bytes);

    ZipArchive zip(zipPath, ZipArchive::Mode::Read);
    const auto list = zip.entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Тест.txt");
    EXPECT_EQ(list[0].comment, "Тест");
    // The lookup ignores letter case for Cyrillic as well as Latin letters.
    EXPECT_TRUE(zip.find("тест.TXT"));
}

// The general-purpose flags of every central directory record (bit 11: UTF-8 names).
std::vector<unsigned> centralFlags(const std::string& bytes) {
    std::vector<unsigned> out;
    // Each central directory record starts with "PK\x01\x02"; the two bytes at offsets 8 and 9
    // hold its flags, low byte first.
    for (std::size_t p = 0; (p = bytes.find("PK\x01\x02", p)) != std::string::npos; p += 4) {
        out.push_back(static_cast<unsigned char>(bytes[p + 8]) |
                      static_cast<unsigned>(static_cast<unsigned char>(bytes[p + 9])) << 8);
    }
    return out;
}

TEST_F(ZipArchiveTest, Cp1251ArchivesStoreNamesAndCommentsAsWindowsBytesWithoutTheFlag) {
    // The CR LF line breaks must survive in the stored comment unchanged.
    const std::string comment = "Исходный файл:\r\n  Список.dbf\r\nCумма: 10.00";
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create, ZipTextEncoding::Cp1251);
        zip.addBytes("a", "Список.txt", {.comment = comment, .date = {}});
        zip.addBytes("b", "plain.txt", {.comment = "Рё", .date = {}});
        zip.commit();
    }
    const std::string bytes = readFile(zipPath);
    EXPECT_NE(bytes.find(fromUtf8(comment, CodePage::Cp1251)), std::string::npos);
    EXPECT_NE(bytes.find(fromUtf8("Список.txt", CodePage::Cp1251)), std::string::npos);
    // No UTF-8 spelling of the name is stored anywhere, for example in an extra field.
    EXPECT_EQ(bytes.find("Список"), std::string::npos);  // no UTF-8 copy anywhere
    const auto flags = centralFlags(bytes);
    ASSERT_EQ(flags.size(), 2u);
    // Only the first record is checked: the second entry's comment takes the flagged UTF-8 path,
    // as the next block shows.
    EXPECT_EQ(flags[0] & 0x800u, 0u);
    EXPECT_TRUE(unzipTestPasses(zipPath));

    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Update, ZipTextEncoding::Cp1251);
        const auto found = zip.find("СПИСОК.TXT");
        // The lookup works on the 1251 name decoded back to UTF-8, with case ignored.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, "Список.txt");
        EXPECT_EQ(found->comment, comment);
        // Its 1251 bytes happen to be valid UTF-8: stored as flagged UTF-8, read back the same.
        EXPECT_EQ(zip.find("PLAIN.TXT")->comment, "Рё");
        // A flagged UTF-8 entry from elsewhere is still read as UTF-8.
        zip.commit();
    }
    {
        ZipArchive utf8(dir / "u.zip", ZipArchive::Mode::Create);
        utf8.addBytes("c", "Ёлка.txt", {.comment = "Ёлка", .date = {}});
        utf8.commit();
        // A 1251 archive still reads flagged entries as UTF-8; only unflagged ones are taken as
        // 1251.
        ZipArchive zip(dir / "u.zip", ZipArchive::Mode::Read, ZipTextEncoding::Cp1251);
        ASSERT_TRUE(zip.find("ёлка.txt"));
        EXPECT_EQ(zip.find("ёлка.txt")->comment, "Ёлка");
    }
}

TEST_F(ZipArchiveTest, DamagedArchivesGiveCorruptFileError) {
    writeText(dir / "garbage.zip", std::string(300, 'G'));
    // A file of 300 letters has no zip structure, so both Read and Update refuse it, and the file
    // stays untouched.
    EXPECT_THROW(ZipArchive(dir / "garbage.zip", ZipArchive::Mode::Read), CorruptFileError);
    EXPECT_THROW(ZipArchive(dir / "garbage.zip", ZipArchive::Mode::Update), CorruptFileError);
    EXPECT_EQ(readFile(dir / "garbage.zip"), std::string(300, 'G'));
    // A missing file is an open failure, reported as lv::Error, not as damage.
    EXPECT_THROW(ZipArchive(dir / "missing.zip", ZipArchive::Mode::Read), Error);

    std::string content;
    for (int i = 0; i < 5000; ++i) content += "line " + std::to_string(i * 7919 % 10007) + "\n";
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        zip.addBytes(content, "data.txt");
        zip.commit();
    }
    const std::string good = readFile(zipPath);

    // Cutting the file in half loses the central directory at its end, so opening already fails.
    writeText(dir / "cut.zip", good.substr(0, good.size() / 2));
    EXPECT_THROW(ZipArchive(dir / "cut.zip", ZipArchive::Mode::Read), CorruptFileError);

    // A flipped byte in the compressed data: found on extraction, the target is not created.
    std::string flipped = good;
    // The central directory stays intact and the archive still opens; the damage shows only when
    // the entry's data is inflated and checked.
    flipped[100] = static_cast<char>(flipped[100] ^ 0x55);
    writeText(dir / "flipped.zip", flipped);
    ZipArchive zip(dir / "flipped.zip", ZipArchive::Mode::Read);
    EXPECT_THROW(zip.extract("data.txt", dir / "data.txt"), CorruptFileError);
    EXPECT_FALSE(fs::exists(dir / "data.txt"));
    // extractAll meets the same damaged entry and reports it the same way.
    EXPECT_THROW(zip.extractAll(dir / "all"), CorruptFileError);
}

TEST_F(ZipArchiveTest, LimitedExtractionStopsABombAsItIsWritten) {
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        // 24 << 20 is 25165824 zero bytes, which deflate to a tiny fraction of that size.
        zip.addBytes(std::string(std::size_t{24} << 20, '\0'), "zeros.txt");
        std::string text;
        for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
        zip.addBytes(text, "text.txt");
        zip.commit();
    }
    ZipArchive zip(zipPath, ZipArchive::Mode::Read);
    const auto entries = zip.entries();
    ASSERT_EQ(entries.size(), 2u);

    struct Case {
        std::uint64_t index;
        ZipExtractLimit limit;
        bool passes;
    };
    // The zeros run about 1000 to 1: the default ratio 100 stops them once past the 1 MiB floor,
    // an 8 MiB bound stops them by size, and 32 MiB with ratio 2000 lets all 24 MiB through. The
    // text is 40000 lines of at most 11 bytes, under 440000 bytes, so it stays under the 1 MiB
    // floor and its ratio is never checked.
    const Case cases[] = {
        {0, {}, false},                                 // ~1000 to 1 beyond the ratio floor
        {0, {std::uint64_t{8} << 20, 2000, 0}, false},  // the size bound
        {0, {std::uint64_t{32} << 20, 2000, 0}, true},
        {1, {}, true},               // ordinary text
        {1, {1000, 100, 0}, false},  // text beyond a tiny size bound
    };
    for (const Case& c : cases) {
        const fs::path out = dir / "out.txt";
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.limit.maxBytes));
        if (c.passes) {
            zip.extract(c.index, out, c.limit);
            // A passing extraction writes exactly the entry's uncompressed size.
            EXPECT_EQ(fs::file_size(out), entries[c.index].size);
            fs::remove(out);
        } else {
            EXPECT_THROW(zip.extract(c.index, out, c.limit), Error);
            EXPECT_FALSE(fs::exists(out));
        }
        // Nothing half written stays beside the target.
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(dir.path()))
            left.push_back(e.path().filename());
        // Whether the extraction passed or failed, no partial or temporary file remains beside the
        // archive.
        EXPECT_EQ(left, std::vector<fs::path>{"test.z#z"});
    }
}

TEST_F(ZipArchiveTest, ProgressRisesToOneHundredAndItsErrorsAreIgnored) {
    for (int i = 0; i < 4; ++i) writeText(dir / ("f" + std::to_string(i)), std::string(50000, 'a'));
    std::vector<int> seen;
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        zip.setProgress([&](int p) {
            seen.push_back(p);
            // The throw after every report must not stop the commit, which still writes a valid
            // archive.
            throw std::runtime_error("gauge gone");
        });
        for (int i = 0; i < 4; ++i) zip.addFile(dir / ("f" + std::to_string(i)));
        zip.commit();
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(unzipTestPasses(zipPath));

    seen.clear();
    ZipArchive zip(zipPath, ZipArchive::Mode::Read);
    zip.setProgress([&](int p) { seen.push_back(p); });
    zip.extractAll(dir / "out");
    // Four entries of 50000 bytes each are extracted, and at least one report is expected per
    // entry.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

// The bytes read of each file added are told as the archive is written, every byte once, and the
// entries keep their files' dates; a file gone before the commit fails it.
TEST_F(ZipArchiveTest, ReadProgressCountsEveryByteOfEachFileAdded) {
    // An empty file, a one-byte file and two larger ones, so the counting is seen with no reads,
    // one read and many.
    const std::size_t sizes[] = {0, 1, 70000, 300001};
    std::map<std::string, std::uint64_t> expected;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const fs::path f = dir / ("f" + std::to_string(i));
        std::string bytes(sizes[i], 'x');
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>(k * 7919 % 251);
        writeText(f, bytes);
        expected[f.string()] = sizes[i];
    }
    // The file's date is set 400 days back, so the entry's date must come from the file, not from
    // the time of adding.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "f2", old);
    std::map<std::string, std::uint64_t> read;
    {
        ZipArchive zip(zipPath, ZipArchive::Mode::Create);
        zip.setReadProgress([&](const fs::path& file, std::uint64_t bytes) {
            read[file.string()] += bytes;
            // The throw is ignored each time, so every later read is still reported.
            throw std::runtime_error("gauge gone");
        });
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            zip.addFile(dir / ("f" + std::to_string(i)));
        }
        zip.commit();
    }
    // An empty file has nothing to read and is never reported, so it has no key in the read map.
    expected.erase((dir / "f0").string());  // nothing to read
    // Each file's reported bytes add up to exactly its size: nothing is counted twice or left out.
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(unzipTestPasses(zipPath));
    ZipArchive zip(zipPath, ZipArchive::Mode::Read);
    const auto entry = zip.find("f2");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size, 70000u);
    // Only the year is compared, as the year of the date 400 days back.
    EXPECT_EQ(entry->date.date().year(), DateTime::now().date().addDays(-400).year());
    zip.extract(entry->index, dir / "f2.out");
    EXPECT_EQ(readFile(dir / "f2.out"), readFile(dir / "f2"));

    ZipArchive gone(dir / "gone.zip", ZipArchive::Mode::Create);
    gone.addFile(dir / "f3");
    fs::remove(dir / "f3");
    // The file added is gone when commit() reads it, so the commit fails with lv::Error.
    EXPECT_THROW(gone.commit(), Error);
}

}  // namespace
}  // namespace lv
