/*
 * Tests the full check of a payment order against a real document workspace. The fixture seeds the
 * budget directories and a few banks, then appends one document that passes every rule, altered by
 * an edit lambda and left current so that CheckPaymentOrder reads it. Each test compares the
 * returned result with the row afterwards: NPPWH, SOOB1, NPPFOR, POMETKA, the repaired fields, and
 * the day counter in SPRMAIN. Wrapper datasets count or fail posts, or make the bank directory
 * throw, and TableAway removes or locks a table file, so that the write-failure and missing-table
 * paths run too.
 */
#include "rubdocs/orders/payment_order_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "core/documents/dataset_test_util.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/directory_defaults.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

// The payee's BIC is also the first bank added in SetUp, so the valid document's bank is found in
// the directory and its account key can be judged against it.
constexpr const char* kCheckPayeeBic = "044514512";
constexpr const char* kCheckPayeeAccount = "40702810900000000025";

// The work date handed to every check. Repaired dates (DATFOR, SROKPL) take this value, one day
// after the document date the fixture writes.
Date checkMarch5() {
    return *Date::fromYmd(2026, 3, 5);
}

using CheckEdit = std::function<void(data::Dataset&)>;

// A table taken away for a scope: its file moved aside, or held open exclusively by another
// program.
class TableAway {
  public:
    // With missing set, the table's file is renamed to path + ".away" so that opening it fails.
    // Otherwise a second handle opens it exclusively, so the check's own open fails while the file
    // stays in place.
    TableAway(xbase::DbfTable& table, bool missing) : path_(table.path()) {
        if (missing) {
            std::filesystem::rename(path_, path_ + ".away");
        } else {
            holder_.setPath(path_);
            holder_.setExclusive(true);
            holder_.open();
        }
    }
    // holder_ is open only in the exclusive case, so a closed holder means the file was renamed
    // and must be moved back. A table whose rename failed in the constructor never reaches this
    // destructor.
    ~TableAway() {
        if (holder_.isOpen()) {
            holder_.close();
        } else {
            std::filesystem::rename(path_ + ".away", path_);
        }
    }
    TableAway(const TableAway&) = delete;
    TableAway& operator=(const TableAway&) = delete;

  private:
    std::string path_;
    xbase::DbfTable holder_;
};

class FullCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        // The payer statuses, payment bases and payment types that the budget-field rules look up.
        // Without these rows every tax payment would fail fields 101, 106 and 110.
        for (auto* name : {"SPROSNOV.DBF", "SPRTIP.DBF", "SPRSTAT.DBF"}) {
            FillDefaultDirectoryRows(BudgetDirectories::of(w.dm), name);
        }
        w.addBank(kCheckPayeeBic);
        // Banks carrying directory marks. The test cases treat 044525999 as a revoked licence and
        // 044525996 as blocked (both fail bit 32), and 044525998 and 044525997 as banks about to
        // stop (both still pass).
        w.addBank("044525999", "ОТЗВ");
        w.addBank("044525998", "ИНФО");
        w.addBank("044525997", "ИСКЛ");
        w.addBank("044525996", "БЛОК");
        // The document table stays open for the whole test. The check expects it in browse mode,
        // standing on the row to check.
        dok.open();
    }
    void TearDown() override { dok.close(); }

    // Appends a document that passes every check, changed by `edit`, and stays on it.
    void addDocument(const CheckEdit& edit = {}) {
        // The appended row stays current after post, so the next check() reads this document. Rows
        // from earlier cases remain in the table.
        dok.append();
        dok.setInteger("NPP", 15);
        dok.setDate("DATFOR", *Date::fromYmd(2026, 3, 4));
        dok.setMoney("SUMDOK", Money::fromKopecks(150000));
        dok.setText("INNPOL", "7830002293");
        dok.setText("POL1", "ООО \"Получатель\"");
        dok.setText("NSCHPOL", kCheckPayeeAccount);
        dok.setText("MFOPOL", kCheckPayeeBic);
        dok.setText("INFO1", "Оплата по счету 15 от 01.03.2026");
        dok.setText("KODPL", "003");
        dok.setText("OCHPL", "5");
        dok.setDate("SROKPL", *Date::fromYmd(2026, 3, 4));
        dok.setText("KODDOK", "01");
        // State "0" is one the full check sets, so by default every check writes SOOB1 as "1" or
        // "6".
        dok.setText("SOOB1", "0");
        // The edit runs after every default is set, so it can overwrite, blank or null any of them
        // before the single post.
        if (edit) edit(dok);
        dok.post();
    }

    PaymentOrderCheckResult check(bool showSrokPlt = false) {
        // Uses the data module's own DDok. Posts then go straight to the table, with nothing
        // counted or failed.
        return CheckPaymentOrder(PaymentOrderTables::of(w.dm), {checkMarch5(), showSrokPlt});
    }
    // The check on a document table whose posts can be made to fail.
    PaymentOrderCheckResult check(data::Dataset& doc) {
        // Same tables as above, except that the document dataset is swapped for the given wrapper.
        // Its posts can then be counted or made to fail while it still stands on DDok's current
        // row.
        PaymentOrderTables t = PaymentOrderTables::of(w.dm);
        return CheckPaymentOrder({doc, t.sprMain, t.bank, t.sprStat, t.sprOsnov, t.sprTip},
                                 {checkMarch5(), false});
    }

    int lastSequence() {
        // NDOK on the first row of SPRMAIN is the last day sequence number handed out. The fixture
        // starts it at 12, and a passed check of a state-setting document raises it by one.
        data::OpenForScope open(w.dm.DSprMain);
        w.dm.DSprMain.first();
        return static_cast<int>(w.dm.DSprMain.integer("NDOK"));
    }

    testing::DocWorkspace w;
    xbase::DbfTable& dok = w.dm.DDok;
};

