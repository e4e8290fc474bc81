#include "rubdocs/lists/payments_register.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/table_maintenance.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;
using testing::kClientAccount;

constexpr const char* kRegisterOtherAccount = "40702810500000000002";
constexpr const char* kThirdAccount = "40702810900000000003";

Date day(int d) {
    return *Date::fromYmd(2026, 3, d);
}

// A document between two accounts: NPP, DATOT, the amount, the purpose's first two lines and
// the document's date (DATOT when left null).
void addRegisterDoc(data::Dataset& t, int npp, Date datot, std::int64_t kopecks,
                    const std::string& payerAccount, const std::string& payeeAccount,
                    const std::string& purpose1 = "Оплата", const std::string& purpose2 = {},
                    Date datfor = {}) {
    testing::DocWorkspace::appendRow(t, [&](data::Dataset& r) {
        r.setInteger("NPP", npp);
        r.setDate("DATOT", datot);
        r.setDate("DATFOR", datfor.isNull() ? datot : datfor);
        r.setMoney("SUMDOK", Money::fromKopecks(kopecks));
        r.setText("NSCHPL", payerAccount);
        r.setText("NSCHPOL", payeeAccount);
        r.setText("PLAT1", " Плательщик ");
        r.setText("PLAT2", std::to_string(npp));
        r.setText("POL1", "Получатель");
        r.setText("POL2", " " + std::to_string(npp) + " ");
        r.setText("INFO1", purpose1);
        r.setText("INFO2", purpose2);
    });
}

// A register row as a line: "DTCR NPP dd.mm.yyyy SUMCR SUMDT | POL | INFO".
std::vector<std::string> registerRows(xbase::DbfTable& reg) {
    std::vector<std::string> rows;
    for (reg.first(); !reg.eof(); reg.next()) {
        rows.push_back(reg.text("DTCR") + ' ' + reg.text("NPP") + ' ' + reg.date("DATOT").toDots() +
                       ' ' + reg.text("SUMCR") + ' ' + reg.text("SUMDT") + " | " + reg.text("POL") +
                       " | " + reg.text("INFO"));
    }
    return rows;
}

// Every Reestr.dbf (and its index) under the process's private temporary folder and in Bases/.
std::vector<fs::path> registerFilesLeft(const fs::path& basesDir) {
    std::vector<fs::path> left;
    for (const fs::path& root : {privateTempDir(), basesDir}) {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string name = lowerAscii(e.path().filename().string());
            if (name == "reestr.dbf" || name == "reestr.cdx") left.push_back(e.path());
        }
    }
    return left;
}

struct RegisterTest : ::testing::Test {
    testing::DocWorkspace w;
    PaymentsRegisterTables tables = PaymentsRegisterTables::of(w.dm);
    RegisterPeriod march{day(1), day(31)};

    void SetUp() override {
        core::CreateIndexTags(w.dm.DArxBDok, true);
        core::CreateIndexTags(w.dm.DBankDok, true);
    }

    // The register's rows in its order, as the report would get them.
    std::vector<std::string> run(RegisterPeriod period) {
        std::vector<std::string> rows;
        RunPaymentsRegister(tables, period, w.prompt, [&](xbase::DbfTable& reg) {
            EXPECT_EQ(reg.indexName(), "ASORT");
            rows = registerRows(reg);
        });
        return rows;
    }
};

