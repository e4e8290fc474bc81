// The exchange session end to end on a demo workspace: orders marked in mode 2, the packet built
// with this build's crypto library and generated test keys, Pered/ handed to the bank simulator
// by a transport that delivers files the way the mail program does (delivered files leave
// Pered/), and the result step checked in the tables, the journal and the summary rows. The
// interrupted-run tests kill a child process running the session at each point of the result
// step and show that the next session neither sends a document twice nor loses one.

#include "exchange/session/session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "core/documents/document_state.h"
#include "core/settings/init_paths.h"
#include "core/settings/settings.h"
#include "core/startup/demo_workspace.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/outgoing_builders.h"
#include "exchange/session/session_files.h"
#include "exchange/session/session_mapping.h"
#include "exchange/session/session_record.h"
#include "exchange/testing/bank_simulator.h"
#include "exchange/testing/demo_orders.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/zip/zip_archive.h"
#include "rubdocs/letters/letter_files.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using testing::BankKeys;

const Date kSessionWorkDate = *Date::fromYmd(2026, 12, 14);
const DateTime kSessionTime(kSessionWorkDate, 10, 20, 30);

// What the summary window was told, one line per call that matters.
class RecordingSummary : public SessionSummary {
  public:
    explicit RecordingSummary(bool answer) : answer_(answer) {}
    void fillToSend(const std::vector<std::string>& names) override {
        toSend = names.size();
        rows.assign(std::max<std::size_t>(names.size(), 1), "Minus");
    }
    void beginReceivedList(int) override {}
    int addItem(SummaryPanel panel, int index, SummaryColour, std::string_view caption,
                SummaryGlyph) override {
        if (panel == SummaryPanel::ToSend) added.emplace_back(caption);
        return index;
    }
    void setItemState(SummaryPanel panel, int index, std::string_view, SummaryAction, SummaryColour,
                      std::string_view, std::string_view caption, SummaryGlyph glyph) override {
        if (panel != SummaryPanel::ToSend) return;
        static const char* names[] = {"Minus", "InWork", "Good", "Bad", "Hand"};
        rows.at(static_cast<std::size_t>(index - 1)) =
            std::string(names[static_cast<int>(glyph)]) +
            (caption.empty() ? std::string() : " " + std::string(caption));
    }
    void setStatus(std::string_view) override {}
    void setGauge(int) override {}
    void setSentCounter(std::string_view text) override { counter = text; }
    void setReceivedCounter(std::string_view) override {}
    void showLabel(SummaryLabel l) override { label = l; }
    bool askToConnect(std::string_view text, bool offer, bool& request) override {
        question = text;
        offered = offer;
        request = false;
        return answer_;
    }

    bool answer_;
    std::size_t toSend = 0;
    std::vector<std::string> rows;
    std::vector<std::string> added;
    std::string counter, question;
    bool offered = false;
    std::optional<SummaryLabel> label;
};

// The bank's end: every file of Pered/ is taken (and so leaves Pered/), payment packets are
// checked by the simulator and confirmed into Priem/.
struct Bank {
    BankKeys keys;
    fs::path inbox;
    int transfers = 0;
};

class SimulatorTransport : public SessionTransport {
  public:
    SimulatorTransport(Bank& bank, const core::DirectoryLayout& l) : bank_(bank), l_(l) {}
    TransferOutcome transfer(const TransferRequest&) override {
        ++bank_.transfers;
        for (const auto& e : fs::directory_iterator(l_.peredDir)) {
            const fs::path kept = bank_.inbox / (std::to_string(bank_.transfers) + "_" +
                                                 e.path().filename().string());
            fs::rename(e.path(), kept);
            const std::string ext = upperExtension(kept.filename().string());
            if (ext == ".M01" || ext == ".M90") {
                const auto check = testing::CheckPacket(kept, bank_.keys);
                if (check.Accepted) {
                    testing::WriteConfirmation(check, bank_.keys,
                                               testing::AnswerName(l_.priemDir, "0001", "03"));
                }
            }
        }
        return {};
    }
    bool removesWhatItDelivered() const override { return true; }

  private:
    Bank& bank_;
    const core::DirectoryLayout& l_;
};

using Order = test::DemoOrder;

struct SessionFixture {
    explicit SessionFixture() {
        root = tmp / "demo";
        core::makeDemoWorkspace(root, "demo");
        layout = core::InitPaths({root, "LV", {}});
        core::createMissingTables(layout, 0);
        dm.AssignTablePaths(layout);
        fs::create_directories(layout.peredDir);
        fs::create_directories(layout.priemDir);
        testing::TestKeyMediumRequest req;
        req.mediumDir = tmp / "medium";
        req.bankDir = tmp / "bank";
        req.mailboxCode = "0001";
        req.keyNumber = 7;
        const auto medium = testing::makeTestKeyMedium(req);
        keys = testing::keyGlobalsOf(req, medium);
        bank.keys = testing::LoadBankKeys(req.bankDir, "7");
        bank.keys.BankId = core::kDemoBankBik;
        bank.inbox = tmp / "bank_inbox";
        fs::create_directories(bank.inbox);
        setting("ShowKeys", "0");
    }

    void setting(const std::string& key, const std::string& value) {
        IniFile ini(layout.mainIni);
        ini.writeString("Config", key, value);
        ini.save();
    }

    void addOrders(const std::vector<Order>& orders) {
        auto& t = dm.DDok;
        data::OpenForScope open(t);
        for (const Order& o : orders) test::appendDemoOrder(t, o, kSessionWorkDate);
    }

