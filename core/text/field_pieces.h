#pragma once
// A long text kept in several fixed-width fields of a row (names, bank names, the purpose of a
// payment) is joined back by one rule, which the document reader and the report templates share.

#include <cstddef>
#include <span>
#include <string>

namespace lv::core {

// The pieces joined back: a piece followed by others is padded with blanks to its full width
// (`widths[i]` characters), so that a blank at a cut survives whether the field kept it or not;
// the trailing blanks of the whole are removed. Empty trailing pieces add nothing.
std::string JoinPieces(std::span<const std::string> pieces, std::span<const std::size_t> widths);

}  // namespace lv::core
