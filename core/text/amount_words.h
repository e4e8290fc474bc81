#pragma once
// Amounts in Russian words, as payment documents print them: the words of a whole number with
// the right gender and form of the unit after it, rubles and kopecks, and whole units with
// hundredths written as a fraction over 100.
//
// Amounts arrive as floating-point numbers (report expressions) or as Money. Two cases the
// printed forms never meet are settled here:
//  - a negative amount is written as the words of its absolute value preceded by "минус"
//    ("Минус один рубль 00 копеек"), so the sign is never lost silently;
//  - hundredths that round up to 100 (a fraction of 0.995 or more that is not a whole amount of
//    kopecks) carry into the whole-number portion: 1.9999 is "Два рубля 00 копеек" and "Два
//    00/100".
// Values whose whole-number portion reaches 10^18, infinities and NaN raise lv::Error.

#include <cstdint>
#include <string>

#include "platform/base/money.h"

namespace lv::core {

enum class Gender { Masculine, Feminine };

// The three forms of a unit, used after numbers ending in 0, 5 to 9 or 11 to 19 (many), in 1
// (one), and in 2 to 4 (few): {"рублей", "рубль", "рубля"}. A form is appended exactly as
// given: the magnitudes carry their blank ("тысяча "), a closing unit such as "рубль" none.
struct UnitForms {
    std::string many;
    std::string one;
    std::string few;
};

// The words of a whole number, each followed by one blank, then the unit's form ("двадцать один
// рубль"); the empty text for 0. An empty unit adds nothing ("двадцать один ").
std::string NumberWords(std::uint64_t n, const UnitForms& unit, Gender gender);

// The words of the whole-number portion of the value, lower case, each followed by a blank, no
// unit; the empty text for 0 (and for any value whose whole-number portion is 0).
std::string NumberToStr(double value);

// Rubles and kopecks in words, first letter upper case: 21.05 "Двадцать один рубль 05 копеек",
// 0.5 "Ноль рублей 50 копеек".
std::string RubToStr(double value);
std::string RubToStr(Money amount);

// The words of the whole-number portion, two blanks, and the hundredths over 100, first letter
// upper case: 1234.5 "Одна тысяча двести тридцать четыре  50/100"; 0.07 " 07/100".
std::string CurrencyInWord(double value);
std::string CurrencyInWord(Money amount);

// The kopeck word after a number of kopecks 0..99: "копейка", "копейки", "копеек".
std::string KopeckWord(int kopecks);

}  // namespace lv::core
