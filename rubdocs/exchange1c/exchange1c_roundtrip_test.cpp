// The two halves of the exchange with the accounting program hold each other: what the export
// writes, the load reads back as the same documents.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/data/dataset.h"
#include "rubdocs/exchange1c/exchange1c_export.h"
#include "rubdocs/exchange1c/exchange1c_load.h"
#include "rubdocs/exchange1c/exchange1c_test_util.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;

std::vector<PaymentOrder> roundTripRows(data::Dataset& table) {
    std::vector<PaymentOrder> out;
    data::OpenForScope open(table);
    for (table.first(); !table.eof(); table.next()) out.push_back(readPaymentOrder(table));
    return out;
}

// The rows the golden export writes, in the order it writes them (credit first, then debit).
std::vector<PaymentOrder> exportedInOrder(ex1c::ExportTables& t) {
    std::vector<PaymentOrder> out;
    const auto take = [&](data::Dataset& table, std::initializer_list<std::int64_t> numbers) {
        for (const std::int64_t n : numbers) {
            for (const PaymentOrder& o : roundTripRows(table)) {
                if (o.number == n) {
                    out.push_back(o);
                    break;
                }
            }
        }
    };
    take(t.abdok, {512});
    take(t.bankdok, {77});
    take(t.dok, {41, 43, 44});
    take(t.adok, {30});
    return out;
}

// A party as the file carries it: the bank's city and region travel joined in one line and the
// bank's name in one field, so only the requisites that go one to one are compared.
void expectSameParty(const Party& loaded, const Party& written, const std::string& who) {
    EXPECT_EQ(loaded.inn, written.inn) << who;
    EXPECT_EQ(loaded.kpp, written.kpp) << who;
    EXPECT_EQ(loaded.name, written.name) << who;
    EXPECT_EQ(loaded.account, written.account) << who;
    EXPECT_EQ(loaded.bic, written.bic) << who;
    EXPECT_EQ(loaded.corrAccount, written.corrAccount) << who;
}

TEST(Exchange1CRoundTrip, AnExportLoadsBackAsTheSameDocumentsAndASecondLoadAddsNone) {
    testing::DocWorkspace source;
    ex1c::ExportTables tables{source.dm.DArxBDok, source.dm.DBankDok, source.dm.DDok,
                              source.dm.DArxDok};
    testing::fillExchangeTables(tables);
    TempDir dir;
    const ex1c::ExportResult written = ex1c::ExportExchangeFile(
        testing::exchangeGoldenRequest(dir / "export.txt", dir / "prog"), tables);
    ASSERT_EQ(written.count, 6);

    // Loaded elsewhere, with no account filter: the credit documents' payers are partners.
    testing::DocWorkspace target;
    const ex1c::LoadCounts counts = ex1c::LoadExchangeFile(written.file, "", target.dm.DDok);
    EXPECT_EQ(counts, (ex1c::LoadCounts{.stored = 6}));

    const std::vector<PaymentOrder> expected = exportedInOrder(tables);
    const std::vector<PaymentOrder> loaded = roundTripRows(target.dm.DDok);
    ASSERT_EQ(loaded.size(), expected.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const PaymentOrder& l = loaded[i];
        const PaymentOrder& e = expected[i];
        const std::string who = "document " + std::to_string(e.number.value_or(-1));
        EXPECT_EQ(l.number, e.number) << who;
        EXPECT_EQ(l.date, e.date) << who;
        EXPECT_EQ(l.amount, e.amount) << who;
        EXPECT_EQ(l.docKind, e.docKind) << who;
        // Only the three payment kinds the file names travel; any other is left out of it.
        const bool named =
            e.paymentKind == "001" || e.paymentKind == "002" || e.paymentKind == "003";
        EXPECT_EQ(l.paymentKind, named ? e.paymentKind : "") << who;
        EXPECT_EQ(l.priority, e.priority) << who;
        EXPECT_EQ(l.budget, e.budget) << who;
        expectSameParty(l.payer, e.payer, who + ", payer");
        expectSameParty(l.payee, e.payee, who + ", payee");
        // The purpose comes back whole up to its VAT phrase, which the load moves to INFO4.
        EXPECT_TRUE(e.purpose.starts_with(trimmed(l.purpose)) ||
                    trimmed(l.purpose) == trimmed(e.purpose))
            << who << ": " << l.purpose;
        EXPECT_EQ(l.state, "0") << who;
    }

    // The same file again: every document is already there.
    EXPECT_EQ(ex1c::LoadExchangeFile(written.file, "", target.dm.DDok),
              (ex1c::LoadCounts{.duplicates = 6}));
    EXPECT_EQ(roundTripRows(target.dm.DDok).size(), expected.size());
}

}  // namespace
}  // namespace lv::rubdocs
