#include "platform/base/text.h"

#include "platform/base/utf8.h"

namespace lv {

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperAscii(c);
    return out;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

namespace {

// Changes the case in place. Every letter that changes is ASCII or a two-byte sequence with a
// lead byte 0xD0..0xD2 (U+0400..U+04BF) whose pair has the same length, so the text keeps its
// size; searches upper-case every row they read, so no other sequence is decoded.
template <char32_t (*Convert)(char32_t), char (*ConvertAscii)(char)>
std::string changeCase(std::string_view utf8) {
    std::string s(utf8);
    auto* p = reinterpret_cast<unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            p[i] = static_cast<unsigned char>(ConvertAscii(static_cast<char>(b)));
            continue;
        }
        if (i + 1 >= n || b < 0xD0 || b > 0xD2) continue;
        const unsigned char c = p[i + 1];
        if (c < 0x80 || c > 0xBF) continue;
        const char32_t cp = (static_cast<char32_t>(b & 0x1F) << 6) | (c & 0x3F);
        const char32_t to = Convert(cp);
        if (to != cp) {
            p[i] = static_cast<unsigned char>(0xC0 | (to >> 6));
            p[i + 1] = static_cast<unsigned char>(0x80 | (to & 0x3F));
        }
        ++i;
    }
    return s;
}

}  // namespace

std::string upperUtf8(std::string_view utf8) {
    return changeCase<upperChar, upperAscii>(utf8);
}

std::string lowerUtf8(std::string_view utf8) {
    return changeCase<lowerChar, lowerAscii>(utf8);
}

std::size_t utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); i += utf8::decode(utf8, i).size) ++n;
    return n;
}

std::string_view utf8Prefix(std::string_view utf8, std::size_t chars) {
    std::size_t i = 0;
    for (; i < utf8.size() && chars > 0; --chars) i += utf8::decode(utf8, i).size;
    return utf8.substr(0, i);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

void appendUtf8(std::string& out, char32_t ch) {
    if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) ch = 0xFFFD;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

}  // namespace lv
