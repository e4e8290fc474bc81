// Currency payment orders from the list to the bank: two orders made through the list's
// operations (the editor scripted as the user fills it), checked and marked in the window, go out
// in the next session over FTPS in the currency order packet to the bank simulator, whose
// answers confirm the first and refuse the second with its code, the packet zipped or not.
#include <gtest/gtest.h>

#include <QToolButton>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ftps_session_test_util.h"
#include "core/documents/document_state.h"
#include "currency/orders/forms/cur_plat_form.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "rubdocs/directories/forms/find_form.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

TEST(CurPlatToTheBank, OrdersMadeInTheListAreSentAndTheAnswersSetTheirStates) {
    // Zipped (the setting ZIP) the packet goes as .Z90 and is answered alike.
    for (const bool zipped : {false, true}) {
        SCOPED_TRACE(zipped);
        // The bank refuses the order of the day's number 2.
        FtpsSessionRig rig({"--refuse", "2:101:Неверные реквизиты банка бенефициара"});
        if (zipped) {
            IniFile ini(rig.layout.mainIni);
            ini.writeString("Config", "ZIP", "1");
            ini.save();
        }
        const Date day = *Date::fromYmd(2026, 12, 14);
        core::TDM& dm = rig.dm;
        {
            data::OpenForScope open(dm.dCurMain);
            dm.dCurMain.first();
            dm.dCurMain.edit();
            dm.dCurMain.setInteger("CUR", 840);
            dm.dCurMain.setText("CURNAME", "Доллар США");
            dm.dCurMain.setText("CURLAT", "USD");
            dm.dCurMain.post();
        }
        {
            data::OpenForScope open(dm.DSprMain);
            dm.DSprMain.first();
            dm.DSprMain.edit();
            dm.DSprMain.setInteger("NDOK", 0);
            dm.DSprMain.post();
        }
        {
            rubdocs::TFindForm find(rig.prompt);
            currency::CurPlatConfig config;
            config.workDate = day;
            config.userName = "Admin";
            currency::TfrmCurPlat w(dm, rig.prompt, &find, config);
            const char* payees[] = {"Acme Trading Ltd", "Globex GmbH"};
            int made = 0;
            w.editor = [&](const currency::CurPlatEditSetup& s) {
                data::Dataset& d = dm.dCurDoc;
                d.setInteger("NPP", std::stoll(s.number) + made);
                d.setDate("DATFOR", *s.date);
                d.setMoney("SUMDOK", *Money::parse(made == 0 ? "1500.25" : "70.00"));
                d.setText("NAMEPOL", payees[made]);
                d.setText("NSCHPOL", "DE89370400440532013000");
                d.setText("SWTHRU", "DEUTDEFF");
                d.setText("INFO1", "Invoice 7");
                d.setText("SOOB1", "0");
                d.post();
                ++made;
                return static_cast<int>(QDialog::Accepted);
            };
            w.button("btIns")->click();
            w.button("btIns")->click();
            ASSERT_EQ(dm.dCurDoc.recordCount(), 2);
            for (dm.dCurDoc.first(); !dm.dCurDoc.eof(); dm.dCurDoc.next()) {
                const data::Bookmark here = dm.dCurDoc.bookmark();
                rig.prompt.answer(PromptButton::Yes, "Произвести проверку?");
                w.btCheckClick();  // checked: formed with the day's number
                dm.dCurDoc.gotoBookmark(here);
                EXPECT_EQ(dm.dCurDoc.text("SOOB1"), "1");
                w.btCheckClick();  // marked
                dm.dCurDoc.gotoBookmark(here);
                EXPECT_TRUE(core::IsMarked(dm.dCurDoc.text("POMETKA")));
            }
        }
        ASSERT_EQ(rig.prompt.problems(), "");

        const RecordingSessionSummary s = rig.runSession(day);
        EXPECT_FALSE(rig.errors) << rig.prompt.problems() << rig.server->bankLog();
        EXPECT_EQ(s.label, exchange::SummaryLabel::Success);
        // One currency packet went, and the bank took both orders.
        EXPECT_EQ(listMatching(rig.server->dir("POST"), zipped ? "*.Z90" : "*.m90").size(), 1u);
        EXPECT_NE(rig.server->bankLog().find("документ 2"), std::string::npos)
            << rig.server->bankLog();

        data::OpenForScope open(dm.dCurDoc);
        ASSERT_EQ(dm.dCurDoc.recordCount(), 2);
        for (dm.dCurDoc.first(); !dm.dCurDoc.eof(); dm.dCurDoc.next()) {
            const std::int64_t number = dm.dCurDoc.integer("NPPFOR");
            SCOPED_TRACE(number);
            EXPECT_EQ(trimmed(dm.dCurDoc.text("SOOB1")), number == 1 ? "3" : "4");
            EXPECT_EQ(trimmed(dm.dCurDoc.text("KODOTK")), number == 1 ? "" : "101");
            EXPECT_FALSE(core::IsMarked(dm.dCurDoc.text("POMETKA")));
        }
    }
}

}  // namespace
}  // namespace lv::app
