// The payments register from the main window's reports menu: the period dialog, the preview of
// the shipped template, and the printed text.
#include "app/register_wiring.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDialog>
#include <QPushButton>

#include "app/start_form_wiring.h"
#include "core/documents/report_files.h"
#include "core/forms/select_period_form.h"
#include "core/storage/table_maintenance.h"
#include "platform/report/report_preview.h"
#include "platform/report/testing/pdf_tools.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::ui::testing::onNextModal;
using rubdocs::testing::kClientAccount;

// Dereferences the optional date unchecked, so only valid March days may be passed.
Date march(int d) {
    return *Date::fromYmd(2026, 3, d);
}

// Answers every login request with fixed credentials, so dm.Login succeeds without showing a
// window.
struct FixedLogin : core::LoginWindow {
    std::optional<core::LoginCredentials> askLogin(const std::string&) override {
        return core::LoginCredentials{"Admin", "secret"};
    }
};

// A workspace with documents from the bank, its user logged in, the main window wired as the
// program wires it, on the working date 31.03.2026.
struct Wired {
    explicit Wired(bool withTemplate = true) {
        // The register looks for its template in programDir; Wired(false) leaves it out to bring
        // about the missing-template message.
        if (withTemplate) {
            fs::copy_file(fs::path(lv::test::sourceDir()) / "resources/reports" /
                              core::kPaymentsRegisterReport,
                          w.ws.layout.programDir / core::kPaymentsRegisterReport);
        }
        EXPECT_TRUE(w.dm.DMCreate(w.ws.layout));
        w.dm.AssignTablePaths(w.ws.layout);
        FixedLogin login;
        EXPECT_TRUE(w.dm.Login(login));
        // The register reads both the current and the archive document tables, as the rows printed
        // from each show, so both get their index tags.
        core::CreateIndexTags(w.dm.DBankDok, true);
        core::CreateIndexTags(w.dm.DArxBDok, true);
        form = std::make_unique<core::TStartForm>(w.dm, w.prompt);
        wireStartForm(*form, w.dm, w.prompt);
        core::RunState state;
        state.FilesToSend.emplace();
        state.WorkDate = march(31);
        form->setRunState(state);
    }

    // With credit set, the client account is the payee's (NSCHPOL); otherwise it is the payer's
    // (NSCHPL), and the other side gets a fixed counterparty account.
    void addDoc(data::Dataset& t, int npp, Date datot, std::int64_t kopecks, bool credit) {
        rubdocs::testing::DocWorkspace::appendRow(t, [&](data::Dataset& r) {
            r.setInteger("NPP", npp);
            r.setDate("DATOT", datot);
            r.setDate("DATFOR", datot);
            r.setMoney("SUMDOK", Money::fromKopecks(kopecks));
            r.setText(credit ? "NSCHPOL" : "NSCHPL", kClientAccount);
            r.setText(credit ? "NSCHPL" : "NSCHPOL", "40702810500000000002");
            r.setText("PLAT1", "ООО \"Покупатель\"");
            r.setText("POL1", "АО \"Поставщик\"");
            r.setText("INFO1", "Оплата по счету " + std::to_string(npp));
        });
    }

    // Runs the menu command; the period dialog gets the dates, then `preview` sees the report.
    void chooseRegister(Date begin, Date end, std::function<void(report::ReportPreview*)> preview) {
        // The preview handler is registered inside the period handler, before OK is clicked,
        // because clicking OK builds the register and opens the preview modally.
        onNextModal([=](QWidget* d) {
            auto* dlg = qobject_cast<core::TfrmSelectPeriod*>(d);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "Выберите период");
            // Both dates start at the working date.
            EXPECT_EQ(dlg->beginDate(), march(31));
            EXPECT_EQ(dlg->endDate(), march(31));
            dlg->BeginDateEdit()->setDate(ui::toQDate(begin));
            dlg->EndDateEdit()->setDate(ui::toQDate(end));
            onNextModal([=](QWidget* p) {
                auto* shown = qobject_cast<report::ReportPreview*>(p);
                EXPECT_NE(shown, nullptr);
                if (shown != nullptr) preview(shown);
                // Closing the preview ends the modal loop so runCommand can return.
                p->close();
            });
            dlg->OKBtn()->click();
        });
        form->runCommand("nDebetReestr");
    }

    rubdocs::testing::DocWorkspace w;
    std::unique_ptr<core::TStartForm> form;
};

