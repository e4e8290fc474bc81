/*
 * Sets up one full exchange run. The constructor creates the demo tables, a test key medium with
 * its key globals, and the FTPS test server with the bank simulator, then writes the server's port
 * and scrambled password into DSprMain and the FTP settings into the main INI. runSession gives
 * the session a context whose summary, transport and reception are the rig's own, and returns what
 * the session reported. Members are built in declaration order, and the rig depends on that order.
 */
#pragma once
// The rig of the tests that run a whole session as the program does: a demo workspace in mode 2
// whose FTP window reaches a real FTPS server on 127.0.0.1 with the bank simulator behind it, a
// test key medium of mailbox 0001 (key 7), and one session run as "Связаться с банком" runs it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/reception_wiring.h"
#include "core/settings/init_paths.h"
#include "core/settings/password_scramble.h"
#include "core/startup/demo_workspace.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "exchange/forms/ftp_transport.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/keys/key_medium.h"
#include "exchange/session/session.h"
#include "exchange/testing/ftps_test_server.h"
#include "platform/base/ini.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/dataset.h"

namespace lv::app {

// The summary as the operator answers it ("Связаться с банком"): what was to be sent, what came
// back, what failed.
class RecordingSessionSummary : public exchange::SessionSummary {
  public:
    // Only file names are kept, in a set, so "/x/POST/00010001.m81" is recorded as "00010001.m81"
    // and a name offered twice counts once.
    void fillToSend(const std::vector<std::string>& files) override {
        for (const std::string& f : files)
            toSend.insert(std::filesystem::path(f).filename().string());
    }
    void beginReceivedList(int) override {}
    int addItem(exchange::SummaryPanel panel, int index, exchange::SummaryColour,
                std::string_view caption, exchange::SummaryGlyph) override {
        if (panel == exchange::SummaryPanel::Received) received.emplace_back(caption);
        // A negative index asks for a new row: the first gets 1, the second 2. An existing index
        // comes back unchanged.
        return index < 0 ? ++rows : index;
    }
    void setItemState(exchange::SummaryPanel panel, int, std::string_view, exchange::SummaryAction,
                      exchange::SummaryColour, std::string_view, std::string_view caption,
                      exchange::SummaryGlyph glyph) override {
        // Received captions are kept only when non-empty, but a Bad glyph on any panel is recorded
        // even with an empty caption.
        if (panel == exchange::SummaryPanel::Received && !caption.empty())
            received.emplace_back(caption);
        if (glyph == exchange::SummaryGlyph::Bad) bad.emplace_back(caption);
    }
    void setStatus(std::string_view) override {}
    void setGauge(int) override {}
    void setSentCounter(std::string_view text) override { sentCounter = text; }
    void setReceivedCounter(std::string_view) override {}
    void showLabel(exchange::SummaryLabel l) override { label = l; }
    // Always agrees, so the session never stops to ask.
    bool askToConnect(std::string_view, bool, bool&) override { return true; }

    int rows = 0;
    std::set<std::string> toSend;
    std::vector<std::string> received;
    std::vector<std::string> bad;
    std::string sentCounter;
    // Starts as Errors, so a session that never shows a label reads as failed.
    exchange::SummaryLabel label = exchange::SummaryLabel::Errors;
};

// The server is declared after tmp, so it is destroyed before the temporary folder it serves from.
class FtpsSessionRig {
  public:
    // `simulatorArgs`: further options of the bank simulator ("--refuse", "<EDNo>:<code>:...").
    explicit FtpsSessionRig(std::vector<std::string> simulatorArgs = {}) {
        core::createMissingTables(layout, 0);
        dm.AssignTablePaths(layout);
        req.mediumDir = tmp / "medium";
        req.bankDir = tmp / "bank";
        req.mailboxCode = "0001";
        req.keyNumber = 7;
        medium_ = exchange::testing::makeTestKeyMedium(req);
        // The key globals stay installed while keyScope_ lives. It is declared after medium_, so
        // it is destroyed before the medium.
        keyScope_ = std::make_unique<exchange::testing::KeyGlobalsScope>(
            exchange::testing::keyGlobalsOf(req, medium_));
        lv::test::FtpsTestServer::Options options;
        // The user and bank key "7" must match req's mailbox "0001" and key number 7.
        options.user = "0001";
        options.bank = lv::test::FtpsTestBank{lv::test::bankSimulatorPath(), req.bankDir, "7",
                                              program_.path(), std::move(simulatorArgs)};
        server = std::make_unique<lv::test::FtpsTestServer>(tmp / "server", tmp / "cert", options);
        {
            data::OpenForScope open(dm.DSprMain);
            dm.DSprMain.first();
            dm.DSprMain.edit();
            // The port is known only after the server has started, so the settings record is
            // written here.
            dm.DSprMain.setInteger("FTPPORT", server->port());
            dm.DSprMain.setText("FTPPSW",
                                core::ScramblePassword(lv::test::FtpsTestServer::kPassword));
            dm.DSprMain.post();
        }
        IniFile ini(layout.mainIni);
        ini.writeString("Config", "ShowKeys", "0");
        ini.writeString("Config", "UseBink", "0");
        ini.writeString("Config", "UseFTP", "1");
        ini.writeString("Config", "FtpServerKey", lv::test::testServerKey(tmp / "cert"));
        ini.save();
    }

