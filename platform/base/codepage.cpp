#include "platform/base/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv {

namespace {

// Upper halves (bytes 0x80..0xFF) of the two code pages; the lower halves are ASCII.
constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80 А..З
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88 И..П
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90 Р..Ч
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98 Ш..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0 а..з
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8 и..п
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 shades, box
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8 box, blocks
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0 р..ч
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8 ш..я
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0 Ё ё Є є Ї ї Ў ў
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8 ° ∙ · √ № ¤ ■ nbsp
};

// 0x98 is unassigned in 1251; it maps to the C1 control U+0098 so that every byte round-trips.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80 Ђ Ѓ ‚ ѓ „ … † ‡
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88 € ‰ Љ ‹ Њ Ќ Ћ Џ
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90 ђ ‘ ’ “ ” • – —
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98 -- ™ љ › њ ќ ћ џ
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0 nbsp Ў ў Ј ¤ Ґ ¦ §
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8 Ё © Є « ¬ shy ® Ї
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0 ° ± І і ґ µ ¶ ·
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8 ё № є » ј Ѕ ѕ ї
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0 А..З
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8 И..П
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0 Р..Ч
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8 Ш..Я
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0 а..з
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8 и..п
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0 р..ч
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8 ш..я
};

// Substitutes for characters a code page may lack, sorted by the character. The substitute is
// looked up exactly in the target page (Ґ -> Г works in 866; • -> ∙ too); box drawing is handled
// apart.
struct Fit {
    char16_t from;
    char16_t to;
};
constexpr Fit kBestFit[] = {
    {0x00A0, ' '},    {0x00A6, '|'},    {0x00AB, '"'},    {0x00AD, '-'},    {0x00B7, '.'},
    {0x00BB, '"'},    {0x0401, 0x0415}, {0x0403, 0x0413}, {0x0404, 0x0415}, {0x0405, 'S'},
    {0x0406, 'I'},    {0x0407, 'I'},    {0x0408, 'J'},    {0x040C, 0x041A}, {0x040E, 0x0423},
    {0x0451, 0x0435}, {0x0453, 0x0433}, {0x0454, 0x0435}, {0x0455, 's'},    {0x0456, 'i'},
    {0x0457, 'i'},    {0x0458, 'j'},    {0x045C, 0x043A}, {0x045E, 0x0443}, {0x0490, 0x0413},
    {0x0491, 0x0433}, {0x2010, '-'},    {0x2011, '-'},    {0x2012, '-'},    {0x2013, '-'},
    {0x2014, '-'},    {0x2015, '-'},    {0x2018, '\''},   {0x2019, '\''},   {0x201A, '\''},
    {0x201B, '\''},   {0x201C, '"'},    {0x201D, '"'},    {0x201E, '"'},    {0x201F, '"'},
    {0x2022, 0x2219}, {0x2026, '.'},    {0x2039, '<'},    {0x203A, '>'},    {0x2212, '-'},
    {0x2219, 0x00B7},
};

constexpr bool bestFitSorted() {
    for (std::size_t i = 1; i < std::size(kBestFit); ++i) {
        if (kBestFit[i - 1].from >= kBestFit[i].from) return false;
    }
    return true;
}
static_assert(bestFitSorted());

// One byte's character, pre-encoded as UTF-8 for the decoding hot path.
struct Encoded {
    unsigned char len;
    char bytes[3];
};

struct Page {
    std::array<char32_t, 256> chars{};
    std::array<Encoded, 256> utf8{};
    // Upper-half characters sorted, for the reverse lookup.
    std::array<std::pair<char16_t, unsigned char>, 128> sorted{};
    // Direct reverse lookup of U+0400..U+045F (0 = not in the page).
    std::array<unsigned char, 0x60> cyrillic{};
};

constexpr Encoded encodeChar(char32_t c) {
    Encoded e{};
    if (c < 0x80) {
        e.len = 1;
        e.bytes[0] = static_cast<char>(c);
    } else if (c < 0x800) {
        e.len = 2;
        e.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        e.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        e.len = 3;
        e.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        e.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        e.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return e;
}

constexpr Page makePage(const char16_t (&high)[128]) {
    Page p;
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t c = b < 0x80 ? b : high[b - 0x80];
        p.chars[b] = c;
        p.utf8[b] = encodeChar(c);
    }
    for (unsigned i = 0; i < 128; ++i) {
        p.sorted[i] = {high[i], static_cast<unsigned char>(0x80 + i)};
        if (high[i] >= 0x400 && high[i] < 0x460) {
            p.cyrillic[high[i] - 0x400] = static_cast<unsigned char>(0x80 + i);
        }
    }
    std::sort(p.sorted.begin(), p.sorted.end());
    return p;
}

