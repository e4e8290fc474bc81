// The archive period: the exact filters the archive lists apply, the date ranges of the text
// viewer and the caption.
#include "core/archive/archive_period.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/base/error.h"

namespace lv::core {
namespace {

// Dereferences without a check, so every date passed here must be a valid calendar date.
Date d(int y, int m, int day) {
    return *Date::fromYmd(y, m, day);
}

// Builds a Months-mode choice with a default mode and null dates; each listed month is 1-based.
ArchivePeriodChoice months(std::initializer_list<int> ticked) {
    ArchivePeriodChoice c;
    for (int m : ticked) c.months[static_cast<std::size_t>(m - 1)] = true;
    return c;
}

// The working date lies in May 2007, yet every ticked month is filtered in 2007 whichever months
// are chosen, which checks that the year comes from the working date.
TEST(ArchivePeriod, MonthFiltersUseTheWorkingYear) {
    const Date work = d(2007, 5, 14);
    struct Case {
        ArchivePeriodChoice choice;
        const char* filter;
        std::vector<DateRange> ranges;
    };
    // Each case pins the whole filter text and the ranges, so any change in parentheses, spacing
    // or the December form shows up as a failure.
    const Case cases[] = {
        {months({3, 4}),
         "((DatFor>=CTOD(\"01.03.2007\")).AND.(DatFor<CTOD(\"01.04.2007\"))).OR."
         "((DatFor>=CTOD(\"01.04.2007\")).AND.(DatFor<CTOD(\"01.05.2007\")))",
         {{d(2007, 3, 1), d(2007, 4, 1)}, {d(2007, 4, 1), d(2007, 5, 1)}}},
        // December closes with "<=" on its last day; its range ends on 1 January next year.
        {months({12}),
         "((DatFor>=CTOD(\"01.12.2007\")).AND.(DatFor<=CTOD(\"31.12.2007\")))",
         {{d(2007, 12, 1), d(2008, 1, 1)}}},
        // Ticked out of order, the months still come in calendar order.
        {months({11, 1}),
         "((DatFor>=CTOD(\"01.01.2007\")).AND.(DatFor<CTOD(\"01.02.2007\"))).OR."
         "((DatFor>=CTOD(\"01.11.2007\")).AND.(DatFor<CTOD(\"01.12.2007\")))",
         {{d(2007, 1, 1), d(2007, 2, 1)}, {d(2007, 11, 1), d(2007, 12, 1)}}},
        {months({}), "", {}},
    };
    // The filter text is streamed with a failed range check so the failing case can be identified.
    for (const Case& c : cases) {
        const ArchivePeriodFilter f = BuildArchivePeriodFilter(c.choice, "DatFor", false, work);
        EXPECT_EQ(f.filter, c.filter);
        EXPECT_EQ(f.ranges, c.ranges) << c.filter;
    }
}

// Ticking all months must not be folded into the unrestricted empty filter; the list still holds
// twelve month conditions.
TEST(ArchivePeriod, AllTwelveMonthsAreTwelveConditionsNotAnEmptyFilter) {
    ArchivePeriodChoice c;
    c.months.fill(true);
    const ArchivePeriodFilter f = BuildArchivePeriodFilter(c, "DATA", false, d(2010, 1, 9));
    // Rebuilds the expected text month by month with %02d, so 1 becomes "01", and switches to "<="
    // on 31.12 for December.
    std::string expected;
    for (int m = 1; m <= 12; ++m) {
        char buf[128];
        if (m < 12)
            std::snprintf(buf, sizeof buf,
                          "((DATA>=CTOD(\"01.%02d.2010\")).AND.(DATA<CTOD(\"01.%02d.2010\")))", m,
                          m + 1);
        else
            std::snprintf(buf, sizeof buf,
                          "((DATA>=CTOD(\"01.12.2010\")).AND.(DATA<=CTOD(\"31.12.2010\")))");
        if (m > 1) expected += ".OR.";
        expected += buf;
    }
    EXPECT_EQ(f.filter, expected);
    ASSERT_EQ(f.ranges.size(), 12u);
    EXPECT_EQ(f.ranges.front(), (DateRange{d(2010, 1, 1), d(2010, 2, 1)}));
    // December's range ends on 1 January of the next year, 2011, even though its filter stops at
    // 31.12.2010.
    EXPECT_EQ(f.ranges.back(), (DateRange{d(2010, 12, 1), d(2011, 1, 1)}));
    EXPECT_EQ(ArchivePeriodCaption(c), "Архив за текущий год");
}

// The working date, 2026, is given only to show that Period mode ignores it.
TEST(ArchivePeriod, PeriodCoversTheWholeLastDay) {
    ArchivePeriodChoice c;
    c.mode = ArchivePeriodMode::Period;
    c.from = d(2007, 2, 1);
    c.to = d(2007, 2, 28);
    const ArchivePeriodFilter f = BuildArchivePeriodFilter(c, "DatFor", false, d(2026, 1, 1));
    EXPECT_EQ(f.filter, "(DatFor>=CTOD(\"01.02.2007\")).AND.(DatFor<=CTOD(\"28.02.2007\"))");
    // The range's end is the day after the last one, here 1 March.
    EXPECT_EQ(f.ranges, (std::vector<DateRange>{{d(2007, 2, 1), d(2007, 3, 1)}}));
    EXPECT_EQ(ArchivePeriodCaption(c), "Архив с 01.02.2007 по 28.02.2007");

    // A period turned round is taken as given: it selects nothing.
    std::swap(c.from, c.to);
    EXPECT_EQ(BuildArchivePeriodFilter(c, "DatFor", false, d(2026, 1, 1)).filter,
              "(DatFor>=CTOD(\"28.02.2007\")).AND.(DatFor<=CTOD(\"01.02.2007\"))");

    // A null second date must throw rather than build a half-open filter.
    c.to = Date();
    EXPECT_THROW(BuildArchivePeriodFilter(c, "DatFor", false, d(2026, 1, 1)), Error);
}

// Append mode adds ".AND.(" before the condition and ")" after it, on top of the condition's own
// parentheses.
TEST(ArchivePeriod, AppendModeWrapsOnlyARealCondition) {
    const Date work = d(2007, 5, 14);
    EXPECT_EQ(BuildArchivePeriodFilter(months({5}), "DATA", true, work).filter,
              ".AND.(((DATA>=CTOD(\"01.05.2007\")).AND.(DATA<CTOD(\"01.06.2007\"))))");
    ArchivePeriodChoice period;
    period.mode = ArchivePeriodMode::Period;
    period.from = d(2007, 1, 1);
    period.to = d(2007, 1, 31);
    EXPECT_EQ(BuildArchivePeriodFilter(period, "DATA", true, work).filter,
              ".AND.((DATA>=CTOD(\"01.01.2007\")).AND.(DATA<=CTOD(\"31.01.2007\")))");
    // No month ticked, or everything: no condition to append, and no dangling ".AND.()".
    EXPECT_EQ(BuildArchivePeriodFilter(months({}), "DATA", true, work).filter, "");
    ArchivePeriodChoice all;
    all.mode = ArchivePeriodMode::All;
    const ArchivePeriodFilter f = BuildArchivePeriodFilter(all, "DATA", true, work);
    EXPECT_EQ(f.filter, "");
    EXPECT_TRUE(f.ranges.empty());
}

// A working date in late December checks that the ticked month and the range year both follow the
// working date.
TEST(ArchivePeriod, FirstChoiceTicksTheWorkingDatesMonth) {
    const Date work = d(2006, 12, 29);
    const ArchivePeriodChoice c = InitialArchivePeriodChoice(work);
    EXPECT_EQ(c.mode, ArchivePeriodMode::Months);
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(c.months[static_cast<std::size_t>(m - 1)], m == 12);
    EXPECT_EQ(c.from, work);
    EXPECT_EQ(c.to, work);
    EXPECT_EQ(ArchivePeriodCaption(c), "Архив за декабрь");
    // The ticked month and the filter's year agree: December of the working year.
    EXPECT_EQ(BuildArchivePeriodFilter(c, "DatFor", false, work).ranges,
              (std::vector<DateRange>{{d(2006, 12, 1), d(2007, 1, 1)}}));
}

// Captions join ticked months in calendar order; All mode wins over any ticked months.
TEST(ArchivePeriod, Captions) {
    EXPECT_EQ(ArchivePeriodCaption(months({1, 3, 10})), "Архив за январь,март,октябрь");
    EXPECT_EQ(ArchivePeriodCaption(months({})), "Архив за все время");
    ArchivePeriodChoice all = months({2});
    all.mode = ArchivePeriodMode::All;
    EXPECT_EQ(ArchivePeriodCaption(all), "Архив за все время");
}

}  // namespace
}  // namespace lv::core
