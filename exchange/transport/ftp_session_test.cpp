// The FTP exchange against a real FTPS server (pyftpdlib with TLS on 127.0.0.1), with the
// server's faults switched on one at a time, and against a stock server (Debian's proftpd with
// its default TLS settings).
#include "exchange/transport/ftp_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "exchange/testing/ftps_test_server.h"
#include "exchange/testing/proftpd_test_server.h"
#include "exchange/transport/ftp_server_key.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/run_program.h"
#include "platform/base/text.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {
namespace {

using lv::test::FtpsTestServer;
namespace fs = std::filesystem;

// Records every event the exchange reports, so a test can check the reported lines, transfer
// labels and progress after a session without reading the log file.
struct RecordingEvents : FtpEvents {
    // One entry per reported line, each prefixed "ERR " or "NOTE " by entry(); has() and count()
    // search these lines.
    std::vector<std::string> lines;
    // The label of each transfer in the order the transfers began, so front() is the first file
    // the session handled.
    std::vector<std::string> labels;
    std::int64_t lastProgress = 0;
    // When set, the first progress callback raises this flag, which lets a test stop a transfer
    // while it is running; left null, progress only updates lastProgress.
    std::atomic<bool>* stopOnProgress = nullptr;
    void entry(FtpLogKind kind, const std::string& line) override {
        // The first 20 characters of each line are dropped, so the expected texts match only what
        // follows them; a line shorter than 20 characters would make substr throw
        // std::out_of_range.
        lines.push_back((kind == FtpLogKind::Err ? "ERR " : "NOTE ") + line.substr(20));
    }
    void transferStarted(const std::string& label, std::int64_t) override {
        labels.push_back(label);
    }
    void transferProgress(std::int64_t done, std::int64_t) override {
        lastProgress = done;
        // Raises the stop flag on every callback, so a stop is requested as soon as the first
        // chunk of a transfer is reported.
        if (stopOnProgress != nullptr) stopOnProgress->store(true);
    }
    bool has(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // Counts lines containing the text, so a test can check that an error repeated exactly N times
    // across files, not only that it appeared.
    int count(const std::string& text) const {
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
};

// Sets both access and modification time to t with zero nanoseconds, so a later comparison of
// whole seconds through mtimeOf is exact.
void setMtime(const fs::path& file, time_t t) {
    timespec times[2]{};
    times[0].tv_sec = t;
    times[1].tv_sec = t;
    // ASSERT_EQ in a void helper returns only from this helper, so a failure here is reported but
    // the test body goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

time_t mtimeOf(const fs::path& file) {
    struct stat st {};
    // A missing or unreadable file yields 0, which never equals the nonzero times the tests
    // expect, so an absent file fails the comparison instead of crashing.
    if (::stat(file.c_str(), &st) != 0) return 0;
    return st.st_mtim.tv_sec;
}

// Builds n bytes whose values depend on the seed, so two files of the same size with different
// seeds differ and a swapped or truncated transfer fails the byte comparison.
std::string ftpBytes(std::size_t n, char seed) {
    std::string s(n, '\0');
    // Byte i is seed plus i*7, wrapping in char; for seed 'a' (97) the first bytes are 97, 104,
    // 111, i.e. "aho".
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i * 7));
    return s;
}

// Each test gets a fresh temporary work directory holding the local Pered and Priem folders, the
// server root, certificates, log and pin file, so nothing carries over between tests.
class FtpSessionTest : public ::testing::Test {
  protected:
    // Fills the session settings for the local test server; the port is filled later by start(),
    // because the server picks it when it starts.
    void SetUp() override {
        fs::create_directories(pered());
        fs::create_directories(priem());
        s_.host = "127.0.0.1";
        s_.user = FtpsTestServer::kUser;
        s_.password = FtpsTestServer::kPassword;
        s_.peredDir = pered();
        s_.priemDir = priem();
        s_.logFile = work_ / "Log" / "SantFTPClient.log";
        s_.tls.pinFile = work_ / "Bases" / "ftpkeys.txt";
        // A short read timeout keeps a hung reply from stalling the test for long.
        s_.readTimeoutSeconds = 10;
        // The operator confirms a server key shown to him, unless a test says otherwise.
        s_.confirmServerKey = [this](const FtpServerKey& key) {
            // Every key the operator is asked about is kept in asked_, so a test can count the
            // questions and compare the shown fingerprint and pin.
            asked_.push_back(key);
            if (onAsk_) onAsk_();
            return confirm_;
        };
    }
    fs::path pered() const { return work_ / "Pered"; }
    fs::path priem() const { return work_ / "Priem"; }
    fs::path serverRoot() const { return work_ / "server"; }

    // Starts the pyftpdlib FTPS server with the given fault switches over serverRoot() and points
    // the settings at its port; the caller must keep the returned object alive for as long as the
    // server is used.
    std::unique_ptr<FtpsTestServer> start(std::vector<std::string> switches = {}) {
        auto server =
            std::make_unique<FtpsTestServer>(serverRoot(), work_ / "cert", std::move(switches));
        s_.port = server->port();
        return server;
    }
    // Runs one full session with fresh events, so has() and count() see only this session's lines;
    // the log file, by contrast, accumulates across runs unless removed.
    FtpResult run() {
        events_ = RecordingEvents{};
        return runFtpExchange(s_, events_, stop_);
    }
    // The log is read back from code page 1251 to UTF-8 so the Russian literals in the tests can
    // be searched in it.
    std::string log() const { return toUtf8(readFile(s_.logFile), CodePage::Cp1251); }

