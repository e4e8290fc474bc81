#include "core/forms/set_date_form.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "platform/ui/qt_text.h"
#include "platform/ui/testing/ui_test_util.h"

namespace lv::core {
namespace {

Date pickedDay(int day, int month, int year) {
    return *Date::fromYmd(year, month, day);
}

// The computer's clock of these tests stands on 5 March 2026.
Date fixedToday() {
    return pickedDay(5, 3, 2026);
}

class SetDateForm : public ::testing::Test {
  protected:
    SetDateForm() : form(nullptr, &fixedToday) {}

    void clickMonth(int row) {
        QListWidget* list = form.ListBox1();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // What the calendar, the month list, the year display and the caption show.
    std::string shown() {
        return lv::ui::toDate(form.Calendar1()->selectedDate()).toDots() + " " +
               std::to_string(form.ListBox1()->currentRow() + 1) + " " +
               form.Edit1()->text().toStdString() + " " + form.windowTitle().toStdString();
    }

    TfrmSetDate form;
};

TEST_F(SetDateForm, OpensOnTodayWithItsControls) {
    form.show();
    EXPECT_EQ(shown(), "05.03.2026 3 2026 Выбрана дата 05.03.2026");
    EXPECT_EQ(form.Calendar1()->firstDayOfWeek(), Qt::Monday);
    EXPECT_EQ(form.ListBox1()->count(), 12);
    EXPECT_EQ(form.ListBox1()->item(0)->text(), "Январь");
    EXPECT_EQ(form.ListBox1()->item(11)->text(), "Декабрь");
    EXPECT_EQ(form.UpDown1()->maximum(), 2100);
    EXPECT_TRUE(form.Edit1()->isReadOnly());
    EXPECT_TRUE(form.Edit1()->font().bold());
    EXPECT_EQ(form.btOK()->text(), "OK");
    EXPECT_EQ(form.btCancel()->text(), "Отмена");
    EXPECT_EQ(form.btToday()->text(), "Сегодня");
    EXPECT_TRUE(form.btOK()->isDefault());
    EXPECT_FALSE(form.dateSelected());
}

TEST_F(SetDateForm, MonthListFebruaryRuleAndClamp) {
    form.show();
    form.setDate(pickedDay(30, 1, 2026));
    clickMonth(1);
    EXPECT_EQ(shown(), "01.02.2026 2 2026 Выбрана дата 01.02.2026");

    form.setDate(pickedDay(31, 3, 2026));
    clickMonth(3);
    EXPECT_EQ(shown(), "30.04.2026 4 2026 Выбрана дата 30.04.2026");
}

TEST_F(SetDateForm, YearSpinnerByMouseOnlyAndClamped) {
    form.show();
    form.setDate(pickedDay(29, 2, 2024));
    form.UpDown1()->stepBy(1);
    EXPECT_EQ(shown(), "28.02.2025 2 2025 Выбрана дата 28.02.2025");

    // The arrow keys are off.
    form.UpDown1()->setFocus();
    QTest::keyClick(form.UpDown1(), Qt::Key_Up);
    QTest::keyClick(form.Edit1(), Qt::Key_Up);
    EXPECT_EQ(form.UpDown1()->value(), 2025);

    form.UpDown1()->setValue(2100);
    form.UpDown1()->stepBy(1);
    EXPECT_EQ(form.UpDown1()->value(), 2100);
}

TEST_F(SetDateForm, CalendarChangesMoveListYearAndCaption) {
    form.show();
    form.Calendar1()->setSelectedDate(QDate(2027, 11, 9));
    EXPECT_EQ(shown(), "09.11.2027 11 2027 Выбрана дата 09.11.2027");
}

TEST_F(SetDateForm, TodayButtonShowsTodayEverywhere) {
    form.show();
    form.setDate(pickedDay(17, 8, 2031));
    QTest::mouseClick(form.btToday(), Qt::LeftButton);
    EXPECT_EQ(shown(), "05.03.2026 3 2026 Выбрана дата 05.03.2026");
    EXPECT_TRUE(form.isVisible());
}

TEST_F(SetDateForm, OkSelectsCancelAndEscapeDoNot) {
    form.setDate(pickedDay(12, 4, 2026));
    lv::ui::testing::onNextModal(
        [this](QWidget*) { QTest::mouseClick(form.btOK(), Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(form.dateSelected());
    EXPECT_EQ(form.date(), pickedDay(12, 4, 2026));

    lv::ui::testing::onNextModal(
        [this](QWidget*) { QTest::mouseClick(form.btCancel(), Qt::LeftButton); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_FALSE(form.dateSelected());

    lv::ui::testing::onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_FALSE(form.dateSelected());

    // Enter anywhere but on another button means OK: on the calendar (its grid of days), on the
    // month list, on the year.
    for (QWidget* target :
         {static_cast<QWidget*>(form.Calendar1()), static_cast<QWidget*>(form.ListBox1()),
          static_cast<QWidget*>(form.Edit1())}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            lv::ui::testing::onNextModal([this, target, key](QWidget*) {
                target->setFocus();
                if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, key);
                if (form.isVisible()) form.reject();  // Enter did not close it
            });
            EXPECT_EQ(form.exec(), QDialog::Accepted) << target->objectName().toStdString();
            EXPECT_TRUE(form.dateSelected());
        }
    }
}

}  // namespace
}  // namespace lv::core