    SessionContext context(RecordingSummary*& summaryOut, bool answer = true) {
        SessionContext ctx{layout, sessionTablesOf(dm), prompt, keys, workDate, files, errors, {}};
        ctx.services.createSummary = [&summaryOut, answer] {
            auto s = std::make_unique<RecordingSummary>(answer);
            summaryOut = s.get();
            return s;
        };
        ctx.services.createTransport =
            [this](core::Transport kind) -> std::unique_ptr<SessionTransport> {
            transports.push_back(kind);
            return std::make_unique<SimulatorTransport>(bank, layout);
        };
        ctx.services.now = [] { return kSessionTime; };
        ctx.services.programDate = [] { return *Date::fromYmd(2026, 11, 30); };
        ctx.services.clientVersion = "0.1.0";
        return ctx;
    }

    // Runs one session; its summary stays alive for the checks.
    RecordingSummary& session(bool answer = true,
                              std::function<void(std::string_view)> checkpoint = {}) {
        RecordingSummary* unused = nullptr;
        SessionContext ctx = context(unused, answer);
        ctx.services.checkpoint = std::move(checkpoint);
        summaries.push_back(std::make_unique<RecordingSummary>(answer));
        RecordingSummary& kept = *summaries.back();
        ctx.services.createSummary = [&kept]() -> std::unique_ptr<SessionSummary> {
            return std::make_unique<Forward>(kept);
        };
        LinkBankMItemClick(ctx);
        return kept;
    }

    // Forwards to a summary the fixture keeps.
    struct Forward : SessionSummary {
        explicit Forward(RecordingSummary& target) : t(target) {}
        RecordingSummary& t;
        void fillToSend(const std::vector<std::string>& n) override { t.fillToSend(n); }
        void beginReceivedList(int c) override { t.beginReceivedList(c); }
        int addItem(SummaryPanel p, int i, SummaryColour c, std::string_view s,
                    SummaryGlyph g) override {
            return t.addItem(p, i, c, s, g);
        }
        void setItemState(SummaryPanel p, int i, std::string_view f, SummaryAction a,
                          SummaryColour c, std::string_view h, std::string_view s,
                          SummaryGlyph g) override {
            t.setItemState(p, i, f, a, c, h, s, g);
        }
        void setStatus(std::string_view s) override { t.setStatus(s); }
        void setGauge(int p) override { t.setGauge(p); }
        void setSentCounter(std::string_view s) override { t.setSentCounter(s); }
        void setReceivedCounter(std::string_view s) override { t.setReceivedCounter(s); }
        void showLabel(SummaryLabel l) override { t.showLabel(l); }
        bool askToConnect(std::string_view s, bool o, bool& r) override {
            return t.askToConnect(s, o, r);
        }
    };

    struct RowState {
        std::string soob1, pometka;
        std::int64_t npach;
        Date datot;
    };
    std::map<int, RowState> rowsByNppfor() {
        std::map<int, RowState> out;
        auto& t = dm.DDok;
        data::OpenForScope open(t);
        for (t.first(); !t.eof(); t.next()) {
            out[static_cast<int>(t.integer("NPPFOR"))] = {t.text("SOOB1"), t.text("POMETKA"),
                                                          t.integer("NPACH"), t.date("DATOT")};
        }
        return out;
    }
    std::int64_t sprNpach() {
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        return dm.DSprMain.integer("NPACH");
    }
    // How often the bank accepted each order (by EDNo) over all transfers.
    std::map<std::int64_t, int> acceptedOrders() {
        std::map<std::int64_t, int> count;
        for (const auto& e : fs::directory_iterator(bank.inbox)) {
            if (upperExtension(e.path().filename().string()) != ".M01") continue;
            const auto check = testing::CheckPacket(e.path(), bank.keys);
            EXPECT_TRUE(check.Accepted) << check.Error;
            for (const auto& d : check.Documents) ++count[d.EDNo];
        }
        return count;
    }
    std::vector<std::string> inboxExtensions() {
        std::vector<std::string> out;
        for (const auto& p : listMatching(bank.inbox, "*")) {
            out.push_back(upperExtension(p.filename().string()));
        }
        return out;
    }

    testing::ProgramFolder program;
    TempDir tmp;
    fs::path root;
    core::DirectoryLayout layout;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
    KeyGlobals keys;
    Date workDate = kSessionWorkDate;
    std::vector<std::string> files;
    bool errors = false;
    Bank bank;
    std::vector<core::Transport> transports;
    std::vector<std::unique_ptr<RecordingSummary>> summaries;
};

const std::vector<Order> kThreeOrders = {
    {1, 101, 150000}, {2, 102, 2500050}, {3, 103, 99}, {4, 104, 700, false}};