    TempDir work_;
    FtpSessionSettings s_;
    std::vector<FtpServerKey> asked_;
    // Answer given when a server key is shown for confirmation; tests set it to false to check
    // that a refused key stops the session before login.
    bool confirm_ = true;
    // Optional hook called at the moment of the question, used to inspect the server's state
    // before the operator answers.
    std::function<void()> onAsk_;
    RecordingEvents events_;
    // Shared stop flag passed to every run; a test or a callback sets it to abort the session, and
    // it must be reset before the next run.
    std::atomic<bool> stop_{false};
};

TEST_F(FtpSessionTest, UploadsVerifiedAndTimedDownloadsVerifiedAndDeleted) {
    auto server = start();
    // The .MSN file and the .m01 payment are both uploaded; the test expects them sent in name
    // order, "00420000.MSN" before "00420001.m01".
    writeFileAtomic(pered() / "00420001.m01", ftpBytes(300000, 'a'));
    writeFileAtomic(pered() / "00420000.MSN", "id");
    setMtime(pered() / "00420001.m01", 1700000000);
    // Files in the server's PERED folder are the downloads; the mtime set below must arrive
    // unchanged on the local copy.
    writeFileAtomic(server->dir("PERED") / "0042abc.f01", ftpBytes(5000, 'x'));
    writeFileAtomic(server->dir("PERED") / "00420007.txt", "from the bank");
    setMtime(server->dir("PERED") / "0042abc.f01", 1600000000);
    // With requestBankDirectory set, the file in BNK is fetched as well but, unlike PERED files,
    // stays on the server.
    writeFileAtomic(server->dir("BNK") / "bnkseek.zip", "directory");
    s_.requestBankDirectory = true;

    const FtpResult r = run();
    EXPECT_EQ(r.errors, 0) << ::testing::PrintToString(events_.lines);
    EXPECT_EQ(r.message, "Сеанc связи завершен успешно");
    // Sent names are reported in name order; "00420000.MSN" sorts before "00420001.m01", which
    // also makes it the first transfer label checked below.
    EXPECT_EQ(r.sent, (std::vector<std::string>{"00420000.MSN", "00420001.m01"}));
    EXPECT_TRUE(r.notSent.empty());
    EXPECT_TRUE(fs::is_empty(pered()));
    // Taken for processing by the bank, with the client's time.
    EXPECT_EQ(readFile(server->dir("POST") / "00420001.m01"), ftpBytes(300000, 'a'));
    // The uploaded file keeps the client's time, because the session sets it on the server after
    // verifying the checksum.
    EXPECT_EQ(mtimeOf(server->dir("POST") / "00420001.m01"), 1700000000);
    EXPECT_TRUE(fs::is_empty(server->dir("PRIEM")));
    // Received, verified, timed and gone from the server; the bank directory stays there.
    EXPECT_EQ(readFile(priem() / "0042abc.f01"), ftpBytes(5000, 'x'));
    EXPECT_EQ(mtimeOf(priem() / "0042abc.f01"), 1600000000);
    EXPECT_TRUE(fs::is_empty(server->dir("PERED")));
    EXPECT_EQ(readFile(priem() / "bnkseek.zip"), "directory");
    EXPECT_TRUE(fs::exists(server->dir("BNK") / "bnkseek.zip"));
    EXPECT_TRUE(events_.has("Соответствие исходного и переданного файлов (00420001.m01)"));
    EXPECT_TRUE(events_.has("Соответствие исходного и принятого файлов (0042abc.f01)"));
    EXPECT_TRUE(events_.has("Сеанс связи завершен: 127.0.0.1"));
    EXPECT_EQ(events_.labels.front(), "Идет передача данных 00420000.MSN");

    const std::string text = log();
    // The password must never be written to the log; the PASS line appears masked as asterisks
    // instead.
    EXPECT_EQ(text.find(FtpsTestServer::kPassword), std::string::npos);
    EXPECT_NE(text.find("PASS ***** <EOL>"), std::string::npos);
    EXPECT_NE(text.find("SEND "), std::string::npos);
    EXPECT_NE(text.find("|              Новый сеанс связи              |<EOL>\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("AUTH TLS"), std::string::npos);
    EXPECT_NE(text.find("PROT P"), std::string::npos);
    EXPECT_NE(text.find("SITE COPY_POST 00420001.m01"), std::string::npos);
    EXPECT_NE(text.find("XSHA256 00420001.m01"), std::string::npos);
    // The MFMT argument is the local mtime 1700000000 written as a UTC timestamp, the same value
    // the server copy is checked against above.
    EXPECT_NE(text.find("MFMT 20231114221320 00420001.m01"), std::string::npos);
}

TEST_F(FtpSessionTest, EachChecksumCommandVerifies) {
    // One server per checksum command, each limited to that command, so every verification path is
    // exercised; the server object is destroyed at the end of each iteration.
    for (const char* cmd : {"XCRC", "XMD5", "XSHA1"}) {
        SCOPED_TRACE(cmd);
        auto server = start({"--only-checksum", cmd});
        // The seed is the command's second letter, 'C', 'M' or 'S', so each iteration uploads
        // different bytes.
        writeFileAtomic(pered() / "00420001.m01", ftpBytes(70000, cmd[1]));
        const FtpResult r = run();
        EXPECT_EQ(r.errors, 0) << ::testing::PrintToString(events_.lines);
        EXPECT_EQ(r.sent, std::vector<std::string>{"00420001.m01"});
        EXPECT_NE(log().find(std::string(cmd) + " 00420001.m01"), std::string::npos);
    }
}

TEST_F(FtpSessionTest, ActiveModeSettingStillTransfersOverProtectedPassiveConnections) {
    auto server = start();
    // Active mode is requested, yet the expectations below require PASV and no PORT, with a note
    // that active mode is not used.
    s_.passive = false;
    writeFileAtomic(pered() / "00420001.m01", ftpBytes(20000, 'k'));
    writeFileAtomic(server->dir("PERED") / "0042answer.txt", "answer");
    const FtpResult r = run();
    EXPECT_EQ(r.errors, 0) << ::testing::PrintToString(events_.lines);
    EXPECT_EQ(r.sent, std::vector<std::string>{"00420001.m01"});
    EXPECT_EQ(r.received, std::vector<std::string>{"0042answer.txt"});
    EXPECT_TRUE(events_.has("Активный режим не используется"));
    EXPECT_NE(log().find("SEND "), std::string::npos);
    EXPECT_EQ(log().find("PORT "), std::string::npos);
    EXPECT_NE(log().find("PASV"), std::string::npos);
}

// The server reports a wrong checksum for every file, so both the upload and the download fail
// verification: errors are 2, one each way.
TEST_F(FtpSessionTest, ChecksumMismatchKeepsTheLocalFileAndRemovesTheOtherCopy) {
    auto server = start({"--corrupt-checksum"});
    writeFileAtomic(pered() / "00420001.m01", "payment");
    writeFileAtomic(server->dir("PERED") / "0042answer.txt", "answer");
    const FtpResult r = run();
    EXPECT_EQ(r.errors, 2);
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    EXPECT_TRUE(r.sent.empty());
    EXPECT_TRUE(fs::exists(pered() / "00420001.m01"));
    // Neither PRIEM nor POST keeps the unverified upload: the server copy is removed while the
    // local file stays for the next session.
    EXPECT_TRUE(fs::is_empty(server->dir("PRIEM")));
    EXPECT_TRUE(fs::is_empty(server->dir("POST")));
    EXPECT_TRUE(events_.has("ERR НЕСООТВЕТСТВИЕ исходного и переданного файлов (00420001.m01)!"));
    EXPECT_TRUE(events_.has("ERR НЕСООТВЕТСТВИЕ исходного и принятого файлов (0042answer.txt)!"));
    // The download stays on the server for the next session.
    EXPECT_FALSE(fs::exists(priem() / "0042answer.txt"));
    EXPECT_TRUE(fs::exists(server->dir("PERED") / "0042answer.txt"));
    EXPECT_EQ(r.message, "Сеанc связи завершен. Ошибок - 2. Смотри протокол!");
}

// The server rejects SITE COPY_POST, so the upload cannot be handed over; the file is removed from
// the server and stays in Pered.
TEST_F(FtpSessionTest, RefusedCopyPostKeepsThePaymentForTheNextSession) {
    auto server = start({"--refuse-copy-post"});
    writeFileAtomic(pered() / "00420001.m01", "payment");
    const FtpResult r = run();
    EXPECT_EQ(r.errors, 1) << ::testing::PrintToString(events_.lines);
    EXPECT_TRUE(events_.has("ERR Ошибка перемещения файла на сервере - 550 COPY_POST refused."));
    EXPECT_TRUE(events_.has("Пытаюсь удалить необработанный файл: 00420001.m01 с сервера"));
    EXPECT_TRUE(fs::exists(pered() / "00420001.m01"));
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    EXPECT_TRUE(fs::is_empty(server->dir("PRIEM")));
}

// Without MFMT on the server, the time is set with a two-argument MDTM carrying the same UTC
// timestamp for 1500000000.
TEST_F(FtpSessionTest, WithoutMfmtTheTimeIsSetWithMdtm) {
    auto server = start({"--no-mfmt"});
    writeFileAtomic(pered() / "00420001.m01", "payment");
    setMtime(pered() / "00420001.m01", 1500000000);
    const FtpResult r = run();
    EXPECT_EQ(r.errors, 0) << ::testing::PrintToString(events_.lines);
    EXPECT_NE(log().find("MDTM 20170714024000 00420001.m01"), std::string::npos);
    EXPECT_EQ(log().find("MFMT "), std::string::npos);
    EXPECT_EQ(mtimeOf(server->dir("POST") / "00420001.m01"), 1500000000);
}

// The server rejects every DELE: each downloaded file is verified, the deletion fails, and the
// local copy is removed so the file comes again next session.
TEST_F(FtpSessionTest, RefusedDeleEndsThatFileOnlyAndTheSessionGoesOn) {
    auto server = start({"--refuse-dele"});
    writeFileAtomic(server->dir("PERED") / "0042a.txt", "a");
    writeFileAtomic(server->dir("PERED") / "0042b.txt", "b");
    writeFileAtomic(server->dir("BNK") / "bnkseek.zip", "directory");
    s_.requestBankDirectory = true;
    const FtpResult r = run();
    // Each file is fetched, refused its deletion, and removed here to come again next time.
    EXPECT_EQ(events_.count("ERR Ошибка удаления файла на сервере: 550 Deletion refused."), 2)
        << ::testing::PrintToString(events_.lines);
    // The second file was still fetched and verified, so the first refusal did not end the
    // session.
    EXPECT_TRUE(events_.has("Соответствие исходного и принятого файлов (0042b.txt)"));
    EXPECT_FALSE(fs::exists(priem() / "0042a.txt"));
    EXPECT_FALSE(fs::exists(priem() / "0042b.txt"));
    EXPECT_TRUE(fs::exists(server->dir("PERED") / "0042a.txt"));
    // The connection stood: the bank directory still came.
    EXPECT_EQ(events_.count("Отсутствует соединение"), 0);
    EXPECT_EQ(readFile(priem() / "bnkseek.zip"), "directory");
    // Two errors, one per refused DELE; only the bank directory, which needs no deletion, counts
    // as received.
    EXPECT_EQ(r.errors, 2);
    EXPECT_EQ(r.received, std::vector<std::string>{"bnkseek.zip"});
}

TEST_F(FtpSessionTest, BrokenUploadIsRemovedFromTheServerAndTheNextFileStillGoes) {
    // The server breaks the STOR of the first file only, replying 552, so the upload of the second
    // file shows the session recovers.
    auto server = start({"--break-stor", "00420001.m01"});
    writeFileAtomic(pered() / "00420001.m01", ftpBytes(50000, 'p'));
    writeFileAtomic(pered() / "00420002.m01", ftpBytes(40000, 'r'));
    writeFileAtomic(server->dir("PERED") / "0042answer.txt", "answer");
    const FtpResult r = run();
    EXPECT_TRUE(events_.has("ERR Ошибка передачи: 552 Quota exceeded, transfer aborted."))
        << ::testing::PrintToString(events_.lines);
    EXPECT_TRUE(events_.has("Пытаюсь удалить необработанный файл: 00420001.m01 с сервера"));
    // The partial upload is deleted from the server's PRIEM, and the local file stays unchanged
    // for the next session.
    EXPECT_FALSE(fs::exists(server->dir("PRIEM") / "00420001.m01"));
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    EXPECT_EQ(readFile(pered() / "00420001.m01"), ftpBytes(50000, 'p'));
    EXPECT_EQ(r.sent, std::vector<std::string>{"00420002.m01"});
    EXPECT_EQ(readFile(server->dir("POST") / "00420002.m01"), ftpBytes(40000, 'r'));
    EXPECT_EQ(r.received, std::vector<std::string>{"0042answer.txt"});
    EXPECT_EQ(r.errors, 1);
}

TEST_F(FtpSessionTest, DownloadNeverLiesUnderItsOwnNameUntilVerified) {
    auto server = start();
    writeFileAtomic(server->dir("PERED") / "0042big.txt", ftpBytes(3000000, 'd'));
    // What a killed session left behind.
    fs::create_directories(priem() / ".part");
    writeFileAtomic(priem() / ".part" / "0042old.txt", "half");
    std::vector<std::string> seen;
    // The checkpoint fires while a download is in progress: the file must exist only under .part,
    // the stale leftover must be gone, and setting stop_ aborts the transfer.
    s_.checkpoint = [&](std::string_view point, const std::string& name) {
        if (point != "download") return;
        seen.push_back(name);
        EXPECT_FALSE(fs::exists(priem() / name));
        EXPECT_TRUE(fs::exists(priem() / ".part" / name));
        EXPECT_FALSE(fs::exists(priem() / ".part" / "0042old.txt"));
        // Stopping here makes the first run end with the download unfinished, which is what the
        // checks after run() examine.
        stop_ = true;
    };
    FtpResult r = run();
    EXPECT_EQ(seen, std::vector<std::string>{"0042big.txt"});
    EXPECT_TRUE(events_.has("ERR Ошибка приема: Сеанс прерван оператором"));
    EXPECT_TRUE(r.received.empty());
    EXPECT_FALSE(fs::exists(priem() / "0042big.txt"));
    EXPECT_FALSE(fs::exists(priem() / ".part"));
    EXPECT_TRUE(fs::exists(server->dir("PERED") / "0042big.txt"));

    // The flag must be cleared and the checkpoint removed, otherwise the second run would stop at
    // the same point.
    stop_ = false;
    s_.checkpoint = nullptr;
    r = run();
    EXPECT_EQ(r.errors, 0) << ::testing::PrintToString(events_.lines);
    EXPECT_EQ(readFile(priem() / "0042big.txt"), ftpBytes(3000000, 'd'));
}

TEST_F(FtpSessionTest, ConnectionDroppedMidRunFailsEveryLaterStep) {
    // Login, CLNT, FEAT, then the first upload's commands: the connection goes during them.
    auto server = start({"--drop-after", "8"});
    for (const char* n : {"00420001.m01", "00420002.m01", "00420003.m01"}) {
        writeFileAtomic(pered() / n, n);
    }
    const FtpResult r = run();
    EXPECT_TRUE(r.sent.empty()) << ::testing::PrintToString(events_.lines);
    EXPECT_EQ(r.notSent.size(), 3U);
    for (const char* n : {"00420001.m01", "00420002.m01", "00420003.m01"}) {
        EXPECT_TRUE(fs::exists(pered() / n));
    }
    // At least one "no connection" error per upload, and more errors in total, because the later
    // steps fail as well.
    EXPECT_GE(events_.count("ERR Отсутствует соединение с 127.0.0.1"), 3);
    EXPECT_GT(r.errors, 3);
}

TEST_F(FtpSessionTest, BundleIsUnpackedAndHostileNamesAreSkipped) {
    auto server = start();
    const fs::path zip = work_ / "0042data.zip";
    {
        // The bundle holds a plain file, a file under a subfolder, and a zip whose name fits the
        // file mask.
        ZipArchive z(zip, ZipArchive::Mode::Create);
        z.addBytes("one", "0042one.txt");
        z.addBytes("inner", "sub/0042inner.txt");
        z.addBytes("zip", "00420002.zip");
        z.commit();
    }
    // The bundle is stored on the server under an upper-case name; the expected log line uses that
    // name.
    copyFile(zip, server->dir("PERED") / "0042DATA.ZIP");
    // Names a listing may carry on a Unix server.
    writeFileAtomic(server->dir("PERED") / "..\\evil.txt", "x");
    writeFileAtomic(server->dir("PERED") / "C:evil.txt", "x");
    const FtpResult r = run();
    EXPECT_TRUE(events_.has("Распаковываю архив - 0042DATA.ZIP"));
    EXPECT_TRUE(events_.has("2 - файл(ов) извлечены из архива"));
    EXPECT_TRUE(
        events_.has("ERR Недопустимое имя файла в архиве 0042DATA.ZIP: \"sub/0042inner.txt\""));
    EXPECT_TRUE(events_.has("ERR Недопустимое имя файла на сервере: \"..\\evil.txt\""));
    EXPECT_TRUE(events_.has("ERR Недопустимое имя файла на сервере: \"C:evil.txt\""));
    // Three errors: the subfolder entry in the archive and the two server names with a backslash
    // path and a drive prefix.
    EXPECT_EQ(r.errors, 3);
    EXPECT_EQ(readFile(priem() / "0042one.txt"), "one");
    // The bundle and the zip files of the mask are gone; nothing was written outside Priem.
    EXPECT_FALSE(fs::exists(priem() / "0042DATA.ZIP"));
    EXPECT_FALSE(fs::exists(priem() / "00420002.zip"));
    EXPECT_FALSE(fs::exists(priem() / "sub"));
    EXPECT_FALSE(fs::exists(work_ / "evil.txt"));
    EXPECT_EQ(r.received, std::vector<std::string>{"0042one.txt"});
}

// The first session asks once and stores the pin; a later server with a new certificate under the
// same stored pin must be refused before USER or PASS are sent.
TEST_F(FtpSessionTest, ServerKeyIsPinnedAndAChangedKeyIsRefusedBeforeThePassword) {
    {
        // The inner block ends with the server's destruction, before its certificate is replaced.
        auto server = start();
        EXPECT_EQ(run().errors, 0) << ::testing::PrintToString(events_.lines);
        EXPECT_TRUE(events_.has("Ключ сервера 127.0.0.1:"));
    }
    // The key shown to the operator is the certificate's, as openssl shows its fingerprint; the
    // pin is libcurl's, and openssl computes the same from the certificate.
    ASSERT_EQ(asked_.size(), 1u);
    // The server id is host and port joined with a colon; the pin file is keyed by this id.
    EXPECT_EQ(asked_[0].serverId, "127.0.0.1:" + std::to_string(s_.port));
    const auto pin = readServerPin(s_.tls.pinFile, "127.0.0.1:" + std::to_string(s_.port));
    ASSERT_TRUE(pin);
    // The stored pin must equal the pin computed from the server's certificate file.
    EXPECT_EQ(pin, publicKeyPinOfPem(readFile(work_ / "cert" / "cert.pem")));
    EXPECT_EQ(asked_[0].pin, *pin);
    TempFile fingerprint;
    // openssl writes the certificate's SHA-256 fingerprint to a temporary file, which must match
    // the fingerprint shown to the operator.
    ASSERT_EQ(lv::test::runQuietly({"/bin/sh", "-c",
                                    "openssl x509 -noout -fingerprint -sha256 -in '" +
                                        (work_ / "cert" / "cert.pem").string() + "' > '" +
                                        fingerprint.path().string() + "'"}),
              0);
    EXPECT_EQ(trim(readFile(fingerprint.path()), Blanks::Whitespace),
              "sha256 Fingerprint=" + asked_[0].fingerprint);

    // Removing the cert folder makes the next server create a new certificate, so its key no
    // longer matches the stored pin.
    fs::remove_all(work_ / "cert");  // a new key
    auto server = std::make_unique<FtpsTestServer>(serverRoot(), work_ / "cert");
    // The old pin is stored under the new server's id, so the client has a remembered key that the
    // new server does not show.
    writeServerPin(s_.tls.pinFile, "127.0.0.1:" + std::to_string(server->port()), *pin);
    s_.port = server->port();
    writeFileAtomic(pered() / "00420001.m01", "payment");
    // The log is removed so the USER and PASS checks below look only at this session.
    fs::remove(s_.logFile);
    const FtpResult r = run();
    EXPECT_TRUE(events_.has("ERR Ошибка соединения: Ключ сервера 127.0.0.1:"));
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    EXPECT_EQ(log().find("USER "), std::string::npos);
    EXPECT_EQ(log().find("PASS "), std::string::npos);
    // Still one question in total: a key that differs from the stored one is refused without
    // asking.
    EXPECT_EQ(asked_.size(), 1u);  // a changed key is not asked about: it is refused
}

// Debian's proftpd with no key of it remembered: nothing of the login reaches it before the
// operator confirmed the key, and nothing at all when he refuses or when the key stored for it
// or given in the settings is not the one it shows.
TEST_F(FtpSessionTest, StockServerGetsNoLoginBeforeItsKeyIsConfirmed) {
    // The test needs proftpd installed and fails outright when it is absent.
    ASSERT_TRUE(lv::test::ProftpdTestServer::available()) << "scripts/deps.sh installs proftpd";
    lv::test::ProftpdTestServer server(serverRoot(), work_ / "cert");
    s_.port = server.port();
    const std::string id = "127.0.0.1:" + std::to_string(server.port());
    writeFileAtomic(pered() / "00420001.m01", "payment");
    // True once the server's own command log contains USER or PASS; used to prove no login reached
    // the server before the key was accepted.
    const auto loginCommands = [&] {
        const std::string commands = server.commandLog();
        return commands.find("USER") != std::string::npos ||
               commands.find("PASS") != std::string::npos;
    };

    // Refused: the server saw the TLS negotiation at most; the file stays, no key is kept.
    confirm_ = false;
    // With confirm_ false the question is asked once, the session ends, and no pin is written for
    // this id.
    FtpResult r = run();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(asked_[0].fingerprint.empty());
    EXPECT_TRUE(events_.has("не подтвержден оператором. Соединение отклонено, пароль не передан"))
        << ::testing::PrintToString(events_.lines);
    EXPECT_FALSE(loginCommands()) << server.commandLog();
    EXPECT_NE(server.commandLog().find("AUTH TLS"), std::string::npos) << server.commandLog();
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    EXPECT_FALSE(readServerPin(s_.tls.pinFile, id));

    // A line of the server without its key, or with a damaged one: refused as a changed key,
    // before any connection, without a question.
    fs::create_directories(s_.tls.pinFile.parent_path());
    // Three broken pin lines for this id: no key, a trailing blank only, and a malformed pin; each
    // must be refused without asking.
    for (const std::string& line : {id + "\n", id + " \n", id + " sha256//notakey\n"}) {
        SCOPED_TRACE(line);
        writeFileAtomic(s_.tls.pinFile, line);
        r = run();
        EXPECT_TRUE(events_.has("записан не полностью. Соединение отклонено, пароль не передан"))
            << ::testing::PrintToString(events_.lines);
        EXPECT_EQ(asked_.size(), 1u);
        EXPECT_FALSE(loginCommands()) << server.commandLog();
        EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    }
    fs::remove(s_.tls.pinFile);

    // A key given in the settings that the server does not show: refused without a question.
    s_.tls.expectedKey = "AB:" + std::string(asked_[0].fingerprint.substr(3));
    // The fingerprint with its first byte replaced by "AB" could equal the real one if it already
    // began with "AB"; then the first character becomes 'C', so "AB:12:..." turns into "CB:12:..."
    // and always differs.
    if (s_.tls.expectedKey == asked_[0].fingerprint) s_.tls.expectedKey[0] = 'C';
    r = run();
    EXPECT_TRUE(events_.has("не совпадает с заданным в настройках"))
        << ::testing::PrintToString(events_.lines);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(loginCommands()) << server.commandLog();

    // Confirmed: at the moment of the question the server has still seen no login; then the
    // session runs and the key is remembered, and the next session asks no more.
    s_.tls.expectedKey.clear();
    confirm_ = true;
    // Starts true, so if the question were never asked the EXPECT_FALSE below would fail.
    bool loginBeforeAnswer = true;
    // Records, at the moment of the question, whether the server has already seen a login command.
    onAsk_ = [&] { loginBeforeAnswer = loginCommands(); };
    r = run();
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_FALSE(loginBeforeAnswer);
    EXPECT_EQ(r.errors, 0) << ::testing::PrintToString(events_.lines) << server.logs();
    EXPECT_EQ(r.sent, std::vector<std::string>{"00420001.m01"});
    EXPECT_TRUE(loginCommands());
    // The confirmed key is stored, and the next run asks no second question.
    EXPECT_EQ(readServerPin(s_.tls.pinFile, id), asked_[1].pin);
    writeFileAtomic(pered() / "00420002.m01", "payment 2");
    EXPECT_EQ(run().errors, 0);
    EXPECT_EQ(asked_.size(), 2u);

    // The key the bank gave, in either form, takes a server not remembered yet without a
    // question; a malformed value takes none.
    for (const std::string& given :
         {asked_[1].pin, asked_[1].fingerprint, " " + lowerAscii(asked_[1].fingerprint) + " "}) {
        // The key given in the settings is accepted as a pin, as a fingerprint, or as a
        // fingerprint in lower case with surrounding blanks; each is stored as the pin without a
        // question.
        SCOPED_TRACE(given);
        fs::remove(s_.tls.pinFile);
        s_.tls.expectedKey = given;
        EXPECT_EQ(run().errors, 0) << ::testing::PrintToString(events_.lines);
        EXPECT_EQ(asked_.size(), 2u);
        EXPECT_EQ(readServerPin(s_.tls.pinFile, id), asked_[1].pin);
    }
    // A pin with a broken value and a fingerprint too short to be one must not match the server
    // key.
    for (const std::string& bad : {std::string("sha256//x"), std::string("12:34")}) {
        FtpServerKey key = asked_[1];
        EXPECT_FALSE(serverKeyMatches(key, bad)) << bad;
    }
}

TEST_F(FtpSessionTest, ServerVerifiedAgainstACertificateFile) {
    auto server = start();
    // A CA file that holds the server's own certificate verifies it, and then no pin file is
    // written.
    s_.tls.caFile = work_ / "cert" / "cert.pem";
    EXPECT_EQ(run().errors, 0) << ::testing::PrintToString(events_.lines);
    EXPECT_FALSE(fs::exists(s_.tls.pinFile));
    // A server the file does not vouch for.
    TempDir other;
    lv::test::makeTestCertificate(other.path());
    // A certificate made separately does not vouch for the running server, so the connection
    // fails.
    s_.tls.caFile = other / "cert.pem";
    EXPECT_TRUE(run().errors > 0);
    EXPECT_TRUE(events_.has("ERR Ошибка соединения: "));
}

TEST_F(FtpSessionTest, UnsupportedProxyKindSendsNothing) {
    // No server is started on port 1; the unsupported proxy kind must fail before any connection
    // is attempted.
    s_.port = 1;
    s_.proxy.kind = FtpProxyKind::CustomProxy;
    s_.proxy.password = "proxy-secret";
    writeFileAtomic(pered() / "00420001.m01", "payment");
    const FtpResult r = run();
    EXPECT_TRUE(events_.has(
        "ERR Ошибка соединения: вход через прокси-сервер вида CustomProxy (9) не поддерживается"));
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    // Login, transfer mode, PRIEM, PERED: no connection for each.
    EXPECT_EQ(events_.count("ERR Отсутствует соединение с 127.0.0.1"), 4);
    // Five errors: the proxy refusal plus four "no connection" errors for login, transfer mode,
    // PRIEM and PERED.
    EXPECT_EQ(r.errors, 5);
}

TEST_F(FtpSessionTest, StopEndsTheRunningTransfer) {
    auto server = start();
    writeFileAtomic(pered() / "00420001.m01", ftpBytes(4000000, 'q'));
    // The stop flag is armed before the session, so the first progress callback of the large
    // upload requests a stop.
    events_.stopOnProgress = &stop_;
    RecordingEvents* ev = &events_;
    // run() would replace events_ and lose the stopOnProgress pointer, so the exchange is called
    // directly.
    const FtpResult r = runFtpExchange(s_, *ev, stop_);
    EXPECT_TRUE(ev->has("ERR Ошибка передачи: Сеанс прерван оператором"));
    EXPECT_TRUE(fs::exists(pered() / "00420001.m01"));
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
}

// Debian's proftpd as it ships: a data connection must resume the control connection's TLS
// session, an empty file or a name with a blank gets 501 to the checksum commands, SIZE is
// refused in ASCII mode. Two sessions one after the other, several files each way.
TEST_F(FtpSessionTest, StockServerTakesSeveralFilesEachWayInEverySession) {
    // Same requirement as the other stock-server tests: proftpd must be installed.
    ASSERT_TRUE(lv::test::ProftpdTestServer::available()) << "scripts/deps.sh installs proftpd";
    lv::test::ProftpdTestServer server(serverRoot(), work_ / "cert");
    s_.port = server.port();
    // The bank directory is requested in both sessions, and the BNK file must stay on the server
    // each time.
    s_.requestBankDirectory = true;
    // The uploads include an empty file and a name with a blank, which this server answers with
    // 501 to checksum commands.
    const std::vector<std::pair<std::string, std::string>> up = {
        {"00420000.MSN", "id"},
        {"00420001.m01", ftpBytes(300000, 'a')},
        {"00420002.m01", ftpBytes(70000, 'b')},
        {"00420003.m01", ""},
        {"0042 with blank.m01", ftpBytes(1000, 'c')},
    };
    // The downloads cover an empty file, a name with a blank inside, and one with a trailing blank
    // that must be kept as listed.
    const std::vector<std::pair<std::string, std::string>> down = {
        {"0042abc.f01", ftpBytes(250000, 'x')},
        {"00420007.txt", "from the bank"},
        {"0042empty.txt", ""},
        {"0042 blank.txt", ftpBytes(3000, 'y')},
        // Taken as listed, the blank at its end kept.
        {"0042tail.txt ", ftpBytes(2000, 't')},
    };
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        // Each session's files differ; empty ones stay empty.
        const auto tagged = [&](const std::string& body) {
            // Non-empty bodies get the session digit appended, for instance "id" becomes "id1" in
            // session 1, so the second session's files differ while empty files stay empty.
            return body.empty() ? body : body + static_cast<char>('0' + session);
        };
        std::vector<std::string> sentNames;
        for (const auto& [name, body] : up) {
            writeFileAtomic(pered() / name, tagged(body));
            sentNames.push_back(name);
        }
        // Sent names are expected sorted; the blank (0x20) sorts before '0', so "0042 with
        // blank.m01" comes first.
        std::sort(sentNames.begin(), sentNames.end());
        for (const auto& [name, body] : down) {
            writeFileAtomic(server.dir("PERED") / name, tagged(body));
        }
        setMtime(server.dir("PERED") / "0042abc.f01", 1600000000);
        writeFileAtomic(server.dir("BNK") / "bnkseek.zip", tagged("directory"));
        // A subfolder in PERED must be skipped with a note and left on the server.
        fs::create_directories(server.dir("PERED") / "archive");

        const FtpResult r = run();
        // ASSERT ends the test on errors, so later checks don't pile up on a broken session.
        ASSERT_EQ(r.errors, 0) << ::testing::PrintToString(events_.lines) << server.logs();
        EXPECT_EQ(r.sent, sentNames);
        EXPECT_TRUE(r.notSent.empty());
        EXPECT_TRUE(fs::is_empty(pered()));
        // COPY_POST leaves them in PRIEM on this server: byte for byte what was sent.
        for (const auto& [name, body] : up) {
            EXPECT_EQ(readFile(server.dir("PRIEM") / name), tagged(body)) << name;
        }
        for (const auto& [name, body] : down) {
            EXPECT_EQ(readFile(priem() / name), tagged(body)) << name;
            EXPECT_FALSE(fs::exists(server.dir("PERED") / name)) << name;
        }
        EXPECT_EQ(mtimeOf(priem() / "0042abc.f01"), 1600000000);
        EXPECT_EQ(readFile(priem() / "bnkseek.zip"), tagged("directory"));
        EXPECT_TRUE(fs::exists(server.dir("BNK") / "bnkseek.zip"));
        EXPECT_TRUE(fs::is_directory(server.dir("PERED") / "archive"));
        EXPECT_TRUE(events_.has("NOTE Пропускаем каталог на сервере: archive"));
        EXPECT_TRUE(events_.has("Сервер не дал контрольную сумму файла 00420003.m01"));
        EXPECT_TRUE(events_.has("Сервер не дал контрольную сумму файла 0042empty.txt"));
        EXPECT_TRUE(
            events_.has("Соответствие исходного и переданного файлов (0042 with blank.m01)"));
        EXPECT_TRUE(events_.has("Соответствие исходного и принятого файлов (0042 blank.txt)"));
        EXPECT_FALSE(fs::exists(priem() / ".part"));
        // Priem is emptied so the second session's files are checked without the first session's
        // copies.
        for (const auto& f : fs::directory_iterator(priem())) fs::remove(f.path());
    }
    const std::string text = log();
    EXPECT_NE(text.find("SITE COPY_POST 00420001.m01"), std::string::npos);
    EXPECT_NE(text.find("XSHA512 00420001.m01"), std::string::npos);
    EXPECT_EQ(text.find(FtpsTestServer::kPassword), std::string::npos);
}

TEST_F(FtpSessionTest, StockServerRefusingCopyPostKeepsTheFileAndTheSessionGoesOn) {
    // proftpd itself answers 550 to COPY_POST when the file is gone; the test removes the file to
    // provoke that reply.
    lv::test::ProftpdTestServer server(serverRoot(), work_ / "cert");
    s_.port = server.port();
    // The server answers COPY_POST 550 for a file that is no longer there: one taken away
    // between the time set and COPY_POST, as a server's own cleaner might do.
    writeFileAtomic(pered() / "00420001.m01", "first");
    writeFileAtomic(pered() / "00420002.m01", "second");
    writeFileAtomic(server.dir("PERED") / "0042answer.txt", "answer");
    // The file is taken away as the COPY_POST step starts.
    bool removed = false;
    // Removes the first upload's server copy when the session logs that it is moving that file;
    // the done flag limits this to one removal.
    struct Remover : RecordingEvents {
        fs::path victim;
        bool* done = nullptr;
        void entry(FtpLogKind kind, const std::string& line) override {
            RecordingEvents::entry(kind, line);
            if (!*done && line.find("Перемещаем файл: 00420001.m01") != std::string::npos) {
                fs::remove(victim);
                *done = true;
            }
        }
    } events;
    // The victim is the server's PRIEM copy, the file COPY_POST would work on.
    events.victim = server.dir("PRIEM") / "00420001.m01";
    events.done = &removed;
    const FtpResult r = runFtpExchange(s_, events, stop_);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(events.has("ERR Ошибка перемещения файла на сервере - 550"))
        << ::testing::PrintToString(events.lines);
    EXPECT_EQ(r.notSent, std::vector<std::string>{"00420001.m01"});
    EXPECT_TRUE(fs::exists(pered() / "00420001.m01"));
    EXPECT_EQ(r.sent, std::vector<std::string>{"00420002.m01"});
    EXPECT_EQ(readFile(server.dir("PRIEM") / "00420002.m01"), "second");
    EXPECT_EQ(r.received, std::vector<std::string>{"0042answer.txt"});
    // The 550 ends that file only; no "no connection" error appears, so the connection stayed
    // open.
    EXPECT_EQ(events.count("Отсутствует соединение"), 0);
}

// A transfer the stock server refuses (550) ends that file only: the other files of the session
// go on in the same connection, and each reply is read for its own command (a reply read one
// command late would, for instance, take a DELE for done). The fault was intermittent (about
// half the runs), so each case runs many sessions.
constexpr int kRefusalRuns = 10;

TEST_F(FtpSessionTest, StockServerRefusingOneDownloadStillGivesTheOtherFilesInEveryRun) {
    // The server is started with a pair of name patterns; per the checks below, files matching
    // "0042locked*" cannot be read.
    lv::test::ProftpdTestServer server(serverRoot(), work_ / "cert", {"0042locked*", ""});
    s_.port = server.port();
    for (int round = 0; round < kRefusalRuns; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> readable;
        for (int i = 1; i <= 8; ++i) {
            const std::string name = "0042f" + std::to_string(i) + ".txt";
            // Eight files of 21000 to 28000 bytes with seeds 'b' to 'i', each different from the
            // others.
            writeFileAtomic(server.dir("PERED") / name, ftpBytes(20000 + i * 1000, char('a' + i)));
            readable.push_back(name);
        }
        // Sorted among the others: the refusal falls in the middle of the session.
        writeFileAtomic(server.dir("PERED") / "0042locked.txt", "no read");
        // One more listed file is gone by the time it is fetched.
        writeFileAtomic(server.dir("PERED") / "0042gone.txt", "vanished");
        // Deletes 0042gone.txt from the server as soon as the session logs that it is receiving
        // it, so that download fails.
        struct Vanisher : RecordingEvents {
            fs::path victim;
            void entry(FtpLogKind kind, const std::string& line) override {
                RecordingEvents::entry(kind, line);
                if (line.find("Принимаем файл: 0042gone.txt") != std::string::npos) {
                    fs::remove(victim);
                }
            }
        } events;
        events.victim = server.dir("PERED") / "0042gone.txt";
        const FtpResult r = runFtpExchange(s_, events, stop_);
        std::vector<std::string> received = r.received;
        std::sort(received.begin(), received.end());
        EXPECT_EQ(received, readable) << log();
        for (int i = 1; i <= 8; ++i) {
            const std::string name = "0042f" + std::to_string(i) + ".txt";
            EXPECT_EQ(readFile(priem() / name), ftpBytes(20000 + i * 1000, char('a' + i)));
            EXPECT_FALSE(fs::exists(server.dir("PERED") / name)) << name;
        }
        // The refused file stays on the server and is not taken; exactly the two refusals count.
        EXPECT_TRUE(fs::exists(server.dir("PERED") / "0042locked.txt"));
        EXPECT_FALSE(fs::exists(priem() / "0042locked.txt"));
        EXPECT_FALSE(fs::exists(priem() / "0042gone.txt"));
        // Two errors each round: the refused read and the file removed before it was fetched.
        EXPECT_EQ(r.errors, 2) << ::testing::PrintToString(events.lines);
        EXPECT_EQ(events.count("Отсутствует соединение"), 0);
        EXPECT_EQ(events.count("ERR Ошибка приема"), 2);
        // The locked file is removed and Priem cleared, so the next round starts with the same set
        // of files.
        fs::remove(server.dir("PERED") / "0042locked.txt");
        for (const auto& f : fs::directory_iterator(priem())) fs::remove_all(f.path());
    }
}

TEST_F(FtpSessionTest, StockServerRefusingOneUploadStillTakesTheOtherFilesInEveryRun) {
    // Per the checks below, this pattern pair makes the server reject the upload whose name
    // contains "refused".
    lv::test::ProftpdTestServer server(serverRoot(), work_ / "cert", {"", "refused"});
    s_.port = server.port();
    for (int round = 0; round < kRefusalRuns; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> names;
        for (int i = 1; i <= 5; ++i) {
            // Names 00420001.m07 to 00420005.m07; "00420003refused.m07" sorts between 00420003.m07
            // and 00420004.m07 ('.' precedes 'r'), so the refusal falls mid-session.
            const std::string name = "0042000" + std::to_string(i) + ".m07";
            writeFileAtomic(pered() / name, ftpBytes(15000 + i * 100, char('k' + i)));
            names.push_back(name);
        }
        writeFileAtomic(pered() / "00420003refused.m07", "not taken");
        writeFileAtomic(server.dir("PERED") / "0042answer.txt", "answer");
        const FtpResult r = run();
        // The refused file is only in notSent; the five others are sent in sorted order.
        EXPECT_EQ(r.sent, names) << log();
        EXPECT_EQ(r.notSent, std::vector<std::string>{"00420003refused.m07"});
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(readFile(server.dir("PRIEM") / names[i - 1]),
                      ftpBytes(15000 + i * 100, char('k' + i)));
        }
        EXPECT_TRUE(fs::exists(pered() / "00420003refused.m07"));
        EXPECT_FALSE(fs::exists(server.dir("PRIEM") / "00420003refused.m07"));
        EXPECT_EQ(r.received, std::vector<std::string>{"0042answer.txt"});
        // Exactly one error, the refused upload; the download still arrives.
        EXPECT_EQ(r.errors, 1) << ::testing::PrintToString(events_.lines);
        EXPECT_EQ(events_.count("Отсутствует соединение"), 0);
        for (const auto& f : fs::directory_iterator(pered())) fs::remove(f.path());
        for (const auto& f : fs::directory_iterator(priem())) fs::remove_all(f.path());
        // The server's PRIEM is emptied too, so each round checks only its own uploads.
        for (const auto& f : fs::directory_iterator(server.dir("PRIEM"))) fs::remove(f.path());
    }
}

}  // namespace
}  // namespace lv::exchange
