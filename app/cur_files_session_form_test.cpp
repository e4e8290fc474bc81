// Currency-control documents from the register to the bank: a typed document made through the
// register's operations and an attached file, marked in the window, go out in the next session
// over FTPS as <mailbox><number>.m91 to the bank simulator, whose answers (a confirmation, a
// refusal with its code) set their states.
#include <gtest/gtest.h>

#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/cur_files_wiring.h"
#include "app/ftps_session_test_util.h"
#include "currency/control/cur_files.h"
#include "currency/control/forms/cur_doc_dialog.h"
#include "currency/control/forms/cur_files_form.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/text.h"
#include "platform/data/register.h"
#include "platform/report/report.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/ui_test_util.h"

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

// ---- every typed kind through its own dialog

// What the operator types into a kind's dialog, and what the bank then reads in the packet.
struct CurKindFill {
    int kind;  // index in the kinds table
    // field -> text, typed into its edit (a date as dd.mm.yyyy), in this order
    std::vector<std::pair<const char*, const char*>> edits;
    // detail dataset -> the cells of one new row
    std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> rows;
    // field -> its text in the packet the bank reads; for a nested table or a detail packet's
    // blob, a cell (field=value) of one of its rows
    std::vector<std::pair<const char*, const char*>> sent;
};

const std::vector<CurKindFill>& curKindFills() {
    static const std::vector<CurKindFill> fills = {
        {0, {{"EDNo", "101"}, {"PSNo", "04060001/1481/0000/2/0"}}, {}, {{"EDNo", "101"}}},
        {1,
         {{"EDNo", "102"}, {"Reason", "Исполнение контракта"}},
         {},
         {{"Reason", "Исполнение контракта"}}},
        {2,
         {{"EDNo", "103"}, {"BankName", "АО Банк Восток"}},
         {},
         {{"BankName", "АО Банк Восток"}}},
        {3,
         {{"EDNo", "104"},
          {"SumSell", "1500.5"},
          {"AccBuy", "40702810100000000001"},
          {"BikBankBuy", "044525225"},
          {"CorAccBankBuy", "30101810400000000225"}},
         {},
         {{"SumSell", "1500.5"}, {"BikBankBuy", "044525225"}}},
        {4,
         {{"EDNo", "105"}, {"SumBuy", "1000"}, {"Kurs", "92.3456"}},
         {},
         {{"SumBuy", "1000"}, {"SumSell", "92345.6"}}},
        {5,
         {{"EDNo", "106"},
          {"Kurs", "1.25"},
          {"SumSell", "100"},
          {"AccBuy", "40702978100000000001"}},
         {},
         {{"SumBuy", "80"}, {"CurrencySell", "USD"}}},
        {6,
         {{"EDDate", "05.03.2024"}},
         {{"dOper",
           {{"UvedNo", "7"},
            {"PlDate", "04.03.2024"},
            {"Direction", "2"},
            {"KodCur", "978"},
            {"Summa", "2500.75"}}}},
         {{"EDDate", "05.03.2024"}, {"Oper", "Summa=2500.75"}}},
        {7,
         {{"PSNo", "04060001/1481/0000/2/0"}},
         {{"dDoc",
           {{"Date", "01.03.2024"}, {"KodDoc", "1"}, {"KodCur", "840"}, {"Summa", "99.9"}}}},
         {{"PSNo", "04060001/1481/0000/2/0"}, {"Doc", "KodDoc=1"}}},
        {8,
         {{"PsNo", "04060001/1481/0000/2/0"}, {"PactNo", "К-15"}, {"DateOf", "032024"}},
         {{"dPlat", {{"Date", "02.03.2024"}, {"Country", "276"}, {"Summa", "10"}}}},
         {{"DateOf", "032024"}, {"Plat", "Country=276"}}},
        {9,
         {{"Acc", "40702810100000000002"}},
         {{"dDoc", {{"ZachDate", "03.03.2024"}, {"SummaR", "9100"}, {"KodCur", "840"}}}},
         {{"Acc", "40702810100000000002"}, {"Doc", "SummaR=9100"}}},
        {10,
         {{"PsNo", "04060001/1481/0000/1/0"}, {"Period", "7"}},
         {{"dContragent", {{"Name", "Acme Trading GmbH"}, {"Country", "Германия"}}},
          {"dContract",
           {{"No", "К-15"}, {"Date", "15.01.2024"}, {"KodCur", "826"}, {"Summa", "5000"}}},
          {"dPermits", {{"No", "12"}, {"Summa", "300"}}}},
         {{"Period", "0007"},
          {"Kontra", "Name=Acme Trading GmbH"},
          {"Contract", "CurName=Английский фунт стерлингов"},
          {"Permits", "No=12"}}},
        {11,
         {{"EDNo", "112"}, {"SumAll", "100"}, {"SumInside", "30"}},
         {},
         {{"SumAll", "100"}, {"SumOst", "70"}}},
        {12,
         {{"PsNo", "04060001/1481/0000/3/0"}},
         {{"dDolg", {{"KodCurDolg", "978"}, {"SummaDolg", "250000"}}},
          {"dContract", {{"No", "КД-1"}, {"KodCur", "978"}}}},
         {{"PsNo", "04060001/1481/0000/3/0"},
          {"Dolg", "SummaDolg=250000"},
          {"Dogovors", "CurName=Евро"}}},
    };
    return fills;
}

