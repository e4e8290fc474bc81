// A notice of funds credited, sent by the bank simulator in a session, stored by the reception
// in CURFROMBANK, printed from the list of currency documents from the bank and moved to
// "Обработан".
#include <gtest/gtest.h>

#include <QToolButton>
#include <filesystem>
#include <string>

#include "app/ftps_session_test_util.h"
#include "currency/control/cur_files.h"
#include "currency/frombank/cur_from_bank.h"
#include "currency/frombank/forms/cur_from_bank_form.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/text.h"
#include "platform/data/register.h"
#include "platform/report/report.h"
#include "platform/report/testing/pdf_tools.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

// The simulator is started with a notice option. The row checked below carries the number 77 that
// comes from it.
TEST(CurFromBankSession, ANoticeReceivedInASessionIsPrintedAndProcessed) {
    FtpsSessionRig rig({"--notice", "0001:77"});
    const Date day = *Date::fromYmd(2026, 12, 14);
    // Something to send, so that the bank answers in this session.
    writeFileAtomic(rig.tmp / "Контракт.doc", "контракт");
    {
        // The file register is held open only for attaching and marking, and the scope ends before
        // runSession.
        data::OpenForScope open(rig.dm.dCurFiles);
        ASSERT_TRUE(currency::AttachCurFile(rig.dm.dCurFiles, rig.prompt, rig.layout.mainIni,
                                            rig.tmp / "Контракт.doc", 1, day));
        // The file must be attached before it can be marked; a marked file gives the session
        // something to send.
        ASSERT_TRUE(currency::MarkCurFile(rig.dm.dCurFiles, rig.prompt));
    }
    rig.runSession(day);
    EXPECT_FALSE(rig.errors) << rig.prompt.problems() << rig.server->bankLog();

    // The form looks for the notice template in its program directory, so a temporary one gets a
    // copy of the source template.
    TempDir program;
    fs::copy_file(
        fs::path(lv::test::sourceDir()) / "resources" / "reports" / currency::kCurNoticeReport,
        program / currency::kCurNoticeReport);
    TempDir out;
    std::string printed;
    currency::CurFromBankSeams seams;
    // The seam prints the report to PDF and keeps its text for the checks below, instead of
    // showing it.
    seams.showReport = [&](report::Report& r) {
        r.printToPdf(out / "notice.pdf");
        printed = report::testing::pdfText(out / "notice.pdf");
    };
    {
        currency::TfrmCurFromBank w(rig.dm.dCurFromBank, rig.prompt, rig.layout.mainIni,
                                    program.path(), &rig.dm.reportFunctions(), seams);
        data::Dataset& reg = rig.dm.dCurFromBank;
        ASSERT_EQ(reg.recordCount(), 1);
        EXPECT_EQ(reg.integer("NPPFOR"), 77);
        EXPECT_EQ(reg.text("MAKET"), "EDBV02");
        EXPECT_EQ(reg.text("SOOB1"), "1");
        EXPECT_EQ(reg.text("NOTE"), "Уведомление о поступлении средств");
        // On the notice row, btWork prints it and moves SOOB1 from "1" to "2".
        w.button("btWork")->click();
        EXPECT_EQ(reg.text("SOOB1"), "2");
    }
    EXPECT_EQ(rig.prompt.problems(), "");
    EXPECT_NE(printed.find("№ 77 от"), std::string::npos) << printed;
    // The sum is printed with a dash before the kopecks, 1500.25 as "1500-25".
    EXPECT_NE(printed.find("1500-25"), std::string::npos) << printed;
    // A separate Register on the same path reads the file again, showing the new state was written
    // and not only held in the form's dataset.
    data::Register back(rig.dm.dCurFromBank.path());
    back.open();
    EXPECT_EQ(back.text("SOOB1"), "2");
}

}  // namespace
}  // namespace lv::app