    // One session over the FTP window on `day`, the reception of what came back included. The
    // files and the error flag are the session's own, kept from one run to the next.
    RecordingSessionSummary runSession(Date day) {
        // Returned by copy, and each call starts a fresh one, so runs do not share a summary
        // record.
        RecordingSessionSummary kept;
        // The session owns the summary it creates: this one hands everything to `kept`.
        struct Forward : RecordingSessionSummary {
            explicit Forward(RecordingSessionSummary& t) : target(t) {}
            RecordingSessionSummary& target;
            void fillToSend(const std::vector<std::string>& f) override { target.fillToSend(f); }
            void setItemState(exchange::SummaryPanel p, int i, std::string_view f,
                              exchange::SummaryAction a, exchange::SummaryColour c,
                              std::string_view h, std::string_view s,
                              exchange::SummaryGlyph g) override {
                target.setItemState(p, i, f, a, c, h, s, g);
            }
            int addItem(exchange::SummaryPanel p, int i, exchange::SummaryColour c,
                        std::string_view s, exchange::SummaryGlyph g) override {
                return target.addItem(p, i, c, s, g);
            }
            void setSentCounter(std::string_view t) override { target.setSentCounter(t); }
            void showLabel(exchange::SummaryLabel l) override { target.showLabel(l); }
        };
        exchange::SessionContext ctx{layout, exchange::sessionTablesOf(dm),
                                     prompt, exchange::keyGlobals(),
                                     day,    files,
                                     errors, {}};
        // Each summary the session asks for is a new Forward onto the same kept, so all of them
        // write one record.
        ctx.services.createSummary = [&kept]() -> std::unique_ptr<exchange::SessionSummary> {
            return std::make_unique<Forward>(kept);
        };
        ctx.services.createTransport =
            [this](core::Transport kind) -> std::unique_ptr<exchange::SessionTransport> {
            // A transport kind other than FTP fails the test, but the FTP window is still
            // returned.
            EXPECT_EQ(kind, core::Transport::Ftp);
            return std::make_unique<exchange::FtpWindowTransport>(layout, dm.DSprMain, prompt);
        };
        ctx.services.processReceived = [this](exchange::SessionSummary& s) {
            // A failed reception check sets errors, and nothing here clears it back to false.
            if (runReceptionCheck(nullptr, dm, prompt, s)) errors = true;
        };
        ctx.services.clientVersion = "0.1.0";
        // When this returns, kept holds everything the session reported.
        exchange::LinkBankMItemClick(ctx);
        return kept;
    }

  private:
    // Declared first, so it is built before all other members and destroyed last.
    exchange::testing::ProgramFolder program_;

  public:
    TempDir tmp;
    // Initialised from tmp, which must stay declared above it.
    const core::DirectoryLayout layout = demoLayout(tmp / "demo");
    ScriptedPrompt prompt;
    // Takes the prompt declared just above, so that order must stay.
    core::TDM dm{prompt};
    exchange::testing::TestKeyMediumRequest req;
    std::unique_ptr<lv::test::FtpsTestServer> server;
    std::vector<std::string> files;
    bool errors = false;

  private:
    static core::DirectoryLayout demoLayout(const std::filesystem::path& root) {
        core::makeDemoWorkspace(root, "demo");
        return core::InitPaths({root, "LV", {}});
    }

    exchange::testing::TestKeyMedium medium_;
    std::unique_ptr<exchange::testing::KeyGlobalsScope> keyScope_;
};

}  // namespace lv::app
