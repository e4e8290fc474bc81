#include "core/text/date_picker.h"

#include <gtest/gtest.h>

namespace lv::core {
namespace {

Date d(int day, int month, int year) {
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

INSTANTIATE_TEST_SUITE_P(
    Cases, DatePickerMonth,
    ::testing::Values(
        // February on a day above 28 goes to the 1st, also in a leap year.
        MonthCase{d(30, 1, 2026), 2, d(1, 2, 2026)}, MonthCase{d(31, 3, 2026), 2, d(1, 2, 2026)},
        MonthCase{d(29, 1, 2024), 2, d(1, 2, 2024)}, MonthCase{d(28, 1, 2026), 2, d(28, 2, 2026)},
        // Any other month clamps the day to its last one.
        MonthCase{d(31, 3, 2026), 4, d(30, 4, 2026)}, MonthCase{d(31, 1, 2026), 6, d(30, 6, 2026)},
        MonthCase{d(31, 12, 2025), 11, d(30, 11, 2025)},
        MonthCase{d(30, 4, 2026), 3, d(30, 3, 2026)},
        MonthCase{d(15, 5, 2026), 12, d(15, 12, 2026)},
        MonthCase{d(28, 2, 2026), 2, d(28, 2, 2026)}));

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

INSTANTIATE_TEST_SUITE_P(Cases, DatePickerYear,
                         ::testing::Values(YearCase{d(29, 2, 2024), 2025, d(28, 2, 2025)},
                                           YearCase{d(29, 2, 2024), 2028, d(29, 2, 2028)},
                                           YearCase{d(29, 2, 2024), 2100,
                                                    d(28, 2, 2100)},  // 2100 is not leap
                                           YearCase{d(15, 6, 2026), 2101, d(15, 6, 2100)},
                                           YearCase{d(15, 6, 2026), 1800, d(15, 6, 1900)},
                                           YearCase{d(31, 12, 2026), 2000, d(31, 12, 2000)}));

TEST(DatePicker, PickedDatesOutsideTheSpinnerYearsComeInside) {
    DatePicker picker(d(1, 1, 2250));
    EXPECT_EQ(picker.date().toDots(), "31.12.2100");
    picker.pickDate(d(3, 7, 1850));
    EXPECT_EQ(picker.date().toDots(), "01.01.1900");
    picker.pickDate(Date{});  // a null date changes nothing
    EXPECT_EQ(picker.date().toDots(), "01.01.1900");
    EXPECT_EQ(DatePicker(Date{}).date().toDots(), "01.01.1900");
}

TEST(DatePicker, TodayAndCaption) {
    DatePicker picker(d(31, 3, 2026));
    picker.chooseMonth(4);
    picker.chooseYear(2030);
    picker.goToday(d(5, 3, 2026));
    EXPECT_EQ(picker.date(), d(5, 3, 2026));
    EXPECT_EQ(picker.caption(), "Выбрана дата 05.03.2026");
    picker.pickDate(d(9, 11, 1999));
    EXPECT_EQ(picker.caption(), "Выбрана дата 09.11.1999");
}

}  // namespace
}  // namespace lv::core