TEST(ExchangeSession, ThreeMarkedOrdersReachTheBankAndASecondSessionSendsNothing) {
    SessionFixture f;
    f.addOrders(kThreeOrders);
    RecordingSummary& s = f.session();
    EXPECT_EQ(f.prompt.problems(), "");
    EXPECT_EQ(s.question, "3 платежных \r\nдокумента(ов)\r\nдля передачи.\r\nБудем отправлять?");
    EXPECT_EQ(s.rows, (std::vector<std::string>{"Good", "Good"}));
    EXPECT_EQ(s.counter, "Передано файлов: 2 (из 2)");
    EXPECT_EQ(s.label, SummaryLabel::Success);
    EXPECT_FALSE(f.errors);
    EXPECT_EQ(f.inboxExtensions(), (std::vector<std::string>{".MSN", ".M01"}));
    EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
    const auto rows = f.rowsByNppfor();
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rows.at(n).soob1, "2");
        EXPECT_EQ(trimmed(rows.at(n).pometka), "");
        EXPECT_EQ(rows.at(n).npach, 1);
        EXPECT_EQ(rows.at(n).datot, kSessionWorkDate);
    }
    EXPECT_EQ(rows.at(4).soob1, "1");  // not marked: not sent
    EXPECT_EQ(f.sprNpach(), 1);
    EXPECT_TRUE(fs::is_empty(f.layout.peredDir));
    EXPECT_FALSE(fs::exists(f.root / kSessionRecordFile));
    // The journal: one header and one line per order.
    const std::string journal = readFile(f.layout.arhivDir / "Log.sec");
    auto count = [&](std::string_view what) {
        int n = 0;
        for (auto at = journal.find(what); at != std::string::npos;
             at = journal.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("------ "), 1);
    EXPECT_EQ(count("# 14.12.2026 # <01>"), 3);
    EXPECT_EQ(count("K/S: "), 1);
    // The .MSN: the program date and six blanks.
    EXPECT_EQ(readFile(listMatching(f.bank.inbox, "*.MSN").at(0)), "30.11.2026      ");

    RecordingSummary& again = f.session();
    EXPECT_EQ(f.prompt.problems(), "");
    EXPECT_EQ(again.question,
              "0 платежных \r\nдокумента(ов)\r\nдля передачи.\r\nБудем отправлять?");
    EXPECT_EQ(f.inboxExtensions(), (std::vector<std::string>{".MSN", ".M01", ".MSN"}));
    EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(f.sprNpach(), 1);
}

TEST(ExchangeSession, DecliningSendsNothingReportsEveryFileAndLeavesTheOrdersMarked) {
    SessionFixture f;
    f.addOrders(kThreeOrders);
    RecordingSummary& s = f.session(false);
    EXPECT_EQ(f.transports.size(), 0u);
    EXPECT_EQ(s.rows, (std::vector<std::string>{"Bad Ошибка при передаче индентификационного файла",
                                                "Bad Ошибка при передаче файла с платежками."}));
    EXPECT_EQ(s.label, SummaryLabel::Errors);
    EXPECT_TRUE(f.errors);
    EXPECT_TRUE(fs::is_empty(f.layout.peredDir));
    for (const auto& [n, row] : f.rowsByNppfor()) EXPECT_EQ(row.soob1, "1") << n;
    EXPECT_EQ(f.sprNpach(), 0);
}

// Refusals end the session before anything is sent; what was prepared is removed (and named) by
// the next start.
TEST(ExchangeSession, ARefusedOrderEndsTheSessionAndTheNextStartEmptiesPered) {
    SessionFixture f;
    f.addOrders({{1, 101, 100},
                 {2, 102, 200, true, "10000000000000000000"},
                 {3, 103, 300, false, "00000810000000000000"}});
    f.session();
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    EXPECT_EQ(f.prompt.messages()[0].text,
              "Счет ДТ документа № 102 не соответствует указанному в конфигурации!\nПроверьте "
              "документы или снимите пометку к отправке.");
    EXPECT_TRUE(f.transports.empty());
    EXPECT_EQ(f.inboxExtensions(), std::vector<std::string>{});
    // The working copy is gone; the identification file waits in Pered/.
    EXPECT_EQ(listMatching(f.layout.peredDir, "*").size(), 1u);

    {  // the row put right: the next session removes the old file first and says so
        auto& t = f.dm.DDok;
        data::OpenForScope open(t);
        t.first();
        t.next();
        t.edit();
        t.setText("POMETKA", " ");
        t.post();
    }
    f.session();
    ASSERT_EQ(f.prompt.messages().size(), 2u);
    EXPECT_EQ(f.prompt.messages()[1].text,
              "Из каталога отправки удалены файлы прошлого сеанса, которые не были "
              "отправлены:\n00010000.MSN");
    EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}}));
}

TEST(ExchangeSession, TheHundredthPacketOfADayIsRefusedBeforeAnythingIsSent) {
    SessionFixture f;
    f.addOrders({{1, 101, 100}});
    {
        data::OpenForScope open(f.dm.DSprMain);
        f.dm.DSprMain.first();
        f.dm.DSprMain.edit();
        f.dm.DSprMain.setInteger("NPACH", 99);
        f.dm.DSprMain.post();
    }
    f.session();
    ASSERT_EQ(f.prompt.messages().size(), 1u);
    EXPECT_EQ(f.prompt.messages()[0].text, kPacketNumbersExhaustedMessage);
    EXPECT_TRUE(f.transports.empty());
    EXPECT_EQ(f.rowsByNppfor().at(1).soob1, "1");
}

// Mode 2 without the operator's signing key prepares nothing, not even the .MSN, yet the
// transport runs (received files still come); only unmarked rows give the .MSN alone.
TEST(ExchangeSession, WhatIsPreparedWithoutAKeyAndWithoutMarkedRows) {
    SessionFixture f;
    f.addOrders({{1, 101, 100, false}});
    f.keys.SignKeyHex = "  ";
    RecordingSummary& none = f.session();
    EXPECT_EQ(none.toSend, 0u);
    EXPECT_EQ(f.transports.size(), 1u);
    EXPECT_EQ(f.inboxExtensions(), std::vector<std::string>{});

    SessionFixture g;
    g.addOrders({{1, 101, 100, false}});
    RecordingSummary& msn = g.session();
    EXPECT_EQ(msn.toSend, 1u);
    EXPECT_EQ(g.inboxExtensions(), std::vector<std::string>{".MSN"});
}

