/*
 * Exercises the trailer and manifest routines on real files in a temporary folder. The first
 * fixture covers single files: verify results, stripping, files left untouched on result 0, a file
 * larger than the read buffer, letter case, folders and raw loading. The second builds a key
 * medium of two small files and a manifest sealed by seal(), then checks every CheckManifestFile
 * result and that the manifest bytes never change.
 */
#include "exchange/keys/checksum_trailer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/hash.h"
#include "platform/base/tempfile.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// The tests treat this as the digest of zero bytes: a file holding only the mark and it verifies
// to 1, and sealing an empty file writes exactly that trailer.
constexpr const char* kEmptySha1 = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";

// Binary mode keeps CR LF and NUL bytes as given, and the stream truncates an existing file, so
// each case starts from exactly these bytes.
void writeTrailerBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Turns a correct digest into lower case to show the comparison is case sensitive.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class ChecksumTrailerTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir / "journal.log";
};

TEST_F(ChecksumTrailerTest, TrailerOfNoBytesVerifiesAndStripsToEmpty) {
    writeTrailerBytes(file, std::string("K/S: ") + kEmptySha1);
    ASSERT_EQ(fs::file_size(file), 45u);
    std::string digest;
    EXPECT_EQ(VerifyChecksumTrailer(file, false, digest), 1);
    EXPECT_EQ(digest, kEmptySha1);
    EXPECT_EQ(fs::file_size(file), 45u);
    EXPECT_EQ(VerifyChecksumTrailer(file, true, digest), 1);
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(ChecksumTrailerTest, DifferentTrailerIsMinusOneAndIsCutAllTheSame) {
    const std::string content = "line 1\r\nline 2\r\n";
    // Both trailers are well formed but do not match, so the result is -1 while 'digest' still
    // reports the content's real SHA-1.
    for (const std::string& sealed :
         {content + "K/S: " + lower(sha1Hex(content)),           // case matters
          content + "K/S: " + sha1Hex(content + "tampered")}) {  // another digest
        writeTrailerBytes(file, sealed);
        std::string digest;
        EXPECT_EQ(VerifyChecksumTrailer(file, false, digest), -1);
        EXPECT_EQ(digest, sha1Hex(content));
        EXPECT_EQ(readFile(file), sealed);
        EXPECT_EQ(VerifyChecksumTrailer(file, true, digest), -1);
        EXPECT_EQ(readFile(file), content);
    }
}

TEST_F(ChecksumTrailerTest, NoTrailerOrNoFileIsZeroAndChangesNothing) {
    // Each case fails a different step: 44 bytes is below the trailer size, the wrong mark fails
    // the prefix test, and "short" and "" are too small.
    const std::string cases[] = {
        std::string("K/S: ") + std::string(kEmptySha1).substr(1),  // 44 bytes
        std::string("X/S: ") + kEmptySha1,                         // wrong mark
        "short",
        "",
    };
    for (const std::string& bytes : cases) {
        writeTrailerBytes(file, bytes);
        for (bool strip : {false, true}) {
            // A sentinel shows that 'digest' is left alone when the result is 0.
            std::string digest = "untouched";
            EXPECT_EQ(VerifyChecksumTrailer(file, strip, digest), 0) << bytes;
            EXPECT_EQ(digest, "untouched");
            EXPECT_EQ(readFile(file), bytes);
        }
    }
    std::string digest;
    // A missing file gives 0 even with strip or append, and append does not create it.
    EXPECT_EQ(VerifyChecksumTrailer(dir / "missing.log", true, digest), 0);
    EXPECT_EQ(AddChecksumTrailer(dir / "missing.log", true, digest), 0);
    EXPECT_FALSE(fs::exists(dir / "missing.log"));
}

TEST_F(ChecksumTrailerTest, AddThenVerifyGivesTheSameDigest) {
    std::string content;
    // 200000 bytes exceed the 64 KiB read buffer, so the digest is fed over several reads.
    for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 131 % 256);
    writeTrailerBytes(file, content);
    std::string added;
    EXPECT_EQ(AddChecksumTrailer(file, false, added), 1);
    EXPECT_EQ(added, sha1Hex(content));
    EXPECT_EQ(readFile(file), content) << "without Append the file is only read";

    // The name differs only in letter case, so this proves the case-insensitive lookup when
    // writing.
    EXPECT_EQ(AddChecksumTrailer(dir / "JOURNAL.LOG", true, added), 1) << "letter case ignored";
    EXPECT_EQ(readFile(file), content + "K/S: " + sha1Hex(content));
    std::string verified;
    EXPECT_EQ(VerifyChecksumTrailer(file, true, verified), 1);
    EXPECT_EQ(verified, added);
    EXPECT_EQ(readFile(file), content);

    // An empty file sealed is exactly the trailer of no bytes.
    writeTrailerBytes(file, "");
    EXPECT_EQ(AddChecksumTrailer(file, true, added), 1);
    EXPECT_EQ(readFile(file), std::string("K/S: ") + kEmptySha1);
}

TEST_F(ChecksumTrailerTest, FileThatCannotBeOpenedThrows) {
    // A folder can be opened for reading, but both routines throw Error from the size check.
    fs::create_directory(dir / "folder.log");
    std::string digest;
    EXPECT_THROW(AddChecksumTrailer(dir / "folder.log", false, digest), Error);
    EXPECT_THROW(VerifyChecksumTrailer(dir / "folder.log", false, digest), Error);
}

