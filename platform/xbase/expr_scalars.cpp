#include "platform/xbase/expr_scalars.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/base/text.h"

namespace lv::xbase::scalar {

namespace {

constexpr std::int64_t kJdnOfUnixEpoch = 2440588;  // 1.1.1970

constexpr double kScalarPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isScalarDigit(char c) {
    return c >= '0' && c <= '9';
}

// Days since 1.1.1970 of a civil date (the well-known era-based algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Digits of the whole number nearest to a * 10^dec (halves away from zero), a >= 0 and finite,
// taken from the value's 15 significant decimal digits so that 2.675 rounds like the text it
// came from. Empty when the result would be absurdly long.
std::string roundedDigits(double a, int dec) {
    if (a == 0) return "0";
    char tmp[48];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, a, std::chars_format::scientific, 14);
    // tmp = "d.ddddddddddddddde[+-]xx"
    std::string digits;
    digits.push_back(tmp[0]);
    const char* p = tmp + 2;
    while (p < r.ptr && *p != 'e') digits.push_back(*p++);
    int exp = 0;
    if (p < r.ptr) {
        ++p;
        bool negExp = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        std::from_chars(p, r.ptr, exp);
        if (negExp) exp = -exp;
    }
    const int sig = static_cast<int>(digits.size());  // 15
    const int shift = exp - (sig - 1) + dec;          // value = digits * 10^(shift - dec)
    if (shift > 64) return {};
    std::string n;
    if (shift >= 0) {
        n = digits + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        const int drop = -shift;
        if (drop > sig) return "0";
        n = digits.substr(0, static_cast<std::size_t>(sig - drop));
        const bool up = digits[static_cast<std::size_t>(sig - drop)] >= '5';
        if (n.empty()) n = '0';
        if (up) {
            int i = static_cast<int>(n.size()) - 1;
            while (i >= 0 && n[static_cast<std::size_t>(i)] == '9')
                n[static_cast<std::size_t>(i--)] = '0';
            if (i < 0) {
                n.insert(n.begin(), '1');
            } else {
                ++n[static_cast<std::size_t>(i)];
            }
        }
    }
    std::size_t first = n.find_first_not_of('0');
    n.erase(0, first == std::string::npos ? n.size() - 1 : first);
    return n;
}

// The fixed-point text of |value| with `dec` decimals ("" when absurdly long), and whether it is
// zero.
std::string fixedText(double a, int dec, bool& zero) {
    std::string n;
    if (a < 1e15 && a == std::floor(a)) {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, static_cast<std::int64_t>(a));
        n.assign(tmp, r.ptr);
        if (dec > 0 && n != "0") n.append(static_cast<std::size_t>(dec), '0');
    } else {
        n = roundedDigits(a, dec);
        if (n.empty()) return n;
    }
    zero = n == "0";
    if (dec > 0) {
        if (n.size() < static_cast<std::size_t>(dec) + 1) {
            n.insert(0, static_cast<std::size_t>(dec) + 1 - n.size(), '0');
        }
        n.insert(n.size() - static_cast<std::size_t>(dec), 1, '.');
    }
    return n;
}

// The case pairs of the DOS code page as the other xBase programs for it map them: Latin a-z
// and the 32 basic Cyrillic letters (а-п at 0xA0, р-я at 0xE0; А-Я at 0x80). Ё, Є, Ї and Ў
// (0xF0..0xF7) keep their case in both directions: those programs leave them alone, and an
// index key must be the bytes they compute, or their seeks miss the row.
std::array<unsigned char, 256> caseTable(bool upper) {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
    const auto pair = [&](int lower, int capital) {
        if (upper) {
            t[static_cast<std::size_t>(lower)] = static_cast<unsigned char>(capital);
        } else {
            t[static_cast<std::size_t>(capital)] = static_cast<unsigned char>(lower);
        }
    };
    for (int i = 0; i < 26; ++i) pair('a' + i, 'A' + i);
    for (int i = 0; i < 16; ++i) pair(0xA0 + i, 0x80 + i);  // а..п
    for (int i = 0; i < 16; ++i) pair(0xE0 + i, 0x90 + i);  // р..я
    return t;
}

}  // namespace

