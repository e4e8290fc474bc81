// The demo workspace as a user meets it: its banks, its client and its partners pass the
// program's own checks, and a payment order to each partner is saved by the editor's rules and
// passes the full check.
#include <gtest/gtest.h>

#include <string>

#include "core/documents/dok_fields.h"
#include "core/settings/init_paths.h"
#include "core/startup/demo_workspace.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "rubdocs/directories/account_key.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/partner_directory.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/orders/payment_order_check.h"
#include "rubdocs/orders/payment_order_editor.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

namespace dokf = core::dokf;

// The demo workspace after the program's first start: the missing tables created and indexed.
class DemoPayments : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::openDemoWorkspace(tmp.path(), "demo", dm, layout));
        for (xbase::DbfTable* t : {&dm.dSprKlid, &dm.DBank, &dm.DDok})
            core::CreateIndexTags(*t, false);
    }
    void TearDown() override { EXPECT_TRUE(prompt.problems().empty()) << prompt.problems(); }

    TempDir tmp;
    core::DirectoryLayout layout;
    ScriptedPrompt prompt;
    core::TDM dm{prompt};
};

TEST_F(DemoPayments, BanksClientAndPartnersPassTheProgramsChecks) {
    data::OpenForScope bank(dm.DBank);
    for (const core::DemoBank& b : core::kDemoBanks) {
        SCOPED_TRACE(b.bic);
        ASSERT_TRUE(FindCodeFromFirst(dm.DBank, "MFOPL", b.bic));
        EXPECT_EQ(dm.DBank.text("KSRPL"), b.corrAccount);
        EXPECT_EQ(dm.DBank.text("REAL"), "");
        // A correspondent account is keyed with its cash settlement centre's BIC ("...000").
        const std::string corr = b.corrAccount;
        const std::string centre = std::string(b.bic).substr(0, 6) + "000";
        EXPECT_TRUE(corr.starts_with("30101810"));
        EXPECT_EQ(corr.substr(17), std::string(b.bic).substr(6));
        EXPECT_TRUE(AccountKeyMatches(centre, corr));
        EXPECT_EQ(dm.DBank.text("MFOKSRPL"), centre);
    }

    // The client's bank is the directory's, with the same correspondent account.
    data::OpenForScope spr(dm.DSprMain);
    dm.DSprMain.first();
    const Party client = ClientRequisites(dm.DSprMain);
    EXPECT_EQ(client.account, core::kDemoClientAccount);
    EXPECT_TRUE(AccountKeyMatches(client.bic, client.account));
    ASSERT_TRUE(FindCodeFromFirst(dm.DBank, "MFOPL", client.bic));
    EXPECT_EQ(dm.DBank.text("KSRPL"), client.corrAccount);
    EXPECT_EQ(dm.DBank.text("BANKPL"), client.bankName);

    data::OpenForScope partners(dm.dSprKlid);
    int count = 0;
    for (dm.dSprKlid.first(); !dm.dSprKlid.eof(); dm.dSprKlid.next(), ++count) {
        const PartnerEntry e{dm.dSprKlid.text("NAMEPL"), dm.dSprKlid.text("INNPL"),
                             dm.dSprKlid.text("KPPPL"),  dm.dSprKlid.text("NSCHPL"),
                             dm.dSprKlid.text("MFOPL"),  {}};
        SCOPED_TRACE(e.name);
        const PartnerVerdict verdict = CheckPartnerEntry(e);
        EXPECT_TRUE(verdict.passed) << verdict.message;
        EXPECT_TRUE(FindCodeFromFirst(dm.DBank, "MFOPL", e.bic));
    }
    EXPECT_EQ(count, static_cast<int>(std::size(core::kDemoPartners)));
}

// What a user does first in the demo: a payment order from the client to a partner. The editor's
// rules save it with the payee's bank taken from the directory, and the full check passes it.
TEST_F(DemoPayments, APaymentOrderToEachPartnerIsSavedAndPassesTheFullCheck) {
    const Date day = *Date::fromYmd(2026, 12, 14);
    int number = 0;
    for (const core::DemoPartner& p : core::kDemoPartners) {
        SCOPED_TRACE(p.name);
        PaymentOrder o;
        {
            data::OpenForScope spr(dm.DSprMain);
            dm.DSprMain.first();
            o.payer = ClientRequisites(dm.DSprMain);
        }
        o.number = ++number;
        o.date = day;
        o.amount = Money::parse("1500.00");
        o.paymentKind = "003";
        o.priority = "5";
        o.payee.inn = p.inn;
        o.payee.kpp = p.kpp;
        o.payee.name = p.name;
        o.payee.account = p.account;
        o.payee.bic = p.bic;
        o.purpose = "Оплата по счету № 7 за услуги";
        o.vatLine = "НДС не предусмотрен.";

        data::OpenForScope dok(dm.DDok);
        dm.DDok.append();
        const EditorSaveOutcome saved =
            SavePaymentOrder(EditorTables::of(dm), {day, false}, o, prompt);
        ASSERT_EQ(saved.result, EditorSaveResult::Saved) << saved.focus;
        EXPECT_EQ(dm.DDok.text(dokf::SOOB1), "1");
        EXPECT_EQ(dm.DDok.text(dokf::PAYER.account), core::kDemoClientAccount);
        EXPECT_EQ(dm.DDok.text(dokf::PAYEE.bic), p.bic);

        const PaymentOrderCheckResult checked =
            CheckPaymentOrder(PaymentOrderTables::of(dm), {day, false});
        EXPECT_TRUE(checked.passed) << ::testing::PrintToString(checked.failedFields());
        data::OpenForScope bank(dm.DBank);
        ASSERT_TRUE(FindCodeFromFirst(dm.DBank, "MFOPL", p.bic));
        EXPECT_EQ(dm.DDok.text(dokf::PAYEE.corrAccount), dm.DBank.text("KSRPL"));
        EXPECT_EQ(dm.DDok.text(dokf::PAYEE.bankName1), dm.DBank.text("BANKPL"));
    }
}

}  // namespace
}  // namespace lv::rubdocs
