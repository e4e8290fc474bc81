#include "core/text/date_picker.h"

#include <gtest/gtest.h>

namespace lv::core {
namespace {

Date pickerDate(int day, int month, int year) {
    return *Date::fromYmd(year, month, day);
}

struct MonthCase {
    Date start;
    int month;
    Date expected;
};

class DatePickerMonth : public ::testing::TestWithParam<MonthCase> {};

TEST_P(DatePickerMonth, ChoosingAMonthKeepsTheDayWhenItExists) {
    DatePicker picker(GetParam().start);
    picker.chooseMonth(GetParam().month);
    EXPECT_EQ(picker.date().toDots(), GetParam().expected.toDots());
}

INSTANTIATE_TEST_SUITE_P(Cases, DatePickerMonth,
                         ::testing::Values(
                             // February on a day above 28 goes to the 1st, also in a leap year.
                             MonthCase{pickerDate(30, 1, 2026), 2, pickerDate(1, 2, 2026)},
                             MonthCase{pickerDate(31, 3, 2026), 2, pickerDate(1, 2, 2026)},
                             MonthCase{pickerDate(29, 1, 2024), 2, pickerDate(1, 2, 2024)},
                             MonthCase{pickerDate(28, 1, 2026), 2, pickerDate(28, 2, 2026)},
                             // Any other month clamps the day to its last one.
                             MonthCase{pickerDate(31, 3, 2026), 4, pickerDate(30, 4, 2026)},
                             MonthCase{pickerDate(31, 1, 2026), 6, pickerDate(30, 6, 2026)},
                             MonthCase{pickerDate(31, 12, 2025), 11, pickerDate(30, 11, 2025)},
                             MonthCase{pickerDate(30, 4, 2026), 3, pickerDate(30, 3, 2026)},
                             MonthCase{pickerDate(15, 5, 2026), 12, pickerDate(15, 12, 2026)},
                             MonthCase{pickerDate(28, 2, 2026), 2, pickerDate(28, 2, 2026)}));

struct YearCase {
    Date start;
    int year;
    Date expected;
};

class DatePickerYear : public ::testing::TestWithParam<YearCase> {};

TEST_P(DatePickerYear, ChoosingAYearClampsTheDayAndTheYear) {
    DatePicker picker(GetParam().start);
    picker.chooseYear(GetParam().year);
    EXPECT_EQ(picker.date().toDots(), GetParam().expected.toDots());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatePickerYear,
    ::testing::Values(YearCase{pickerDate(29, 2, 2024), 2025, pickerDate(28, 2, 2025)},
                      YearCase{pickerDate(29, 2, 2024), 2028, pickerDate(29, 2, 2028)},
                      YearCase{pickerDate(29, 2, 2024), 2100,
                               pickerDate(28, 2, 2100)},  // 2100 is not leap
                      YearCase{pickerDate(15, 6, 2026), 2101, pickerDate(15, 6, 2100)},
                      YearCase{pickerDate(15, 6, 2026), 1800, pickerDate(15, 6, 1900)},
                      YearCase{pickerDate(31, 12, 2026), 2000, pickerDate(31, 12, 2000)}));

TEST(DatePicker, PickedDatesOutsideTheSpinnerYearsComeInside) {
    DatePicker picker(pickerDate(1, 1, 2250));
    EXPECT_EQ(picker.date().toDots(), "31.12.2100");
    picker.pickDate(pickerDate(3, 7, 1850));
    EXPECT_EQ(picker.date().toDots(), "01.01.1900");
    picker.pickDate(Date{});  // a null date changes nothing
    EXPECT_EQ(picker.date().toDots(), "01.01.1900");
    EXPECT_EQ(DatePicker(Date{}).date().toDots(), "01.01.1900");
}

TEST(DatePicker, TodayAndCaption) {
    DatePicker picker(pickerDate(31, 3, 2026));
    picker.chooseMonth(4);
    picker.chooseYear(2030);
    picker.goToday(pickerDate(5, 3, 2026));
    EXPECT_EQ(picker.date(), pickerDate(5, 3, 2026));
    EXPECT_EQ(picker.caption(), "Выбрана дата 05.03.2026");
    picker.pickDate(pickerDate(9, 11, 1999));
    EXPECT_EQ(picker.caption(), "Выбрана дата 09.11.1999");
}

}  // namespace
}  // namespace lv::core
