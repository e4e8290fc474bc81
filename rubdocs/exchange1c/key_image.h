#pragma once
// The keys of documents (a few numbers and texts) as compact byte images, for sets that hold a
// year of keys (ByteImageSet): the load's duplicate test and the export's. Each field has one
// image and no image is the beginning of another, so two keys of the same fields have equal
// images exactly when every field is equal.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace lv::xbase {
class DbfTable;
}

namespace lv::rubdocs {

// The most bytes a number takes.
inline constexpr std::size_t kKeyNumberRoom = 10;

// A number in as few bytes as it needs: seven bits a byte, the high bit set on all but the last
// (negative numbers zigzagged to small positive ones first).
inline char* putKeyNumber(char* out, std::int64_t v) {
    auto u = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    while (u >= 0x80) {
        *out++ = static_cast<char>((u & 0x7F) | 0x80);
        u >>= 7;
    }
    *out++ = static_cast<char>(u);
    return out;
}

inline std::uint64_t loadEight(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Each of the eight bytes is a digit: its high half 3, and its low half not above 9 (adding 6
// leaves the high half as it is).
inline bool eightDigits(std::uint64_t w) {
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t kThrees = 0x3030303030303030ULL;
    return (w & kHigh) == kThrees && ((w + 0x0606060606060606ULL) & kHigh) == kThrees;
}

// The longest text that takes the short forms below.
inline constexpr std::size_t kShortKeyText = 0x7E;

// The most bytes a text of `size` bytes takes.
constexpr std::size_t keyTextRoom(std::size_t size) {
    return size <= kShortKeyText ? 1 + size : 1 + kKeyNumberRoom + size;
}

// A text: its length (below 0x7F), then its bytes; a text of digits alone (accounts, BICs) as
// its length with the high bit set, then two digits a byte, which halves the memory a year of
// keys takes; a longer text as 0x7F, its length as a number, its bytes. The first byte tells
// the forms apart.
inline char* putKeyText(char* out, std::string_view text) {
    if (text.size() > kShortKeyText) {
        *out++ = 0x7F;
        out = putKeyNumber(out, static_cast<std::int64_t>(text.size()));
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    const char* const p = text.data();
    const std::size_t n = text.size();
    bool digits = n > 0;
    std::size_t i = 0;
    for (; digits && i + 8 <= n; i += 8) digits = eightDigits(loadEight(p + i));
    for (; digits && i < n; ++i) digits = p[i] >= '0' && p[i] <= '9';
    if (!digits) {
        *out++ = static_cast<char>(n);
        std::memcpy(out, p, n);
        return out + n;
    }
    *out++ = static_cast<char>(0x80 | n);
    i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8, out += 4) {
            // The digits' values; each pair into one byte; the pairs' bytes side by side.
            const std::uint64_t d = loadEight(p + i) - 0x3030303030303030ULL;
            std::uint64_t t = ((d << 4) | (d >> 8)) & 0x00FF00FF00FF00FFULL;
            t = (t | (t >> 8)) & 0x0000FFFF0000FFFFULL;
            t = (t | (t >> 16)) & 0xFFFFFFFFULL;
            const auto four = static_cast<std::uint32_t>(t);
            std::memcpy(out, &four, sizeof four);
        }
    }
    for (; i + 1 < n; i += 2) *out++ = static_cast<char>((p[i] - '0') << 4 | (p[i + 1] - '0'));
    if (i < n) *out++ = static_cast<char>((p[i] - '0') << 4);
    return out;
}

// The room a document's key takes at most (putDocumentKey).
constexpr std::size_t documentKeyRoom(std::initializer_list<std::string_view> texts) {
    std::size_t room = 1 + 3 * kKeyNumberRoom;
    for (std::string_view t : texts) room += keyTextRoom(t.size());
    return room;
}

// A document's key: a mark of which of the number, the date (its Delphi day) and the amount (in
// kopecks) are there, those that are, then the texts. Returns the end of what was written.
inline char* putDocumentKey(char* out, const std::optional<std::int64_t>& number,
                            const std::optional<std::int64_t>& day,
                            const std::optional<std::int64_t>& kopecks,
                            std::initializer_list<std::string_view> texts) {
    char* at = out + 1;
    char flags = 0;
    for (const auto& [value, flag] :
         {std::pair{&number, 1}, std::pair{&day, 2}, std::pair{&kopecks, 4}}) {
        if (*value) {
            flags = static_cast<char>(flags | flag);
            at = putKeyNumber(at, **value);
        }
    }
    *out = flags;
    for (std::string_view t : texts) at = putKeyText(at, t);
    return at;
}

// A key field read straight from its bytes in the record, for a pass over every row of a table:
// Read with what the table's value() gives (asDecimal(decimals).units of a number,
// asDate().delphiDay() of a date), Null where value() is null, Other where the bytes are not in
// the plain form (anything but blanks, a sign, digits and one point; a date of eight digits),
// which the caller reads through value().
struct PlainKeyField {
    enum Kind { Null, Read, Other } kind = Other;
    std::int64_t value = 0;
};
// A numeric field of `decimals` places (up to 3).
PlainKeyField PlainKeyNumber(std::string_view raw, int decimals);
PlainKeyField PlainKeyDate(std::string_view raw);

// A field of the current record of `table` as a key reads it: a number's units at `scale` places
// (value().asDecimal(scale): asInteger() at 0, the kopecks of asMoney() at 2) or, with scale < 0,
// a date's Delphi day; nullopt where the value is null (a date: or no date). From the record's
// bytes where they are in the plain form, else through value(): the same values, and the same
// failures.
std::optional<std::int64_t> RecordKeyField(const xbase::DbfTable& table, int field, int scale);

}  // namespace lv::rubdocs
