#include "core/text/date_picker.h"

#include <algorithm>
#include <cstdio>

namespace lv::core {

DatePicker::DatePicker(Date today) {
    set(kMinYear, 1, 1);
    pickDate(today);
}

void DatePicker::set(int year, int month, int day) {
    year = std::clamp(year, kMinYear, kMaxYear);
    month = std::clamp(month, 1, 12);
    day = std::clamp(day, 1, Date::daysInMonth(year, month));
    date_ = *Date::fromYmd(year, month, day);
}

void DatePicker::chooseMonth(int month) {
    int d = day();
    if (month == 2 && d > 28) d = 1;
    set(year(), month, d);
}

void DatePicker::chooseYear(int year) {
    set(year, month(), day());
}

void DatePicker::pickDate(Date d) {
    if (d.isNull()) return;
    if (d.year() < kMinYear) {
        set(kMinYear, 1, 1);
    } else if (d.year() > kMaxYear) {
        set(kMaxYear, 12, 31);
    } else {
        set(d.year(), d.month(), d.day());
    }
}

void DatePicker::goToday(Date today) {
    pickDate(today);
}

std::string DatePicker::caption() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Выбрана дата %.2d.%.2d.%.d", day(), month(), year());
    return buf;
}

}  // namespace lv::core
