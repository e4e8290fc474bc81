#include "platform/base/date.h"

#include <gtest/gtest.h>

#include <limits>

namespace lv {
namespace {

Date ymd(int y, int m, int d) {
    return *Date::fromYmd(y, m, d);
}

TEST(DateTest, DelphiDayNumbers) {
    EXPECT_EQ(ymd(1899, 12, 30).delphiDay(), 0);
    EXPECT_EQ(ymd(1900, 1, 1).delphiDay(), 2);
    EXPECT_EQ(ymd(2000, 1, 1).delphiDay(), 36526);
    EXPECT_EQ(Date::fromDelphiDay(36526), ymd(2000, 1, 1));
    EXPECT_EQ(Date::fromDelphiDay(-1), ymd(1899, 12, 29));
    EXPECT_EQ(Date::fromDelphiDay(-693593), ymd(1, 1, 1));
    EXPECT_EQ(Date::fromDelphiDay(2958465), ymd(9999, 12, 31));
    EXPECT_TRUE(Date::fromDelphiDay(2958466).isNull());
}

TEST(DateTest, RejectsInvalidDates) {
    EXPECT_FALSE(Date::fromYmd(2023, 2, 29));
    EXPECT_FALSE(Date::fromYmd(1900, 2, 29));  // century, not leap
    EXPECT_TRUE(Date::fromYmd(2000, 2, 29));   // divisible by 400, leap
    EXPECT_TRUE(Date::fromYmd(2024, 2, 29));
    EXPECT_FALSE(Date::fromYmd(2024, 4, 31));
    EXPECT_FALSE(Date::fromYmd(2024, 13, 1));
    EXPECT_FALSE(Date::fromYmd(2024, 0, 1));
    EXPECT_FALSE(Date::fromYmd(0, 1, 1));
    EXPECT_FALSE(Date::fromYmd(2024, 1, 0));
}

TEST(DateTest, ParsesAndFormats) {
    EXPECT_EQ(Date::parseDots("05.03.2024"), ymd(2024, 3, 5));
    EXPECT_EQ(Date::parseDots("5.3.2024"), ymd(2024, 3, 5));
    EXPECT_EQ(Date::parseDots(" 31.12.1999 "), ymd(1999, 12, 31));
    for (const char* bad : {"", "31.02.2024", "1.1.24", "01.01.02024", "001.01.2024", "1.1.2024x",
                            "1-1-2024", "..2024", "32.01.2024", "1.1.", "01.01.0000"}) {
        EXPECT_FALSE(Date::parseDots(bad)) << bad;
    }
    EXPECT_EQ(Date::parseCompact("20240305"), ymd(2024, 3, 5));
    for (const char* bad : {"", "2024035", "202403050", "2024-3-5", "20240230", "        "}) {
        EXPECT_FALSE(Date::parseCompact(bad)) << bad;
    }
    EXPECT_EQ(ymd(2024, 3, 5).toDots(), "05.03.2024");
    EXPECT_EQ(ymd(2024, 3, 5).toCompact(), "20240305");
    EXPECT_EQ(ymd(1, 1, 1).toCompact(), "00010101");
    EXPECT_EQ(Date().toDots(), "");
    EXPECT_EQ(Date().toCompact(), "");
}

TEST(DateTest, RoundTripsEveryDayOverCenturies) {
    // Day numbers, both text forms and the fields agree for every day of 1890..2110.
    Date d = ymd(1890, 1, 1);
    const Date end = ymd(2110, 12, 31);
    std::int64_t delphi = d.delphiDay();
    for (; d <= end; d = d.addDays(1), ++delphi) {
        ASSERT_EQ(d.delphiDay(), delphi);
        ASSERT_EQ(Date::fromYmd(d.year(), d.month(), d.day()), d);
        ASSERT_EQ(Date::parseCompact(d.toCompact()), d);
        ASSERT_EQ(Date::parseDots(d.toDots()), d);
    }
}

TEST(DateTest, CalendarArithmetic) {
    EXPECT_EQ(ymd(2024, 2, 28).addDays(1), ymd(2024, 2, 29));
    EXPECT_EQ(ymd(2023, 12, 31).addDays(1), ymd(2024, 1, 1));
    EXPECT_EQ(ymd(2024, 3, 1).daysSince(ymd(2024, 2, 1)), 29);
    EXPECT_EQ(ymd(2024, 1, 1).dayOfWeek(), 1);  // Monday
    EXPECT_EQ(ymd(1899, 12, 30).dayOfWeek(), 6);
    EXPECT_EQ(Date::daysInMonth(2100, 2), 28);
    EXPECT_TRUE(Date().addDays(5).isNull());
    EXPECT_LT(Date(), ymd(1, 1, 1));
}

TEST(DateTimeTest, DelphiValues) {
    EXPECT_EQ(DateTime::fromDelphi(36526.5).format(), "01.01.2000 12:00:00");
    EXPECT_EQ(DateTime::fromDelphi(0).format(), "30.12.1899 00:00:00");
    EXPECT_EQ(DateTime::fromDelphi(-1.25).format(), "29.12.1899 06:00:00");
    EXPECT_EQ(DateTime::fromDelphi(2.75).format(), "01.01.1900 18:00:00");
    // Just short of midnight rounds to the next day, not to 24:00:00.
    EXPECT_EQ(DateTime::fromDelphi(1.9999999999).format(), "01.01.1900 00:00:00");

    for (double v : {-1.25, 0.0, 36526.5, 45000.123456, -700.75}) {
        EXPECT_NEAR(DateTime::fromDelphi(v).toDelphi(), v, 1e-8) << v;
    }
    const DateTime dt(ymd(2024, 3, 5), 13, 4, 5, 678);
    EXPECT_EQ(dt.msecOfDay(), 47045678);
    EXPECT_EQ(DateTime::fromDelphi(dt.toDelphi()), dt);
    EXPECT_TRUE(DateTime::fromDelphi(1e12).isNull());
    EXPECT_TRUE(DateTime::fromDelphi(std::numeric_limits<double>::quiet_NaN()).isNull());
}

TEST(DateTimeTest, ConstructorCarriesIntoNextDay) {
    EXPECT_EQ(DateTime(ymd(2024, 3, 5), 24, 0, 1).format(), "06.03.2024 00:00:01");
    EXPECT_EQ(DateTime(ymd(2024, 3, 5), 0, 0, -1).format(), "04.03.2024 23:59:59");
    EXPECT_EQ(DateTime().format(), "");
}

TEST(DateTimeTest, NowIsToday) {
    const DateTime now = DateTime::now();
    EXPECT_FALSE(now.isNull());
    EXPECT_GE(now.date().year(), 2024);
    EXPECT_LE(Date::today().daysSince(now.date()), 1);
}

}  // namespace
}  // namespace lv