// Captures the pointers to string literals by value. These live for the whole program, so the
// lambda may outlive the call.
auto set(const char* field, const char* value) {
    return [=](data::Dataset& d) { d.setText(field, value); };
}
// Several text fields at once (numbers and dates as their text).
CheckEdit sets(std::vector<std::pair<const char*, const char*>> fields) {
    // The vector is copied into the lambda, so the pairs survive after sets() returns. Dates and
    // numbers go in as text and are parsed by setText.
    return [fields](data::Dataset& d) {
        for (const auto& [field, value] : fields) d.setText(field, value);
    };
}
auto setNull(const char* field) {
    return [=](data::Dataset& d) { d.setNull(field); };
}

// A tax payment whose budget fields all pass; `edit` changes it afterwards.
CheckEdit taxPayment(CheckEdit edit = {}) {
    // Sets a valid field 101, so that the budget rules apply at all. The optional edit then spoils
    // one field, which isolates the bit that field owns.
    return [edit](data::Dataset& d) {
        d.setText("POLE101", "01");
        d.setText("POLE104", "18210102010011000110");
        d.setText("POLE105", "45286560000");
        d.setText("POLE106", "ТП");
        d.setText("POLE107", "МС.01.2026");
        d.setText("POLE110", "НС");
        if (edit) edit(d);
    };
}