TEST(ExchangeSession, ZippedPacketsAreListedLowerCaseAndFoundOnDiskWhateverTheCase) {
    SessionFixture f;
    f.setting("ZIP", "1");
    f.setting("UseBink", "0");
    f.setting("UseFTP", "1");
    f.addOrders({{1, 101, 100}});
    RecordingSummary& s = f.session();
    EXPECT_TRUE(s.offered);  // the bank directory check box with FTP
    EXPECT_EQ(f.transports, std::vector<core::Transport>{core::Transport::Ftp});
    EXPECT_EQ(f.inboxExtensions(), (std::vector<std::string>{".MSN", ".Z01"}));
    EXPECT_EQ(s.rows, (std::vector<std::string>{"Good", "Good"}));
    EXPECT_EQ(f.rowsByNppfor().at(1).soob1, "2");
    const auto zip = listMatching(f.bank.inbox, "*.Z01").at(0);
    ZipArchive a(zip, ZipArchive::Mode::Read);
    ASSERT_EQ(a.entries().size(), 1u);
    EXPECT_EQ(a.entries()[0].name, "00011401.m01");
}

TEST(ExchangeSession, TheTransportFollowsUseBinkBeforeUseFtp) {
    struct Case {
        const char* bink;
        const char* ftp;
        core::Transport expected;
        bool offered;
    };
    for (const Case c :
         {Case{"1", "1", core::Transport::Modem, true},
          Case{"1", "0", core::Transport::Modem, false}, Case{"0", "1", core::Transport::Ftp, true},
          Case{"0", "0", core::Transport::None, false}}) {
        SessionFixture f;
        f.setting("UseBink", c.bink);
        f.setting("UseFTP", c.ftp);
        RecordingSummary& s = f.session();
        SCOPED_TRACE(std::string(c.bink) + c.ftp);
        EXPECT_EQ(f.transports, std::vector<core::Transport>{c.expected});
        EXPECT_EQ(s.offered, c.offered);
    }
}

// The other outgoing files: built, sent, and their documents recorded as sent.
TEST(ExchangeSession, FreeDocsArchiveRequestsLettersAndCardListsGoAndAreRecorded) {
    SessionFixture f;
    {
        auto& r = f.dm.dFreeDocsToBank;
        data::OpenForScope open(r);
        for (const int nppfor : {12, 12345}) {
            r.append();
            r.setInteger("NPPFOR", nppfor);
            r.setText("MAKET", "FREEDOC");
            r.setText("NOTE", "Справка");
            r.setText("FILENAME", "spravka.txt");
            r.setText("SOOB1", "1");
            r.setText("POMETKA", "1");
            r.setText("FILECONTEXT", "текст справки");
            r.post();
        }
        auto& q = f.dm.dQueryDoc;
        data::OpenForScope openQ(q);
        q.append();
        q.setDate("FROMDATE", *Date::fromYmd(2026, 12, 1));
        q.setDate("TODATE", kSessionWorkDate);
        q.setInteger("TOBNKD", 1);
        q.setInteger("STATUS", 0);
        q.post();
    }
    fs::create_directories(f.layout.docDir);
    writeFileAtomic(f.layout.docDir / "0001ab12.m07", "Письмо");
    writeFileAtomic(f.layout.docDir / "0002zz99.m07", "Чужое письмо");
    fs::create_directories(f.layout.cardListDir);
    {
        ZipArchive a(f.layout.cardListDir / "SCard.z#z", ZipArchive::Mode::Create);
        a.addBytes(std::string(200, 'x'), "list.xml");
        a.commit();
    }
    RecordingSummary& s = f.session();
    EXPECT_EQ(f.prompt.problems(), "");
    EXPECT_EQ(f.inboxExtensions(),
              (std::vector<std::string>{".MSN", ".M70", ".M81", ".M81", ".M11", ".M07"}));
    EXPECT_EQ(listMatching(f.bank.inbox, "*12345.m81").size(), 1u);  // five digits
    EXPECT_EQ(s.rows, std::vector<std::string>(6, "Good"));
    EXPECT_EQ(s.label, SummaryLabel::Success);
    {
        auto& r = f.dm.dFreeDocsToBank;
        data::OpenForScope open(r);
        for (r.first(); !r.eof(); r.next()) {
            EXPECT_EQ(r.text("SOOB1"), "2");
            // The empty text, not a blank.
            EXPECT_EQ(r.text("POMETKA"), "");
            EXPECT_EQ(r.date("DATOT"), kSessionWorkDate);
        }
        auto& q = f.dm.dQueryDoc;
        data::OpenForScope openQ(q);
        q.first();
        EXPECT_EQ(q.integer("STATUS"), 1);
    }
    EXPECT_FALSE(fs::exists(f.layout.docDir / "0001ab12.m07"));
    EXPECT_TRUE(fs::exists(f.layout.docDir / "0002zz99.m07"));
    EXPECT_FALSE(fs::exists(f.layout.cardListDir / "SCard.z#z"));
    EXPECT_TRUE(fs::exists(f.layout.cardListDir / "ASCard.z#z"));
    EXPECT_EQ(core::ConfigFile(f.layout.docIni).integer(core::cfg::FileNo), 1);
}

