#include "rubdocs/directories/doc_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv::rubdocs {

std::string withoutBlanks(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        if (c != ' ') r.push_back(c);
    }
    return r;
}

std::size_t charCount(std::string_view utf8) {
    return utf8Length(utf8);
}

std::size_t charsAfter(std::string_view utf8, std::size_t at, std::size_t count) {
    const auto* const s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    // A character takes a byte at least: no more bytes left than characters wanted is the end.
    if (at >= size || size - at <= count) return size;
    std::size_t n = 0;
    while (n < count && at < size) {
        const unsigned char b = s[at];
        if (b < 0x80) {
            // Eight ASCII characters at once, as long as all of them are wanted.
            if (count - n >= 8 && size - at >= 8) {
                std::uint64_t w;
                std::memcpy(&w, s + at, 8);
                if ((w & 0x8080808080808080u) == 0) {
                    n += 8;
                    at += 8;
                    continue;
                }
            }
            ++at;
        } else if (b >= 0xC2 && b <= 0xDF && at + 1 < size && (s[at + 1] & 0xC0) == 0x80) {
            at += 2;  // Cyrillic and the rest of the two-byte characters
        } else {
            at += utf8::decode(utf8, at).size;
        }
        ++n;
    }
    return std::min(at, size);
}

namespace {

// True when the DOS code page holds every character of the text, which its conversion then
// leaves as it is: ASCII, the Russian letters and "№", what nearly every text of a document
// holds. False may be said of a text the page holds too (its box-drawing signs).
bool heldByDosPage(std::string_view utf8) {
    const auto* const s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= size) return false;
        const unsigned char c = s[i + 1];
        if (b == 0xE2 && c == 0x84 && i + 2 < size && s[i + 2] == 0x96) {  // "№"
            i += 3;
            continue;
        }
        // А-Я, а-п and Ё (U+0410..U+043F, U+0401); р-я and ё (U+0440..U+044F, U+0451).
        const bool russian = b == 0xD0   ? (c >= 0x90 && c <= 0xBF) || c == 0x81
                             : b == 0xD1 ? (c >= 0x80 && c <= 0x8F) || c == 0x91
                                         : false;
        if (!russian) return false;
        i += 2;
    }
    return true;
}

}  // namespace

std::string charSlice(std::string_view utf8, std::size_t from, std::size_t count) {
    // Only the slice goes through the code page: the characters before it are counted, not
    // converted.
    if (from < 1) return {};
    const std::size_t begin = charsAfter(utf8, 0, from - 1);
    if (begin >= utf8.size()) return {};
    const std::size_t end = charsAfter(utf8, begin, count);
    const std::string_view slice = utf8.substr(begin, end - begin);
    if (heldByDosPage(slice)) return std::string(slice);
    return toUtf8(fromUtf8(slice, CodePage::Cp866), CodePage::Cp866);
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<long long> digitsValue(std::string_view s) {
    if (!allDigits(s) || s.size() > 18) return std::nullopt;
    long long v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

bool isBlankDateText(std::string_view s) {
    const std::string_view r = trimRight(s);
    return r.empty() || r == "  .  ." || r == "00.00.0000";
}

}  // namespace lv::rubdocs