TEST_F(FullCheck, FailedItemsAndTheirBits) {
    // An account at the payee's bank with the right key but a first digit of 8.
    std::string chapter8 = "80702810000000000025";
    // Writes the control key computed for this BIC into character index 8. The account then has a
    // correct key, and only its first digit can make it fail.
    chapter8[8] = CalcAccountKey(kCheckPayeeBic, chapter8);
    struct Case {
        const char* what;
        CheckEdit edit;
        std::uint32_t bits;
        bool passed;
    };
    // The bit values show how NPPWH is built: each failed item sets its own bit, and "several at
    // once" expects 2 | 64 | 256 = 322 for amount, purpose and payment kind together. The budget
    // code of 3 digits fails with no bit at all, since POLE104 is reported through
    // budgetCodeFailed instead.
    const std::vector<Case> cases = {
        {"valid", {}, 0, true},
        {"number 1001", [](data::Dataset& d) { d.setInteger("NPP", 1001); }, 0, true},
        {"number 1000", [](data::Dataset& d) { d.setInteger("NPP", 1000); }, 1, false},
        {"number 2000", [](data::Dataset& d) { d.setInteger("NPP", 2000); }, 1, false},
        {"number 0", [](data::Dataset& d) { d.setInteger("NPP", 0); }, 1, false},
        {"number empty", setNull("NPP"), 1, false},
        {"amount 0", [](data::Dataset& d) { d.setMoney("SUMDOK", Money()); }, 2, false},
        {"amount negative", [](data::Dataset& d) { d.setMoney("SUMDOK", Money::fromKopecks(-1)); },
         2, false},
        {"amount empty", setNull("SUMDOK"), 2, false},
        {"payee INN empty", set("INNPOL", ""), 4, false},
        {"payee INN wrong digit", set("INNPOL", "7830002294"), 4, false},
        {"payee INN of a person", set("INNPOL", "500100732259"), 0, true},
        {"payee name blank", set("POL1", "   "), 8, false},
        {"account with a wrong key", set("NSCHPOL", "40702810100000000025"), 16, false},
        {"account of 19 digits", set("NSCHPOL", "4070281090000000002"), 16, false},
        {"account of chapter 8", set("NSCHPOL", chapter8.c_str()), 16, false},
        {"twenty zeros skip the key", set("NSCHPOL", "00000000000000000000"), 0, true},
        {"unknown BIC, key not judged",
         [](data::Dataset& d) {
             d.setText("MFOPOL", "044525000");
             d.setText("NSCHPOL", "40702810100000000025");
         },
         32, false},
        {"empty BIC", set("MFOPOL", ""), 32, false},
        {"bank with a revoked licence", set("MFOPOL", "044525999"), 32, false},
        {"bank blocked", set("MFOPOL", "044525996"), 32, false},
        {"purpose empty", set("INFO1", ""), 64, false},
        {"date empty", setNull("DATFOR"), 128, false},
        {"payment kind 005", set("KODPL", "005"), 256, false},
        {"payment kind 004", set("KODPL", "004"), 0, true},
        {"priority 6", set("OCHPL", "6"), 512, false},
        {"term empty, not shown", setNull("SROKPL"), 0, true},
        {"budget code of 3 digits", set("POLE104", "123"), 0, false},
        {"tax payment", taxPayment(), 0, true},
        {"payer status unknown", taxPayment(set("POLE101", "99")), 4096, false},
        {"OKATO of 10 digits", taxPayment(set("POLE105", "4528656000")), 8192, false},
        {"OKATO empty becomes 0", taxPayment(set("POLE105", "")), 0, true},
        {"payment basis unknown", taxPayment(set("POLE106", "ХХ")), 16384, false},
        {"basis empty becomes 0", taxPayment(set("POLE106", "")), 0, true},
        {"period quarter 5", taxPayment(set("POLE107", "КВ.05.2026")), 32768, false},
        {"customs code for status 06", taxPayment([](data::Dataset& d) {
             d.setText("POLE101", "06");
             d.setText("POLE107", "10702000");
         }),
         0, true},
        {"customs code for status 18", taxPayment([](data::Dataset& d) {
             d.setText("POLE101", "18");
             d.setText("POLE107", "10702000");
         }),
         32768, false},
        {"document date 31.02", taxPayment(set("POLE109", "31.02.2026")), 131072, false},
        {"payment type unknown", taxPayment(set("POLE110", "ZZ")), 262144, false},
        {"budget fields ignored without a status",
         [](data::Dataset& d) {
             d.setText("POLE105", "x");
             d.setText("POLE110", "ZZ");
         },
         0, true},
        {"several at once",
         [](data::Dataset& d) {
             d.setText("INFO1", "");
             d.setText("KODPL", "");
             d.setMoney("SUMDOK", Money());
         },
         2 | 64 | 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case appends a fresh row and checks it. The row's state starts at "0", so the state
        // written afterwards is always the verdict.
        addDocument(c.edit);
        const PaymentOrderCheckResult r = check();
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(r.passed, c.passed);
        // The bits reach the row as well as the result, because the check writes them into NPPWH
        // in the same post.
        EXPECT_EQ(dok.integer("NPPWH"), c.bits);
        EXPECT_EQ(dok.text("SOOB1"), c.passed ? "1" : "6");
        EXPECT_EQ(r.state, c.passed ? "1" : "6");
    }
}

// The check of all documents over one table: each row gets the verdict, bits and repairs it
// should, in one write, and no other field of it changes.
TEST_F(FullCheck, OneTableOfDocuments) {
    using Repairs = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* what;
        CheckEdit edit;
        bool passed;
        std::uint32_t bits;
        Repairs repairs;          // besides the payee's bank and the payer
        bool bankCopied = true;   // the payee's bank requisites come from the directory
        bool payerCopied = true;  // the payer's requisites come from the client
    };
    const Repairs none;
    const std::vector<Case> cases = {
        {"valid", {}, true, 0, none},
        {"formed and marked, with a number",
         sets({{"SOOB1", "1"}, {"POMETKA", "1"}, {"NPPFOR", "3"}}), true, 0, none},
        {"bad and marked, with a number, fails again",
         sets({{"SOOB1", "6"}, {"POMETKA", "1"}, {"NPPFOR", "3"}, {"POL1", ""}}), false, 8, none},
        {"number 1000", set("NPP", "1000"), false, 1, none},
        {"number empty", setNull("NPP"), false, 1, {{"NPP", "0"}}},
        {"amount negative", set("SUMDOK", "-0.01"), false, 2, none},
        {"amount empty", setNull("SUMDOK"), false, 2, {{"SUMDOK", "0.00"}}},
        {"payee INN wrong digit", set("INNPOL", "7830002294"), false, 4, none},
        {"payee account with a wrong key", set("NSCHPOL", "40702810100000000025"), false, 16, none},
        {"unknown BIC", set("MFOPOL", "044525000"), false, 32, none, false},
        {"bank with a revoked licence", set("MFOPOL", "044525999"), false, 32, none, false},
        {"bank about to stop", sets({{"MFOPOL", "044525998"}, {"NSCHPOL", "00000000000000000000"}}),
         true, 0, none},
        {"purpose empty, second piece kept", sets({{"INFO1", ""}, {"INFO2", "вторая часть"}}),
         false, 64, none},
        {"payee name in its second piece only", sets({{"POL1", ""}, {"POL2", "вторая часть"}}),
         false, 8, none},
        {"date, priority, term and kind repaired",
         sets({{"DATFOR", ""}, {"OCHPL", "9"}, {"SROKPL", ""}, {"KODDOK", ""}, {"KODPL", "005"}}),
         false,
         128 | 256 | 512,
         {{"DATFOR", "05.03.2026"}, {"OCHPL", "5"}, {"SROKPL", "05.03.2026"}, {"KODDOK", "01"}}},
        {"budget code of 3 digits", set("POLE104", "123"), false, 0, none},
        {"tax payment with blank fields",
         taxPayment(sets({{"POLE105", ""},
                          {"POLE106", ""},
                          {"POLE107", "  .  .    "},
                          {"POLE109", "00.00.0000"},
                          {"POLE110", ""}})),
         true,
         0,
         {{"POLE105", "0"},
          {"POLE106", "0"},
          {"POLE107", "0"},
          {"POLE108", "0"},
          {"POLE109", "0"},
          {"POLE110", "0"}}},
        {"tax payment failing every budget field",
         taxPayment(sets({{"POLE101", "99"},
                          {"POLE105", "4528656000"},
                          {"POLE106", "ХХ"},
                          {"POLE107", "КВ.05.2026"},
                          {"POLE108", "12"},
                          {"POLE109", "31.02.2026"},
                          {"POLE110", "ZZ"}})),
         false, 4096 | 8192 | 16384 | 32768 | 131072 | 262144, none},
        {"budget fields ignored without a status", sets({{"POLE105", "x"}, {"POLE108", ""}}), true,
         0, none},
        {"sent, failing", sets({{"SOOB1", "2"}, {"POL1", ""}, {"NPPFOR", "9"}}), false, 8, none,
         true, false},
        {"processed", sets({{"SOOB1", "3"}, {"NPPFOR", "9"}}), true, 0, none, true, false},
        {"refused, failing", sets({{"SOOB1", "4"}, {"KODOTK", "A01"}, {"INFO1", ""}}), false, 64,
         none},
        {"from the archive, marked", sets({{"SOOB1", "5"}, {"POMETKA", "1"}}), true, 0, none},
        {"payer of another client",
         sets({{"NSCHPL", "40702810000000000001"}, {"PLAT1", "Старое имя"}, {"PLAT2", "хвост"}}),
         true, 0, none},
    };
    // All rows are appended first and then checked in table order. Each row's verdict is therefore
    // checked among neighbours written earlier in the same table.
    for (const Case& c : cases) addDocument(c.edit);

    // The rows as they were, field by field.
    auto rowValues = [](const data::Dataset& d) {
        std::vector<data::Value> r;
        for (int i = 0; i < d.fieldCount(); ++i) r.push_back(d.value(i));
        return r;
    };
    std::vector<std::vector<data::Value>> before;
    // A full snapshot of each row before the check, so that every field not expected to change can
    // be compared value by value.
    for (dok.first(); !dok.eof(); dok.next()) before.push_back(rowValues(dok));
    ASSERT_EQ(before.size(), cases.size());

    int lastNumber = lastSequence();
    std::size_t i = 0;
    // Counts the posts that pass through it. Each check must post exactly once, whether or not it
    // also sets the state.
    testing::FailingPostDataset counted(dok);
    for (dok.first(); !dok.eof(); dok.next(), ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string state = dok.text("SOOB1");
        // Mirrors the states the check leaves alone: 2, 3, 4 and 5 keep SOOB1, NPPFOR and POMETKA.
        // Every other state is overwritten with the verdict.
        const bool setsState = state != "2" && state != "3" && state != "4" && state != "5";
        const int postsBefore = counted.posts();
        const PaymentOrderCheckResult r = check(counted);
        // Repairs, bits and state in one write.
        EXPECT_EQ(counted.posts(), postsBefore + 1);
        EXPECT_EQ(r.passed, c.passed);
        EXPECT_EQ(r.bits, c.bits);
        EXPECT_EQ(dok.integer("NPPWH"), c.bits);

        // The state and what goes with it.
        const std::string newState = !setsState ? state : c.passed ? "1" : "6";
        EXPECT_EQ(dok.text("SOOB1"), newState);
        EXPECT_EQ(r.state, setsState ? newState : "");
        const data::Value& nppfor = before[i][static_cast<std::size_t>(dok.fieldIndex("NPPFOR"))];
        const data::Value& mark = before[i][static_cast<std::size_t>(dok.fieldIndex("POMETKA"))];
        // A passed state-setting document takes the next counter value, even one that already had
        // NPPFOR 3, and keeps whatever mark it had.
        if (setsState && c.passed) {
            EXPECT_EQ(r.daySequenceNumber, ++lastNumber);
            EXPECT_EQ(dok.integer("NPPFOR"), lastNumber);
            EXPECT_EQ(dok.value("POMETKA"), mark);
        } else if (setsState) {
            EXPECT_EQ(r.daySequenceNumber, 0);
            EXPECT_TRUE(dok.isNull("NPPFOR"));
            EXPECT_TRUE(dok.isNull("POMETKA"));
        } else {
            EXPECT_EQ(r.daySequenceNumber, 0);
            EXPECT_EQ(dok.value("NPPFOR"), nppfor);
            EXPECT_EQ(dok.value("POMETKA"), mark);
        }

        // The repairs, and nothing else changed.
        std::map<std::string, std::string> expected(c.repairs.begin(), c.repairs.end());
        // The payee's bank name, correspondent account, city and region are copied from the
        // directory. The cases with an unknown BIC or a revoked licence keep the row's own values.
        if (c.bankCopied) {
            expected.insert({{"BANKPOL", "Банк получателя"},
                             {"BANKPOL1", "филиал"},
                             {"KSRPOL", "30101810400000000225"},
                             {"GORPOL", "Москва"},
                             {"REGIONPOL", "Московская обл."}});
        }
        // The payer's requisites are overwritten from the client's, except in sent and processed
        // documents. The 35-character PLAT1 shows the name split: characters 1 to 35 go to PLAT1
        // and the rest to PLAT2.
        if (c.payerCopied) {
            expected.insert({{"INNPL", "7707083893"},
                             {"PLAT1", "Общество с ограниченной ответственн"},
                             {"PLAT2", "остью \"Ромашка и партнёры\" (Тверь)"},
                             {"NSCHPL", testing::kClientAccount},
                             {"BANKPL", "Тверской банк"},
                             {"BANKPL1", ""},
                             {"MFOPL", testing::kClientBic},
                             {"KSRPL", "30101810800000000746"},
                             {"GORPL", "Тверь"},
                             {"REGIONPL", ""}});
        }
        for (int f = 0; f < dok.fieldCount(); ++f) {
            const std::string name = dok.fieldDefs()[static_cast<std::size_t>(f)].name;
            // These four fields were checked above against the state rules, so they are left out
            // of the field-by-field comparison.
            if (name == "NPPWH" || name == "SOOB1" || name == "NPPFOR" || name == "POMETKA")
                continue;
            const auto repair = expected.find(name);
            if (repair != expected.end()) {
                EXPECT_EQ(dok.text(name), repair->second) << name;
            } else {
                // Any field not named as a repair must keep its value exactly, which proves the
                // check writes only the fields it changed.
                EXPECT_EQ(dok.value(f), before[i][static_cast<std::size_t>(f)]) << name;
            }
        }
    }
    // Every number handed out was counted above, so the counter has moved only for passed
    // state-setting rows.
    EXPECT_EQ(lastSequence(), lastNumber);
}

