/*
 * Checks the journal's exact bytes against expectations built independently: each digest comes
 * from the sha1sum tool rather than the program's own hashing. The fixture holds a journal path in
 * a temporary folder, a ruble header and one order line. The tests cover the text of header and
 * order lines, creation of a missing journal, and recording of a broken or absent seal. They also
 * cover the once-only packet append with a failing rename, and write failures.
 */
#include "exchange/session/session_journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "exchange/keys/checksum_trailer.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// SHA-1 by coreutils' sha1sum, independent of the hashing the program uses.
std::string independentSha1(const std::string& bytes) {
    TempDir dir;
    writeFileAtomic(dir / "bytes", bytes);
    // The bytes are written to a file and that file is named to sha1sum, so Windows-1251 bytes are
    // hashed exactly as they are; the path is quoted for the shell.
    const std::string command = "sha1sum '" + (dir / "bytes").string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char out[41] = {};
    // sha1sum prints 40 lower-case hex digits before the file name. Only those are read, then
    // raised to upper case, the case the journal stores.
    const std::size_t n = pipe ? std::fread(out, 1, 40, pipe) : 0;
    if (pipe) ::pclose(pipe);
    std::string hex(out, n);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

std::string cp1251(std::string_view utf8) {
    return fromUtf8(utf8, CodePage::Cp1251);
}

// The bytes one appended line must have.
std::string sealedLine(std::string_view utf8) {
    const std::string text = cp1251(utf8);
    return text + "# " + independentSha1(text) + " #\r\n";
}

std::string withTrailer(const std::string& content) {
    // The sealed form these tests expect: the content, then "K/S: " and the SHA-1 of that content.
    return content + "K/S: " + independentSha1(content);
}

// 03:29:05 on 13.12.2026, two days after the working date, so the header shows the session time
// and the working date printed apart.
const DateTime kSession(*Date::fromYmd(2026, 12, 13), 3, 29, 5);
const Date kJournalWorkDate = *Date::fromYmd(2026, 12, 11);

TEST(SessionJournalTest, HeaderAndDocumentLinesAreExact) {
    EXPECT_EQ(rubleSessionHeader(kSession, kJournalWorkDate),
              "------ Сеанс связи с банком 13.12.2026 03:29:05 [11.12.2026] -----");
    EXPECT_EQ(currencySessionHeader(kSession, kJournalWorkDate),
              "------ Сеанс связи с банком (валюта) 13.12.2026 03:29:05 [11.12.2026] -----");
    const Date datfor = *Date::fromYmd(2026, 12, 1);
    EXPECT_EQ(
        sessionDocumentLine(kJournalWorkDate, 3, 123, Money::fromKopecks(123456), datfor, kSession),
        "# 11.12.2026 # <03><   123><        1234.56><01.12.2026><03:29:05>");
    // Amounts print from kopecks: no binary rounding, widths grow past the field.
    EXPECT_EQ(sessionDocumentLine(kJournalWorkDate, 12, 1234567,
                                  Money::fromKopecks(999999999999999), datfor, kSession),
              "# 11.12.2026 # <12><1234567><9999999999999.99><01.12.2026><03:29:05>");
    // A null DATFOR prints as "<>", and five kopecks as "0.05" padded to fifteen characters.
    EXPECT_EQ(sessionDocumentLine(kJournalWorkDate, 1, 7, Money::fromKopecks(5), Date(), kSession),
              "# 11.12.2026 # <01><     7><           0.05><><03:29:05>");
}

class SessionJournalFileTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path journal = dir / "Log.sec";
    std::string header = rubleSessionHeader(kSession, kJournalWorkDate);
    std::string line = sessionDocumentLine(kJournalWorkDate, 3, 123, Money::fromKopecks(123456),
                                           *Date::fromYmd(2026, 12, 1), kSession);
};

