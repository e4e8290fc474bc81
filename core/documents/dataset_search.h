#pragma once
// Record search on any open dataset (DBF table or XML register), used by every document and
// directory form, the login check and the search dialog:
//
//   SearchRecord      equality search over one or more fields, with option bits for direction,
//                     start, letter case, "*"/"?" patterns and prefix match;
//   FindTextBackward  backwards substring search in one field (the search dialog's "find again").
//
// Both scan record by record in the dataset's active order with its controls frozen, and leave
// the dataset standing on the hit, or back on the record it stood on when nothing is found (also
// when the scan fails with an error).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/value.h"

namespace lv::core {

// Option bits of SearchRecord; 0 means forward from the current record, exact, case-sensitive.
using SearchOptions = std::uint32_t;
inline constexpr SearchOptions kSearchForward = 0x1;  // the default direction
inline constexpr SearchOptions kSearchBackward = 0x2;
inline constexpr SearchOptions kSearchFromCurrent = 0x4;  // the default start
inline constexpr SearchOptions kSearchFromFirst = 0x8;
inline constexpr SearchOptions kSearchFromLast = 0x10;
inline constexpr SearchOptions kSearchIgnoreCase = 0x20;
// Values are patterns: "*" any run of characters (also none), "?" any one character; the pattern
// must cover the whole field text.
inline constexpr SearchOptions kSearchPattern = 0x80;
// The field text is cut to the length of the value before comparing.
inline constexpr SearchOptions kSearchPrefix = 0x100;

// True when the options hold none of the refused pairs (8+0x10, 8+4, 0x10+4, 1+2, 1+0x10, 2+8).
bool SearchOptionsValid(SearchOptions options);

// Searches for the record whose fields (names separated by ";", e.g. "U;P", letter case ignored)
// hold the values, one value per field in the same order. The start record is compared first.
// True when a record matches: the dataset then stands on it.
//
// How a value is compared depends on its field (with kSearchPattern or kSearchPrefix every field
// is compared as text):
//   - a null value, or a value whose text is empty after removing trailing blanks, matches a null
//     field or a text/memo field that is empty;
//   - integer fields (Integer, Numeric without decimals) and float fields (Float, Numeric with
//     decimals): equal numbers; a text value is read as a number ("," or "." as the separator);
//   - date and date-time fields: the same day; a text value is read as dd.mm.yyyy, a number as
//     a day number from 30.12.1899, and the time of day is ignored;
//   - every other field: the texts with trailing blanks removed (leading blanks count), both
//     upper-cased (Latin and Cyrillic) with kSearchIgnoreCase.
//
// Raises lv::Error: "<dataset name>.SearchRecord options invalid" for a refused combination
// (before anything is done); the dataset's own missing-field error for an unknown name;
// "<dataset name>.SearchRecord: number of fields and values do not match"; and a clear text for
// a value that cannot be read as its field's number or date; "<dataset name>: таблица не
// открыта" on a closed dataset. None of them moves the dataset. A pending edit is posted first.
bool SearchRecord(data::Dataset& ds, std::string_view fields, const data::Value& value,
                  SearchOptions options = 0);
bool SearchRecord(data::Dataset& ds, std::string_view fields,
                  const std::vector<data::Value>& values, SearchOptions options = 0);

// Searches backwards for a record whose field contains the text (at its first position when
// atStart; letters of both upper-cased when ignoreCase), starting at the record before the
// current one when fromPrevious, otherwise at the last record. True when found: the dataset then
// stands on the hit. An empty text finds nothing. An unknown field raises the dataset's own
// missing-field error before anything moves.
bool FindTextBackward(data::Dataset& ds, std::string_view text, std::string_view fieldName,
                      bool fromPrevious, bool ignoreCase, bool atStart);

// The "*"/"?" pattern match of SearchRecord on UTF-8 text, by characters and case-sensitive.
// Runs in O(text * pattern) at worst, with no backtracking blow-up on any pattern. One object
// keeps a decoding buffer: do not share it between threads.
class WildcardPattern {
  public:
    explicit WildcardPattern(std::string_view pattern);
    bool matches(std::string_view text) const;

  private:
    // The pattern split at its stars; in a segment kAnyChar stands for "?".
    std::vector<std::u32string> segments_;
    mutable std::u32string buffer_;  // the decoded text, kept between calls
};

// One-off form of WildcardPattern.
bool MatchesWildcard(std::string_view pattern, std::string_view text);

}  // namespace lv::core
