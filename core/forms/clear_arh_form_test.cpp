// The purge dialog: the year it accepts, the red mark of one it refuses, and the purge it starts.
#include "core/forms/clear_arh_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

// A fixed clock, so "this year" is 2026 no matter when the test runs.
Date fifthOfMarch() {
    return *Date::fromYmd(2026, 3, 5);
}

// Each refused year must add exactly one beep, mark the field and focus it, and must never reach
// the purge.
TEST(ClearArh, AYearOutside1998ToThisYearIsMarkedAndNotPurged) {
    ScriptedPrompt prompt;
    std::vector<int> purged;
    TfrmClear dlg(
        prompt,
        [&](int year) {
            purged.push_back(year);
            // Returning false stands for a purge that did not run. The dialog has to stay visible
            // after each valid year.
            return false;  // the question was cancelled: the dialog stays
        },
        &fifthOfMarch);
    EXPECT_EQ(dlg.windowTitle(), "Очистка архива от старых документов");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, "clear_arh").isEmpty());
    int beeps = 0;
    // Before the year, after it, too short, and empty: four separate ways to be refused.
    for (const char* typed : {"1997", "2027", "20", ""}) {
        SCOPED_TRACE(typed);
        dlg.MaskEdit1()->selectAll();
        dlg.MaskEdit1()->del();
        QTest::keyClicks(dlg.MaskEdit1(), typed);
        dlg.BitBtn1()->click();
        EXPECT_TRUE(dlg.yearMarked());
        EXPECT_TRUE(dlg.MaskEdit1()->hasFocus());
        EXPECT_EQ(prompt.beeps(), ++beeps);
    }
    EXPECT_TRUE(purged.empty());
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, "clear_arh_refused").isEmpty());
    // Both ends of the range are accepted, and typing a new year removes the mark left by the last
    // refusal.
    for (const char* typed : {"1998", "2026"}) {
        dlg.MaskEdit1()->selectAll();
        dlg.MaskEdit1()->del();
        QTest::keyClicks(dlg.MaskEdit1(), typed);
        EXPECT_FALSE(dlg.yearMarked());  // typing clears the mark
        dlg.BitBtn1()->click();
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_EQ(purged, (std::vector<int>{1998, 2026}));
}

// A purge reporting true must close the dialog with Accepted.
TEST(ClearArh, APurgeThatRanClosesTheDialogWithOk) {
    ScriptedPrompt prompt;
    TfrmClear dlg(
        prompt, [](int) { return true; }, &fifthOfMarch);
    dlg.show();
    QTest::keyClicks(dlg.MaskEdit1(), "2025");
    dlg.BitBtn1()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
}  // namespace lv::core