// The edit of the field, on whichever page holds it (that page is made current).
QWidget* curFindEdit(currency::TCurDocDialog& d, std::string_view field) {
    if (QWidget* w = d.editOf(field)) return w;
    for (int i = 0; d.pages() != nullptr && i < d.pages()->count(); ++i) {
        if (!d.pages()->isTabVisible(i)) continue;
        d.pages()->setCurrentIndex(i);
        if (QWidget* w = d.editOf(field)) return w;
    }
    return nullptr;
}

void curFillDialog(currency::TCurDocDialog& d, const CurKindFill& fill) {
    for (const auto& [field, text] : fill.edits) {
        QWidget* w = curFindEdit(d, field);
        ASSERT_NE(w, nullptr) << field;
        const QString value = QString::fromUtf8(text);
        if (auto* date = qobject_cast<QLineEdit*>(w);
            date != nullptr && !date->inputMask().isEmpty() &&
            QDate::fromString(value, QStringLiteral("dd.MM.yyyy")).isValid()) {
            // A date edit: the digits typed, the mask puts the dots.
            date->setFocus();
            date->selectAll();
            QTest::keyClick(date, Qt::Key_Delete);
            QTest::keyClicks(date, QString(value).remove(QLatin1Char('.')));
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->setPlainText(value);
        } else {
            auto* e = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(e, nullptr) << field;
            e->setFocus();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
            lv::ui::testing::typeText(e, value);
            QTest::keyClick(e, Qt::Key_Return);
        }
    }
    for (const auto& [dataset, cells] : fill.rows) {
        QTableView* grid = d.gridOf(dataset);
        ASSERT_NE(grid, nullptr) << dataset;
        for (int i = 0; d.pages() != nullptr && i < d.pages()->count(); ++i)
            if (d.pages()->widget(i)->isAncestorOf(grid)) d.pages()->setCurrentIndex(i);
        d.addDetailRow(dataset);
        QAbstractItemModel* m = grid->model();
        const int row = m->rowCount() - 1;
        for (const auto& [field, text] : cells) {
            int column = -1;
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal, ui::DatasetTableModel::kColumnKeyRole)
                        .toString() == QString::fromUtf8(field))
                    column = c;
            ASSERT_GE(column, 0) << dataset << "." << field;
            EXPECT_TRUE(m->setData(m->index(row, column), QString::fromUtf8(text)))
                << dataset << "." << field;
        }
    }
}

// Every non-empty cell of every row, as field=text.
std::vector<std::string> curCellsOf(data::Dataset& rows) {
    std::vector<std::string> cells;
    for (rows.first(); !rows.eof(); rows.next())
        for (const data::FieldDef& def : rows.fieldDefs())
            if (!rows.isNull(def.name)) cells.push_back(def.name + "=" + rows.text(def.name));
    return cells;
}