TEST_F(ChecksumTrailerTest, LoadFileToStringReadsBytesAndMissingIsEmpty) {
    // NUL, CR LF and 0xFF show that the bytes come back unchanged; the name is looked up ignoring
    // case.
    const std::string bytes("AB\0\r\n\xFF", 6);
    writeTrailerBytes(dir / "CCryptoP.key", bytes);
    EXPECT_EQ(LoadFileToString(dir / "ccryptop.key"), bytes);
    EXPECT_EQ(LoadFileToString(dir / "missing.key"), "");
}

// A key medium: files and a manifest sealed the way the bank seals it.
class ManifestTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path manifest = dir / "Key.Sec";

    // Known contents let each entry's digest be computed with sha1Hex.
    void SetUp() override {
        writeTrailerBytes(dir / "kod0042.dbf", "key table");
        writeTrailerBytes(dir / "key00001.dbf", std::string("\x01\x02\x03", 3));
    }
    void seal(const std::string& ini) { writeTrailerBytes(manifest, ini + "K/S: " + sha1Hex(ini)); }
    std::string entry(int n, const std::string& name, const std::string& hash) {
        return "[File" + std::to_string(n) + "]\r\nFile=" + name + "\r\nHash=" + hash + "\r\n";
    }
    // The first entry is always correct, so the second entry's hash alone decides each case.
    std::string twoFiles(const std::string& secondHash) {
        return "[Security]\r\nFiles=2\r\n" + entry(1, "kod0042.dbf", sha1Hex("key table")) +
               entry(2, "key00001.dbf", secondHash);
    }
};

TEST_F(ManifestTest, Results) {
    const std::string goodHash = sha1Hex(std::string("\x01\x02\x03", 3));
    struct Case {
        const char* what;
        std::string ini;
        int expected;
    };
    // Files=0 and a missing Security section both mean no entries and give 1; Files=3 with one
    // section leaves [File2] without a name, giving 0.
    const Case cases[] = {
        {"every file matches", twoFiles(goodHash), 1},
        {"blanks around the digest", twoFiles("   " + goodHash + "\t "), 1},
        {"no files listed", "[Security]\r\nFiles=0\r\n", 1},
        {"no Security section", "[Other]\r\nA=1\r\n", 1},
        {"a digest differs", twoFiles(sha1Hex("other")), -1},
        {"a digest in lower case", twoFiles(lower(goodHash)), -1},
        {"a listed file missing", "[Security]\r\nFiles=1\r\n" + entry(1, "key00002.dbf", goodHash),
         0},
        {"an entry without a name", "[Security]\r\nFiles=1\r\n" + entry(1, "", goodHash), 0},
        {"Files counts past the sections",
         "[Security]\r\nFiles=3\r\n" + entry(1, "kod0042.dbf", sha1Hex("key table")), 0},
    };
    for (const Case& c : cases) {
        seal(c.ini);
        const std::string before = readFile(manifest);
        EXPECT_EQ(CheckManifestFile(manifest), c.expected) << c.what;
        // Even a failing case leaves the manifest intact, since the trailer is stripped from a
        // private copy.
        EXPECT_EQ(readFile(manifest), before) << c.what << ": the manifest is never changed";
    }
}

TEST_F(ManifestTest, BrokenOrMissingSeal) {
    const std::string ini = twoFiles(sha1Hex(std::string("\x01\x02\x03", 3)));
    // A well-formed trailer of other bytes gives -1; with no trailer the result is 0.
    writeTrailerBytes(manifest, ini + "K/S: " + sha1Hex(ini + "x"));
    EXPECT_EQ(CheckManifestFile(manifest), -1);
    writeTrailerBytes(manifest, ini);
    EXPECT_EQ(CheckManifestFile(manifest), 0);
    EXPECT_EQ(CheckManifestFile(dir / "missing.sec"), 0);
    seal(ini);
    EXPECT_EQ(CheckManifestFile(dir / "KEY.SEC"), 1) << "letter case ignored";
}

TEST_F(ManifestTest, ListedNamesStayInTheManifestFolder) {
    // A file outside the medium with the right digest must not be what the entry names.
    fs::create_directory(dir / "medium");
    writeTrailerBytes(dir / "outside.dbf", "outside");
    const fs::path sec = dir / "medium" / "Key.Sec";
    // The entry gives 0 although ../outside.dbf holds the listed digest: only the manifest's
    // folder is searched, and outside.dbf is not there yet.
    std::string ini = "[Security]\r\nFiles=1\r\n" + entry(1, "../outside.dbf", sha1Hex("outside"));
    writeTrailerBytes(sec, ini + "K/S: " + sha1Hex(ini));
    EXPECT_EQ(CheckManifestFile(sec), 0);
    // The base name is looked up in the manifest's folder, Windows folders included.
    writeTrailerBytes(dir / "medium" / "outside.dbf", "outside");
    // The Windows path reduces to OUTSIDE.DBF, which finds medium/outside.dbf through the
    // case-insensitive lookup, so the result is 1.
    ini = "[Security]\r\nFiles=1\r\n" + entry(1, "A:\\keys\\OUTSIDE.DBF", sha1Hex("outside"));
    writeTrailerBytes(sec, ini + "K/S: " + sha1Hex(ini));
    EXPECT_EQ(CheckManifestFile(sec), 1);
}

}  // namespace
}  // namespace lv::exchange
