#include "rubdocs/doc_text.h"

#include "platform/base/codepage.h"
#include "platform/base/text.h"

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
    const std::string bytes = fromUtf8(utf8, CodePage::Cp866);
    if (from < 1 || from > bytes.size()) return {};
    return toUtf8(std::string_view(bytes).substr(from - 1, count), CodePage::Cp866);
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
