#pragma once
// The rules of the date picker (the working date at start, the date buttons of the editors):
// a calendar date moved by a month list, a year spinner and a "today" button. The picker never
// holds an impossible date.

#include <string>

#include "platform/base/date.h"

namespace lv::core {

class DatePicker {
  public:
    static constexpr int kMinYear = 1900;
    static constexpr int kMaxYear = 2100;

    // Starts on today (clamped into the years the spinner offers).
    explicit DatePicker(Date today);

    Date date() const { return date_; }
    int day() const { return date_.day(); }
    int month() const { return date_.month(); }
    int year() const { return date_.year(); }

    // A month chosen in the list (1..12). February chosen on a day above 28 goes to the 1st;
    // any other month keeps the day, clamped to the month's last day (31.03 -> 30.04).
    void chooseMonth(int month);
    // A year set on the spinner, kept within kMinYear..kMaxYear; the day is clamped to the
    // month's last day (29.02.2024 -> 28.02.2025).
    void chooseYear(int year);
    // A day picked on the calendar; dates outside the spinner's years are brought inside.
    void pickDate(Date d);
    // "Сегодня".
    void goToday(Date today);

    // The window caption: "Выбрана дата 05.03.2026".
    std::string caption() const;

  private:
    void set(int year, int month, int day);

    Date date_;
};

}  // namespace lv::core
