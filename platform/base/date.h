#pragma once
// Calendar dates and date-times. Shown dd.mm.yyyy, stored YYYYMMDD in tables and yyyymmdd in
// XML; the Delphi day number (day 0 = 30.12.1899) is kept where a format depends on it.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

class Date {
  public:
    // A null date (an empty date field).
    constexpr Date() = default;
    // Invalid combinations give nullopt (31.02, month 13, year 0).
    static std::optional<Date> fromYmd(int year, int month, int day);
    // "dd.mm.yyyy" (also d.m.yyyy); nullopt when not a valid date.
    static std::optional<Date> parseDots(std::string_view text);
    // "YYYYMMDD" (eight digits); nullopt when not a valid date.
    static std::optional<Date> parseCompact(std::string_view text);
    static Date fromDelphiDay(std::int64_t day);
    static Date today();

    bool isNull() const { return serial_ == kNull; }
    int year() const;
    int month() const;
    int day() const;
    // 1 = Monday ... 7 = Sunday.
    int dayOfWeek() const;
    static int daysInMonth(int year, int month);

    // Days since 30.12.1899 (Delphi's TDateTime whole-number portion).
    std::int64_t delphiDay() const;

    std::string toDots() const;     // "dd.mm.yyyy"; "" for null
    std::string toCompact() const;  // "YYYYMMDD"; "" for null

    Date addDays(std::int64_t n) const;
    std::int64_t daysSince(Date earlier) const;  // *this - earlier

    auto operator<=>(const Date&) const = default;

  private:
    static constexpr std::int64_t kNull = INT64_MIN;
    std::int64_t serial_ = kNull;  // days since 1970-01-01 (civil), kNull for null
    friend class DateTime;
};

// A date with the time of day (seconds, with milliseconds), as Delphi's TDateTime.
class DateTime {
  public:
    constexpr DateTime() = default;
    DateTime(Date d, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    static DateTime fromDelphi(double value);
    static DateTime now();

    bool isNull() const { return date_.isNull(); }
    Date date() const { return date_; }
    int msecOfDay() const { return msec_; }
    double toDelphi() const;
    // "dd.mm.yyyy hh:nn:ss"
    std::string format() const;

    auto operator<=>(const DateTime&) const = default;

  private:
    Date date_;
    int msec_ = 0;
};

}  // namespace lv
