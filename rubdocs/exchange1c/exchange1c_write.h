#pragma once
// The values of the exchange file as the export writes them, in Windows-1251, each put at `to`
// into room made beforehand (at most the room named for it) with `to` moved past it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/date.h"

namespace lv::rubdocs::ex1c {

// A total over many rows can pass what 64 bits of kopecks hold only in theory (92,000 rows of
// the widest amount); the sum is kept wider so that it is never wrong.
__extension__ using WideKopecks = __int128;

// The room of an amount: a sign, up to 37 digits of rubles (the widest total), a point and two
// digits of kopecks, with a few to spare.
inline constexpr std::size_t kAmountRoom = 44;
// The most bytes a whole number takes: a sign and 19 digits.
inline constexpr std::size_t kIntegerRoom = 20;

// An amount in its shortest form: "1500.5", "1500", "0.05", "-12.3". The one writer of amounts
// in the file, the documents' and the header's totals alike.
inline void writeExchangeAmount(char*& to, WideKopecks kopecks) {
    if (kopecks < 0) {
        *to++ = '-';
        kopecks = -kopecks;
    }
    const WideKopecks rubles = kopecks / 100;
    const int cents = static_cast<int>(kopecks % 100);
    char digits[48];
    int n = 0;
    WideKopecks r = rubles;
    // A sum of a year's documents may need the wide division; a document's amount never does.
    for (; r > static_cast<WideKopecks>(UINT64_MAX); r /= 10) {
        digits[n++] = static_cast<char>('0' + static_cast<int>(r % 10));
    }
    auto small = static_cast<std::uint64_t>(r);
    do {
        digits[n++] = static_cast<char>('0' + small % 10);
        small /= 10;
    } while (small > 0);
    while (n > 0) *to++ = digits[--n];
    if (cents == 0) return;
    *to++ = '.';
    *to++ = static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) *to++ = static_cast<char>('0' + cents % 10);
}

// A whole number in decimal, as std::to_string writes it.
inline void writeExchangeInteger(char*& to, std::int64_t v) {
    char digits[24];
    std::size_t n = sizeof digits;
    std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        digits[--n] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m > 0);
    if (v < 0) digits[--n] = '-';
    std::memcpy(to, digits + n, sizeof digits - n);
    to += sizeof digits - n;
}

// The room a date takes at most.
inline constexpr std::size_t kDateRoom = 32;

// A date as dd.mm.yyyy, nothing for an empty date; toDots() without its formatting machinery, for
// the three dates of each of a year's documents.
inline void writeExchangeDate(char*& to, Date d) {
    if (d.isNull()) return;
    const auto two = [&to](int v) {
        *to++ = static_cast<char>('0' + v / 10 % 10);
        *to++ = static_cast<char>('0' + v % 10);
    };
    two(d.day());
    *to++ = '.';
    two(d.month());
    *to++ = '.';
    const int year = d.year();
    if (year >= 0 && year <= 9999) {
        two(year / 100);
        two(year % 100);
    } else {
        const std::string y = d.toDots().substr(6);
        const std::size_t n = std::min(y.size(), kDateRoom - 6);
        std::memcpy(to, y.data(), n);
        to += n;
    }
}

// UTF-8 text in Windows-1251 as fromUtf8 converts it. A character never takes more bytes in
// Windows-1251 than in UTF-8: utf8.size() bytes of room are enough.
void writeInCp1251(char*& to, std::string_view utf8);

// A total's text: "0.00" while it is not above zero.
std::string exchangeTotalText(WideKopecks total);

}  // namespace lv::rubdocs::ex1c