constexpr Page kCp866 = makePage(kCp866High);
constexpr Page kCp1251 = makePage(kCp1251High);

constexpr const Page& page(CodePage cp) {
    return cp == CodePage::Cp866 ? kCp866 : kCp1251;
}

static_assert(kCp866.chars[0x80] == 0x0410 && kCp1251.chars[0xC0] == 0x0410);
static_assert(kCp866.utf8[0xFC].len == 3 && kCp1251.utf8[0xB8].len == 2);

// Exact reverse lookup; 0 when the page lacks the character (NUL itself is handled by callers).
unsigned char exactByte(const Page& p, char32_t ch) {
    if (ch < 0x80) return static_cast<unsigned char>(ch);
    if (ch >= 0x400 && ch < 0x460) return p.cyrillic[ch - 0x400];
    auto it = std::lower_bound(p.sorted.begin(), p.sorted.end(), ch,
                               [](const auto& e, char32_t c) { return e.first < c; });
    return it != p.sorted.end() && it->first == ch ? it->second : 0;
}

bool isOneOf(char32_t ch, std::initializer_list<char32_t> list) {
    return std::find(list.begin(), list.end(), ch) != list.end();
}

unsigned char boxDrawingFit(char32_t ch) {
    if (isOneOf(ch, {0x2500, 0x2501, 0x2504, 0x2505, 0x2508, 0x2509, 0x254C, 0x254D, 0x2550, 0x2574,
                     0x2576, 0x2578, 0x257A, 0x257C, 0x257E})) {
        return '-';
    }
    if (isOneOf(ch, {0x2502, 0x2503, 0x2506, 0x2507, 0x250A, 0x250B, 0x254E, 0x254F, 0x2551, 0x2575,
                     0x2577, 0x2579, 0x257B, 0x257D, 0x257F})) {
        return '|';
    }
    return '+';
}

unsigned char byteOfPage(char32_t ch, const Page& p) {
    if (ch == 0) return 0;
    if (unsigned char b = exactByte(p, ch)) return b;
    if (ch >= 0x2500 && ch <= 0x257F) return boxDrawingFit(ch);
    auto it = std::lower_bound(std::begin(kBestFit), std::end(kBestFit), ch,
                               [](const Fit& f, char32_t c) { return f.from < c; });
    if (it != std::end(kBestFit) && it->from == ch) {
        if (unsigned char b = exactByte(p, it->to)) return b;
    }
    return '?';
}

std::string recode(std::string_view bytes, const std::array<unsigned char, 256>& table) {
    std::string out(bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = static_cast<char>(table[static_cast<unsigned char>(bytes[i])]);
    }
    return out;
}

std::array<unsigned char, 256> makeRecodeTable(const Page& from, const Page& to) {
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = byteOfPage(from.chars[b], to);
    return t;
}

}  // namespace

bool allAscii(std::string_view s) {
    // 8 bytes at a time: a high bit anywhere in the word means a non-ASCII byte.
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if ((w & 0x8080808080808080ULL) != 0) return false;
    }
    for (; n > 0; ++p, --n) {
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    }
    return true;
}

char32_t charOf(unsigned char byte, CodePage cp) {
    return page(cp).chars[byte];
}

unsigned char byteOf(char32_t ch, CodePage cp) {
    return byteOfPage(ch, page(cp));
}

std::string toUtf8(std::string_view bytes, CodePage cp) {
    if (allAscii(bytes)) return std::string(bytes);
    const Page& p = page(cp);
    // An upper-half byte is stored as 3 bytes from a table and the output moves on by its
    // length, without a branch on it (2 bytes of room at the end); runs of ASCII go 8 bytes at
    // a time.
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto* const in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto asciiWord = [&](std::size_t i, std::uint64_t& w) {
        if (i + 8 > n) return false;
        std::memcpy(&w, in + i, 8);
        return (w & kHigh) == 0;
    };
    std::size_t size = 0;
    for (std::size_t i = 0; i < n;) {
        std::uint64_t w;
        if (in[i] >= 0x80) {
            size += p.utf8[in[i++]].len;
        } else if (asciiWord(i, w)) {
            size += 8;
            i += 8;
        } else {
            ++size;
            ++i;
        }
    }
    std::string out(size + 2, '\0');
    char* o = out.data();
    for (std::size_t i = 0; i < n;) {
        std::uint64_t w;
        if (in[i] >= 0x80) {
            const Encoded& e = p.utf8[in[i++]];
            std::memcpy(o, e.bytes, 3);
            o += e.len;
        } else if (asciiWord(i, w)) {
            std::memcpy(o, &w, 8);
            o += 8;
            i += 8;
        } else {
            *o++ = static_cast<char>(in[i++]);
        }
    }
    out.resize(size);
    return out;
}

