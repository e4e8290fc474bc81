// Pictures of the small dialogs in <build>/screenshots, to look at them.
#include <gtest/gtest.h>

#include <QTest>

#include "core/forms/exit_dlg.h"
#include "core/forms/select_period_form.h"
#include "core/forms/set_date_form.h"
#include "core/forms/status_form.h"
#include "core/forms/titul_form.h"
#include "platform/ui/gauge.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

Date march5() {
    return *Date::fromYmd(2026, 3, 5);
}

void shoot(QWidget& w, const char* name) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(lv::ui::testing::saveScreenshot(&w, QString::fromLatin1(name)).isEmpty());
}

TEST(SmallDialogsScreenshots, SaveEachDialog) {
    TStatusForm status;
    status.setProgressCaption(QStringLiteral("Инициализация программы"));
    status.setProgressLabel(QStringLiteral("Создание индексов"));
    status.setProgressPercent(45);
    shoot(status, "status_form");

    TfrmSetDate setDate(nullptr, &march5);
    shoot(setDate, "set_date_form");

    TExitDlg exitDlg;
    shoot(exitDlg, "exit_dlg");

    TfrmSelectPeriod period(*Date::fromYmd(2026, 2, 27));
    shoot(period, "select_period_form");

    TfrmTitul titul;
    shoot(titul, "titul_form");
}

}  // namespace
}  // namespace lv::core
