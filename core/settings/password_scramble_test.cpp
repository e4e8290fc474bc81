/*
 * Checks the scrambler against its stated rules. Every password length from 0 to kScrambleMaxBytes
 * reads back and uses only four-digit groups, and the extreme base with byte 255 still fits. An
 * over-long password throws. Two scramblings of one password differ yet both read back. Damaged
 * texts give exactly the characters readable before the damage.
 */
#include "core/settings/password_scramble.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/base/codepage.h"
#include "platform/base/error.h"

namespace lv::core {
namespace {

TEST(PasswordScramble, RandomPasswordsUpTo255BytesRoundTripInFourDigitGroups) {
    std::mt19937 rng(20261213);
    for (std::size_t length = 0; length <= kScrambleMaxBytes; ++length) {
        std::string bytes(length, '\0');
        // Bytes 1..255 only, so no password holds a NUL and every byte value can occur.
        for (char& c : bytes) c = static_cast<char>(rng() % 255 + 1);
        const std::string plain = toUtf8(bytes, CodePage::Cp1251);
        const std::string a = ScramblePassword(plain);
        // The expected length is taken from the CP1251 form of plain, not from length. One group
        // per byte plus the base group.
        ASSERT_EQ(a.size(), 4 * (fromUtf8(plain, CodePage::Cp1251).size() + 1)) << length;
        for (std::size_t at = 0; at < a.size(); at += 4) {
            // A leading '0' would mean a group below 1000, which the offset and constants are
            // meant to exclude.
            ASSERT_NE(a[at], '0') << "group " << a.substr(at, 4) << " of length " << length;
        }
        ASSERT_EQ(UnscramblePassword(a), plain) << length;
    }
    // Every group of the extreme values (highest base, byte 255 at position 255) has four digits.
    const std::string extreme = ScramblePasswordWithBase(
        toUtf8(std::string(kScrambleMaxBytes, '\xFF'), CodePage::Cp1251), kScrambleBaseMax);
    EXPECT_EQ(extreme.size(), 4 * (kScrambleMaxBytes + 1));
    EXPECT_THROW(ScramblePassword(std::string(kScrambleMaxBytes + 1, 'a')), Error);
}

TEST(PasswordScramble, TwoScramblingsDifferAndBothReadBack) {
    const std::string plain = "Пароль 1";
    std::string a = ScramblePassword(plain);
    std::string b = ScramblePassword(plain);
    // Bases are drawn from only 1000 values, so two scramblings can coincide. Up to five redraws
    // make a false failure very unlikely.
    for (int i = 0; i < 5 && a == b; ++i) b = ScramblePassword(plain);
    EXPECT_NE(a, b);
    EXPECT_EQ(UnscramblePassword(a), plain);
    EXPECT_EQ(UnscramblePassword(b), plain);
    // An empty password is just the four-digit base.
    EXPECT_EQ(ScramblePassword("").size(), 4u);
    EXPECT_EQ(UnscramblePassword(ScramblePassword("")), "");
}

TEST(PasswordScramble, DamagedTextsGiveWhatCanBeRead) {
    const std::string coded = ScramblePasswordWithBase("abc", 1234);
    // a: (1234 + 7) ^ (97 << 4) = 1241 ^ 1552 = 713, plus the offset 1000.
    EXPECT_EQ(coded.substr(0, 8), "12341713");
    struct Case {
        std::string coded;
        std::string plain;
    };
    const Case cases[] = {
        {"", ""},
        {"12", ""},
        {"abcd1713", ""},
        {coded.substr(0, 12), "ab"},
        {coded.substr(0, 8) + "x" + coded.substr(9), "a"},  // a group that is not a number
        {coded + "9", "abc"},                               // a short last group gives nothing
        {"1234" + std::string("9999"), ""},                 // no character from that group
    };
    // For "1234" followed by "9999", 8999 XOR 1241 keeps the 8192 bit, so the code is at least 512
    // and over 255, and the reader stops. "abcd1713" fails already at the base group.
    for (const Case& c : cases) EXPECT_EQ(UnscramblePassword(c.coded), c.plain) << c.coded;
}

}  // namespace
}  // namespace lv::core
