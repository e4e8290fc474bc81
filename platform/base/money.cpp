#include "platform/base/money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/base/text.h"

namespace lv {

namespace {

bool isMoneyDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accumulates decimal digits into a kopeck count; false on overflow.
bool appendDigit(std::int64_t& acc, char digit) {
    if (__builtin_mul_overflow(acc, 10, &acc)) return false;
    return !__builtin_add_overflow(acc, digit - '0', &acc);
}

}  // namespace

std::optional<Money> Money::parse(std::string_view text) {
    std::string_view s = trim(text, Blanks::Whitespace);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int64_t rubles = 0;
    std::size_t i = 0;
    int digits = 0;
    for (; i < s.size() && isMoneyDigit(s[i]); ++i, ++digits) {
        if (!appendDigit(rubles, s[i])) return std::nullopt;
    }
    std::int64_t fraction = 0;
    int decimals = 0;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        for (++i; i < s.size() && isMoneyDigit(s[i]); ++i, ++decimals) {
            if (decimals == 2) return std::nullopt;
            fraction = fraction * 10 + (s[i] - '0');
        }
    }
    if (i != s.size() || digits + decimals == 0) return std::nullopt;
    if (decimals == 1) fraction *= 10;
    std::int64_t k = 0;
    if (__builtin_mul_overflow(rubles, 100, &k) || __builtin_add_overflow(k, fraction, &k)) {
        return std::nullopt;
    }
    return Money(negative ? -k : k);
}

Money Money::fromDouble(double rubles) {
    if (!std::isfinite(rubles)) return Money();
    // Round the shortest decimal form of the double, not its binary value: 1.005 is meant as
    // 1.005 and rounds to 1.01, although the nearest double lies a little below it.
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(rubles), std::chars_format::fixed);
    if (ec != std::errc()) {
        return Money(rubles < 0 ? std::numeric_limits<std::int64_t>::min()
                                : std::numeric_limits<std::int64_t>::max());
    }
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    std::int64_t k = 0;
    bool overflow = false;
    std::size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    for (char c : whole) overflow = overflow || !appendDigit(k, c);
    for (int d = 0; d < 2; ++d) {
        overflow = overflow || !appendDigit(k, d < static_cast<int>(frac.size()) ? frac[d] : '0');
    }
    if (frac.size() > 2 && frac[2] >= '5') overflow = overflow || __builtin_add_overflow(k, 1, &k);
    if (overflow) {
        return Money(rubles < 0 ? std::numeric_limits<std::int64_t>::min()
                                : std::numeric_limits<std::int64_t>::max());
    }
    return Money(rubles < 0 ? -k : k);
}

std::string Money::format() const {
    // Work on the magnitude as unsigned so that the most negative amount formats too.
    std::uint64_t magnitude =
        k_ < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(k_) : static_cast<std::uint64_t>(k_);
    std::string out = std::to_string(magnitude / 100);
    unsigned cents = static_cast<unsigned>(magnitude % 100);
    out += '.';
    out += static_cast<char>('0' + cents / 10);
    out += static_cast<char>('0' + cents % 10);
    if (k_ < 0) out.insert(out.begin(), '-');
    return out;
}

}  // namespace lv
