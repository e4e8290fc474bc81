#pragma once
// Trimming, letter case and splitting of text, with fixed rules that never depend on the locale.
// Text is UTF-8 unless a function says it works on bytes (the ASCII case functions and the trims
// work on bytes, so they serve code-page text as well).
//
// The trims and split() return views into their argument: the argument must outlive the view.
// For a temporary (a field's text, an INI value) take the owning trimmed() / trimmedRight().

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

// ---- trimming

// The characters a trim removes. Each format keeps its own set: a fixed-width field is padded
// with blanks, an xBase field written by another program may be padded with zero bytes, an INI
// line may be indented with tabs. Taking the wrong set changes what a value reads as.
enum class Blanks {
    Space,       // ' ' only: the padding of fixed-width fields and of masks
    SpaceNul,    // ' ' and NUL: the padding of xBase fields
    SpaceTab,    // ' ' and '\t': INI lines, typed dates, versions
    Whitespace,  // ' ', '\t', '\r', '\n': numbers typed or read from files, XML values
    Control,     // every byte up to ' ': blanks and all control characters
};

constexpr bool isBlank(char c, Blanks set) {
    switch (set) {
        case Blanks::Space:
            return c == ' ';
        case Blanks::SpaceNul:
            return c == ' ' || c == '\0';
        case Blanks::SpaceTab:
            return c == ' ' || c == '\t';
        case Blanks::Whitespace:
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        case Blanks::Control:
            return static_cast<unsigned char>(c) <= ' ';
    }
    return false;
}

namespace detail {

// The 8 bytes at p with each blank of the set (Space or SpaceNul only) made zero; the other
// bytes are not zero.
inline std::uint64_t nonBlankBytes(const char* p, Blanks set) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    // With NULs allowed each blank is 0x20 or 0x00: clearing the 0x20 bit leaves nothing.
    return set == Blanks::Space ? w ^ kSpaces : w & ~kSpaces;
}

// Where in memory order the last byte of `w` that is not zero stands (w not zero).
inline std::size_t lastNonZeroByte(std::uint64_t w) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // The high bit of each byte that is not zero.
    const std::uint64_t marks = (((w & kLow7) + kLow7) | w) & ~kLow7;
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(63 - std::countl_zero(marks)) / 8;
    } else {
        return 7 - static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
}

}  // namespace detail

constexpr std::string_view trimLeft(std::string_view s, Blanks set = Blanks::Space) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i], set)) ++i;
    return s.substr(i);
}

// Reading a table trims every field it decodes, so this is on the hot path: a field that ends in
// text (a right-aligned number, a full account) costs one test, and a wide field is mostly
// padding, skipped eight bytes at a time; the word where the text ends tells where at once.
inline std::string_view trimRight(std::string_view s, Blanks set = Blanks::Space) {
    std::size_t n = s.size();
    if (n == 0 || !isBlank(s[n - 1], set)) return s;
    if (set == Blanks::Space || set == Blanks::SpaceNul) {
        for (; n >= 8; n -= 8) {
            const std::uint64_t text = detail::nonBlankBytes(s.data() + n - 8, set);
            if (text != 0) return s.substr(0, n - 8 + detail::lastNonZeroByte(text) + 1);
        }
    }
    while (n > 0 && isBlank(s[n - 1], set)) --n;
    return s.substr(0, n);
}

inline std::string_view trim(std::string_view s, Blanks set = Blanks::Space) {
    return trimLeft(trimRight(s, set), set);
}

inline std::string trimmed(std::string_view s, Blanks set = Blanks::Space) {
    return std::string(trim(s, set));
}

inline std::string trimmedRight(std::string_view s, Blanks set = Blanks::Space) {
    return std::string(trimRight(s, set));
}

// ---- letter case

// ASCII letters only; every other byte unchanged (so code-page text keeps its letters).
constexpr char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string upperAscii(std::string_view s);
std::string lowerAscii(std::string_view s);
// Equality without regard to the case of ASCII letters: how names (fields, index tags,
// keywords, template names) are matched.
bool equalNoCase(std::string_view a, std::string_view b);

// Latin and Cyrillic letters as the Windows code page pairs them: а-я, Ѐ-Џ (Ё, Є, І, Ї, Ў, ...)
// and Ґ; every other character unchanged.
constexpr char32_t upperChar(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c == 0x491) return 0x490;
    return c;
}
constexpr char32_t lowerChar(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x490) return 0x491;
    return c;
}
// UTF-8 text with upperChar / lowerChar applied; the text keeps its length in bytes, and bytes
// that are not valid UTF-8 stay as they are.
std::string upperUtf8(std::string_view utf8);
std::string lowerUtf8(std::string_view utf8);

// ---- characters of UTF-8 text

// Number of characters (code points); each invalid portion (see utf8.h) counts as one, as it
// shows as one U+FFFD.
std::size_t utf8Length(std::string_view utf8);
// The first `chars` characters, counted the same way; the whole text when it has no more.
std::string_view utf8Prefix(std::string_view utf8, std::size_t chars);
// Appends the UTF-8 form of one character; a surrogate or a value above U+10FFFF appends U+FFFD.
void appendUtf8(std::string& out, char32_t ch);

// ---- splitting

// The pieces between the separators: n separators give n + 1 pieces, empty ones included
// ("a;;b" gives "a", "", "b"; "" gives one empty piece).
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace lv
