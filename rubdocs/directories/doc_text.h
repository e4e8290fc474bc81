#pragma once
// Text helpers of the document fields. Field widths and positions count characters of the DOS
// code page, one byte each, so slicing goes through that code page rather than UTF-8 bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lv::rubdocs {

// Blanks removed everywhere (trims are in platform/base/text.h).
std::string withoutBlanks(std::string_view s);

// Number of characters.
std::size_t charCount(std::string_view utf8);
// Characters from the 1-based position `from` on, at most `count` of them (as Delphi's Copy). A
// character is what the DOS code page keeps as one byte: one outside the page, or a damaged byte,
// counts as one and comes out as "?".
std::string charSlice(std::string_view utf8, std::size_t from,
                      std::size_t count = std::string::npos);
// Where the text stands `count` characters (as charSlice counts them) after byte `at`, at most
// its end; `at` must stand at the start of a character.
std::size_t charsAfter(std::string_view utf8, std::size_t at, std::size_t count);

// A non-empty run of ASCII digits as a number; nullopt for anything else (signs, blanks, letters,
// more than 18 digits).
std::optional<long long> digitsValue(std::string_view s);
bool allDigits(std::string_view s);

// "", "  .  .    " (an empty date mask, also with its trailing blanks dropped as a table field
// reads it) or "00.00.0000".
bool isBlankDateText(std::string_view s);

}  // namespace lv::rubdocs
