// An archive request from the menu to the bank and back: made in its window through "Обмен" ->
// "Запрос данных из банка" -> "Запрос архива документов" on a demo workspace in mode 2, sent by
// the next session over the FTP window to a real FTPS server on 127.0.0.1 with the bank simulator
// behind it, marked sent, and answered by the bank's letter in the same session.
#include "app/query_wiring.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "app/reception_wiring.h"
#include "core/forms/query_doc_form.h"
#include "core/forms/start_form.h"
#include "core/forms/view_query_form.h"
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
#include "platform/data/dataset.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::test::FtpsTestServer;
using lv::ui::testing::onNextModal;

// The summary as the operator answers it: "Связаться с банком"; what came back and what failed.
class RequestSessionSummary : public exchange::SessionSummary {
  public:
    void fillToSend(const std::vector<std::string>& files) override {
        for (const std::string& f : files) toSend.insert(fs::path(f).filename().string());
    }
    void beginReceivedList(int) override {}
    int addItem(exchange::SummaryPanel panel, int index, exchange::SummaryColour,
                std::string_view caption, exchange::SummaryGlyph) override {
        if (panel == exchange::SummaryPanel::Received) received.emplace_back(caption);
        return index < 0 ? ++rows : index;
    }
    void setItemState(exchange::SummaryPanel, int, std::string_view, exchange::SummaryAction,
                      exchange::SummaryColour, std::string_view, std::string_view caption,
                      exchange::SummaryGlyph glyph) override {
        if (glyph == exchange::SummaryGlyph::Bad) bad.emplace_back(caption);
    }
    void setStatus(std::string_view) override {}
    void setGauge(int) override {}
    void setSentCounter(std::string_view text) override { sentCounter = text; }
    void setReceivedCounter(std::string_view) override {}
    void showLabel(exchange::SummaryLabel l) override { label = l; }
    bool askToConnect(std::string_view, bool, bool&) override { return true; }

    int rows = 0;
    std::set<std::string> toSend;
    std::vector<std::string> received;
    std::vector<std::string> bad;
    std::string sentCounter;
    exchange::SummaryLabel label = exchange::SummaryLabel::Errors;
};

struct Request {
    std::int64_t status = -1;
    Date made, sent, from, to;
};

std::vector<Request> requests(xbase::DbfTable& q) {
    std::vector<Request> out;
    data::OpenForScope open(q);
    for (q.first(); !q.eof(); q.next())
        out.push_back({q.integer("STATUS"), q.date("DATFOR"), q.date("DATOT"), q.date("FROMDATE"),
                       q.date("TODATE")});
    return out;
}

int filesIn(const fs::path& dir, const std::string& ext) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ext) ++n;
    return n;
}

TEST(ArchiveRequestOverFtps, MadeInTheWindowSentInTheNextSessionAndMarkedSent) {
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

    // The request, from the main window's menu.
    core::TStartForm form(dm, prompt);
    wireQuery(form, dm, prompt, [day] { return day; });
    QAction* item = form.action("QueryDocMItem");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(form.action("QuerySubMenu")->isEnabled());
    bool made = false;
    onNextModal([&](QWidget* w) {
        auto* list = qobject_cast<core::TfrmViewQuery*>(w);
        ASSERT_NE(list, nullptr);
        onNextModal([&](QWidget* d) {
            auto* dlg = qobject_cast<core::TfrmQueryDoc*>(d);
            ASSERT_NE(dlg, nullptr);
            dlg->BeginDateEdit()->setDate(ui::toQDate(*Date::fromYmd(2026, 11, 1)));
            dlg->EndDateEdit()->setDate(ui::toQDate(*Date::fromYmd(2026, 11, 30)));
            dlg->cbDocInBank()->setChecked(false);
            made = true;
            dlg->OKBtn()->click();
        });
        list->button("btIns")->click();
        list->button("btClose")->click();
    });
    item->trigger();
    EXPECT_TRUE(made);
    EXPECT_FALSE(dm.dQueryDoc.isOpen());
    const auto prepared = requests(dm.dQueryDoc);
    ASSERT_EQ(prepared.size(), 1U);
    EXPECT_EQ(prepared[0].status, 0);
    EXPECT_EQ(prepared[0].made, day);
    EXPECT_TRUE(prepared[0].sent.isNull());

    std::vector<std::string> files;
    bool errors = false;
    auto runSession = [&] {
        RequestSessionSummary kept;
        struct Forward : RequestSessionSummary {
            explicit Forward(RequestSessionSummary& t) : target(t) {}
            RequestSessionSummary& target;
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
        exchange::SessionContext ctx{
            layout, exchange::sessionTablesOf(dm), prompt, keys, day, files, errors, {}};
        ctx.services.createSummary = [&kept]() -> std::unique_ptr<exchange::SessionSummary> {
            return std::make_unique<Forward>(kept);
        };
        ctx.services.createTransport =
            [&](core::Transport) -> std::unique_ptr<exchange::SessionTransport> {
            return std::make_unique<exchange::FtpWindowTransport>(layout, dm.DSprMain, prompt);
        };
        ctx.services.processReceived = [&](exchange::SessionSummary& s) {
            if (runReceptionCheck(nullptr, dm, prompt, s)) errors = true;
        };
        ctx.services.clientVersion = "0.1.0";
        exchange::LinkBankMItemClick(ctx);
        return kept;
    };

    // The next session sends it as <mailbox><day>01.m11 and marks it sent on the working date.
    const RequestSessionSummary first = runSession();
    EXPECT_FALSE(errors) << prompt.problems();
    EXPECT_EQ(first.label, exchange::SummaryLabel::Success);
    EXPECT_EQ(first.toSend, (std::set<std::string>{"00010000.MSN", "00011401.m11"}));
    EXPECT_EQ(first.sentCounter, "Передано файлов: 2 (из 2)");
    EXPECT_TRUE(first.bad.empty()) << first.bad.front();
    const std::string bankLog = server.bankLog();
    EXPECT_NE(bankLog.find("00011401.m11: принят"), std::string::npos) << bankLog;
    EXPECT_NE(bankLog.find("запрос архива с 01.11.2026 по 30.11.2026: в банк 0, из банка 1, "
                           "справочник 1"),
              std::string::npos)
        << bankLog;
    const auto sent = requests(dm.dQueryDoc);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].status, 1);
    EXPECT_EQ(sent[0].sent, day);
    EXPECT_EQ(sent[0].from, *Date::fromYmd(2026, 11, 1));
    EXPECT_TRUE(fs::is_empty(layout.peredDir));
    // The bank's letter about it came back in the same session.
    EXPECT_FALSE(first.received.empty());

    // A second session sends the identification file only: the request is not sent twice.
    const RequestSessionSummary second = runSession();
    EXPECT_EQ(second.sentCounter, "Передано файлов: 1 (из 1)");
    EXPECT_EQ(requests(dm.dQueryDoc)[0].status, 1);
    EXPECT_EQ(filesIn(server.dir("POST"), ".m11"), 1);
}

}  // namespace
}  // namespace lv::app
