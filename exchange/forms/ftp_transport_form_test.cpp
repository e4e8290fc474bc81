// The FTP transport of the exchange session with its window, over a real FTPS server
// (pyftpdlib with TLS on 127.0.0.1); end to end with the bank simulator behind the server.
#include "exchange/forms/ftp_transport.h"
#include "platform/base/testing/build_paths.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "core/settings/password_scramble.h"
#include "core/settings/settings.h"
#include "core/startup/demo_workspace.h"
#include "core/startup/workspace_test_util.h"
#include "exchange/forms/ftp_client_form.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/packets/transport_file.h"
#include "exchange/testing/ftps_test_server.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"
#include "platform/xbase/dbf_table.h"

namespace lv::exchange {
namespace {

using lv::test::FtpsTestServer;
namespace fs = std::filesystem;

// Returns the first visible FTP window among the top-level widgets, or null when none is shown, so
// a hidden or closed window is never taken.
TfrmFTPClient* ftpWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<TfrmFTPClient*>(w); f != nullptr && f->isVisible()) return f;
    }
    return nullptr;
}

// Watches the FTP window while the transport shows it modally: a picture while a file is on its
// way, and, for a session that ends with errors, a picture of the protocol before "Выход".
class WindowWatch {
  public:
    // transfer blocks in the window's exec, so the watch polls every 5 ms from a timer that the
    // modal event loop keeps firing.
    explicit WindowWatch(QString name) : name_(std::move(name)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    // Set once any visible FTP window has been seen, and used to prove that the window never
    // opened when the session cannot run.
    bool sawWindow = false;
    bool sawTransfer = false;
    bool sawErrorsShown = false;

  private:
    void look() {
        TfrmFTPClient* w = ftpWindow();
        if (w == nullptr) return;
        sawWindow = true;
        // Takes the "during" picture only once, and only after the progress bar has moved above 0,
        // so the picture shows a file on its way.
        if (!sawTransfer && w->transferPanel()->isVisible() &&
            w->findChild<QProgressBar*>("pb")->value() > 0) {
            sawTransfer = true;
            EXPECT_FALSE(ui::testing::saveScreenshot(w, name_ + "_during").isEmpty());
        }
        // A window that is no longer running but has protocol text has ended its session. It is
        // pictured once, and "Выход" is clicked so the window's exec returns.
        if (!w->isRunning() && !w->protocolPane()->document()->isEmpty() && !sawErrorsShown) {
            sawErrorsShown = true;
            EXPECT_FALSE(ui::testing::saveScreenshot(w, name_ + "_after").isEmpty());
            w->findChild<QPushButton*>("btnExit")->click();
        }
    }
    QString name_;
    QTimer timer_;
};

// Takes a picture of the FTP window when its closing message is shown (a successful window
// closes itself right after).
class ShotPrompt : public ScriptedPrompt {
  public:
    explicit ShotPrompt(QString name) : name_(std::move(name)) {}
    // Takes the picture before the scripted answer is given, while the window is still showing
    // behind the message.
    PromptButton message(const PromptMessage& m) override {
        if (TfrmFTPClient* w = ftpWindow()) {
            // The layout as the operator sees it behind the message box.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            EXPECT_FALSE(ui::testing::saveScreenshot(w, name_).isEmpty());
        }
        return ScriptedPrompt::message(m);
    }

  private:
    QString name_;
};

// Points the first SprMain row at the local server. An empty password stores an empty field, which
// is how the "no FTP password" case is produced; any other password is scrambled.
void setSprMain(const core::DirectoryLayout& layout, int port, const std::string& password) {
    xbase::DbfTable spr((layout.basesDir / "SprMain.dbf").string());
    data::OpenForScope open(spr);
    spr.first();
    spr.edit();
    spr.setText("FTPADR", "127.0.0.1");
    spr.setInteger("FTPPORT", port);
    spr.setText("FTPPSW", password.empty() ? std::string() : core::ScramblePassword(password));
    spr.post();
}

// A file the system cannot delete (the immutable attribute; root may read it but not remove
// it). Cleared again by the destructor. `ok` is false where the file system has no such flag.
class UndeletableFile {
  public:
    // Sets the immutable flag at once. ok records whether that worked, so the destructor clears
    // the flag only when it was really set.
    explicit UndeletableFile(fs::path file) : file_(std::move(file)) { ok = set(true); }
    ~UndeletableFile() {
        if (ok) set(false);
    }
    bool ok = false;

