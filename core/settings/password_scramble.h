#pragma once
// The scrambled form of the passwords kept in readable files (the dial-up password in LVMain.ini,
// the FTP password in SPRMAIN): decimal digits in groups of four. The first group is a random
// base; each following group stands for one character (its CP1251 byte) of the password:
//
//     group(i) = ((base + kScrambleStep * i) XOR (byte << kScrambleShift)) + kScrambleOffset
//
// for the character at position i, counted from 1. It hides a password from a casual reader and
// is no cipher. The constants are chosen so that every group has exactly four digits for every
// password up to kScrambleMaxBytes bytes: base + step * i stays below 2^12 (1999 + 7 * 255 =
// 3784), byte << 4 stays below 2^12, so their XOR is below 4096 and a group lies in
// 1000..5095. A text scrambled with other constants cannot be read back.

#include <string>
#include <string_view>

namespace lv::core {

inline constexpr int kScrambleBaseMin = 1000;
inline constexpr int kScrambleBaseMax = 1999;
inline constexpr int kScrambleStep = 7;
inline constexpr int kScrambleShift = 4;
inline constexpr int kScrambleOffset = 1000;
inline constexpr std::size_t kScrambleMaxBytes = 255;

// The scrambled form of the UTF-8 password, with a fresh random base each time (an empty password
// gives the base alone). Throws lv::Error for a password over kScrambleMaxBytes bytes in CP1251.
std::string ScramblePassword(std::string_view plain);
// The same with a chosen base (kScrambleBaseMin..kScrambleBaseMax), for tests.
std::string ScramblePasswordWithBase(std::string_view plain, int base);

// The UTF-8 password back. Never fails: an empty text gives an empty password; a group that is
// not a number, or that gives no character, ends the result there; a short last group is read as
// far as it goes.
std::string UnscramblePassword(std::string_view coded);

}  // namespace lv::core
