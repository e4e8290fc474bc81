#pragma once
// Field values <-> the bytes of a DBF record.
//
//   C  text in the DOS code page, blank-padded; read with trailing blanks removed (leading blanks
//      kept), all blanks = null; a longer text is cut to the field's width.
//   N  right-aligned number with the declared decimals; read as Integer (no decimals) or Decimal;
//      blank = null; a number wider than the field raises lv::Error. A number read that would not
//      convert to kopecks exactly (more digits than 64 bits hold) is refused as damaged with an
//      lv::Error naming the field; with more than 9 declared decimals it reads as Float.
//   F  as N, read as Float.
//   D  YYYYMMDD; blank or zeros = null.
//   L  T/t/Y/y true, F/f/N/n false, anything else null.
// Memo and any other field type read as null.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/data/value.h"
#include "platform/xbase/dbf_structure.h"

namespace lv::xbase {

// True when every byte is a blank (space or NUL): most fields of a wide table are. Whole
// words OR-ed together without an early exit, the last word overlapping the one before, so
// that a field of any width costs a few loads and no loop over its bytes.
inline bool allBlank(const char* p, std::size_t n) {
    const auto load = [p]<typename W>(W, std::size_t at) {
        W w;
        std::memcpy(&w, p + at, sizeof w);
        return w;
    };
    if (n >= 16) {
        using Wide = std::uint64_t __attribute__((vector_size(16)));
        Wide seen = load(Wide{}, n - 16);
        for (std::size_t i = 0; i + 16 < n; i += 16) seen |= load(Wide{}, i);
        return ((seen[0] | seen[1]) & ~std::uint64_t{0x2020202020202020}) == 0;
    }
    if (n >= 8) {
        return ((load(std::uint64_t{}, 0) | load(std::uint64_t{}, n - 8)) &
                ~std::uint64_t{0x2020202020202020}) == 0;
    }
    if (n >= 4) {
        return ((load(std::uint32_t{}, 0) | load(std::uint32_t{}, n - 4)) & ~0x20202020u) == 0;
    }
    if (n >= 2) {
        return ((load(std::uint16_t{}, 0) | load(std::uint16_t{}, n - 2)) & 0xDFDFu) == 0;
    }
    return n == 0 || (static_cast<unsigned char>(p[0]) & 0xDF) == 0;
}

// The value of a field that is not blank.
data::Value decodeFilledField(const DbfField& f, const char* record);

// The value of the field in a record (record = deletion flag + fields). Blanks read as null in
// every type; that case, the most common one, costs no call.
inline data::Value decodeField(const DbfField& f, const char* record) {
    if (allBlank(record + f.offset, static_cast<std::size_t>(f.length))) return data::Value();
    return decodeFilledField(f, record);
}

// Writes the value into the field's bytes of the record. Raises lv::Error with a clear text when
// the value does not fit the field (a number too wide, text that is no number or date); the
// record is then unchanged.
void encodeField(const DbfField& f, const data::Value& v, char* record);

// encodeField(f, Value::text(utf8), record) without the value: the same bytes and the same
// errors, for writers that hold their texts as strings.
void encodeText(const DbfField& f, std::string_view utf8, char* record);

// The field's bytes for an empty value (blanks).
void clearField(const DbfField& f, char* record);

}  // namespace lv::xbase
