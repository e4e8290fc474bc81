/*
 * Drives TNoDocErr through Qt Test. The first test checks the texts shown for 20000, the one-pixel
 * overlap of the two number labels once the dialog is exposed, and the blink timer from its start
 * to its stop. The second runs four ways of closing a modal exec and checks that exec and choice()
 * agree and that the timer is stopped afterwards.
 */
#include "rubdocs/orders/forms/no_doc_err.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/ui/testing/ui_test_util.h"

namespace lv::rubdocs {
namespace {

TEST(NoDocErrForm, ShowsTheRefusedNumberAndOffersTheNext) {
    TNoDocErr dlg;
    dlg.DocNumber = 20000;
    dlg.ShowNumber();
    EXPECT_EQ(dlg.windowTitle(), "Не могу принять номер платежного документа");
    EXPECT_EQ(dlg.ThousandsLabel()->text(), "20");
    EXPECT_EQ(dlg.DigitsLabel()->text(), "000");
    EXPECT_EQ(dlg.RetryBtn()->text(), "Исправить на 20001");
    EXPECT_EQ(dlg.AbortBtn()->text(), "Повторить ввод");
    const QStringList lines = dlg.ExplanationLabel()->text().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "         Согласно  Указанию  Банка  России  от  02.12.99  №  691 - У");
    EXPECT_EQ(lines[1], "\"О  формате  платежного  поручения  и  порядке  его  заполнения\"");
    EXPECT_EQ(lines[5], "номера,  которые  должны  быть  отличны  от  \"000\"");

    dlg.show();
    // Layout and showEvent placement only hold once the window is exposed, so the geometry checks
    // wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The thousands end one pixel into the last three digits.
    const QRect t = dlg.ThousandsLabel()->geometry();
    const QRect d = dlg.DigitsLabel()->geometry();
    EXPECT_EQ(t.x() + t.width(), d.x() + 1);
    EXPECT_EQ(t.y(), d.y());

    // The last three digits blink between red and the window text colour every 300 ms.
    EXPECT_TRUE(dlg.BlinkTimer()->isActive());
    EXPECT_EQ(dlg.BlinkTimer()->interval(), 300);
    EXPECT_TRUE(dlg.digitsRed());
    EXPECT_EQ(dlg.DigitsLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&dlg, QStringLiteral("no_doc_err")).isEmpty());
    // Waits up to 2000 ms for the first tick to flip the digits, well past the 300 ms interval.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.digitsRed(); }, 2000));
    EXPECT_NE(dlg.DigitsLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    dlg.hide();
    EXPECT_FALSE(dlg.BlinkTimer()->isActive());
}

TEST(NoDocErrForm, RetryTakesTheNextNumberAbortTypesAgain) {
    struct Case {
        std::function<void(TNoDocErr&)> act;
        PromptButton result;
    };
    // Return is taken by the default retry button and Escape goes through reject, so each key case
    // matches its button case.
    const Case cases[] = {
        {[](TNoDocErr& d) { QTest::mouseClick(d.RetryBtn(), Qt::LeftButton); },
         PromptButton::Retry},
        {[](TNoDocErr& d) { QTest::keyClick(&d, Qt::Key_Return); }, PromptButton::Retry},
        {[](TNoDocErr& d) { QTest::mouseClick(d.AbortBtn(), Qt::LeftButton); },
         PromptButton::Abort},
        {[](TNoDocErr& d) { QTest::keyClick(&d, Qt::Key_Escape); }, PromptButton::Abort},
    };
    for (const Case& c : cases) {
        TNoDocErr dlg;
        dlg.DocNumber = 1000;
        dlg.ShowNumber();
        EXPECT_EQ(dlg.RetryBtn()->text(), "Исправить на 1001");
        // exec blocks until the dialog closes, so the action is handed over beforehand and runs on
        // the modal dialog once it is up.
        lv::ui::testing::onNextModal([&](QWidget*) { c.act(dlg); });
        EXPECT_EQ(dlg.exec(), static_cast<int>(c.result));
        EXPECT_EQ(dlg.choice(), c.result);
        // Closing hides the dialog, and hideEvent stops the timer.
        EXPECT_FALSE(dlg.BlinkTimer()->isActive());
    }
}

}  // namespace
}  // namespace lv::rubdocs
