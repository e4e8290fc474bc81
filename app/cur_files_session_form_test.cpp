// Currency-control documents from the register to the bank: a typed document made through the
// register's operations and an attached file, marked in the window, go out in the next session
// over FTPS as <mailbox><number>.m91 to the bank simulator, whose answers (a confirmation, a
// refusal with its code) set their states.
#include <gtest/gtest.h>

#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ftps_session_test_util.h"
#include "currency/cur_files.h"
#include "currency/forms/cur_files_form.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/data/register.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

// The sale order's dialog as the operator fills it: the amount and the currencies.
struct SaleOrderDialog : currency::CurDocDialog {
    bool exec(data::Dataset& packet, const currency::CurDocKind&,
              const currency::CurDialogSetup&) override {
        packet.setValue("SumSell", data::Value::floating(1500.25));
        packet.setText("CurrencySell", "840");
        packet.setText("CurrencyBuy", "643");
        packet.setText("NameOper", "Сидоров С.С.");
        return true;
    }
};

struct CurFilesToTheBank {
    explicit CurFilesToTheBank(std::vector<std::string> simulatorArgs = {})
        : rig(std::move(simulatorArgs)) {}

    void setCounter(int value) {
        IniFile ini(rig.layout.mainIni);
        ini.writeInteger("Config", "CurFilesNo", value);
        ini.save();
    }
    currency::CurFilesSeams seams() {
        currency::CurFilesSeams s;
        s.chooseKind = [](QWidget*) { return std::optional<int>(3); };  // the sale order
        s.makeDialog =
            [](QWidget*,
               const currency::CurDocKind& kind) -> std::unique_ptr<currency::CurDocDialog> {
            EXPECT_STREQ(kind.maket, "EDKV04");
            return std::make_unique<SaleOrderDialog>();
        };
        s.openFile = [this](QWidget*) { return std::optional(std::pair(attached, 1)); };
        return s;
    }
    // Stands the window's register on the row of that number and state.
    static void standOn(data::Dataset& rows, std::int64_t number, std::string_view state = "1") {
        for (rows.first(); !rows.eof(); rows.next())
            if (rows.integer("NPPFOR") == number && trimmed(rows.text("SOOB1")) == state) return;
        ADD_FAILURE() << "no row " << number << " in state " << state;
    }
    struct Row {
        std::string state, kodotk, pometka;
        Date datot;
    };
    std::vector<std::pair<std::int64_t, Row>> rows() {
        std::vector<std::pair<std::int64_t, Row>> out;
        data::OpenForScope open(rig.dm.dCurFiles);
        for (rig.dm.dCurFiles.first(); !rig.dm.dCurFiles.eof(); rig.dm.dCurFiles.next()) {
            data::Dataset& r = rig.dm.dCurFiles;
            out.push_back({r.integer("NPPFOR"),
                           {trimmed(r.text("SOOB1")), trimmed(r.text("KODOTK")),
                            trimmed(r.text("POMETKA")), r.date("DATOT")}});
        }
        return out;
    }
    std::vector<std::string> sentNames() const {
        std::vector<std::string> names;
        for (const fs::path& p : listMatching(rig.server->dir("POST"), "*.m91"))
            names.push_back(p.filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    FtpsSessionRig rig;
    const Date day = *Date::fromYmd(2026, 12, 14);
    fs::path attached = rig.tmp / "Контракт.doc";
};

TEST(CurFilesToTheBank, ATypedDocumentAndAnAttachedFileAreSentAndTheAnswersSetTheirStates) {
    // The bank refuses the attached contract, number 43.
    CurFilesToTheBank f({"--refuse", "43:101:Не указан номер паспорта сделки"});
    f.setCounter(41);
    const char raw[] = "{\\rtf1 Контракт \0\xff}";
    const std::string contract(raw, sizeof raw - 1);
    writeFileAtomic(f.attached, contract);
    {
        currency::TfrmCurFiles w(f.rig.dm, f.rig.prompt, f.day, f.seams());
        w.button("btIns")->click();
        f.standOn(f.rig.dm.dCurFiles, 42);
        w.button("btCheck")->click();
        w.button("btLoadFromFile")->click();
        f.standOn(f.rig.dm.dCurFiles, 43);
        w.button("btCheck")->click();
    }
    ASSERT_EQ(f.rig.prompt.problems(), "");

    const RecordingSessionSummary s = f.rig.runSession(f.day);
    EXPECT_FALSE(f.rig.errors) << f.rig.prompt.problems() << f.rig.server->bankLog();
    EXPECT_EQ(s.label, exchange::SummaryLabel::Success);
    ASSERT_EQ(f.sentNames(), (std::vector<std::string>{"00010042.m91", "00010043.m91"}));

    // What the bank reads: the typed document is its data packet, the attached file its bytes.
    const exchange::testing::BankKeys keys =
        exchange::testing::LoadBankKeys(f.rig.req.bankDir, "7");
    exchange::TTransportRec header;
    const std::string typed = exchange::testing::ReadClientFile(
        f.rig.server->dir("POST") / "00010042.m91", keys, &header);
    EXPECT_EQ(header.BodyMaketType, "EDKV04");
    EXPECT_EQ(header.BodyDocNumber, "42");
    EXPECT_EQ(header.BodyNote, "Заявка на продажу валюты");
    data::Register packet;
    packet.loadFromBytes(typed);
    ASSERT_EQ(packet.recordCount(), 1);
    EXPECT_EQ(packet.text("MaketType"), "EDKV04");
    EXPECT_EQ(packet.text("NameOper"), "Сидоров С.С.");
    EXPECT_EQ(packet.text("CurrencySell"), "840");
    EXPECT_EQ(exchange::testing::ReadClientFile(f.rig.server->dir("POST") / "00010043.m91", keys,
                                                &header),
              contract);
    EXPECT_EQ(header.BodyMaketType, "EDKV33");
    EXPECT_EQ(header.BodyOriginalName, "Контракт.doc");

    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [number, row] : rows) {
        SCOPED_TRACE(number);
        EXPECT_EQ(row.datot, f.day);
        EXPECT_EQ(row.pometka, "");
        EXPECT_EQ(row.state, number == 42 ? "3" : "4");
        EXPECT_EQ(row.kodotk, number == 42 ? "" : "101");
    }
}

// After the counter wrapped, a new row has the number of an older one still waiting to go: the
// window refuses to mark it, and the session sends exactly the older, marked one under that
// number; the bank's answer to that number leaves the unsent row alone.
TEST(CurFilesToTheBank, AfterTheCounterWrapsOnlyTheMarkedRowOfANumberIsSent) {
    CurFilesToTheBank f;
    const fs::path older = f.rig.tmp / "older.txt";
    const fs::path newer = f.rig.tmp / "newer.txt";
    writeFileAtomic(older, "the older document");
    writeFileAtomic(newer, "the newer document");
    {
        currency::TfrmCurFiles w(f.rig.dm, f.rig.prompt, f.day, f.seams());
        data::Dataset& rows = f.rig.dm.dCurFiles;
        f.setCounter(0);
        f.attached = older;
        w.button("btLoadFromFile")->click();  // number 1
        f.standOn(rows, 1);
        w.button("btCheck")->click();
        f.setCounter(9999);
        f.attached = newer;
        w.button("btLoadFromFile")->click();  // number 0
        w.button("btLoadFromFile")->click();  // number 1 again
        ASSERT_EQ(rows.recordCount(), 3);
        f.standOn(rows, 0);
        w.button("btCheck")->click();
        // The newer number 1 cannot be marked beside the older one.
        for (rows.first(); !rows.eof(); rows.next())
            if (rows.integer("NPPFOR") == 1 && trimmed(rows.text("POMETKA")).empty()) break;
        ASSERT_FALSE(rows.eof());
        w.button("btCheck")->click();
        EXPECT_TRUE(trimmed(rows.text("POMETKA")).empty());
    }
    ASSERT_EQ(f.rig.prompt.messages().size(), 1u);
    EXPECT_EQ(f.rig.prompt.messages()[0].text, currency::CurDuplicateMarkText(1));

    const RecordingSessionSummary s = f.rig.runSession(f.day);
    EXPECT_FALSE(f.rig.errors) << f.rig.prompt.problems() << f.rig.server->bankLog();
    ASSERT_EQ(f.sentNames(), (std::vector<std::string>{"00010000.m91", "00010001.m91"}));
    const exchange::testing::BankKeys keys =
        exchange::testing::LoadBankKeys(f.rig.req.bankDir, "7");
    EXPECT_EQ(exchange::testing::ReadClientFile(f.rig.server->dir("POST") / "00010001.m91", keys),
              "the older document");

    int executed = 0, waiting = 0;
    for (const auto& [number, row] : f.rows()) {
        if (row.state == "3") {
            ++executed;
            EXPECT_EQ(row.datot, f.day);
        } else {
            ++waiting;
            EXPECT_EQ(number, 1);
            EXPECT_EQ(row.state, "1");
            EXPECT_TRUE(row.datot.isNull());
        }
    }
    EXPECT_EQ(executed, 2);
    EXPECT_EQ(waiting, 1);
}

}  // namespace
}  // namespace lv::app
