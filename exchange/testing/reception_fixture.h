/*
 * A gtest fixture whose constructor builds a workspace: the data tables, a refusal code in OTKAZ,
 * the payer's BIC in the settings row, and one DOK row plus one ImportOut row for each of the
 * three orders. A test writes bank files into the reception folder with writeBankFile and
 * answerPath, calls run(), and reads the outcome through states(), verdicts(), summary, shown and
 * the folder listings. run() hands ProcessReceivedFiles a context with a fixed clock and the
 * client's receiving keys. RecordedSummary keeps one Row per addItem and updates it in place when
 * the reception later calls setItemState with the index it was given.
 */
#pragma once
// A workspace that has sent the bank a packet of three ruble orders (NPACH 3, sent 13.12.2026,
// ImportOut rows of the accounting program beside them), with the bank simulator's keys for
// answers, and a summary window that records its rows: the common ground of the reception's
// tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/startup/workspace_test_util.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/packets/transport_file.h"
#include "exchange/reception/accounting_tables.h"
#include "exchange/reception/reception.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"

namespace lv::exchange::testing {

// kSent is each order's EDDate and DATOT, and also the reception's today, so the answers arrive on
// the sending day; kFormed is the documents' own date (DATFOR).
inline const Date kSent = *Date::fromYmd(2026, 12, 13);
inline const Date kFormed = *Date::fromYmd(2026, 12, 12);
// The same account and BIC go into the settings row and into each order's payer fields, so the
// sent orders are the workspace's own.
inline constexpr const char* kOwnAccount = "40702810900000000042";
inline constexpr const char* kOwnBic = "044525999";

// The received list as rows of text: caption, glyph and the button's file reference.
class RecordedSummary : public SessionSummary {
  public:
    // A row starts as Minus, Black and None until setItemState changes it.
    struct Row {
        std::string caption, hint, fileRef;
        SummaryGlyph glyph = SummaryGlyph::Minus;
        SummaryColour colour = SummaryColour::Black;
        SummaryAction action = SummaryAction::None;
    };
    void fillToSend(const std::vector<std::string>&) override {}
    // It stays -1 until the reception begins the list, so a test can tell a list never begun from
    // an empty one.
    void beginReceivedList(int count) override { received = count; }
    // Returns the 1-based position, which setItemState takes back as `index`; an index never
    // handed out, including 0, makes rows.at throw std::out_of_range.
    int addItem(SummaryPanel, int, SummaryColour colour, std::string_view caption,
                SummaryGlyph glyph) override {
        rows.push_back({std::string(caption), {}, {}, glyph, colour});
        return static_cast<int>(rows.size());
    }
    void setItemState(SummaryPanel, int index, std::string_view fileRef, SummaryAction action,
                      SummaryColour colour, std::string_view hint, std::string_view caption,
                      SummaryGlyph glyph) override {
        Row& r = rows.at(static_cast<std::size_t>(index - 1));
        r.fileRef = fileRef;
        r.action = action;
        r.colour = colour;
        // An empty hint or caption keeps the earlier text, while fileRef, action, colour and glyph
        // are always replaced.
        if (!hint.empty()) r.hint = hint;
        if (!caption.empty()) r.caption = caption;
        r.glyph = glyph;
    }
    void setStatus(std::string_view) override {}
    void setGauge(int) override {}
    void setSentCounter(std::string_view) override {}
    void setReceivedCounter(std::string_view) override {}
    void showLabel(SummaryLabel) override {}

