#include "rubdocs/doc_text.h"

#include <algorithm>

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
    for (std::size_t n = 0; n < count && at < utf8.size(); ++n) {
        at += static_cast<unsigned char>(utf8[at]) < 0x80 ? 1 : utf8::decode(utf8, at).size;
    }
    return std::min(at, utf8.size());
}

std::string charSlice(std::string_view utf8, std::size_t from, std::size_t count) {
    // Only the slice goes through the code page: the characters before it are counted, not
    // converted.
    if (from < 1) return {};
    const std::size_t begin = charsAfter(utf8, 0, from - 1);
    if (begin >= utf8.size()) return {};
    const std::size_t end = charsAfter(utf8, begin, count);
    return toUtf8(fromUtf8(utf8.substr(begin, end - begin), CodePage::Cp866), CodePage::Cp866);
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