  private:
    // Reads the inode flags, adds or removes FS_IMMUTABLE_FL and writes them back. Returns false
    // when the file cannot be opened or when either ioctl fails.
    bool set(bool on) {
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path file_;
};

// A workspace with a running FTPS server, SprMain pointed at it and the server key stored in the
// ini file. spr is the dataset handed to the transport.
struct WindowSession {
    core::testing::Workspace w;
    std::unique_ptr<FtpsTestServer> server;
    // Declared after w, so the workspace layout exists before the table path is built from it.
    xbase::DbfTable spr{(w.layout.basesDir / "SprMain.dbf").string()};

    // The switches go to the test server unchanged, for example "--refuse-dele".
    explicit WindowSession(std::vector<std::string> switches = {}) {
        server =
            std::make_unique<FtpsTestServer>(w.tmp / "server", w.tmp / "cert", std::move(switches));
        setSprMain(w.layout, server->port(), FtpsTestServer::kPassword);
        core::ConfigFile config = ini();
        config.setText(core::cfg::FtpServerKey, lv::test::testServerKey(w.tmp / "cert"));
        config.save();
    }
    core::ConfigFile ini() const { return core::ConfigFile(w.layout.mainIni); }
    fs::path pered(const char* name) const { return w.layout.peredDir / name; }
};

// One session between the dial-up commands that sends a large file and meets a server that refuses
// to delete. It must end with errors but not fail, and it must dial up and hang up in that order.
TEST(FtpWindowTransport, SessionWithErrorsBetweenTheDialUpCommands) {
    // With DELE refused, the answer fetched from the server cannot be removed there.
    WindowSession s({"--refuse-dele"});
    // Large enough for the transfer to be seen on its way.
    writeFileAtomic(s.pered("00420001.m01"), std::string(48 << 20, 'p'));
    writeFileAtomic(s.server->dir("PERED") / "00420007.k03", "answer");
    const fs::path dialLog = s.w.tmp / "dial.txt";
    // The script appends "$2 $1" to the log. With InterElement "bank", the command ".../dial.sh"
    // %n up logs "up bank", so the expected log proves that %n became the element name.
    writeFileAtomic(s.w.tmp / "dial.sh", "echo \"$2 $1\" >> \"" + dialLog.string() + "\"\n");
    core::ConfigFile ini = s.ini();
    ini.setFlag(core::cfg::AutoInterConnect, true);
    ini.setFlag(core::cfg::AutoInterDisConnect, true);
    ini.setText(core::cfg::InterElement, "bank");
    const std::string dial = "/bin/sh \"" + (s.w.tmp / "dial.sh").string() + "\" %n ";
    ini.setText(core::cfg::InterConnectCommand, dial + "up");
    ini.setText(core::cfg::InterDisConnectCommand, dial + "down");
    ini.save();

    ScriptedPrompt prompt;
    FtpWindowTransport transport(s.w.layout, s.spr, prompt);
    WindowWatch watch("ftp_transport");
    // An empty request, so only what the transport and the server do shapes the outcome.
    const TransferOutcome outcome = transport.transfer({});

    EXPECT_TRUE(watch.sawTransfer);
    EXPECT_TRUE(watch.sawErrorsShown);
    // Not failed, because the session ran; errors, because the deletion on the server was refused.
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(outcome.errors);
    EXPECT_TRUE(outcome.deliveredButPresent.empty());
    EXPECT_EQ(transport.lastResult().sent, std::vector<std::string>{"00420001.m01"});
    // The sent file is removed from Pered after delivery.
    EXPECT_FALSE(fs::exists(s.pered("00420001.m01")));
    // The server's copy could not be deleted: fetched again next time, nothing kept here.
    EXPECT_FALSE(fs::exists(s.w.layout.priemDir / "00420007.k03"));
    // Exactly one closing message, and its text counts the single error.
    ASSERT_EQ(prompt.messages().size(), 1U);
    EXPECT_EQ(prompt.messages()[0].text, "Сеанc связи завершен. Ошибок - 1. Смотри протокол!");
    EXPECT_TRUE(prompt.problems().empty()) << prompt.problems();
    // The SprMain table was closed before the transfer and must be closed again afterwards.
    EXPECT_FALSE(s.spr.isOpen());
    EXPECT_TRUE(fs::exists(s.w.layout.logDir / "SantFTPClient.log"));
    // The disconnection is started, not waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(dialLog) == "up bank\ndown bank\n"; }, 5000))
        << readFile(dialLog);
}

// Each case keeps the session from running. The error shows with the FTP caption, nothing moves in
// either direction, and the hang-up still runs.
TEST(FtpWindowTransport, SessionThatCannotRunShowsWhyAndStillHangsUp) {
    struct Case {
        const char* what;
        std::string connectCommand;
        std::string password;
        std::string message;
    };
    // A connect command that exits with 1 yields the message ending "(1)". The second case dials
    // successfully with /bin/true but has no stored password.
    const Case cases[] = {
        {"dial-up refused", "/bin/sh -c \"exit 1\"", FtpsTestServer::kPassword,
         "Не могу установить соединение с Интернетом\r\nСоединение прервано пользователем (1)"},
        {"no FTP password", "/bin/true", "", "Не найден пароль для подключения к FTP серверу"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowSession s;
        // Overrides the password that WindowSession stored, and keeps the same port.
        setSprMain(s.w.layout, s.server->port(), c.password);
        writeFileAtomic(s.pered("00420001.m01"), "payment");
        const fs::path hungUp = s.w.tmp / "down.txt";
        core::ConfigFile ini = s.ini();
        ini.setFlag(core::cfg::AutoInterConnect, true);
        ini.setFlag(core::cfg::AutoInterDisConnect, true);
        ini.setText(core::cfg::InterConnectCommand, c.connectCommand);
        // The hang-up command leaves a marker file, so the hang-up can be seen without a log.
        ini.setText(core::cfg::InterDisConnectCommand, "/bin/touch \"" + hungUp.string() + "\"");
        ini.save();

        ScriptedPrompt prompt;
        FtpWindowTransport transport(s.w.layout, s.spr, prompt);
        WindowWatch watch("unused");
        const TransferOutcome outcome = transport.transfer({});
        EXPECT_TRUE(outcome.failed);
        // The window was never shown, so the failure came before the FTP session.
        EXPECT_FALSE(watch.sawWindow);
        ASSERT_EQ(prompt.messages().size(), 1U);
        EXPECT_EQ(prompt.messages()[0].caption, "Ошибка FTP клиента");
        EXPECT_EQ(prompt.messages()[0].icon, PromptIcon::Error);
        EXPECT_EQ(prompt.messages()[0].text, c.message);
        // The payment stays in Pered and the server's PRIEM folder stays empty, so nothing was
        // sent.
        EXPECT_TRUE(fs::exists(s.pered("00420001.m01")));
        EXPECT_TRUE(fs::is_empty(s.server->dir("PRIEM")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(hungUp); }, 5000));
    }
}

// The server confirms the payment, but the local file cannot be deleted. The outcome lists that
// file as delivered but still present, and reports errors.
TEST(FtpWindowTransport, ConfirmedFileThatCouldNotBeDeletedIsNamedDelivered) {
    WindowSession s;
    writeFileAtomic(s.pered("00420000.MSN"), "01.12.2026      ");
    writeFileAtomic(s.pered("00420001.m01"), "payment");
    // The immutable flag makes the deletion after confirmation fail. The destructor clears it so
    // the temporary workspace can be removed.
    UndeletableFile stuck(s.pered("00420001.m01"));
    // Skipped rather than failed where the flag cannot be set.
    if (!stuck.ok) GTEST_SKIP() << "the file system cannot make a file undeletable";

    ScriptedPrompt prompt;
    FtpWindowTransport transport(s.w.layout, s.spr, prompt);
    WindowWatch watch("ftp_transport_undeleted");
    const TransferOutcome outcome = transport.transfer({});
    EXPECT_TRUE(outcome.errors);
    EXPECT_EQ(outcome.deliveredButPresent, std::vector<std::string>{"00420001.m01"});
    // The server's POST folder holds the delivered copy with the same content.
    EXPECT_EQ(readFile(s.server->dir("POST") / "00420001.m01"), "payment");
    // The identification file was deletable, so only the stuck payment is reported.
    EXPECT_FALSE(fs::exists(s.pered("00420000.MSN")));
    EXPECT_TRUE(watch.sawErrorsShown);
}

// ---- end to end: a demo workspace with GOST keys, the bank simulator behind the server

TK01Rec demoOrder(std::int64_t no, std::int64_t kopecks, const Date& day) {
    // A demo payment order with the number `no` and a sum in kopecks, paid from the demo client's
    // account and carrying one signature in slot 0.
    TK01Rec d;
    d.ClientCode = "0001";
    d.PacketNo = 1;
    d.EDNo = no;
    d.EDDate = day;
    d.AccDocNo = no;
    d.AccDocDate = day;
    // 150'000 kopecks is 1,500.00 roubles.
    d.EDSum = Money::fromKopecks(kopecks);
    d.PaytKind = "01";
    d.TransKind = "01";
    d.Priority = "5";
    d.PayerAcc = core::kDemoClientAccount;
    d.PayerINN = "7701234560";
    d.PayerName = core::kDemoClientName;
    d.BICPayerBank = core::kDemoBankBik;
    d.CorrAccPayerBank = "30101810100000000999";
    d.PayeeAcc = "40702810300000000077";
    d.PayeeName = "ООО «Вега»";
    d.BICPayeeBank = "044525225";
    d.Purpose = "Оплата по счету № " + std::to_string(no);
    // The first two fields, "2" and "7", match the signer fields of the sending crypto record
    // below.
    d.Signs[0] = {"2", "7", "Иванов Иван Иванович", ""};
    return d;
}

// End to end: a signed and encrypted payment packet goes to the simulated bank, the bank accepts
// it, and its confirmation comes back in the same session and decrypts with the client's keys.
TEST(FtpWindowTransport, PaymentPacketReachesTheBankAndItsConfirmationComesBack) {
    TempDir root;
    core::makeDemoWorkspace(root / "data", "admin-pw");
    fs::create_directories(root / "prog");
    const core::DirectoryLayout layout =
        core::InitPaths({root / "prog", "LV", {(root / "data").string()}});
    ASSERT_EQ(layout.dataRoot, root / "data");

    testing::ProgramFolder program;
    testing::TestKeyMediumRequest keys;
    keys.mediumDir = root / "keys" / "medium";
    keys.bankDir = root / "keys" / "bank";
    keys.mailboxCode = "0001";
    keys.keyNumber = 7;
    // Mailbox 0001 and key number 7 match options.user and the bank's key number "7" below.
    const testing::TestKeyMedium medium = testing::makeTestKeyMedium(keys);

    // What the session prepares in Pered: the identification file and the packet of the two
    // marked orders, signed by the operator and encrypted for the bank.
    const Date day = *Date::fromYmd(2026, 12, 13);
    // The identification file contains the session date padded with spaces.
    writeFileAtomic(layout.peredDir / "00010000.MSN", "13.12.2026      ");
    // Two orders of 150'000 and 7'777'777 kopecks, which must add up to 7'927'777 in the
    // confirmation.
    TK01Array orders{demoOrder(1, 150'000, day), demoOrder(2, 7'777'777, day)};
    TTransportRec out;
    out.To = core::kDemoBankBik;
    out.From = "0001";
    out.ClientVersion = "0.1.0";
    out.BodyMaketType = "PacketED";
    out.TargetFile = (layout.peredDir / "00011301.m01").string();
    const TCryptoRec sends{medium.cryptKeyHex, "2", "7", medium.clientSecretHex,
                           "Иванов Иван Иванович"};
    std::string err;
    ASSERT_TRUE(BuildPaymentPacket(out, sends, orders, err)) << err;

    FtpsTestServer::Options options;
    options.user = "0001";
    // The bank simulator runs behind the server with the bank's keys, and the program folder is
    // passed along.
    options.bank =
        lv::test::FtpsTestBank{lv::test::bankSimulatorPath(), keys.bankDir, "7", program.path()};
    FtpsTestServer server(root / "server", root / "cert", options);
    {
        core::ConfigFile config(layout.mainIni);
        config.setText(core::cfg::FtpServerKey, lv::test::testServerKey(root / "cert"));
        config.save();
    }
    {
        xbase::DbfTable spr((layout.basesDir / "SprMain.dbf").string());
        data::OpenForScope open(spr);
        spr.first();
        spr.edit();
        spr.setInteger("FTPPORT", server.port());
        spr.setText("FTPPSW", core::ScramblePassword(FtpsTestServer::kPassword));
        spr.post();
    }

    // A fresh, closed table, the state in which the transport normally receives SprMain.
    xbase::DbfTable spr((layout.basesDir / "SprMain.dbf").string());
    ShotPrompt prompt("ftp_transport_bank_after");
    FtpWindowTransport transport(layout, spr, prompt);
    WindowWatch watch("ftp_transport_bank");
    const TransferOutcome outcome = transport.transfer({});

    EXPECT_FALSE(outcome.failed);
    EXPECT_FALSE(outcome.errors);
    EXPECT_TRUE(outcome.deliveredButPresent.empty());
    ASSERT_EQ(prompt.messages().size(), 1U);
    EXPECT_EQ(prompt.messages()[0].text, "Сеанc связи завершен успешно");
    const FtpResult& r = transport.lastResult();
    // The identification file goes first, then the packet.
    EXPECT_EQ(r.sent, (std::vector<std::string>{"00010000.MSN", "00011301.m01"}));
    EXPECT_TRUE(fs::is_empty(layout.peredDir));
    EXPECT_NE(server.bankLog().find("00011301.m01: принят"), std::string::npos) << server.bankLog();
    EXPECT_TRUE(fs::exists(server.dir("POST") / "00011301.m01"));

    // The bank's confirmation came back in the same session and reads with the client's keys.
    ASSERT_EQ(r.received, std::vector<std::string>{"00010000.k03"});
    // The server's PERED folder is emptied, because here DELE is not refused.
    EXPECT_TRUE(fs::is_empty(server.dir("PERED")));
    // For reading, the bank's public key takes the signer's place and the signer fields are empty.
    const TCryptoRec receives{medium.cryptKeyHex, "", "", medium.bankPublicHex, ""};
    TTransportRec in;
    in.SourceFile = (layout.priemDir / "00010000.k03").string();
    in.TargetFile = (root / "confirmation.xml").string();
    ASSERT_TRUE(ReadTransportFile(in, receives, err)) << err;
    EXPECT_EQ(in.To, "0001");
    TTransportRec again;
    again.SourceFile = in.SourceFile;
    TK03Rec confirmation;
    // Parsing starts from a fresh record that has only the source file set.
    ASSERT_TRUE(ParseConfirmation(again, receives, confirmation, err)) << err;
    EXPECT_EQ(confirmation.EDPackNo, 1);
    EXPECT_EQ(confirmation.EDDate, day);
    // 150'000 + 7'777'777 = 7'927'777 kopecks, the sum of both orders.
    EXPECT_EQ(confirmation.EDSum, Money::fromKopecks(150'000 + 7'777'777));

    // The log holds the exchange but never the password.
    const std::string log = readFile(layout.logDir / "SantFTPClient.log");
    EXPECT_NE(log.find("SITE COPY_POST 00011301.m01"), std::string::npos);
    // The test password must not appear anywhere in the protocol log.
    EXPECT_EQ(log.find(FtpsTestServer::kPassword), std::string::npos);
    EXPECT_TRUE(watch.sawWindow);
}

}  // namespace
}  // namespace lv::exchange
