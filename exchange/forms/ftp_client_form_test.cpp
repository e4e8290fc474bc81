// The FTP window over a real FTPS server (pyftpdlib with TLS on 127.0.0.1).
#include "exchange/forms/ftp_client_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "exchange/testing/ftps_test_server.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::exchange {
namespace {

using lv::test::FtpsTestServer;
namespace fs = std::filesystem;

// A test workspace: local Pered and Priem folders, an FTPS server under work/server with its
// certificate in work/cert, and session settings aimed at that server.
struct Session {
    TempDir work;
    std::unique_ptr<FtpsTestServer> server;
    FtpSessionSettings settings;
    ScriptedPrompt prompt;

    explicit Session(std::vector<std::string> switches) {
        fs::create_directories(work / "Pered");
        fs::create_directories(work / "Priem");
        server =
            std::make_unique<FtpsTestServer>(work / "server", work / "cert", std::move(switches));
        settings.host = "127.0.0.1";
        settings.port = server->port();
        settings.user = FtpsTestServer::kUser;
        settings.password = FtpsTestServer::kPassword;
        settings.peredDir = work / "Pered";
        settings.priemDir = work / "Priem";
        settings.logFile = work / "Log" / "SantFTPClient.log";
        // Bases is not created here; expectedKey is the server key read from the certificate
        // directory.
        settings.tls.pinFile = work / "Bases" / "ftpkeys.txt";
        settings.tls.expectedKey = lv::test::testServerKey(work / "cert");
    }
};

TEST(FtpClientForm, SessionWithErrorsStaysOpenWithItsProtocol) {
    // With this switch the test expects exactly one error, shown in the protocol as a failure to
    // move a file on the server.
    Session s({"--refuse-copy-post"});
    // Large enough for the transfer panel to be seen while it runs.
    writeFileAtomic(s.settings.peredDir / "00420001.m01", std::string(48 << 20, 'p'));
    // A file waiting on the server, which the session is expected to list in received.
    writeFileAtomic(s.server->dir("PERED") / "0042answer.txt", "answer");
    TfrmFTPClient form(s.settings, s.prompt);
    QSignalSpy finished(&form, &TfrmFTPClient::sessionFinished);
    form.show();
    EXPECT_EQ(form.windowTitle(), "САНТ FTP  клиент");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.transferPanel()->isVisible(); }, 20000));
    EXPECT_EQ(form.findChild<QLabel*>("lbVidTransfer")->text(),
              "Идет передача данных 00420001.m01");
    // A value above 4096 on the kilobyte bar means more than 4 MiB has been sent; a session that
    // finishes first also ends the wait.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.findChild<QProgressBar*>("pb")->value() > 4096 || !finished.isEmpty(); },
        20000));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&form, "ftp_client_during").isEmpty());

    // The signal may have arrived before wait began, so a non-empty spy also passes.
    ASSERT_TRUE(finished.wait(60000) || !finished.isEmpty());
    EXPECT_TRUE(s.prompt.problems().empty()) << s.prompt.problems();
    ASSERT_EQ(s.prompt.messages().size(), 1U);
    EXPECT_EQ(s.prompt.messages()[0].text, "Сеанc связи завершен. Ошибок - 1. Смотри протокол!");
    EXPECT_EQ(s.prompt.messages()[0].icon, PromptIcon::Warning);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.transferPanel()->isVisible());
    EXPECT_EQ(form.sessionResult().errors, 1);
    EXPECT_EQ(form.sessionResult().received, std::vector<std::string>{"0042answer.txt"});
    const QString html = form.protocolPane()->toHtml();
    EXPECT_TRUE(html.contains("Ошибка перемещения файла на сервере"));
    // Error entries are bold, and either weight in the HTML is accepted as bold.
    EXPECT_TRUE(html.contains("font-weight:700") || html.contains("font-weight:600"));
    // The protocol must never show the password.
    EXPECT_FALSE(form.protocolPane()->toPlainText().contains(FtpsTestServer::kPassword));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&form, "ftp_client_after").isEmpty());

    form.findChild<QPushButton*>("btnExit")->click();
    EXPECT_FALSE(form.isVisible());
    // Rejected, because the session had an error.
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(FtpClientForm, SuccessfulSessionClosesItself) {
    Session s({});
    writeFileAtomic(s.settings.peredDir / "00420001.m01", "payment");
    TfrmFTPClient form(s.settings, s.prompt);
    QSignalSpy finished(&form, &TfrmFTPClient::sessionFinished);
    form.show();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(s.prompt.problems().empty()) << s.prompt.problems();
    ASSERT_EQ(s.prompt.messages().size(), 1U);
    EXPECT_EQ(s.prompt.messages()[0].text, "Сеанc связи завершен успешно");
    EXPECT_FALSE(form.isVisible());
    // A clean session closes the window by itself with Accepted.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.sessionResult().sent, std::vector<std::string>{"00420001.m01"});
}

TEST(FtpClientForm, ExitDuringTheSessionStopsIt) {
    Session s({});
    writeFileAtomic(s.settings.peredDir / "00420001.m01", std::string(64 << 20, 'p'));
    TfrmFTPClient form(s.settings, s.prompt);
    QSignalSpy finished(&form, &TfrmFTPClient::sessionFinished);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.transferPanel()->isVisible(); }, 20000));
    // Clicking Exit while the transfer runs requests a stop rather than closing at once.
    form.findChild<QPushButton*>("btnExit")->click();
    ASSERT_TRUE(finished.wait(30000) || !finished.isEmpty());
    EXPECT_FALSE(form.isVisible());
    // A stopped session shows no closing message.
    EXPECT_TRUE(s.prompt.messages().empty());
    EXPECT_TRUE(form.sessionResult().sent.empty());
    // The file stays in Pered, since nothing was sent.
    EXPECT_TRUE(fs::exists(s.settings.peredDir / "00420001.m01"));
    EXPECT_TRUE(form.protocolPane()->toPlainText().contains("Сеанс прерван оператором"));
}

}  // namespace
}  // namespace lv::exchange
