#pragma once
// The one UTF-8 decoder. Text in memory is UTF-8, but some of it comes from outside (index
// files, zip entry names, folder listings, damaged tables), so every reader must take any bytes
// without crashing and agree on where a character ends.
//
// Valid means the shortest form of a scalar value: U+0000..U+10FFFF without the surrogates
// U+D800..U+DFFF. Everything else is invalid: overlong forms (C0 80, E0 80 80), encoded
// surrogates (ED A0 80), values past U+10FFFF (F4 90 80 80), lead bytes C0, C1 and F5..FF, a
// continuation byte 80..BF alone, and a sequence cut short by the end of the text or by a byte
// that cannot continue it.
//
// An invalid portion is the longest run at the position that could still begin a valid sequence
// (one byte when none could), the "maximal subpart" that Unicode recommends replacing by one
// U+FFFD. It never takes a byte that could start a character of its own, so the valid text after
// damage reads the same as without it, and it always takes at least one byte, so a loop over
// decode() ends. What an invalid portion becomes ('?' in a code page, a stand-in value per byte in
// a search, a refusal for a name) is the caller's choice.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lv::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
    char32_t ch;        // the character; kReplacement when !valid
    std::uint8_t size;  // bytes taken: 1..4 for a character, 1..3 for an invalid portion
    bool valid;
};

// The character or the invalid portion at s[i]; i must be inside s.
constexpr Decoded decode(std::string_view s, std::size_t i) noexcept {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char b0 = at(0);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need = 0;  // continuation bytes after the lead
    char32_t c = 0;
    // The second byte's range narrows for the leads whose full range would admit overlong forms,
    // surrogates or values past U+10FFFF (the table of well-formed sequences in Unicode ch. 3).
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0Fu;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {kReplacement, 1, false};
    }
    const std::size_t left = s.size() - i - 1;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto taken = static_cast<std::uint8_t>(k);
        if (k > left) return {kReplacement, taken, false};
        const unsigned char b = at(k);
        if (b < lo || b > hi) return {kReplacement, taken, false};
        lo = 0x80;
        hi = 0xBF;
        c = (c << 6) | (b & 0x3Fu);
    }
    return {c, static_cast<std::uint8_t>(need + 1), true};
}

// True when the whole text is valid UTF-8.
constexpr bool valid(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        if (!d.valid) return false;
        i += d.size;
    }
    return true;
}

// Writes the text one byte a character into `out`, until the text ends or `room` bytes are
// written: an ASCII byte as it is, which every single-byte code page of the program keeps (the
// fast path of most text), and any other character or invalid portion as the byte
// `byteOf(decoded)` returns, which returns -1 to stop the walk instead. The number of bytes
// written, or -1 when byteOf stopped it.
template <class ByteOf>
std::ptrdiff_t toSingleBytes(std::string_view s, char* out, std::size_t room, ByteOf byteOf) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size() && n < room;) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out[n++] = static_cast<char>(b);
            ++i;
            continue;
        }
        const Decoded d = decode(s, i);
        const int byte = byteOf(d);
        if (byte < 0) return -1;
        out[n++] = static_cast<char>(byte);
        i += d.size;
    }
    return static_cast<std::ptrdiff_t>(n);
}

}  // namespace lv::utf8