TEST_F(RegisterTest, CreditsThenDebitsByDateAndNumberFromBothTables) {
    // The archive: money in on the first day, money out on the last day of the period, one
    // document the day after, one between two other accounts.
    addRegisterDoc(w.dm.DArxBDok, 12, day(1), 100050, kRegisterOtherAccount, kClientAccount);
    addRegisterDoc(w.dm.DArxBDok, 999999, day(31), 25025, kClientAccount, kRegisterOtherAccount);
    addRegisterDoc(w.dm.DArxBDok, 13, *Date::fromYmd(2026, 4, 1), 700, kRegisterOtherAccount,
                   kClientAccount);
    addRegisterDoc(w.dm.DArxBDok, 14, day(10), 800, kRegisterOtherAccount, kThirdAccount);
    // BANKDOK: a transfer between the client's own accounts (one credit, one debit row), a
    // credit dated before the archive's, a document the day before the period, and two credits
    // of one day whose numbers sort the other way round than their document dates.
    addRegisterDoc(w.dm.DBankDok, 7, day(15), 300000, kClientAccount, kClientAccount, "Перевод",
                   "средств");
    addRegisterDoc(w.dm.DBankDok, 3, day(1), 1, kRegisterOtherAccount, kClientAccount);
    addRegisterDoc(w.dm.DBankDok, 2, *Date::fromYmd(2026, 2, 28), 5, kRegisterOtherAccount,
                   kClientAccount);
    addRegisterDoc(w.dm.DBankDok, 21, day(20), 900, kRegisterOtherAccount, kClientAccount, "a", "",
                   day(2));
    addRegisterDoc(w.dm.DBankDok, 20, day(20), 901, kRegisterOtherAccount, kClientAccount, "b", "",
                   day(3));

    EXPECT_EQ(run(march), (std::vector<std::string>{
                              "0 3 01.03.2026 0.01  | Плательщик3 | Оплата",
                              "0 12 01.03.2026 1000.50  | Плательщик12 | Оплата",
                              "0 7 15.03.2026 3000.00  | Плательщик7 | Переводсредств",
                              "0 20 20.03.2026 9.01  | Плательщик20 | b",
                              "0 21 20.03.2026 9.00  | Плательщик21 | a",
                              "1 7 15.03.2026  3000.00 | Получатель7 | Переводсредств",
                              "1 999999 31.03.2026  250.25 | Получатель999999 | Оплата",
                          }));
    EXPECT_EQ(w.prompt.problems(), "");
    EXPECT_TRUE(w.prompt.messages().empty());
    // Progress through the passes, the window closed before the report.
    EXPECT_EQ(w.prompt.events().front(), "progress begin \"Реестр платежей\" Формирование реестра");
    EXPECT_EQ(w.prompt.events().back(), "progress end");
    // The source tables are closed again, in their own order.
    EXPECT_FALSE(w.dm.DArxBDok.isOpen());
    EXPECT_FALSE(w.dm.DBankDok.isOpen());
    EXPECT_FALSE(w.dm.DSprMain.isOpen());
    EXPECT_EQ(w.dm.DBankDok.indexName(), "");
    EXPECT_TRUE(registerFilesLeft(w.basesDir()).empty());

    // A period of one day: only that day's documents.
    EXPECT_EQ(
        run({day(31), day(31)}),
        (std::vector<std::string>{"1 999999 31.03.2026  250.25 | Получатель999999 | Оплата"}));
}

TEST_F(RegisterTest, LayoutHoldsSixDigitNumbersAndTheWholePurpose) {
    PaymentsRegisterTable reg;
    const auto& s = reg.table().structure();
    const auto field = [&](const char* name) {
        return s.fields.at(static_cast<std::size_t>(s.fieldIndex(name)));
    };
    EXPECT_EQ(field("NPP").type, 'N');
    EXPECT_EQ(field("NPP").length, 6);
    EXPECT_EQ(field("INFO").type, 'C');
    EXPECT_EQ(field("INFO").length, 252);
    EXPECT_EQ(field("POL").length, 160);

    // Four full purpose lines of 63 characters, in letters two bytes long in UTF-8.
    const std::string line = testing::repeated(63, "ж");
    testing::DocWorkspace::appendRow(w.dm.DBankDok, [&](data::Dataset& r) {
        r.setInteger("NPP", 123456);
        r.setDate("DATOT", day(5));
        r.setDate("DATFOR", day(5));
        r.setMoney("SUMDOK", Money::fromKopecks(1));
        r.setText("NSCHPOL", kClientAccount);
        r.setText("PLAT1", testing::repeated(35, "П"));
        r.setText("PLAT2", testing::repeated(125, "р"));
        for (const char* f : {"INFO1", "INFO2", "INFO3", "INFO4"}) r.setText(f, line);
    });
    std::string info, pol;
    std::int64_t npp = 0;
    RunPaymentsRegister(tables, march, w.prompt, [&](xbase::DbfTable& t) {
        npp = t.integer("NPP");
        info = t.text("INFO");
        pol = t.text("POL");
    });
    EXPECT_EQ(npp, 123456);
    EXPECT_EQ(info, line + line + line + line);
    EXPECT_EQ(pol, testing::repeated(35, "П") + testing::repeated(125, "р"));
}

