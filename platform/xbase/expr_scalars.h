#pragma once
// The scalar work of the xBase expressions, on raw DBF bytes: numbers read from right-aligned
// ASCII without the locale, dates as Julian day numbers, STR() formatting, upper and lower case
// of the DOS code page, and the sortable 8-byte form of numbers used by index keys.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lv::xbase::scalar {

// The number at the start of `text` after blanks: [+|-]digits[.digits]. Whatever follows ends
// it; no digits at all gives 0 (an empty numeric field). `decimals`, when given, receives the
// count of digits after the point.
double parseNumber(std::string_view text, int* decimals = nullptr);

// Julian day number of a date of the proleptic Gregorian calendar (1.1.2000 is 2451545). No
// check of the portions.
std::int64_t julianDay(int year, int month, int day);
// The portions of a Julian day number; false when the year lies outside 1..9999.
bool civilDate(std::int64_t jdn, int& year, int& month, int& day);
// A checked date: year 1..9999, month 1..12, a day that the month has.
bool validDate(int year, int month, int day);

// A date field's eight bytes "YYYYMMDD" as a Julian day number; 0 for blanks or anything that
// is not a valid date (an empty date).
std::int64_t julianDayOfField(const char* bytes8);
// "dd.mm.yyyy" (also d.m.yyyy, with "/" or "-" as separators, blanks around allowed); 0 when
// the text is no valid date.
std::int64_t julianDayOfDots(std::string_view text);
// Appends "YYYYMMDD", or eight blanks for 0 or a day outside the years 1..9999.
void appendCompactDate(std::int64_t jdn, std::string& out);

// Appends STR(value, length, decimals): right-aligned in exactly `length` characters, rounded
// half away from zero; when the number does not fit, fewer decimals are shown, and when even the
// whole-number portion does not fit the result is `length` asterisks.
void appendStr(double value, int length, int decimals, std::string& out);

// The 256-byte case tables of the DOS code page: Latin a-z and the basic Cyrillic а-я, as the
// other xBase programs for that code page have them (Ё Є Ї Ў and every other byte map to
// themselves).
const std::array<unsigned char, 256>& upperTable866();
const std::array<unsigned char, 256>& lowerTable866();

// Writes the sortable form of a number to out[0..8).
void putNumericKey(double v, char* out);

}  // namespace lv::xbase::scalar