TEST_F(SessionJournalFileTest, MissingJournalIsCreatedAndEveryLineSealed) {
    EXPECT_EQ(AppendSessionLog(journal, header), 1);
    EXPECT_EQ(AppendSessionLog(journal, line), 1);
    // Two appends to a missing journal give exactly two sealed lines and one trailer over both,
    // with no broken-seal line.
    const std::string expected = withTrailer(sealedLine(header) + sealedLine(line));
    EXPECT_EQ(readFile(journal), expected);
    // The header's digest covers its Windows-1251 bytes only.
    EXPECT_NE(expected.find(cp1251("банком 13.12.2026 03:29:05 [11.12.2026] -----# ")),
              std::string::npos);
    std::string digest;
    // The seal written here is expected to pass VerifyChecksumTrailer.
    EXPECT_EQ(VerifyChecksumTrailer(journal, false, digest), 1);
}

TEST_F(SessionJournalFileTest, BrokenOrMissingSealIsRecordedOnceThenResealed) {
    const std::string old = sealedLine("старая строка");
    const std::string broken = cp1251(kJournalSealBrokenLine) + "\r\n";
    struct Case {
        const char* what;
        std::string before;
    } cases[] = {
        {"no trailer", old},
        {"edited after sealing", withTrailer(old) + "x"},
        {"trailer of other content", old + "K/S: " + independentSha1("other")},
    };
    // Each case overwrites the journal and then appends twice. The broken-seal line must appear
    // once, before the first new line, because the first append already reseals.
    for (const auto& c : cases) {
        writeFileAtomic(journal, c.before);
        EXPECT_EQ(AppendSessionLog(journal, header), 1) << c.what;
        EXPECT_EQ(AppendSessionLog(journal, line), 1) << c.what;
        // An edited journal's tail is no trailer, so its old trailer and the "x" stay in the body.
        // A trailer over other content is stripped, leaving only the old line.
        const std::string kept = c.before.ends_with("x") ? withTrailer(old) + "x" : old;
        EXPECT_EQ(readFile(journal),
                  withTrailer(kept + broken + sealedLine(header) + sealedLine(line)))
            << c.what;
    }
}

// A packet's lines go in as one change, once: the same lines again (a session finished a second
// time after a crash) change nothing; a write that never reaches its rename (the process killed
// there) leaves the sealed journal as it was.
TEST_F(SessionJournalFileTest, PacketLinesGoInOnceAsOneChange) {
    const std::string other =
        sessionDocumentLine(kJournalWorkDate, 4, 123, Money::fromKopecks(123456),
                            *Date::fromYmd(2026, 12, 1), kSession);
    EXPECT_TRUE(AppendSessionLogOnce(journal, {header, line}));
    // The same header and line again, or the line alone, is found at a line start, so nothing is
    // written.
    EXPECT_FALSE(AppendSessionLogOnce(journal, {header, line}));
    EXPECT_FALSE(AppendSessionLogOnce(journal, {line}));
    // The same header with another packet's line is another packet.
    EXPECT_TRUE(AppendSessionLogOnce(journal, {header, other}));
    const std::string expected =
        withTrailer(sealedLine(header) + sealedLine(line) + sealedLine(header) + sealedLine(other));
    EXPECT_EQ(readFile(journal), expected);

    // Every rename fails with EIO. The test expects this to make the append throw lv::Error and to
    // leave the journal's bytes and seal as they were.
    struct NoRename : FileOps {
        int rename(const char*, const char*) override {
            errno = EIO;
            return -1;
        }
    } torn;
    {
        FileOpsOverride scope(torn);
        EXPECT_THROW(AppendSessionLogOnce(
                         journal, {rubleSessionHeader(kSession, kJournalWorkDate),
                                   sessionDocumentLine(kJournalWorkDate, 5, 1,
                                                       Money::fromKopecks(1), Date(), kSession)}),
                     Error);
    }
    EXPECT_EQ(readFile(journal), expected);
    std::string digest;
    EXPECT_EQ(VerifyChecksumTrailer(journal, false, digest), 1);
}

TEST_F(SessionJournalFileTest, UnwritableJournalThrows) {
    EXPECT_THROW(AppendSessionLog(dir / "no-such-folder" / "Log.sec", line), Error);
    // A folder standing where the journal file should be also makes the write fail.
    fs::create_directory(journal);
    EXPECT_THROW(AppendSessionLog(journal, line), Error);
}

}  // namespace
}  // namespace lv::exchange