TEST_F(FullCheck, FailedFieldsNameThePlacesToCorrect) {
    addDocument([](data::Dataset& d) {
        d.setText("INNPOL", "");
        d.setText("POLE104", "1821");
    });
    const PaymentOrderCheckResult r = check();
    EXPECT_TRUE(r.budgetCodeFailed);
    // Failed fields come in bit order, with POLE104 last. INNPOL alone carries bit 4, and POLE104
    // has no bit.
    EXPECT_EQ(r.failedFields(), (std::vector<std::string>{"INNPOL", "POLE104"}));
}

TEST_F(FullCheck, RepairsAreWrittenToTheRow) {
    addDocument([](data::Dataset& d) {
        d.setNull("DATFOR");
        d.setText("OCHPL", "9");
        d.setNull("SROKPL");
        d.setText("KODDOK", "");
        d.setNull("NPP");
        taxPayment([](data::Dataset& t) {
            t.setText("POLE105", "");
            // Blank budget fields become "0", and so does POLE108, which taxPayment never sets,
            // because field 101 is not blank.
            t.setText("POLE106", "");
            t.setText("POLE107", "  .  .    ");
            t.setText("POLE109", "00.00.0000");
            t.setText("POLE110", "");
        })(d);
    });
    check();
    EXPECT_EQ(dok.date("DATFOR"), checkMarch5());
    // Among the repairs traced here: priority 9 becomes "5", and an empty KODDOK becomes "01".
    EXPECT_EQ(dok.text("OCHPL"), "5");
    EXPECT_EQ(dok.date("SROKPL"), checkMarch5());
    EXPECT_EQ(dok.text("KODDOK"), "01");
    EXPECT_EQ(dok.integer("NPP"), 0);
    EXPECT_FALSE(dok.isNull("NPP"));
    for (const char* f : {"POLE105", "POLE106", "POLE107", "POLE108", "POLE109", "POLE110"}) {
        EXPECT_EQ(dok.text(f), "0") << f;
    }
    // The payee's bank requisites come from the bank directory.
    EXPECT_EQ(dok.text("BANKPOL"), "Банк получателя");
    EXPECT_EQ(dok.text("BANKPOL1"), "филиал");
    EXPECT_EQ(dok.text("KSRPOL"), "30101810400000000225");
    EXPECT_EQ(dok.text("GORPOL"), "Москва");
    EXPECT_EQ(dok.text("REGIONPOL"), "Московская обл.");
}

