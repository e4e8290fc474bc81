#include "platform/data/value.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/base/text.h"

namespace lv::data {

namespace {

constexpr std::int64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};

// Rounds units/10^from to the scale `to`, half away from zero.
std::int64_t rescale(std::int64_t units, int from, int to) {
    if (from == to) return units;
    if (to > from) return units * kPow10[to - from];
    std::int64_t div = kPow10[from - to];
    std::int64_t q = units / div;
    std::int64_t r = units % div;
    if (2 * std::llabs(r) >= div) q += (units < 0 ? -1 : 1);
    return q;
}

std::int64_t roundHalfAway(double d) {
    double r = std::round(d);
    if (!(r > -9.2e18 && r < 9.2e18)) return 0;
    return static_cast<std::int64_t>(r);
}

// "-12.345" -> Decimal; nullopt-like flag on failure. Leading/trailing blanks allowed.
bool parseDecimal(std::string_view s, Decimal& out) {
    s = trim(s);
    if (s.empty()) return false;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int64_t units = 0;
    int scale = 0;
    bool point = false, digits = false;
    for (char c : s) {
        if (c == '.' || c == ',') {
            if (point) return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point && scale >= 9) continue;  // beyond our precision: dropped
            if (units > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return false;
            units = units * 10 + (c - '0');
            digits = true;
            if (point) ++scale;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    out = Decimal{neg ? -units : units, scale};
    return true;
}

std::string formatDecimal(Decimal d) {
    bool neg = d.units < 0;
    std::uint64_t u =
        neg ? static_cast<std::uint64_t>(-(d.units + 1)) + 1 : static_cast<std::uint64_t>(d.units);
    // Digits from the right, the point after `scale` of them, at least one digit before it.
    char buf[32];
    char* p = buf + sizeof buf;
    int written = 0;
    do {
        if (d.scale > 0 && written == d.scale) *--p = '.';
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
        ++written;
    } while (u != 0 || written <= d.scale);
    if (neg) *--p = '-';
    return std::string(p, buf + sizeof buf);
}

std::string formatDouble(double d) {
    if (std::isnan(d) || std::isinf(d)) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

}  // namespace

bool Decimal::operator==(const Decimal& o) const {
    int s = std::max(scale, o.scale);
    return rescale(units, scale, s) == rescale(o.units, o.scale, s);
}

Value Value::date(Date d) {
    return d.isNull() ? Value() : Value(Storage(d));
}
Value Value::dateTime(DateTime d) {
    return d.isNull() ? Value() : Value(Storage(d));
}

std::string Value::asText() const {
    switch (kind()) {
        case Kind::Null:
            return {};
        case Kind::Text:
            return std::get<std::string>(v_);
        case Kind::Integer:
            return std::to_string(std::get<std::int64_t>(v_));
        case Kind::Decimal:
            return formatDecimal(std::get<Decimal>(v_));
        case Kind::Float:
            return formatDouble(std::get<double>(v_));
        case Kind::Date:
            return std::get<Date>(v_).toDots();
        case Kind::DateTime:
            return std::get<DateTime>(v_).format();
        case Kind::Bool:
            return std::get<bool>(v_) ? "T" : "F";
    }
    return {};
}

Decimal Value::asDecimal(int scale) const {
    switch (kind()) {
        case Kind::Integer:
            return Decimal{rescale(std::get<std::int64_t>(v_), 0, scale), scale};
        case Kind::Decimal: {
            const auto& d = std::get<Decimal>(v_);
            return Decimal{rescale(d.units, d.scale, scale), scale};
        }
        case Kind::Float:
            return Decimal{roundHalfAway(std::get<double>(v_) * static_cast<double>(kPow10[scale])),
                           scale};
        case Kind::Text: {
            Decimal d;
            if (!parseDecimal(std::get<std::string>(v_), d)) return Decimal{0, scale};
            return Decimal{rescale(d.units, d.scale, scale), scale};
        }
        case Kind::Bool:
            return Decimal{rescale(std::get<bool>(v_) ? 1 : 0, 0, scale), scale};
        default:
            return Decimal{0, scale};
    }
}

std::int64_t Value::asInteger() const {
    return asDecimal(0).units;
}

double Value::asDouble() const {
    switch (kind()) {
        case Kind::Integer:
            return static_cast<double>(std::get<std::int64_t>(v_));
        case Kind::Decimal: {
            const auto& d = std::get<Decimal>(v_);
            return static_cast<double>(d.units) / static_cast<double>(kPow10[d.scale]);
        }
        case Kind::Float:
            return std::get<double>(v_);
        case Kind::Text: {
            Decimal d;
            if (!parseDecimal(std::get<std::string>(v_), d)) return 0.0;
            return static_cast<double>(d.units) / static_cast<double>(kPow10[d.scale]);
        }
        case Kind::Date:
            return static_cast<double>(std::get<Date>(v_).delphiDay());
        case Kind::DateTime:
            return std::get<DateTime>(v_).toDelphi();
        case Kind::Bool:
            return std::get<bool>(v_) ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

Date Value::asDate() const {
    switch (kind()) {
        case Kind::Date:
            return std::get<Date>(v_);
        case Kind::DateTime:
            return std::get<DateTime>(v_).date();
        case Kind::Text: {
            const auto& s = std::get<std::string>(v_);
            if (auto d = Date::parseDots(s)) return *d;
            if (auto d = Date::parseCompact(s)) return *d;
            return Date();
        }
        case Kind::Integer:
            return Date::fromDelphiDay(std::get<std::int64_t>(v_));
        case Kind::Float:
            return DateTime::fromDelphi(std::get<double>(v_)).date();
        default:
            return Date();
    }
}

DateTime Value::asDateTime() const {
    switch (kind()) {
        case Kind::DateTime:
            return std::get<DateTime>(v_);
        case Kind::Float:
            return DateTime::fromDelphi(std::get<double>(v_));
        default: {
            Date d = asDate();
            return d.isNull() ? DateTime() : DateTime(d);
        }
    }
}

bool Value::asBool() const {
    switch (kind()) {
        case Kind::Bool:
            return std::get<bool>(v_);
        case Kind::Integer:
            return std::get<std::int64_t>(v_) != 0;
        case Kind::Decimal:
            return std::get<Decimal>(v_).units != 0;
        case Kind::Float:
            return std::get<double>(v_) != 0.0;
        case Kind::Text: {
            const auto& s = std::get<std::string>(v_);
            if (s.empty()) return false;
            char c = s[0];
            return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == '1';
        }
        default:
            return false;
    }
}

bool Value::operator==(const Value& o) const {
    return v_ == o.v_;
}

}  // namespace lv::data