TEST(PaymentsRegisterCommand, AsksThePeriodAndPreviewsTheRegister) {
    Wired f;
    // 100050 kopecks in the archive on 1 March prints as "1 000.50"; 25025 kopecks on 31 March
    // prints as "250.25", which shows the end date is included; document 8, dated 1 April, must be
    // left out.
    f.addDoc(f.w.dm.DArxBDok, 5, march(1), 100050, true);
    f.addDoc(f.w.dm.DBankDok, 7, march(31), 25025, false);
    f.addDoc(f.w.dm.DBankDok, 8, *Date::fromYmd(2026, 4, 1), 99, false);
    EXPECT_TRUE(f.form->commandBuilt("nDebetReestr"));
    int pages = 0;
    std::vector<std::string> texts;
    f.chooseRegister(march(1), march(31), [&](report::ReportPreview* p) {
        pages = p->pageCount();
        for (const auto& item : p->prepared().pages.at(0).items) texts.push_back(item.text);
        EXPECT_FALSE(ui::testing::saveScreenshot(p, "payments_register_preview").isEmpty());
    });
    EXPECT_EQ(pages, 1);
    for (const char* text : {"Реестр платежей", "за период с 01.03.2026 по 31.03.2026", "1 000.50",
                             "250.25", "Оплата по счету 5", "Оплата по счету 7"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Оплата по счету 8"), texts.end());
    EXPECT_EQ(f.w.prompt.problems(), "");
    EXPECT_TRUE(f.w.prompt.messages().empty());
    // The register run leaves the current documents table closed again.
    EXPECT_FALSE(f.w.dm.DBankDok.isOpen());

    // Cancelling the period dialog does nothing.
    onNextModal([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    f.form->runCommand("nDebetReestr");
    EXPECT_TRUE(f.w.prompt.messages().empty());
    EXPECT_EQ(f.w.prompt.problems(), "");
}

TEST(PaymentsRegisterCommand, AMissingTemplateIsSaid) {
    Wired f(false);
    // The dates are left at the working date; the template is the first thing missing, reported
    // once as a message and not as a problem.
    onNextModal([](QWidget* d) { qobject_cast<core::TfrmSelectPeriod*>(d)->OKBtn()->click(); });
    f.form->runCommand("nDebetReestr");
    ASSERT_EQ(f.w.prompt.messages().size(), 1u);
    EXPECT_EQ(f.w.prompt.messages()[0].text, "Не найден отчет Реестр платежей.frf");
    EXPECT_EQ(f.w.prompt.problems(), "");
}

TEST(PaymentsRegisterCommand, PrintsTheRegisterToPdf) {
    TempDir out;
    const fs::path pdf = out / "reestr.pdf";
    // The register is built without the main window, with the template read straight from the
    // source tree.
    rubdocs::testing::DocWorkspace w;
    core::CreateIndexTags(w.dm.DBankDok, true);
    core::CreateIndexTags(w.dm.DArxBDok, true);
    rubdocs::testing::DocWorkspace::appendRow(w.dm.DBankDok, [](data::Dataset& r) {
        r.setInteger("NPP", 654321);
        r.setDate("DATOT", march(15));
        r.setMoney("SUMDOK", Money::fromKopecks(123456789));
        r.setText("NSCHPL", kClientAccount);
        // Both the payer's and the payee's account are the client's, so the one document counts as
        // both a credit and a debit.
        r.setText("NSCHPOL", kClientAccount);
        r.setText("PLAT1", "ООО \"Ромашка\"");
        r.setText("POL1", "ООО \"Ромашка\"");
        r.setText("INFO1", "Перевод между своими счетами");
    });
    rubdocs::RunPaymentsRegister(rubdocs::PaymentsRegisterTables::of(w.dm), {march(1), march(31)},
                                 w.prompt, [&](xbase::DbfTable& reg) {
                                     paymentsRegisterReport(
                                         fs::path(lv::test::sourceDir()) / "resources/reports", reg,
                                         {march(1), march(31)}, &w.dm.reportFunctions())
                                         .printToPdf(pdf);
                                 });
    ASSERT_EQ(w.prompt.problems(), "");
    ASSERT_TRUE(w.prompt.messages().empty());
    const std::string text = report::testing::pdfText(pdf);
    for (const char* fragment :
         {"Реестр платежей", "за период с 01.03.2026 по 31.03.2026", "654321", "15.03.2026",
          "Перевод между своими счетами", "ООО \"Ромашка\""}) {
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\n" << text;
    }
    // One credit row and one debit row of the amount, and both totals.
    std::size_t amounts = 0;
    // 123456789 kopecks appears as "1 234 567.89"; searching from at + 1 counts every occurrence,
    // and four are expected: the credit row, the debit row and the two totals.
    for (std::size_t at = text.find("1 234 567.89"); at != std::string::npos;
         at = text.find("1 234 567.89", at + 1)) {
        ++amounts;
    }
    EXPECT_EQ(amounts, 4u) << text;
}

}  // namespace
}  // namespace lv::app