TEST_F(FullCheck, TermCountsOnlyWhenShown) {
    addDocument(setNull("SROKPL"));
    // With the term shown, an empty SROKPL fails bit 1024 and is still repaired to the work date.
    // The repair and the failure go together in the same check.
    const PaymentOrderCheckResult r = check(true);
    EXPECT_EQ(r.bits, 1024u);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(dok.date("SROKPL"), checkMarch5());
}

TEST_F(FullCheck, BanksAboutToStopStillPass) {
    for (const char* bic : {"044525998", "044525997"}) {
        addDocument([&](data::Dataset& d) {
            d.setText("MFOPOL", bic);
            // The zero account skips the key check, so only the banks' directory marks are under
            // test here.
            d.setText("NSCHPOL", "00000000000000000000");
        });
        EXPECT_TRUE(check().passed) << bic;
    }
}

TEST_F(FullCheck, DaySequenceNumbersAndTheMark) {
    // The SPRMAIN counter written by the workspace. The numbers below are traced from it.
    ASSERT_EQ(lastSequence(), 12);
    addDocument([](data::Dataset& d) { d.setText("SOOB1", "1"); });
    EXPECT_EQ(check().daySequenceNumber, 13);
    EXPECT_EQ(dok.integer("NPPFOR"), 13);
    // A formed document gets a new number at every check.
    EXPECT_EQ(check().daySequenceNumber, 14);
    EXPECT_EQ(dok.integer("NPPFOR"), 14);
    EXPECT_EQ(lastSequence(), 14);

    // A failing one loses its number and its mark.
    dok.edit();
    dok.setText("POMETKA", "1");
    dok.setText("INFO1", "");
    dok.post();
    EXPECT_FALSE(check().passed);
    EXPECT_EQ(dok.text("SOOB1"), "6");
    EXPECT_TRUE(dok.isNull("NPPFOR"));
    EXPECT_EQ(dok.text("POMETKA"), "");
    // Losing a number does not give it back to the counter: it stays at 14.
    EXPECT_EQ(lastSequence(), 14);
}

