#pragma once
// The portion of an archive the user chose to see: chosen months of the working year, a period
// between two dates, or everything. The choice gives its caller an xBase filter over a date
// field, the date ranges the text-document viewer limits itself to, and a caption describing the
// choice in words. The filter is built from parsed dates only, never from typed text.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"

namespace lv::core {

enum class ArchivePeriodMode { Months, Period, All };

// What the period dialog holds; it keeps the last choice for the next showing.
struct ArchivePeriodChoice {
    ArchivePeriodMode mode = ArchivePeriodMode::Months;
    std::array<bool, 12> months{};  // [0] January ... [11] December
    Date from;                      // the period's first day
    Date to;                        // the period's last day (included)
};

// The first choice of a run: the working date's month ticked and both period dates on the
// working date. The month is the working date's, as the year of every month condition is.
ArchivePeriodChoice InitialArchivePeriodChoice(Date workDate);

// "январь" ... "декабрь"; month 1 to 12.
const char* MonthName(int month);

// A span of dates: `start` included, `end` (the day after the last one) excluded.
struct DateRange {
    Date start;
    Date end;
    bool operator==(const DateRange&) const = default;
};

struct ArchivePeriodFilter {
    std::string filter;             // empty: no restriction
    std::vector<DateRange> ranges;  // empty: all dates
};

// The filter over `dateField` and the date ranges of a choice. Months are of the working date's
// year. With `appendMode` a non-empty filter is wrapped in ".AND.(" and ")" so that it can follow
// another condition; a choice that restricts nothing gives no condition at all. A period with a
// missing date raises lv::Error (the dialog asks for both dates first).
ArchivePeriodFilter BuildArchivePeriodFilter(const ArchivePeriodChoice& choice,
                                             std::string_view dateField, bool appendMode,
                                             Date workDate);

// "Архив за январь,март", "Архив за текущий год" (all twelve), "Архив за все время" (none, or
// everything), "Архив с 01.02.2007 по 28.02.2007".
std::string ArchivePeriodCaption(const ArchivePeriodChoice& choice);

}  // namespace lv::core
