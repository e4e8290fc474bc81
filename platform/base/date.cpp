#include "platform/base/date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/base/text.h"

namespace lv {

namespace {

// Delphi's day number of 1970-01-01.
constexpr std::int64_t kDelphiEpochOffset = 25569;
constexpr int kMsecPerDay = 86'400'000;
// 1.1.0001 and 31.12.9999 as days since 1970-01-01: the range a four-digit year can show.
constexpr std::int64_t kMinSerial = -719162;
constexpr std::int64_t kMaxSerial = 2932896;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Ymd {
    int year;
    int month;
    int day;
};

constexpr Ymd civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(1, 1, 1) == kMinSerial);
static_assert(daysFromCivil(9999, 12, 31) == kMaxSerial);
static_assert(daysFromCivil(1899, 12, 30) == -kDelphiEpochOffset);

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 'count' digits at 'pos'; -1 when any is not a digit.
int readDigits(std::string_view s, std::size_t pos, std::size_t count) {
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (pos + i >= s.size() || !isDigit(s[pos + i])) return -1;
        v = v * 10 + (s[pos + i] - '0');
    }
    return v;
}

// A run of one or two digits ending at a '.' (or the end for the last portion).
std::optional<int> readFragment(std::string_view& s, bool last) {
    std::size_t n = 0;
    while (n < s.size() && isDigit(s[n])) ++n;
    if (n == 0) return std::nullopt;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (v > 100000) return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    s.remove_prefix(n);
    if (!last) {
        if (s.empty() || s.front() != '.') return std::nullopt;
        s.remove_prefix(1);
        if (n > 2) return std::nullopt;
    } else if (!s.empty() || n != 4) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

// --- Date ---------------------------------------------------------------------------------

int Date::daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

std::optional<Date> Date::fromYmd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    Date d;
    d.serial_ = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return d;
}

std::optional<Date> Date::parseDots(std::string_view text) {
    std::string_view s = trim(text, Blanks::SpaceTab);
    auto day = readFragment(s, false);
    if (!day) return std::nullopt;
    auto month = readFragment(s, false);
    if (!month) return std::nullopt;
    auto year = readFragment(s, true);
    if (!year) return std::nullopt;
    return fromYmd(*year, *month, *day);
}

std::optional<Date> Date::parseCompact(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    const int y = readDigits(text, 0, 4);
    const int m = readDigits(text, 4, 2);
    const int d = readDigits(text, 6, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    return fromYmd(y, m, d);
}

Date Date::fromDelphiDay(std::int64_t day) {
    Date d;
    if (day < kMinSerial + kDelphiEpochOffset || day > kMaxSerial + kDelphiEpochOffset) return d;
    d.serial_ = day - kDelphiEpochOffset;
    return d;
}

Date Date::today() {
    return DateTime::now().date();
}

int Date::year() const {
    return isNull() ? 0 : civilFromDays(serial_).year;
}
int Date::month() const {
    return isNull() ? 0 : civilFromDays(serial_).month;
}
int Date::day() const {
    return isNull() ? 0 : civilFromDays(serial_).day;
}

int Date::dayOfWeek() const {
    if (isNull()) return 0;
    // 1970-01-01 was a Thursday.
    std::int64_t r = (serial_ + 3) % 7;
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

std::int64_t Date::delphiDay() const {
    return isNull() ? 0 : serial_ + kDelphiEpochOffset;
}

std::string Date::toDots() const {
    if (isNull()) return {};
    const Ymd v = civilFromDays(serial_);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", v.day, v.month, v.year);
    return buf;
}

std::string Date::toCompact() const {
    if (isNull()) return {};
    const Ymd v = civilFromDays(serial_);
    if (v.year < 0 || v.year > 9999) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.year, v.month, v.day);
        return buf;
    }
    // Every date a table stores goes through here: digits by hand, not through a format.
    char buf[8];
    int y = v.year;
    for (int i = 3; i >= 0; --i, y /= 10) buf[i] = static_cast<char>('0' + y % 10);
    buf[4] = static_cast<char>('0' + v.month / 10);
    buf[5] = static_cast<char>('0' + v.month % 10);
    buf[6] = static_cast<char>('0' + v.day / 10);
    buf[7] = static_cast<char>('0' + v.day % 10);
    return std::string(buf, sizeof buf);
}

Date Date::addDays(std::int64_t n) const {
    if (isNull()) return *this;
    Date d;
    std::int64_t s = 0;
    if (__builtin_add_overflow(serial_, n, &s) || s < kMinSerial || s > kMaxSerial) return d;
    d.serial_ = s;
    return d;
}

std::int64_t Date::daysSince(Date earlier) const {
    if (isNull() || earlier.isNull()) return 0;
    return serial_ - earlier.serial_;
}

// --- DateTime -----------------------------------------------------------------------------

DateTime::DateTime(Date d, int hour, int minute, int second, int msec) : date_(d) {
    if (d.isNull()) return;
    std::int64_t total =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    std::int64_t days = total / kMsecPerDay;
    total %= kMsecPerDay;
    if (total < 0) {
        total += kMsecPerDay;
        --days;
    }
    if (days != 0) date_ = d.addDays(days);
    msec_ = date_.isNull() ? 0 : static_cast<int>(total);
}

DateTime DateTime::fromDelphi(double value) {
    DateTime dt;
    if (!std::isfinite(value) || std::fabs(value) > 1e7) return dt;
    // The whole-number portion is the day (towards zero); the fraction, even of a negative value,
    // is the time after midnight of that day.
    const double whole = std::trunc(value);
    std::int64_t day = static_cast<std::int64_t>(whole);
    std::int64_t msec = std::llround(std::fabs(value - whole) * kMsecPerDay);
    Date d = Date::fromDelphiDay(day);
    if (msec >= kMsecPerDay) {
        msec -= kMsecPerDay;
        d = d.addDays(1);
    }
    if (d.isNull()) return dt;
    dt.date_ = d;
    dt.msec_ = static_cast<int>(msec);
    return dt;
}

DateTime DateTime::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    auto d = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    if (!d) return {};
    // A leap second (tm_sec 60) folds into the last second of the minute.
    return DateTime(*d, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec,
                    static_cast<int>(ts.tv_nsec / 1'000'000));
}

double DateTime::toDelphi() const {
    if (isNull()) return 0.0;
    const double day = static_cast<double>(date_.delphiDay());
    const double fraction = static_cast<double>(msec_) / kMsecPerDay;
    return day >= 0 ? day + fraction : day - fraction;
}

std::string DateTime::format() const {
    if (isNull()) return {};
    const int secs = msec_ / 1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
    return date_.toDots() + buf;
}

}  // namespace lv