TEST_F(FullCheck, AFailedWriteTakesNoNumber) {
    testing::FailingPostDataset failing(dok);
    addDocument([](data::Dataset& d) { d.setText("SOOB1", "1"); });
    // The first check posts normally, so 13 is taken and written to NPPFOR.
    ASSERT_EQ(check(failing).daySequenceNumber, 13);

    // The row is not written: the number stays free (only the state is written afterwards).
    failing.failNextPost(testing::FailingPostDataset::Failure::BeforeWrite);
    PaymentOrderCheckResult r = check(failing);
    EXPECT_EQ(r.daySequenceNumber, 0);
    EXPECT_EQ(lastSequence(), 13);
    EXPECT_EQ(dok.integer("NPPFOR"), 13);
    EXPECT_EQ(dok.text("SOOB1"), "1");

    // Another program holds the row: nothing is written, no number is taken.
    {
        // Another handle editing the last row holds it. Both the full write and the state-only
        // write then fail with a sharing error.
        xbase::DbfTable other(dok.path());
        other.open();
        other.last();
        other.edit();
        r = check();
        EXPECT_EQ(r.daySequenceNumber, 0);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(lastSequence(), 13);
    }

    // The row was written and then the write reported an error: the row carries the number,
    // so the number stays taken.
    failing.failNextPost(testing::FailingPostDataset::Failure::AfterWrite);
    check(failing);
    dok.refresh();
    EXPECT_EQ(dok.integer("NPPFOR"), 14);
    EXPECT_EQ(lastSequence(), 14);
    EXPECT_EQ(check().daySequenceNumber, 15);
}

// When the row cannot be written, the state alone is: a failed document must not stay marked
// for sending, nor keep its number.
TEST_F(FullCheck, AFailedDocumentWhoseWriteFailsStillLosesItsMark) {
    testing::FailingPostDataset failing(dok);
    addDocument([](data::Dataset& d) { d.setText("SOOB1", "1"); });
    ASSERT_EQ(check().daySequenceNumber, 13);
    dok.edit();
    dok.setText("POMETKA", "1");
    dok.setText("INFO1", "");
    dok.post();
    // The failed post carried the bits, so NPPWH stays 0. The state-only write that follows still
    // sets "6" and clears the mark and the number, and it reports written together with the first
    // error.
    failing.failNextPost(testing::FailingPostDataset::Failure::BeforeWrite);
    const PaymentOrderCheckResult r = check(failing);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.state, "6");
    EXPECT_TRUE(r.written);
    EXPECT_FALSE(r.writeError.empty());
    dok.refresh();
    EXPECT_EQ(dok.text("SOOB1"), "6");
    EXPECT_TRUE(dok.isNull("POMETKA"));
    EXPECT_TRUE(dok.isNull("NPPFOR"));
    EXPECT_EQ(dok.integer("NPPWH"), 0);  // the bits were not written
    EXPECT_EQ(lastSequence(), 13);
}