// In mode 1 the registers and archive requests cannot go: the list of files says so.
// The session sends exactly the letters the letters editor lists, and the bank reads each one
// byte for byte as the editor wrote it.
TEST(ExchangeSession, TheLettersTheEditorListsReachTheBankByteForByte) {
    SessionFixture f;
    fs::create_directories(f.layout.docDir);
    ASSERT_TRUE(rubdocs::createLetterFile(f.layout.docDir / rubdocs::letterFileName("0001", 1),
                                          "Прошу выдать справку\n\tо счете №1"));
    ASSERT_TRUE(rubdocs::createLetterFile(f.layout.docDir / "00010002.M07", ""));
    std::string longLine;
    for (int i = 0; i < 3000; ++i) longLine += "Щ";
    ASSERT_TRUE(rubdocs::createLetterFile(f.layout.docDir / "0001ab12.m07", longLine));
    // Not letters of this mailbox by the editor's pattern: left where they are.
    for (const char* other : {"000100003.m07", "0001x.m07", "0002zz99.m07", "00010004.m07.bak"})
        writeFileAtomic(f.layout.docDir / other, "не письмо");
    std::map<std::string, std::string> listed;
    for (const fs::path& p : rubdocs::letterFiles(f.layout.docDir, "0001"))
        listed[p.filename().string()] = readFile(p);
    ASSERT_EQ(listed.size(), 3u);

    f.session();
    EXPECT_EQ(f.prompt.problems(), "");
    std::map<std::string, std::string> received;
    for (const fs::path& p : listMatching(f.bank.inbox, "*.m07")) {
        TTransportRec header;
        const std::string body = testing::ReadClientFile(p, f.bank.keys, &header);
        EXPECT_EQ(header.BodyMaketType, "EDK07");
        const std::string name = p.filename().string();
        received[name.substr(name.find('_') + 1)] = body;
    }
    EXPECT_EQ(received, listed);
    EXPECT_TRUE(rubdocs::letterFiles(f.layout.docDir, "0001").empty());
    for (const char* other : {"000100003.m07", "0001x.m07", "0002zz99.m07", "00010004.m07.bak"})
        EXPECT_TRUE(fs::exists(f.layout.docDir / other)) << other;
}

TEST(ExchangeSession, ModeOneSaysThatRegisterDocumentsDoNotGo) {
    SessionFixture f;
    f.keys.CryptoMode = core::CryptoMode::KeyTables;
    {
        auto& r = f.dm.dFreeDocsToBank;
        data::OpenForScope open(r);
        r.append();
        r.setInteger("NPPFOR", 3);
        r.setText("POMETKA", "1");
        r.post();
    }
    RecordingSummary& s = f.session();
    EXPECT_EQ(s.added, std::vector<std::string>{kRegistersNotSentInMode1});
    EXPECT_EQ(f.transports.size(), 1u);
    EXPECT_EQ(f.inboxExtensions(), std::vector<std::string>{});
}