TEST(CurFilesToTheBank, EachKindMadeInItsDialogIsPrintedSentAndAcceptedByTheBank) {
    CurFilesToTheBank f;
    f.setCounter(0);
    {
        data::OpenForScope open(f.rig.dm.dCurMain);
        data::Dataset& cur = f.rig.dm.dCurMain;
        cur.first();
        if (cur.eof())
            cur.append();
        else
            cur.edit();
        cur.setText("CURLAT", "USD");
        cur.post();
    }
    for (const currency::CurDocKind& kind : currency::curDocKinds())
        std::filesystem::copy_file(
            std::filesystem::path(lv::test::sourceDir()) / "resources/reports" / kind.printTemplate,
            f.rig.layout.programDir / kind.printTemplate,
            std::filesystem::copy_options::overwrite_existing);

    const CurKindFill* current = nullptr;
    std::vector<std::string> printed;
    TempDir pdfs;
    currency::CurFilesSeams seams;
    seams.chooseKind = [&](QWidget*) { return std::optional<int>(current->kind); };
    seams.showReport = [&](report::Report& r) {
        const std::filesystem::path pdf = pdfs / (std::to_string(printed.size()) + ".pdf");
        r.printToPdf(pdf);
        printed.push_back(report::testing::runTool("pdftotext", {"-raw", "-enc", "UTF-8",
                                                                 report::testing::qpath(pdf), "-"})
                              .out);
    };
    seams = curFilesSeams(f.rig.prompt, std::move(seams));
    {
        currency::TfrmCurFiles w(f.rig.dm, f.rig.prompt, f.day, seams);
        for (const CurKindFill& fill : curKindFills()) {
            current = &fill;
            const currency::CurDocKind& kind = *currency::curKindByIndex(fill.kind);
            SCOPED_TRACE(kind.maket);
            bool saved = false;
            lv::ui::testing::onNextModal([&](QWidget* top) {
                auto* d = qobject_cast<currency::TCurDocDialog*>(top);
                ASSERT_NE(d, nullptr);
                curFillDialog(*d, fill);
                QTest::qWait(20);
                lv::ui::testing::saveScreenshot(
                    d, QStringLiteral("cur_kind_") + QString::fromUtf8(kind.maket));
                d->btnSave()->click();
                saved = !d->isVisible();
                if (!saved) {
                    ADD_FAILURE() << f.rig.prompt.problems();
                    d->reject();
                }
            });
            w.button("btIns")->click();
            ASSERT_TRUE(saved);
            const int number = fill.kind + 1;
            f.standOn(f.rig.dm.dCurFiles, number);
            ASSERT_EQ(trimmed(f.rig.dm.dCurFiles.text("MAKET")), kind.maket);
            w.button("btCheck")->click();
            w.button("btPrint")->click();
            ASSERT_EQ(printed.size(), static_cast<std::size_t>(fill.kind + 1));
            EXPECT_NE(printed.back().find(kind.maket), std::string::npos) << printed.back();
        }
    }
    ASSERT_EQ(f.rig.prompt.problems(), "");

    const RecordingSessionSummary s = f.rig.runSession(f.day);
    EXPECT_FALSE(f.rig.errors) << f.rig.prompt.problems() << f.rig.server->bankLog();
    EXPECT_EQ(s.label, exchange::SummaryLabel::Success);
    ASSERT_EQ(f.sentNames().size(), curKindFills().size());

    const exchange::testing::BankKeys keys =
        exchange::testing::LoadBankKeys(f.rig.req.bankDir, "7");
    for (const CurKindFill& fill : curKindFills()) {
        const currency::CurDocKind& kind = *currency::curKindByIndex(fill.kind);
        SCOPED_TRACE(kind.maket);
        char name[32];
        std::snprintf(name, sizeof name, "0001%04d.m91", fill.kind + 1);
        exchange::TTransportRec header;
        const std::string bytes =
            exchange::testing::ReadClientFile(f.rig.server->dir("POST") / name, keys, &header);
        EXPECT_EQ(header.BodyMaketType, kind.maket);
        data::Register packet;
        packet.loadFromBytes(bytes);
        ASSERT_EQ(packet.recordCount(), 1);
        EXPECT_EQ(packet.text("MaketType"), kind.maket);
        for (const auto& [field, text] : fill.sent) {
            const data::FieldType type =
                packet.fieldDefs()[static_cast<std::size_t>(packet.requireField(field))].type;
            if (type == data::FieldType::Text || data::isNumberType(type) ||
                type == data::FieldType::Date) {
                EXPECT_EQ(packet.text(field), text) << field;
                continue;
            }
            std::unique_ptr<data::Register> detail;
            if (type == data::FieldType::Blob) {
                detail = std::make_unique<data::Register>(std::filesystem::path(), "detail");
                data::transferDetailPacket(*detail, packet, field, true);
            } else {
                detail = std::make_unique<data::NestedDataset>(packet, field);
                detail->open();
            }
            const std::vector<std::string> cells = curCellsOf(*detail);
            EXPECT_NE(std::find(cells.begin(), cells.end(), text), cells.end())
                << field << ": " << ::testing::PrintToString(cells);
        }
    }
    const auto rows = f.rows();
    ASSERT_EQ(rows.size(), curKindFills().size());
    for (const auto& [number, row] : rows) {
        SCOPED_TRACE(number);
        EXPECT_EQ(row.state, "3") << row.kodotk;
        EXPECT_EQ(row.datot, f.day);
    }
}

}  // namespace
}  // namespace lv::app