// A row that another program holds keeps what it had, and the result says so: the list must not
// report an imported document as checked and formed while it stays imported.
TEST_F(FullCheck, ARowHeldByAnotherProgramIsReportedAsNotWritten) {
    int number = 20;
    // States "0" and "1" are ones the check sets, while "5" is left alone. Every case fails on its
    // purpose, so no number is ever taken and the counter ends at 12.
    for (const char* state : {"0", "1", "5"}) {
        SCOPED_TRACE(state);
        addDocument([&](data::Dataset& d) {
            // NPP rises with each case, so other.last() reaches the row that was just appended.
            d.setInteger("NPP", ++number);  // the last row in every order
            d.setText("SOOB1", state);
            d.setText("INFO1", "");  // fails: the state would become "6"
        });
        {
            xbase::DbfTable other(dok.path());
            other.open();
            other.last();
            // While this handle edits the row, the check must leave it untouched and report
            // heldByOther with the sharing error's text.
            other.edit();
            const PaymentOrderCheckResult r = check();
            EXPECT_FALSE(r.passed);
            EXPECT_FALSE(r.written);
            EXPECT_TRUE(r.heldByOther);
            EXPECT_NE(r.writeError.find("занята другим пользователем"), std::string::npos)
                << r.writeError;
            EXPECT_EQ(r.state, "");
            dok.refresh();
            EXPECT_EQ(dok.text("SOOB1"), state);
            EXPECT_EQ(dok.integer("NPPWH"), 0);
        }
        // Once the other handle closes, the same row is written. State "5" keeps its state, so
        // r.state is empty there.
        const PaymentOrderCheckResult r = check();
        EXPECT_TRUE(r.written);
        EXPECT_FALSE(r.heldByOther);
        EXPECT_EQ(r.writeError, "");
        EXPECT_EQ(r.state, std::string(state) == "5" ? "" : "6");
        EXPECT_NE(dok.integer("NPPWH"), 0);
    }
    EXPECT_EQ(lastSequence(), 12);
}

TEST_F(FullCheck, MissingOrLockedTablesFailOnlyTheItemsThatReadThem) {
    // Each table is missing, or held exclusively by another program.
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "held exclusively");
        // The counter at the start of each pass. Neither document in this pass may take a number,
        // since both fail.
        const int lastBefore = lastSequence();
        // Without the bank directory: the payee's bank fails (and its account key is not
        // judged); every other item runs.
        addDocument([](data::Dataset& d) {
            d.setText("SOOB1", "1");
            d.setText("INFO1", "");
            d.setText("OCHPL", "9");
            d.setText("NSCHPOL", "40702810100000000025");  // wrong key, not judged
        });
        {
            TableAway away(w.dm.DBank, missing);
            const PaymentOrderCheckResult r = check();
            // 32 comes from the missing directory. 64 and 512 come from the purpose and priority
            // rules, which still run, and the priority is still repaired to "5".
            EXPECT_EQ(r.bits, 32u | 64u | 512u);
            EXPECT_FALSE(r.passed);
            EXPECT_EQ(dok.text("SOOB1"), "6");
            EXPECT_EQ(dok.text("OCHPL"), "5");
        }

        // Without the client's requisites the payer cannot be judged: the document fails
        // without a bit of its own, gets no number, and the other items still run.
        addDocument([](data::Dataset& d) {
            d.setText("SOOB1", "1");
            d.setText("POL1", "");
            d.setText("KODDOK", "");
        });
        {
            TableAway away(w.dm.DSprMain, missing);
            const PaymentOrderCheckResult r = check();
            // The payer's failure sets no bit, so only the payee name's bit 8 shows. The document
            // still fails, while the payee's bank is copied and KODDOK is repaired.
            EXPECT_EQ(r.bits, 8u);
            EXPECT_FALSE(r.passed);
            EXPECT_EQ(r.daySequenceNumber, 0);
            EXPECT_EQ(dok.text("SOOB1"), "6");
            EXPECT_TRUE(dok.isNull("NPPFOR"));
            EXPECT_EQ(dok.text("KODDOK"), "01");
            EXPECT_EQ(dok.text("BANKPOL"), "Банк получателя");
        }
        EXPECT_EQ(lastSequence(), lastBefore);
        // Both tables were closed before the check, so OpenIfPossible closes them again even after
        // a failed open.
        EXPECT_FALSE(w.dm.DSprMain.isOpen());
        EXPECT_FALSE(w.dm.DBank.isOpen());
        // With both back the document passes.
        dok.edit();
        dok.setText("POL1", "ООО \"Получатель\"");
        dok.post();
        EXPECT_TRUE(check().passed);
    }
}

