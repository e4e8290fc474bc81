#include "core/forms/select_period_form.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

TEST(SelectPeriodForm, StartsAtTheWorkingDateNotToday) {
    const Date work = *Date::fromYmd(2019, 1, 15);
    TfrmSelectPeriod form(work);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Выберите период");
    EXPECT_EQ(form.beginDate(), work);
    EXPECT_EQ(form.endDate(), work);
    for (QDateEdit* e : {form.BeginDateEdit(), form.EndDateEdit()}) {
        EXPECT_EQ(e->text(), "15.01.2019");
        EXPECT_TRUE(e->calendarPopup());
        EXPECT_EQ(e->calendarWidget()->firstDayOfWeek(), Qt::Monday);
    }
    EXPECT_EQ(form.OKBtn()->text(), "OK");
    EXPECT_EQ(form.CancelBtn()->text(), "Отмена");
}

TEST(SelectPeriodForm, TypedDatesAreReadAfterOk) {
    TfrmSelectPeriod form(*Date::fromYmd(2026, 3, 5));
    lv::ui::testing::onNextModal([&form](QWidget*) {
        form.BeginDateEdit()->setFocus();
        form.BeginDateEdit()->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(form.BeginDateEdit(), "01");
        QTest::mouseClick(form.OKBtn(), Qt::LeftButton);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(form.beginDate().toDots(), "01.03.2026");
    EXPECT_EQ(form.endDate().toDots(), "05.03.2026");

    lv::ui::testing::onNextModal(
        [&form](QWidget*) { QTest::mouseClick(form.CancelBtn(), Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
}

}  // namespace
}  // namespace lv::core
