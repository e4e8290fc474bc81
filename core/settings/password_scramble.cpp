/*
 * Turns a password into groups of four decimal digits and back, following the formula in the
 * header. ScramblePassword draws a random base and passes it to ScramblePasswordWithBase, which
 * converts the UTF-8 text to CP1251 and encodes one group per byte. UnscramblePassword recomputes
 * each key from the leading base and stops at the first group it cannot turn back into a byte.
 */
#include "core/settings/password_scramble.h"

#include <cstdio>
#include <random>

#include "platform/base/codepage.h"
#include "platform/base/error.h"

namespace lv::core {

namespace {

// Zero-pads to four digits. This only matches the reader's fixed four-character groups while the
// value stays within 0..9999, which the header's constants keep.
std::string fourDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", value);
    return buf;
}

// Positions start at 1, so the first character's key is base + 7. With base 1500 and position 2
// the key is 1514.
int key(int base, int position) {
    return base + kScrambleStep * position;
}

}  // namespace

std::string ScramblePasswordWithBase(std::string_view plain, int base) {
    const std::string bytes = fromUtf8(plain, CodePage::Cp1251);
    if (bytes.size() > kScrambleMaxBytes) {
        throw Error("Пароль длиннее " + std::to_string(kScrambleMaxBytes) + " символов");
    }
    std::string coded = fourDigits(base);
    int position = 0;
    for (const char c : bytes) {
        const int code = static_cast<unsigned char>(c);
        // Pre-incrementing position makes the first byte use position 1, as the reader does.
        // Example: base 1500, 'b' (98) at position 2 gives (1514 XOR 1568) + 1000 = 970 + 1000 =
        // 1970.
        coded += fourDigits((key(base, ++position) ^ (code << kScrambleShift)) + kScrambleOffset);
    }
    return coded;
}

std::string ScramblePassword(std::string_view plain) {
    // Seeded once per thread from random_device. Each call after that only draws a new base from
    // the same generator.
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> baseRange(kScrambleBaseMin, kScrambleBaseMax);
    return ScramblePasswordWithBase(plain, baseRange(generator));
}

std::string UnscramblePassword(std::string_view coded) {
    const auto number = [](std::string_view digits, int& value) {
        if (digits.empty()) return false;
        value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    int base = 0;
    // A first group that is missing, short or not all digits gives an empty password.
    if (!number(coded.substr(0, 4), base)) return {};
    std::string bytes;
    int position = 0;
    for (std::size_t at = 4; at < coded.size(); at += 4) {
        int group = 0;
        // substr past the end gives a short or empty view. An empty one or a non-digit stops the
        // loop, and a short all-digit group is still decoded.
        if (!number(coded.substr(at, 4), group)) break;
        const int shifted = (group - kScrambleOffset) ^ key(base, ++position);
        const int code = shifted >> kScrambleShift;
        // A negative value, or a code over 255, cannot come from a real byte. This is why a
        // damaged group ends the result instead of adding a wrong character.
        if (shifted < 0 || code > 255) break;
        bytes += static_cast<char>(code);
    }
    return toUtf8(bytes, CodePage::Cp1251);
}

}  // namespace lv::core