    int received = -1;
    std::vector<Row> rows;
};

// A ruble order of the sent packet.
inline TK01Rec order(std::int64_t no, std::int64_t kopecks) {
    // For no 1 this gives ED 1, NPP 101 and payee account 40702810300000000071: a 19-digit prefix
    // plus the number, 20 digits for no 1 to 9.
    TK01Rec d;
    d.ClientCode = "0042";
    d.PacketNo = 3;
    d.EDNo = no;
    d.EDDate = kSent;
    d.AccDocNo = 100 + no;
    d.AccDocDate = kFormed;
    d.EDSum = Money::fromKopecks(kopecks);
    d.PaytKind = "01";
    d.TransKind = "01";
    d.Priority = "5";
    d.PayerAcc = kOwnAccount;
    d.PayerINN = "7707083893";
    d.BICPayerBank = kOwnBic;
    d.PayeeAcc = "4070281030000000007" + std::to_string(no);
    d.PayeeName = "ООО «Вега»";
    d.Purpose = "Оплата по договору № 7";
    d.Signs[0] = {"2", "7", "Иванов Иван Иванович", ""};
    return d;
}

// A file of the bank at 'target': 'body' signed by 'signer' and encrypted, under a header naming
// 'maket', 'originalName' and 'number' (the fields of a free-form or currency-control document).
inline void writeBankFile(const std::filesystem::path& target, const std::string& body,
                          const std::string& maket, const std::string& originalName = {},
                          const std::string& number = {}, const TCryptoRec& signer = bankSends()) {
    TempDir tmp;
    writeFileAtomic(tmp / "body", body);
    TTransportRec t;
    t.To = "0042";
    t.From = "044525000";
    t.BodyMaketType = maket;
    t.BodyNote = "Примечание";
    t.BodyOriginalName = originalName;
    t.BodyDocNumber = number;
    t.CreateDate = "20261211";
    t.SourceFile = (tmp / "body").string();
    t.TargetFile = target.string();
    std::string err;
    // ASSERT_TRUE only leaves this function; the calling test goes on unless it checks
    // HasFatalFailure().
    ASSERT_TRUE(BuildTransportFile(t, signer, err)) << err;
}

class ReceptionWorkspace : public ::testing::Test {
  public:
    // Members are built in declaration order, so prompt exists before dm takes it; the body uses
    // orders, which is declared last but already built by then.
    ReceptionWorkspace() : ws(spr()), dm(prompt) {
        ws.layout.debetFileName = (ws.layout.basesDir / "ImpOut.dbf").string();
        ws.layout.creditFileName = (ws.layout.basesDir / "ImpIn.dbf").string();
        dm.AssignTablePaths(ws.layout);
        // ImportOut and ImportIn are pointed at the files named just above after AssignTablePaths.
        dm.ImportOut.setPath(ws.layout.debetFileName);
        dm.ImportIn.setPath(ws.layout.creditFileName);
        core::createMissingTables(ws.layout, 0);
        xbase::DbfTable::create((ws.layout.basesDir / "OTKAZ.DBF").string(),
                                core::fieldDefinitions(core::TableId::Otkaz));
        dm.DOtkaz.setPath((ws.layout.basesDir / "OTKAZ.DBF").string());
        {
            // Refusal code 123 with two reason lines, which states() shows as "4:123" for a row
            // refused with it.
            data::OpenForScope open(dm.DOtkaz);
            dm.DOtkaz.append();
            dm.DOtkaz.setText("KODOTK", "123");
            dm.DOtkaz.setText("REASON1", "Счёт получателя");
            dm.DOtkaz.setText("REASON2", "закрыт");
            dm.DOtkaz.post();
        }
        // orders[0..2] become NPPFOR 1 to 3 and NPP 101 to 103.
        for (int no = 1; no <= 3; ++no) addSentOrder(orders[static_cast<std::size_t>(no - 1)]);
        data::OpenForScope open(dm.DSprMain);
        // spr() sets only the account; the BIC goes into the first settings row here.
        dm.DSprMain.first();
        dm.DSprMain.edit();
        dm.DSprMain.setText("MFOPL", kOwnBic);
        dm.DSprMain.post();
    }

    static core::testing::SprMainRow spr() {
        core::testing::SprMainRow r;
        r.nschpl = kOwnAccount;
        return r;
    }

    // Each sent order is a DOK row in state "2" in packet 3, with a matching row in the accounting
    // program's ImportOut.
    void addSentOrder(const TK01Rec& d) {
        data::OpenForScope open(dm.DDok);
        dm.DDok.append();
        dm.DDok.setInteger("NPP", d.AccDocNo);
        dm.DDok.setInteger("NPPFOR", d.EDNo);
        dm.DDok.setInteger("NPACH", d.PacketNo);
        dm.DDok.setDate("DATOT", d.EDDate);
        dm.DDok.setDate("DATFOR", d.AccDocDate);
        dm.DDok.setMoney("SUMDOK", d.EDSum);
        dm.DDok.setText("NSCHPOL", d.PayeeAcc);
        dm.DDok.setText("KODDOK", "01");
        dm.DDok.setText("SOOB1", "2");
        dm.DDok.post();
        // The accounting program's row of the exported document.
        createImportOut();
        addImportOutRow(d);
    }
    void addImportOutRow(const TK01Rec& d) {
        data::OpenForScope out(dm.ImportOut);
        dm.ImportOut.append();
        dm.ImportOut.setInteger("NPP", d.AccDocNo);
        dm.ImportOut.setDate("DATFOR", d.AccDocDate);
        dm.ImportOut.setMoney("SUMDOK", d.EDSum);
        dm.ImportOut.setText("NSCHPOL", d.PayeeAcc);
        dm.ImportOut.post();
    }
    void createImportOut() {
        // The table is created only for the first order, so the rows added for earlier orders are
        // kept.
        if (!std::filesystem::exists(ws.layout.debetFileName)) {
            xbase::DbfTable::create(ws.layout.debetFileName, accountingTableFields());
        }
    }