// An empty card-list archive (22 bytes) is not sent and does not use up a number.
TEST(SessionSteps, AnEmptyCardListArchiveIsNotSent) {
    SessionFixture f;
    fs::create_directories(f.layout.cardListDir);
    writeFileAtomic(f.layout.cardListDir / "SCard.z#z",
                    std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const CoderSettings coder;
    const OutgoingContext ctx{f.layout, kSessionWorkDate, core::CryptoMode::Gost, coder, "0.1.0",
                              f.prompt, f.files};
    SendCardLists("0001", {}, f.keys.sendingCryptoRec(), ctx);
    EXPECT_TRUE(f.files.empty());
    EXPECT_EQ(core::ConfigFile(f.layout.docIni).integer(core::cfg::FileNo), 0);
}

TEST(SessionSteps, TheCardListCounterWraps) {
    for (const auto& [last, next] : std::vector<std::pair<int, int>>{
             {0, 1}, {1, 2}, {9998, 9999}, {9999, 0}, {-5, 0}, {-1, 0}}) {
        EXPECT_EQ(nextCardListNumber(last), next) << last;
    }
    EXPECT_EQ(numberedFileName("0001", 12, ".m81"), "00010012.m81");
    EXPECT_EQ(numberedFileName("0001", 12345, ".m91"), "000112345.m91");
}

// ---- interrupted runs

// Runs a session in a child process that stops at the named point of the result step (its n-th
// arrival there) and is killed there with SIGKILL.
void killSessionAt(SessionFixture& f, const std::string& point, int arrival, bool answer = true) {
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipefd[0]);
        int seen = 0;
        try {
            f.session(answer, [&](std::string_view p) {
                if (p == point && ++seen == arrival) {
                    const char c = 'x';
                    (void)!::write(pipefd[1], &c, 1);
                    for (;;) ::pause();
                }
            });
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(pipefd[1]);
    char c = 0;
    const auto got = ::read(pipefd[0], &c, 1);
    ::close(pipefd[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_EQ(got, 1) << "the session never reached " << point;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(ExchangeSession, AKilledResultStepIsFinishedByTheNextSessionWithoutSendingTwice) {
    struct Point {
        const char* name;
        int arrival;
    };
    for (const Point p : {Point{"transferred", 1}, Point{"verdicts", 1}, Point{"npach", 1},
                          Point{"row", 1}, Point{"row", 2}, Point{"rows", 1}, Point{"file", 2},
                          Point{"updated", 1}, Point{"recorded", 1}}) {
        SCOPED_TRACE(std::string(p.name) + " " + std::to_string(p.arrival));
        SessionFixture f;
        f.addOrders(kThreeOrders);
        killSessionAt(f, p.name, p.arrival);
        f.session();
        EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
        for (const auto& [n, row] : f.rowsByNppfor()) {
            EXPECT_EQ(row.soob1, n == 4 ? "1" : "2") << n;
            if (n != 4) {
                EXPECT_EQ(row.npach, 1) << n;
            }
        }
        EXPECT_EQ(f.sprNpach(), 1);
        EXPECT_FALSE(fs::exists(f.root / kSessionRecordFile));
        EXPECT_TRUE(fs::is_empty(f.layout.peredDir));
    }
}

// A declined session writes no record: killed in its result step, it leaves nothing to recover
// and its orders marked; the next session sends them once.
TEST(ExchangeSession, AKilledDeclinedSessionLeavesItsOrdersMarked) {
    SessionFixture f;
    f.addOrders(kThreeOrders);
    killSessionAt(f, "transferred", 1, false);
    EXPECT_FALSE(fs::exists(f.root / kSessionRecordFile));
    for (const auto& [n, row] : f.rowsByNppfor()) EXPECT_EQ(row.soob1, "1") << n;
    f.session();
    EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(f.rowsByNppfor().at(1).npach, 1);
}

// A file the result step decided was not sent is never taken for a sent one, even when the kill
// came after its deletion.
TEST(ExchangeSession, AFileDeletedAsNotSentIsNotTakenForSentAfterAKill) {
    SessionFixture f;
    f.addOrders(kThreeOrders);
    struct Refusing : SessionTransport {
        TransferOutcome transfer(const TransferRequest&) override { return {}; }
        bool removesWhatItDelivered() const override { return true; }
    };
    RecordingSummary* s = nullptr;
    SessionContext ctx = f.context(s);
    ctx.services.createTransport = [](core::Transport) { return std::make_unique<Refusing>(); };
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int seen = 0;
        ctx.services.checkpoint = [&](std::string_view p) {
            if (p == "not-sent-removed" && ++seen == 2) {
                const char c = 'x';
                (void)!::write(pipefd[1], &c, 1);
                for (;;) ::pause();
            }
        };
        try {
            LinkBankMItemClick(ctx);
        } catch (...) {
        }
        ::_exit(3);
    }
    ::close(pipefd[1]);
    char c = 0;
    ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
    ::close(pipefd[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    f.session();
    EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
    for (const auto& [n, row] : f.rowsByNppfor()) EXPECT_EQ(row.soob1, n == 4 ? "1" : "2") << n;
}

// What a killed transfer left is judged by the transport's own promise. A transport that stands
// for the FTP exchange (the bank's 200 reported through the request, nothing promised by a file
// gone) or for the mail program (a file gone went) is killed right after its transfer; the next
// session, on the next working day, finishes the interrupted one and sends what did not go.
TEST(ExchangeSession, AKilledTransferIsJudgedByTheTransportsPromise) {
    struct Way {
        const char* what;
        bool toBank;        // the bank got the files
        bool reported;      // and the transport reported each through the request
        bool removesLocal;  // the local files are gone afterwards
        bool removesMeansDelivered;
        bool sentFirst;  // the orders went with the first session
    };
    const Way ways[] = {
        {"mail program", true, false, true, true, true},
        {"FTP: 200 recorded, local file deleted", true, true, true, false, true},
        {"FTP: 200 recorded, killed before the local delete", true, true, false, false, true},
        {"FTP: killed before the 200", false, false, false, false, false},
        // Before the fix such files counted as sent and their orders were lost.
        {"FTP: files gone without a 200", false, false, true, false, false},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        SessionFixture f;
        f.addOrders(kThreeOrders);
        struct Scripted : SessionTransport {
            Scripted(const Way& w, SessionFixture& f) : way(w), fx(f) {}
            TransferOutcome transfer(const TransferRequest& r) override {
                for (const auto& e : fs::directory_iterator(fx.layout.peredDir)) {
                    const std::string name = e.path().filename().string();
                    if (way.toBank) fs::copy_file(e.path(), fx.bank.inbox / ("0_" + name));
                    if (way.reported) r.delivered(name);
                    if (way.removesLocal) fs::remove(e.path());
                }
                return {};
            }
            bool removesWhatItDelivered() const override { return way.removesMeansDelivered; }
            const Way& way;
            SessionFixture& fx;
        };
        {
            RecordingSummary* unused = nullptr;
            SessionContext ctx = f.context(unused);
            ctx.services.createTransport = [&](core::Transport) {
                return std::make_unique<Scripted>(w, f);
            };
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ctx.services.checkpoint = [](std::string_view p) {
                    if (p == "transferred") ::kill(::getpid(), SIGKILL);
                };
                try {
                    LinkBankMItemClick(ctx);
                } catch (...) {
                }
                ::_exit(3);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        ASSERT_TRUE(fs::exists(f.root / kSessionRecordFile));
        const Date nextDay = kSessionWorkDate.addDays(1);
        f.workDate = nextDay;
        f.session();
        EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
        for (const auto& [n, row] : f.rowsByNppfor()) {
            SCOPED_TRACE(n);
            EXPECT_EQ(row.soob1, n == 4 ? "1" : "2");
            if (n == 4) continue;
            EXPECT_EQ(row.npach, 1);
            // Recorded with the date of the packet that took them: the first session's, also
            // for a packet kept after the kill and sent again as it was; only orders whose
            // packet file was gone go in a new packet of the next day.
            EXPECT_EQ(row.datot, w.sentFirst || !w.removesLocal ? kSessionWorkDate : nextDay);
        }
        EXPECT_FALSE(fs::exists(f.root / kSessionRecordFile));
        EXPECT_TRUE(fs::is_empty(f.layout.peredDir));
    }
}

// A session whose transport reports nothing delivered, as when the bank's answer is lost: its
// packets are of unknown delivery.
void sessionWhoseAnswerIsLost(SessionFixture& f) {
    struct Lost : SessionTransport {
        TransferOutcome transfer(const TransferRequest&) override { return {}; }
        bool removesWhatItDelivered() const override { return false; }
    };
    RecordingSummary* unused = nullptr;
    SessionContext ctx = f.context(unused);
    ctx.services.createTransport = [](core::Transport) { return std::make_unique<Lost>(); };
    LinkBankMItemClick(ctx);
}

// A packet that may have reached the bank without its answer goes again under its own number and
// name on the same working day, also when other packets went meanwhile; the next packet of that
// kind gets SPRMAIN.NPACH + 1 again.
TEST(ExchangeSession, APacketThatDidNotGoKeepsItsNumberForTheRebuild) {
    SessionFixture f;
    f.addOrders(kThreeOrders);
    sessionWhoseAnswerIsLost(f);
    EXPECT_TRUE(f.errors);
    EXPECT_TRUE(fs::is_empty(f.layout.peredDir));
    EXPECT_EQ(f.rowsByNppfor().at(1).soob1, "1");
    {  // a currency packet of number 5 went meanwhile
        data::OpenForScope open(f.dm.DSprMain);
        f.dm.DSprMain.first();
        f.dm.DSprMain.edit();
        f.dm.DSprMain.setInteger("NPACH", 5);
        f.dm.DSprMain.post();
    }
    f.session();
    EXPECT_EQ(listMatching(f.bank.inbox, "*_00011401.m01").size(), 1u);
    EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(f.rowsByNppfor().at(1).npach, 1);
    EXPECT_EQ(f.sprNpach(), 5);
    f.addOrders({{7, 107, 500}});
    f.session();
    EXPECT_EQ(listMatching(f.bank.inbox, "*_00011406.m01").size(), 1u);
    EXPECT_EQ(f.rowsByNppfor().at(7).npach, 6);
}

// A packet that may have reached the bank without its answer goes again as it was first sent:
// the same name and bytes on the next working day, while an order marked since goes in a packet
// of its own; its rows get the first day, which the bank's answers to it name.
TEST(ExchangeSession, APacketOfUnknownDeliveryGoesAgainAsItWasWhateverTheDay) {
    SessionFixture f;
    f.addOrders(kThreeOrders);
    sessionWhoseAnswerIsLost(f);
    const std::string first = readFile(f.root / kKeptPacketsFolder / "00011401.m01");
    const Date nextDay = kSessionWorkDate.addDays(1);
    f.workDate = nextDay;
    f.addOrders({{7, 107, 500}});
    f.session();
    const auto again = listMatching(f.bank.inbox, "*_00011401.m01");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(readFile(again.front()), first);
    EXPECT_EQ(listMatching(f.bank.inbox, "*_00011501.m01").size(), 1u);
    EXPECT_EQ(f.acceptedOrders(), (std::map<std::int64_t, int>{{1, 1}, {2, 1}, {3, 1}, {7, 1}}));
    for (const auto& [n, row] : f.rowsByNppfor()) {
        SCOPED_TRACE(n);
        if (n == 4) continue;
        EXPECT_EQ(row.soob1, "2");
        EXPECT_EQ(row.npach, 1);
        EXPECT_EQ(row.datot, n == 7 ? nextDay : kSessionWorkDate);
    }
    EXPECT_FALSE(fs::exists(f.root / kPinnedPacketsFile));
    EXPECT_FALSE(fs::exists(f.root / kKeptPacketsFolder));
}

// ---- pure steps

TEST(SessionSteps, EmptyingPeredRemovesOnlyWhatSessionsMake) {
    TempDir d;
    for (const char* n : {"00010000.MSN", "00011401.m01", "00011401.Z01", "00011401.z90",
                          "00010012.m81", "0001abcd.m07", "00010003.M70", "00011401.m11", "dok.dbf",
                          "DOK.CDX", "CurDoc.dbf", "mail.pkt", "readme.txt"}) {
        writeFileAtomic(d / n, "x");
    }
    EXPECT_EQ(
        emptyOutgoingFolder(d.path()),
        (std::vector<std::string>{"00010000.MSN", "00010003.M70", "00010012.m81", "00011401.Z01",
                                  "00011401.m01", "00011401.m11", "00011401.z90", "0001abcd.m07",
                                  "CurDoc.dbf", "DOK.CDX", "dok.dbf"}));
    EXPECT_EQ(listMatching(d.path(), "*").size(), 2u);
}

TEST(SessionSteps, TheSendingRecordReadsBackWhatWasWritten) {
    SessionRecord r;
    r.files.push_back({"/x/Pered/00010000.MSN", 0, {}, std::nullopt, false, {}});
    r.files.push_back(
        {"/x/Pered/0001 1401.z01",
         3,
         {{1, 101, Money::fromKopecks(150000), kSessionWorkDate}, {2, 102, Money{}, {}}},
         true,
         false,
         {}});
    // A kept packet of an earlier working day.
    r.files.push_back({"/x/Pered/00011301.m90", 3, {}, false, true, *Date::fromYmd(2026, 12, 13)});
    r.workDate = kSessionWorkDate;
    r.sessionTime = DateTime(kSessionWorkDate, 23, 59, 58, 999);
    EXPECT_EQ(decodeSessionRecord(encodeSessionRecord(r)), r);
    r.goneMeansDelivered = true;
    r.workDate = {};
    r.sessionTime = {};
    EXPECT_EQ(decodeSessionRecord(encodeSessionRecord(r)), r);
    // The first layout: every transport then removed exactly what it delivered.
    const SessionRecord old = decodeSessionRecord("LV-SESSION 1\nfile - 1 /x/Pered/00011401.m01\n");
    EXPECT_TRUE(old.goneMeansDelivered);
    EXPECT_FALSE(old.files.at(0).delivered);
    EXPECT_EQ(old.files.at(0).packetNumber, 1);
    EXPECT_THROW(decodeSessionRecord("LV-SESSION 2\nfile - 2 1 /x/a.m01\n"), Error);
    EXPECT_THROW(decodeSessionRecord("LV-SESSION 1\norder 1 2 3 -\n"), Error);
    EXPECT_THROW(decodeSessionRecord("something else\n"), Error);
}

TEST(SessionSteps, BothRecordMappings) {
    SessionFixture f;
    f.addOrders({{5, 205, 123456}});
    OrderMapping m{"0001", 3, kSessionWorkDate, 1, 2, 7, "Иванов", "643"};
    {
        auto& t = f.dm.DDok;
        data::OpenForScope open(t);
        t.first();
        t.edit();
        t.setText("PLAT2", "филиал");
        t.setText("INFO2", "  по договору ");
        t.setText("INFO3", " 7");
        t.setText("INFO4", "НДС не облагается");
        t.setText("BANKPOL", "ПАО БАНК");
        t.setText("BANKPOL1", " МОСКВА");
        t.setText("POLE104", "18210102010011000110");
        t.setText("KLUCH2", "QUJD");
        t.setInteger("IDKLUCH2", 8);
        t.post();
        const TK01Rec d = mapRubleOrder(t, m);
        EXPECT_EQ(d.ClientCode, "0001");
        EXPECT_EQ(d.PacketNo, 3);
        EXPECT_EQ(d.EDNo, 5);
        EXPECT_EQ(d.AccDocNo, 205);
        EXPECT_EQ(d.EDSum, Money::fromKopecks(123456));
        EXPECT_EQ(d.EDDate, kSessionWorkDate);
        EXPECT_EQ(d.AccDocDate, kSessionWorkDate);
        // A second piece starts at character 36: the first piece is the name's first 35
        // characters, blanks included, so the pieces never run together.
        EXPECT_EQ(d.PayerName, "ООО \"Демо\"" + std::string(25, ' ') + "филиал");
        EXPECT_EQ(d.NamePayeeBank, "ПАО БАНК" + std::string(27, ' ') + " МОСКВА");
        EXPECT_EQ(d.Purpose, "Оплата по счёту 205по договору7");
        EXPECT_EQ(d.PurposeNDS, "НДС не облагается");
        EXPECT_EQ(d.NalogCBC, "18210102010011000110");
        EXPECT_EQ(d.Signs[0], (TDocSignRec{"2", "7", "Иванов", ""}));
        EXPECT_EQ(d.Signs[1], (TDocSignRec{"", "8", "", "QUJD"}));
        m.typeKey = 0;
        EXPECT_EQ(mapRubleOrder(t, m).Signs[1], TDocSignRec{});
    }
    auto& c = f.dm.dCurDoc;
    data::OpenForScope open(c);
    c.append();
    c.setInteger("NPP", 17);
    c.setInteger("NPPFOR", 9);
    c.setMoney("SUMDOK", Money::fromKopecks(500));
    c.setText("CURLAT", "USD");
    c.setText("NSCHPL", "40702840000000000001");
    c.setText("SWINT", "SWIFTINT");
    c.setText("NSCHTHRU", "123");
    c.setText("NAMEPOL", "ACME");
    c.setText("INFO1", "invoice 5");
    c.setInteger("CHARGES", 2);
    c.setText("FIO2", "Петров");
    c.post();
    const TKV13Rec v = mapCurrencyOrder(c, m);
    EXPECT_EQ(v.EDNo, 9);
    EXPECT_EQ(v.DocNo, 17);
    EXPECT_EQ(v.SumDoc, Money::fromKopecks(500));
    EXPECT_EQ(v.Cur, "USD");
    EXPECT_EQ(v.KodCur, "643");
    EXPECT_EQ(v.Plat.Acc, "40702840000000000001");
    EXPECT_EQ(v.Inter.Swift, "SWIFTINT");
    EXPECT_EQ(v.Inter.Acc, "");
    EXPECT_EQ(v.Thru.Acc, "123");
    EXPECT_EQ(v.Pol.Name, "ACME");
    EXPECT_EQ(v.Nazn, "invoice 5");
    EXPECT_EQ(v.Charges, "2");
    EXPECT_EQ(v.Fio2, "Петров");
}

}  // namespace
}  // namespace lv::exchange
