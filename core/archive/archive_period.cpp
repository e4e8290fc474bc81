/*
 * Turns the period dialog's choice into an xBase filter over a date field, the matching half-open
 * date ranges and a caption. Months mode walks months 1 to 12 in calendar order and joins one
 * parenthesised range per ticked month, all in the working date's year, with ".OR."; Period mode
 * gives one pair of comparisons; All gives an empty filter and no ranges. The caption reads the
 * same choice but needs no working date.
 */
#include "core/archive/archive_period.h"

#include "platform/base/error.h"

namespace lv::core {

namespace {

const char* const kMonthNames[12] = {"январь",   "февраль", "март",   "апрель",
                                     "май",      "июнь",    "июль",   "август",
                                     "сентябрь", "октябрь", "ноябрь", "декабрь"};

// F>=CTOD("dd.mm.yyyy") in parentheses, with the comparison given.
std::string comparison(std::string_view field, const char* op, Date d) {
    std::string s = "(";
    s += field;
    s += op;
    s += "CTOD(\"";
    s += d.toDots();
    s += "\"))";
    return s;
}

Date firstOfMonth(int year, int month) {
    return *Date::fromYmd(year, month, 1);
}

}  // namespace

const char* MonthName(int month) {
    // Any month outside 1 to 12 gives an empty string instead of indexing past the table.
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "";
}

ArchivePeriodChoice InitialArchivePeriodChoice(Date workDate) {
    ArchivePeriodChoice c;
    // A null working date ticks no month, which the caption shows as "Архив за все время".
    if (!workDate.isNull()) c.months[static_cast<std::size_t>(workDate.month() - 1)] = true;
    c.from = workDate;
    c.to = workDate;
    return c;
}

ArchivePeriodFilter BuildArchivePeriodFilter(const ArchivePeriodChoice& choice,
                                             std::string_view dateField, bool appendMode,
                                             Date workDate) {
    ArchivePeriodFilter r;
    switch (choice.mode) {
        case ArchivePeriodMode::All:
            return r;
        case ArchivePeriodMode::Months: {
            // Month conditions take their year from the working date, so without one there is
            // nothing to build.
            if (workDate.isNull()) throw Error("Не задана рабочая дата");
            const int year = workDate.year();
            for (int m = 1; m <= 12; ++m) {
                if (!choice.months[static_cast<std::size_t>(m - 1)]) continue;
                if (!r.filter.empty()) r.filter += ".OR.";
                const Date first = firstOfMonth(year, m);
                // The exclusive end of the range; December's rolls over to 1 January of the next
                // year.
                const Date next = m == 12 ? firstOfMonth(year + 1, 1) : firstOfMonth(year, m + 1);
                // December is closed by "<=" with its last day: the year's text stays in the
                // filter.
                r.filter += '(';
                r.filter += comparison(dateField, ">=", first);
                r.filter += ".AND.";
                r.filter += m == 12 ? comparison(dateField, "<=", *Date::fromYmd(year, 12, 31))
                                    : comparison(dateField, "<", next);
                r.filter += ')';
                // The range keeps the exclusive next-month start even for December, whose filter
                // instead ends with "<=" on the 31st.
                r.ranges.push_back({first, next});
            }
            break;
        }
        case ArchivePeriodMode::Period:
            // A reversed period is not reordered; it is kept as given and matches nothing.
            if (choice.from.isNull() || choice.to.isNull()) throw Error("Укажите обе даты периода");
            r.filter = comparison(dateField, ">=", choice.from) + ".AND." +
                       comparison(dateField, "<=", choice.to);
            // The included last day becomes an exclusive end: a period to 28.02.2007 gives a range
            // ending 01.03.2007.
            r.ranges.push_back({choice.from, choice.to.addDays(1)});
            break;
    }
    // Only a real condition is wrapped, so a choice that restricts nothing never leaves a dangling
    // ".AND.()".
    if (appendMode && !r.filter.empty()) r.filter = ".AND.(" + r.filter + ')';
    return r;
}

std::string ArchivePeriodCaption(const ArchivePeriodChoice& choice) {
    switch (choice.mode) {
        case ArchivePeriodMode::All:
            break;
        case ArchivePeriodMode::Period:
            return "Архив с " + choice.from.toDots() + " по " + choice.to.toDots();
        case ArchivePeriodMode::Months: {
            std::string names;
            int ticked = 0;
            for (int m = 1; m <= 12; ++m) {
                if (!choice.months[static_cast<std::size_t>(m - 1)]) continue;
                // Names are joined by a bare comma with no space, as in "январь,март".
                if (ticked++ > 0) names += ',';
                names += kMonthNames[m - 1];
            }
            // All twelve ticked reads as the current year rather than a list of twelve names.
            if (ticked == 12) return "Архив за текущий год";
            if (ticked > 0) return "Архив за " + names;
            break;
        }
    }
    // Reached by All mode and by Months mode with nothing ticked.
    return "Архив за все время";
}

}  // namespace lv::core