std::string fromUtf8(std::string_view utf8, CodePage cp) {
    if (allAscii(utf8)) return std::string(utf8);
    const Page& p = page(cp);
    // A byte a character: never more bytes than the text has.
    std::string out(utf8.size(), '\0');
    const auto n = utf8::toSingleBytes(utf8, out.data(), out.size(), [&](const utf8::Decoded& d) {
        return d.valid ? int{byteOfPage(d.ch, p)} : int{'?'};
    });
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string cp866ToCp1251(std::string_view bytes) {
    static const auto table = makeRecodeTable(kCp866, kCp1251);
    return recode(bytes, table);
}

namespace {

using Bytes16 = unsigned char __attribute__((vector_size(16)));

// Sixteen bytes of DOS text into Windows-1251. The two pages hold the Russian letters other
// than Ё and ё in two runs each, at fixed distances (А..п 0x80..0xAF -> 0xC0..0xEF, р..я
// 0xE0..0xEF -> 0xF0..0xFF), and ASCII alike: those sixteen at once by arithmetic, the few other
// bytes (ё, №, box drawing) then one by one from the table.
void recode16(const char* from, char* to, const std::array<unsigned char, 256>& table) {
    Bytes16 b;
    std::memcpy(&b, from, sizeof b);
    const auto toP = (b >= 0x80) & (b <= 0xAF);
    const auto rToYa = (b >= 0xE0) & (b <= 0xEF);
    const auto other = (b >= 0x80) & ~toP & ~rToYa;
    const Bytes16 shift = (reinterpret_cast<const Bytes16&>(toP) & 0x40) |
                          (reinterpret_cast<const Bytes16&>(rToYa) & 0x10);
    const Bytes16 out = b + shift;
    std::memcpy(to, &out, sizeof out);
    std::uint64_t halves[2];
    std::memcpy(halves, &other, sizeof halves);
    for (int h = 0; h < 2; ++h) {
        // Each byte of `left` is 0xFF where the table is needed.
        for (std::uint64_t left = halves[h]; left != 0;) {
            const int bit = std::countr_zero(left);
            const int at = h * 8 + bit / 8;
            to[at] = static_cast<char>(table[static_cast<unsigned char>(from[at])]);
            left &= ~(std::uint64_t{0xFF} << bit);
        }
    }
}

}  // namespace

char* writeCp866AsCp1251(std::string_view bytes, char* to) {
    static const auto table = makeRecodeTable(kCp866, kCp1251);
    const char* from = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 16; from += 16, to += 16, n -= 16) recode16(from, to, table);
    for (; n > 0; ++from, ++to, --n) {
        *to = static_cast<char>(table[static_cast<unsigned char>(*from)]);
    }
    return to;
}

void appendCp866AsCp1251(std::string& out, std::string_view bytes) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    writeCp866AsCp1251(bytes, out.data() + start);
}

std::string cp1251ToCp866(std::string_view bytes) {
    static const auto table = makeRecodeTable(kCp1251, kCp866);
    return recode(bytes, table);
}

std::u32string charsOutside(std::string_view utf8, CodePage cp, std::size_t limit) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size() && out.size() < limit;) {
        const utf8::Decoded d = utf8::decode(utf8, i);
        i += d.size;
        const char32_t ch = d.valid ? d.ch : utf8::kReplacement;
        if (charOf(byteOf(ch, cp), cp) != ch && out.find(ch) == std::u32string::npos) {
            out += ch;
        }
    }
    return out;
}

std::string charsOutsideText(std::string_view utf8, CodePage cp) {
    std::string out;
    for (const char32_t ch : charsOutside(utf8, cp)) {
        if (!out.empty()) out += ' ';
        appendUtf8(out, ch);
    }
    return out;
}

}  // namespace lv
