#include "rubdocs/doc_text.h"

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

std::string charSlice(std::string_view utf8, std::size_t from, std::size_t count) {
    // A character is what the DOS code page makes one byte of (a character outside it, or an
    // invalid portion, becomes "?"). Only the slice goes through the code page: the characters
    // before it are counted, not converted.
    if (from < 1) return {};
    std::size_t at = 0;
    const auto pass = [&](std::size_t chars) {
        for (std::size_t n = 0; n < chars && at < utf8.size(); ++n) {
            at += static_cast<unsigned char>(utf8[at]) < 0x80 ? 1 : utf8::decode(utf8, at).size;
        }
    };
    pass(from - 1);
    if (at >= utf8.size()) return {};
    const std::size_t begin = at;
    pass(count);
    return toUtf8(fromUtf8(utf8.substr(begin, at - begin), CodePage::Cp866), CodePage::Cp866);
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