TEST_F(RegisterTest, NothingInThePeriodGivesAnEmptyRegisterToShow) {
    addRegisterDoc(w.dm.DBankDok, 1, day(1), 100, kRegisterOtherAccount, kClientAccount);
    bool shown = false;
    RunPaymentsRegister(tables, {day(2), day(30)}, w.prompt, [&](xbase::DbfTable& reg) {
        shown = true;
        EXPECT_TRUE(reg.isEmpty());
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w.prompt.messages().empty());
}

TEST_F(RegisterTest, AnOpenSourceTableKeepsItsOrderAndRow) {
    for (int i = 1; i <= 3; ++i)
        addRegisterDoc(w.dm.DBankDok, i, day(i), 100, kRegisterOtherAccount, kClientAccount);
    w.dm.DBankDok.open();
    w.dm.DBankDok.setIndexName("NPP");
    w.dm.DBankDok.first();
    w.dm.DBankDok.next();
    EXPECT_EQ(run(march).size(), 3u);
    EXPECT_TRUE(w.dm.DBankDok.isOpen());
    EXPECT_EQ(w.dm.DBankDok.indexName(), "NPP");
    EXPECT_EQ(w.dm.DBankDok.integer("NPP"), 2);
}

// While the report is shown, the table lies in a private folder, not among the workspace's
// tables; afterwards it is gone, whatever failed.
TEST_F(RegisterTest, TheTableIsPrivateAndDeletedAfterEveryFailure) {
    addRegisterDoc(w.dm.DBankDok, 1, day(1), 100, kRegisterOtherAccount, kClientAccount);
    fs::path seen;
    RunPaymentsRegister(tables, march, w.prompt, [&](xbase::DbfTable& reg) {
        seen = reg.filePath();
        EXPECT_EQ(fs::path(seen).filename(), "Reestr.dbf");
        EXPECT_EQ(fs::status(fs::path(seen).parent_path()).permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_EQ(registerFilesLeft(w.basesDir()).size(), 2u);  // the table and its index
        EXPECT_TRUE(fs::path(seen).string().starts_with(privateTempDir().string()));
    });
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(registerFilesLeft(w.basesDir()).empty());

    // The report cannot be shown (its template is missing).
    RunPaymentsRegister(tables, march, w.prompt, [](xbase::DbfTable&) {
        throw Error("Не найден отчет Реестр платежей.frf");
    });
    ASSERT_EQ(w.prompt.messages().size(), 1u);
    EXPECT_EQ(w.prompt.messages().back(),
              (PromptMessage{PromptIcon::None, "Сообщение", "Не найден отчет Реестр платежей.frf",
                             PromptButton::Ok}));
    EXPECT_TRUE(registerFilesLeft(w.basesDir()).empty());
    EXPECT_FALSE(w.prompt.progressActive());

    // A source table that cannot be read.
    fs::remove(xbase::findFileNoCase(w.dm.DArxBDok.path()));
    bool shown = false;
    RunPaymentsRegister(tables, march, w.prompt, [&](xbase::DbfTable&) { shown = true; });
    EXPECT_FALSE(shown);
    EXPECT_EQ(w.prompt.messages().size(), 2u);
    EXPECT_TRUE(registerFilesLeft(w.basesDir()).empty());
    EXPECT_FALSE(w.prompt.progressActive());
}

// The disk fails at each write of the register's table and index in turn.
TEST_F(RegisterTest, AFailingDiskLeavesNoRegisterBehind) {
    for (int i = 1; i <= 5; ++i)
        addRegisterDoc(w.dm.DBankDok, i, day(i), 100, kRegisterOtherAccount, kClientAccount);
    using Ops = lv::test::FaultyFileOps;
    Ops ops;
    const FileOpsOverride use(ops);
    ops.count();
    run(march);
    const int writes = ops.calls(Ops::Kind::Write);
    ASSERT_GT(writes, 2);
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        const std::size_t said = w.prompt.messages().size();
        ops.arm({Ops::Kind::Write, n, Ops::Fault::Fail});
        bool shown = false;
        RunPaymentsRegister(tables, march, w.prompt, [&](xbase::DbfTable&) { shown = true; });
        ops.count();
        EXPECT_FALSE(shown);
        EXPECT_EQ(w.prompt.messages().size(), said + 1);
        EXPECT_TRUE(registerFilesLeft(w.basesDir()).empty());
        EXPECT_FALSE(w.prompt.progressActive());
    }
}

}  // namespace
}  // namespace lv::rubdocs
