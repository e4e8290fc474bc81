// The ruble payment order from a currency account from its window to the bank: made in the
// register through its window, printed, marked, sent in the next session over FTPS to the bank
// simulator, whose confirmation sets its state; its new payee joined the partner directory.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ftps_session_test_util.h"
#include "core/text/text_helpers.h"
#include "currency/control/forms/cur_files_form.h"
#include "currency/control/forms/rub_plat_form.h"
#include "exchange/testing/bank_simulator.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/text.h"
#include "platform/data/register.h"
#include "platform/report/report.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/directories/account_key.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRsBic = "044525225";
constexpr const char* kRsClientAccount = "40702840100000000001";

// The account is taken by value, so only the copy changes; its ninth character is zeroed before
// CalcAccountKey is called, then replaced with the key computed from the BIC and that zeroed
// account.
std::string rsKeyed(const std::string& bic, std::string account) {
    account[8] = '0';
    account[8] = rubdocs::CalcAccountKey(bic, account);
    return account;
}

TEST(RubPlatToTheBank, AnOrderMadeInItsWindowIsPrintedSentAndConfirmed) {
    FtpsSessionRig rig;
    core::TDM& dm = rig.dm;
    const Date day = *Date::fromYmd(2026, 12, 14);
    const std::string payeeAccount = rsKeyed(kRsBic, "40702810500000000123");
    {
        IniFile ini(rig.layout.mainIni);
        // The stored file number is 41; the new order is expected to take 42, which shows up as
        // NPPFOR and in the sent file name 00010042.m91.
        ini.writeInteger("Config", "CurFilesNo", 41);
        ini.save();
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        dm.DSprMain.edit();
        dm.DSprMain.setText("NSCHPL", kRsClientAccount);
        dm.DSprMain.setText("INNPL", "7701234567");
        dm.DSprMain.setText("KPP", "770101001");
        dm.DSprMain.setText("PLAT1", "ООО \"Лютик\"");
        // The document number 7 moves to 8 once the order is saved, and 8 is the EDNo the bank
        // later reads.
        dm.DSprMain.setInteger("NPP", 7);
        dm.DSprMain.post();
    }
    {
        data::OpenForScope open(dm.DBank);
        // The BIC typed in the order window is looked up here; the packet's BankPol "ПАО Банк"
        // comes from this row.
        dm.DBank.append();
        dm.DBank.setText("MFOPL", kRsBic);
        dm.DBank.setText("BANKPL", "ПАО Банк");
        dm.DBank.setText("GORPL", "Москва");
        dm.DBank.setText("KSRPL", "30101810400000000225");
        dm.DBank.post();
    }
    // Kind 13 is the one whose maket makeDialog asserts as EDKV15; its print template is copied
    // beside the program, over any older copy.
    const currency::CurDocKind& kind = *currency::curKindByIndex(13);
    fs::copy_file(fs::path(lv::test::sourceDir()) / "resources/reports" / kind.printTemplate,
                  rig.layout.programDir / kind.printTemplate, fs::copy_options::overwrite_existing);

    std::vector<fs::path> prints;
    currency::CurFilesSeams seams;
    // The seams skip the kind dialog, build the real order window, and print every report to a PDF
    // instead of previewing it.
    seams.chooseKind = [](QWidget*) { return std::optional<int>(13); };
    seams.makeDialog =
        [&](QWidget* parent,
            const currency::CurDocKind& k) -> std::unique_ptr<currency::CurDocDialog> {
        EXPECT_STREQ(k.maket, "EDKV15");
        return std::make_unique<currency::TfrmRubPlat>(currency::RubPlatDirectories::of(dm),
                                                       rig.prompt, parent);
    };
    seams.showReport = [&](report::Report& r) {
        prints.push_back(rig.tmp / "print.pdf");
        r.printToPdf(prints.back());
    };
    {
        currency::TfrmCurFiles w(dm, rig.prompt, day, seams);
        bool filled = false;
        // Typing 1000 rubles at rate 80 gives a currency amount of 1000 / 80 = 12.50, which the
        // packet carries as 1250 units at two decimals.
        lv::ui::testing::onNextModal([&](QWidget* top) {
            auto* d = qobject_cast<currency::TfrmRubPlat*>(top);
            ASSERT_NE(d, nullptr);
            filled = true;
            auto line = [d](const char* n) { return qobject_cast<QLineEdit*>(d->control(n)); };
            line("dbeSumma")->setText(QStringLiteral("1000"));
            line("edKurs")->setText(QStringLiteral("80"));
            line("DBEdit7")->setText(QString::fromLatin1(kRsBic));
            line("dbeSchetPol")->setText(QString::fromStdString(payeeAccount));
            line("dbeInnPol")->setText(QStringLiteral("7702070139"));
            qobject_cast<QPlainTextEdit*>(d->control("edPol"))->setPlainText("АО Новый");
            qobject_cast<QPlainTextEdit*>(d->control("edNazn"))
                ->setPlainText("Оплата по счету № 5");
            d->btSave()->click();
            // A refused save keeps the window open; the problems are reported and the dialog is
            // rejected so the modal loop ends.
            if (d->isVisible()) {
                ADD_FAILURE() << rig.prompt.problems();
                d->reject();
            }
        });
        // btIns runs the seams above; the order must then be the only row, printed once by btPrint
        // before btCheck is pressed.
        w.button("btIns")->click();
        ASSERT_TRUE(filled);
        data::Dataset& rows = dm.dCurFiles;
        ASSERT_EQ(rows.recordCount(), 1);
        rows.first();
        EXPECT_EQ(rows.integer("NPPFOR"), 42);
        EXPECT_EQ(rows.text("MAKET"), "EDKV15");
        w.button("btPrint")->click();
        w.button("btCheck")->click();
    }
    ASSERT_EQ(prints.size(), 1u) << rig.prompt.problems();
    const std::string printed = report::testing::oneBlankText(report::testing::pdfText(prints[0]));
    EXPECT_NE(printed.find("АО Новый"), std::string::npos) << printed;
    EXPECT_NE(printed.find("1000"), std::string::npos) << printed;
    {
        data::OpenForScope open(dm.dSprKlid);
        int found = 0;
        // Exactly one partner row must carry the payee account, with the name and BIC typed in the
        // window.
        for (dm.dSprKlid.first(); !dm.dSprKlid.eof(); dm.dSprKlid.next())
            if (trimmed(dm.dSprKlid.text("NSCHPL")) == payeeAccount) {
                ++found;
                EXPECT_EQ(trimmed(dm.dSprKlid.text("NAMEPL")), "АО Новый");
                EXPECT_EQ(trimmed(dm.dSprKlid.text("MFOPL")), kRsBic);
            }
        EXPECT_EQ(found, 1) << "the new payee joined the partner directory";
    }
    {
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        EXPECT_EQ(dm.DSprMain.integer("NPP"), 8);
    }

    // The session sends the order over FTPS to the simulator and takes back its confirmation.
    const RecordingSessionSummary s = rig.runSession(day);
    EXPECT_FALSE(rig.errors) << rig.prompt.problems() << rig.server->bankLog();
    EXPECT_EQ(s.label, exchange::SummaryLabel::Success);
    const std::vector<fs::path> sent = listMatching(rig.server->dir("POST"), "*.m91");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].filename().string(), "00010042.m91");

    // What the bank reads: the order's data packet.
    const exchange::testing::BankKeys keys = exchange::testing::LoadBankKeys(rig.req.bankDir, "7");
    exchange::TTransportRec header;
    const std::string bytes = exchange::testing::ReadClientFile(sent[0], keys, &header);
    EXPECT_EQ(header.BodyMaketType, "EDKV15");
    EXPECT_EQ(header.BodyDocNumber, "42");
    data::Register packet;
    packet.loadFromBytes(bytes);
    ASSERT_EQ(packet.recordCount(), 1);
    EXPECT_EQ(packet.text("MaketType"), "EDKV15");
    EXPECT_EQ(packet.integer("EDNo"), 8);
    // The scaled units read as 1000.00 rubles, a rate of 80.0000 with four decimals, and 12.50 in
    // the currency on both sides.
    EXPECT_EQ(packet.value("PaymentRub").asDecimal(2).units, 100000);
    EXPECT_EQ(packet.value("Kurs").asDecimal(4).units, 800000);
    EXPECT_EQ(packet.value("PaymentValDt").asDecimal(2).units, 1250);
    EXPECT_EQ(packet.value("PaymentValCt").asDecimal(2).units, 1250);
    EXPECT_EQ(packet.text("AccountPl"), kRsClientAccount);
    EXPECT_EQ(packet.text("AccountPol"), payeeAccount);
    EXPECT_EQ(trimmed(packet.text("BankPol")), "ПАО Банк");
    // The "№" typed in the purpose arrives as "N" in the packet.
    EXPECT_EQ(packet.text("Notes"), "Оплата по счету N 5");
    EXPECT_EQ(packet.text("VidOp"), "01");

    data::OpenForScope open(dm.dCurFiles);
    dm.dCurFiles.first();
    // After the confirmation the row's state is "3", its DATOT is the session day and its POMETKA
    // is empty.
    EXPECT_EQ(trimmed(dm.dCurFiles.text("SOOB1")), "3") << "the bank confirmed it";
    EXPECT_EQ(dm.dCurFiles.date("DATOT"), day);
    EXPECT_EQ(trimmed(dm.dCurFiles.text("POMETKA")), "");
}

}  // namespace
}  // namespace lv::app
