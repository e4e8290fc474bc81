// The whole exchange as the program runs it: marked orders on a demo workspace in mode 2, the
// session over the FTP window to a real FTPS server on 127.0.0.1 with the bank simulator behind
// it, and the reception of the bank's confirmation that the session fetched in the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/reception_wiring.h"
#include "core/settings/init_paths.h"
#include "core/settings/password_scramble.h"
#include "core/settings/settings.h"
#include "core/startup/demo_workspace.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "exchange/forms/ftp_transport.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/keys/key_medium.h"
#include "exchange/session/session.h"
#include "exchange/testing/demo_orders.h"
#include "exchange/testing/ftps_test_server.h"
#include "platform/base/ini.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/dataset.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::test::FtpsTestServer;

// The summary as the operator answers it: "Связаться с банком", and what each received row
// turned into.
class WiringAnsweringSummary : public exchange::SessionSummary {
  public:
    void fillToSend(const std::vector<std::string>&) override {}
    void beginReceivedList(int) override {}
    int addItem(exchange::SummaryPanel panel, int index, exchange::SummaryColour,
                std::string_view caption, exchange::SummaryGlyph) override {
        if (panel == exchange::SummaryPanel::Received) received.emplace_back(caption);
        return index < 0 ? ++rows : index;
    }
    void setItemState(exchange::SummaryPanel panel, int, std::string_view, exchange::SummaryAction,
                      exchange::SummaryColour, std::string_view, std::string_view caption,
                      exchange::SummaryGlyph glyph) override {
        if (panel == exchange::SummaryPanel::Received && !caption.empty()) {
            received.push_back(std::string(caption));
        }
        if (glyph == exchange::SummaryGlyph::Bad) bad.emplace_back(caption);
    }
    void setStatus(std::string_view) override {}
    void setGauge(int) override {}
    void setSentCounter(std::string_view text) override { sentCounter = text; }
    void setReceivedCounter(std::string_view) override {}
    void showLabel(exchange::SummaryLabel l) override { label = l; }
    bool askToConnect(std::string_view, bool, bool&) override { return true; }

    int rows = 0;
    std::vector<std::string> received;
    std::vector<std::string> bad;
    std::string sentCounter;
    exchange::SummaryLabel label = exchange::SummaryLabel::Errors;
};

TEST(ExchangeOverFtps, MarkedOrdersAreSentFetchedBackConfirmedAndNotSentTwice) {
    exchange::testing::ProgramFolder program;
    TempDir tmp;
    const fs::path root = tmp / "demo";
    core::makeDemoWorkspace(root, "demo");
    const core::DirectoryLayout layout = core::InitPaths({root, "LV", {}});
    core::createMissingTables(layout, 0);
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    dm.AssignTablePaths(layout);

    exchange::testing::TestKeyMediumRequest req;
    req.mediumDir = tmp / "medium";
    req.bankDir = tmp / "bank";
    req.mailboxCode = "0001";
    req.keyNumber = 7;
    const auto medium = exchange::testing::makeTestKeyMedium(req);
    const exchange::testing::KeyGlobalsScope keyScope(exchange::testing::keyGlobalsOf(req, medium));
    exchange::KeyGlobals& keys = exchange::keyGlobals();

    FtpsTestServer::Options options;
    options.user = "0001";
    options.bank =
        lv::test::FtpsTestBank{lv::test::bankSimulatorPath(), req.bankDir, "7", program.path()};
    FtpsTestServer server(tmp / "server", tmp / "cert", options);
    {
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        dm.DSprMain.edit();
        dm.DSprMain.setInteger("FTPPORT", server.port());
        dm.DSprMain.setText("FTPPSW", core::ScramblePassword(FtpsTestServer::kPassword));
        dm.DSprMain.post();
    }
    {
        IniFile ini(layout.mainIni);
        ini.writeString("Config", "ShowKeys", "0");
        ini.writeString("Config", "UseBink", "0");
        ini.writeString("Config", "UseFTP", "1");
        ini.save();
    }
    const Date day = *Date::fromYmd(2026, 12, 14);
    {
        auto& t = dm.DDok;
        data::OpenForScope open(t);
        for (int n = 1; n <= 3; ++n) test::appendDemoOrder(t, {100 + n, n, 10'000 * n + 55}, day);
    }

    std::vector<std::string> files;
    bool errors = false;
    auto runSession = [&]() -> WiringAnsweringSummary {
        WiringAnsweringSummary kept;
        exchange::SessionContext ctx{
            layout, exchange::sessionTablesOf(dm), prompt, keys, day, files, errors, {}};
        struct Forward : WiringAnsweringSummary {
            explicit Forward(WiringAnsweringSummary& t) : target(t) {}
            WiringAnsweringSummary& target;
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
        ctx.services.createSummary = [&kept]() -> std::unique_ptr<exchange::SessionSummary> {
            return std::make_unique<Forward>(kept);
        };
        ctx.services.createTransport =
            [&](core::Transport kind) -> std::unique_ptr<exchange::SessionTransport> {
            EXPECT_EQ(kind, core::Transport::Ftp);
            return std::make_unique<exchange::FtpWindowTransport>(layout, dm.DSprMain, prompt);
        };
        ctx.services.processReceived = [&](exchange::SessionSummary& s) {
            if (runReceptionCheck(nullptr, dm, prompt, s)) errors = true;
        };
        ctx.services.clientVersion = "0.1.0";
        exchange::LinkBankMItemClick(ctx);
        return kept;
    };

    const WiringAnsweringSummary first = runSession();
    EXPECT_FALSE(errors) << prompt.problems();
    EXPECT_EQ(first.label, exchange::SummaryLabel::Success);
    EXPECT_EQ(first.sentCounter, "Передано файлов: 2 (из 2)");
    EXPECT_FALSE(first.received.empty());
    EXPECT_TRUE(first.bad.empty()) << first.bad.front();

    auto states = [&] {
        std::map<std::int64_t, std::string> out;
        data::OpenForScope open(dm.DDok);
        for (dm.DDok.first(); !dm.DDok.eof(); dm.DDok.next()) {
            out[dm.DDok.integer("NPPFOR")] = dm.DDok.text("SOOB1") + "/" + dm.DDok.text("POMETKA") +
                                             "/" + std::to_string(dm.DDok.integer("NPACH"));
        }
        return out;
    };
    // Confirmed by the bank: state "3", no longer marked, packet 1.
    const std::map<std::int64_t, std::string> confirmed{
        {101, "3//1"}, {102, "3//1"}, {103, "3//1"}};
    EXPECT_EQ(states(), confirmed);
    EXPECT_NE(server.bankLog().find(": принят"), std::string::npos) << server.bankLog();
    EXPECT_TRUE(fs::is_empty(layout.peredDir));
    EXPECT_FALSE(fs::exists(layout.dataRoot / "ErrorFiles") &&
                 !fs::is_empty(layout.dataRoot / "ErrorFiles"));

    // A second session sends the identification file only: nothing is paid twice.
    const WiringAnsweringSummary second = runSession();
    EXPECT_EQ(second.sentCounter, "Передано файлов: 1 (из 1)");
    EXPECT_EQ(states(), confirmed);
    int packets = 0;
    for (const auto& e : fs::directory_iterator(server.dir("POST"))) {
        if (e.path().extension() == ".m01") ++packets;
    }
    EXPECT_EQ(packets, 1);
}

}  // namespace
}  // namespace lv::app