double parseNumber(std::string_view text, int* decimals) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+')) {
        neg = *p == '-';
        ++p;
    }
    const char* start = p;
    std::uint64_t mant = 0;
    int sig = 0;   // significant digits taken into mant
    int frac = 0;  // digits after the point
    bool any = false;
    bool point = false;
    for (; p < end; ++p) {
        if (isScalarDigit(*p)) {
            any = true;
            if (point) ++frac;
            if (mant == 0 && *p == '0') continue;
            if (sig < 19) mant = mant * 10 + static_cast<std::uint64_t>(*p - '0');
            ++sig;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (decimals) *decimals = frac;
    if (!any) return 0.0;
    double v;
    if (sig <= 15 && frac <= 22) {
        // Both operands are exact doubles, so the one division rounds correctly.
        v = static_cast<double>(mant) / kScalarPow10[frac];
    } else {
        v = 0.0;
        std::from_chars(start, p, v, std::chars_format::fixed);
    }
    return neg ? -v : v;
}

std::int64_t julianDay(int year, int month, int day) {
    return daysFromCivil(year, month, day) + kJdnOfUnixEpoch;
}

bool civilDate(std::int64_t jdn, int& year, int& month, int& day) {
    if (jdn < 1721426 || jdn > 5373484) return false;  // 1.1.0001 .. 31.12.9999
    std::int64_t z = jdn - kJdnOfUnixEpoch + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return true;
}

bool validDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int dim = kDays[month - 1];
    if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) dim = 29;
    return day <= dim;
}

std::int64_t julianDayOfField(const char* b) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (!isScalarDigit(b[i])) return 0;
        v[i] = b[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    return validDate(y, m, d) ? julianDay(y, m, d) : 0;
}

std::int64_t julianDayOfDots(std::string_view text) {
    text = trim(text);
    int fragments[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int k = 0;
    char sep = 0;
    for (char c : text) {
        if (isScalarDigit(c)) {
            if (++digits[k] > 4) return 0;
            fragments[k] = fragments[k] * 10 + (c - '0');
        } else if ((c == '.' || c == '/' || c == '-') && k < 2 && digits[k] > 0 &&
                   (sep == 0 || sep == c)) {
            sep = c;
            ++k;
        } else {
            return 0;
        }
    }
    if (k != 2 || digits[0] > 2 || digits[1] > 2 || digits[2] != 4) return 0;
    if (!validDate(fragments[2], fragments[1], fragments[0])) return 0;
    return julianDay(fragments[2], fragments[1], fragments[0]);
}

void appendCompactDate(std::int64_t jdn, std::string& out) {
    int y, m, d;
    if (jdn == 0 || !civilDate(jdn, y, m, d)) {
        out.append(8, ' ');
        return;
    }
    char buf[8] = {static_cast<char>('0' + y / 1000),    static_cast<char>('0' + y / 100 % 10),
                   static_cast<char>('0' + y / 10 % 10), static_cast<char>('0' + y % 10),
                   static_cast<char>('0' + m / 10),      static_cast<char>('0' + m % 10),
                   static_cast<char>('0' + d / 10),      static_cast<char>('0' + d % 10)};
    out.append(buf, 8);
}

void appendStr(double value, int length, int decimals, std::string& out) {
    if (length <= 0) return;
    if (std::isfinite(value)) {
        const double a = std::fabs(value);
        for (int dec = decimals; dec >= 0; --dec) {
            // Fewer decimals only when the point and the digits after it do not fit.
            bool zero = false;
            std::string t = fixedText(a, dec, zero);
            if (t.empty()) break;
            const bool minus = value < 0 && !zero;
            const std::size_t total = t.size() + (minus ? 1 : 0);
            if (total <= static_cast<std::size_t>(length)) {
                out.append(static_cast<std::size_t>(length) - total, ' ');
                if (minus) out.push_back('-');
                out.append(t);
                return;
            }
        }
    }
    out.append(static_cast<std::size_t>(length), '*');
}

const std::array<unsigned char, 256>& upperTable866() {
    static const std::array<unsigned char, 256> t = caseTable(true);
    return t;
}

const std::array<unsigned char, 256>& lowerTable866() {
    static const std::array<unsigned char, 256> t = caseTable(false);
    return t;
}

void putNumericKey(double v, char* out) {
    if (v == 0) v = 0.0;  // -0 keys like 0
    auto bits = std::bit_cast<std::uint64_t>(v);
    bits = (bits >> 63) != 0 ? ~bits : (bits | (std::uint64_t{1} << 63));
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (56 - 8 * i));
}

}  // namespace lv::xbase::scalar