    // The packet as the session sends it, checked by the bank.
    PacketCheck sentPacket() {
        TTransportRec t;
        t.To = "044525999";
        t.From = "0042";
        t.ClientVersion = "0.1.0";
        t.BodyMaketType = "PacketED";
        // The packet goes to the scratch folder, outside the workspace's own folders.
        t.TargetFile = (scratch / "00421301.m01").string();
        TK01Array docs = orders;
        std::string err;
        // EXPECT, not ASSERT: a failed build or check is recorded, and the check is still returned
        // to the test.
        EXPECT_TRUE(BuildPaymentPacket(t, clientSends(), docs, err)) << err;
        PacketCheck check = CheckPacket(t.TargetFile, bankReads());
        EXPECT_EQ(check.Error, "");
        return check;
    }

    std::filesystem::path answerPath(const std::string& kind) {
        return AnswerName(ws.layout.priemDir, "0042", kind);
    }

    ReceptionContext context() {
        ReceptionContext ctx(
            ws.layout, summary,
            {dm.DDok, dm.dCurDoc, dm.DOtkaz, dm.dCurFiles, dm.dFreeDocsToBank, dm.ImportOut},
            {dm.DBankDok, dm.DSprMain, dm.ImportIn}, dm.dFreeDocsFromBank, dm.dCurFromBank,
            dm.DBank, {ws.layout, prompt});
        ctx.cryptoMode = core::CryptoMode::Gost;
        ctx.keys = clientReceives();
        // A fixed clock, so the dates the reception writes are the same on every run.
        ctx.today = [] { return kSent; };
        ctx.now = [] { return DateTime(kSent, 10); };
        // Names of text documents the reception would show are collected in `shown` for the test
        // to check.
        ctx.showTextDoc = [this](const std::string& name) { shown.push_back(name); };
        return ctx;
    }
    bool run() {
        // The summary is reset so that rows from an earlier run do not shift the indices of this
        // one.
        summary = {};
        ReceptionContext ctx = context();
        ProcessReceivedFiles(ctx);
        return ctx.exchangeErrors;
    }

    // SOOB1 by NPPFOR, KODOTK of refused rows appended ("4:123").
    std::map<std::int64_t, std::string> states() {
        std::map<std::int64_t, std::string> out;
        data::OpenForScope open(dm.DDok);
        for (dm.DDok.first(); !dm.DDok.eof(); dm.DDok.next()) {
            std::string s = dm.DDok.text("SOOB1");
            // The code is trimmed since the field may be padded: a refused row with code 123 reads
            // "4:123".
            if (s == "4") s += ":" + trimmed(dm.DDok.text("KODOTK"));
            // A later row with the same NPPFOR replaces an earlier one in the map.
            out[dm.DDok.integer("NPPFOR")] = s;
        }
        return out;
    }
    // REZOBR and KODREZ by NPP.
    std::map<std::int64_t, std::string> verdicts() {
        std::map<std::int64_t, std::string> out;
        data::OpenForScope open(dm.ImportOut);
        for (dm.ImportOut.first(); !dm.ImportOut.eof(); dm.ImportOut.next()) {
            // The value is "KODREZ REZOBR" as stored, untrimmed, keyed by the document number (101
            // to 103).
            out[dm.ImportOut.integer("NPP")] =
                dm.ImportOut.text("KODREZ") + " " + dm.ImportOut.text("REZOBR");
        }
        return out;
    }
    static std::vector<std::string> namesIn(const std::filesystem::path& dir) {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code a missing folder yields an empty list instead of an exception;
        // sorting makes the result independent of directory order.
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> errorFiles() { return namesIn(ws.layout.errorFilesDir); }
    std::vector<std::string> priemFiles() { return namesIn(ws.layout.priemDir); }

    ProgramFolder program;
    core::testing::Workspace ws;
    ScriptedPrompt prompt;
    core::TDM dm;
    TempDir scratch;
    RecordedSummary summary;
    std::vector<std::string> shown;
    // Sums of 0.29, 0.01 and 1500.00 rubles, as EDNo 1 to 3.
    TK01Array orders{order(1, 29), order(2, 1), order(3, 150000)};
};

}  // namespace lv::exchange::testing