TEST_F(FullCheck, SentRefusedAndArchivedDocumentsKeepTheirState) {
    struct Case {
        const char* state;
        bool fail;
    };
    // Each state is tried both passing and failing. The state, number and mark survive either way,
    // while NPPWH still receives the bits.
    for (const Case& c : {Case{"5", false}, Case{"2", true}, Case{"3", false}, Case{"4", true}}) {
        SCOPED_TRACE(c.state);
        addDocument([&](data::Dataset& d) {
            d.setText("SOOB1", c.state);
            d.setInteger("NPPFOR", 7);
            d.setText("POMETKA", "1");
            if (c.fail) d.setText("POL1", "");
        });
        const PaymentOrderCheckResult r = check();
        EXPECT_EQ(r.passed, !c.fail);
        EXPECT_EQ(r.state, "");
        EXPECT_EQ(r.daySequenceNumber, 0);
        EXPECT_EQ(dok.text("SOOB1"), c.state);
        EXPECT_EQ(dok.integer("NPPFOR"), 7);
        EXPECT_EQ(dok.text("POMETKA"), "1");
        EXPECT_EQ(dok.integer("NPPWH"), c.fail ? 8 : 0);
    }
    EXPECT_EQ(lastSequence(), 12);
}

TEST_F(FullCheck, PayerFollowsTheClientExceptWhenSentOrProcessed) {
    for (const char* state : {"1", "6", "2", "3"}) {
        addDocument([&](data::Dataset& d) {
            d.setText("SOOB1", state);
            d.setText("NSCHPL", "40702810000000000001");
            d.setText("PLAT1", "Старое имя");
        });
        check();
        // Only states "1" and "6" take the client's requisites as payer. Sent ("2") and processed
        // ("3") documents keep the payer they were sent with.
        const bool follows = std::string(state) == "1" || std::string(state) == "6";
        EXPECT_EQ(dok.text("NSCHPL"), follows ? testing::kClientAccount : "40702810000000000001")
            << state;
        EXPECT_EQ(dok.text("PLAT1"), follows ? "Общество с ограниченной ответственн" : "Старое имя")
            << state;
    }
}

// A table that fails, whether at its opening or inside the rule that reads it, fails that rule;
// a fault of the program (a logic error) there is no document's verdict: it leaves the check,
// and the row keeps what it had.
TEST_F(FullCheck, AFailedTableFailsItsRuleAndAProgramFaultLeavesTheCheck) {
    struct Case {
        const char* name;
        bool atOpen;
        bool programFault;
    };
    const Case cases[] = {
        {"the bank directory cannot be opened", true, false},
        {"the bank directory cannot be read", false, false},
        {"a logic error at the opening", true, true},
        {"a logic error inside the rule", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addDocument([](data::Dataset& d) { d.setText("SOOB1", "1"); });
        // Wraps DBank so that open or first() can be made to throw while the real table behind it
        // is used.
        core::testing::FaultyReadDataset bank(w.dm.DBank);
        std::function<void()> fault = [] { throw Error("Таблица недоступна"); };
        if (c.programFault) fault = [] { throw std::logic_error("a fault of the rule"); };
        (c.atOpen ? bank.onOpen : bank.onFirst) = fault;
        const PaymentOrderTables t = PaymentOrderTables::of(w.dm);
        const PaymentOrderTables spoiled{t.dok, t.sprMain, bank, t.sprStat, t.sprOsnov, t.sprTip};
        if (c.programFault) {
            // A logic error is not caught by OpenIfPossible or by Checker::judge. It leaves
            // CheckPaymentOrder before writeOutcome runs, so neither SOOB1 nor NPPWH is written.
            EXPECT_THROW(CheckPaymentOrder(spoiled, {checkMarch5(), false}), std::logic_error);
            EXPECT_EQ(dok.text("SOOB1"), "1");
            EXPECT_TRUE(dok.isNull("NPPWH"));
        } else {
            const PaymentOrderCheckResult r = CheckPaymentOrder(spoiled, {checkMarch5(), false});
            EXPECT_FALSE(r.passed);
            // A table error at either point fails only the payee's bank rule, which is the sole
            // rule here that reads the bank directory.
            EXPECT_EQ(r.bits, bitValue(CheckBit::PayeeBank));
            EXPECT_EQ(dok.text("SOOB1"), "6");
        }
        // The bank directory ends closed in all four cases. On a logic error, OpenIfPossible's
        // destructor closes it while the exception unwinds.
        EXPECT_FALSE(w.dm.DBank.isOpen());
    }
}

}  // namespace
}  // namespace lv::rubdocs
