#include "rubdocs/exchange1c/exchange1c_lines.h"

#include <array>
#include <cstring>

#include "platform/base/text.h"
#include "rubdocs/exchange1c/exchange1c_keys.h"

namespace lv::rubdocs::ex1c {

bool ExchangeLineReader::next(std::string_view& line) {
    if (at_ >= bytes_.size()) return false;
    const char* const from = bytes_.data() + at_;
    const std::size_t left = bytes_.size() - at_;
    const void* lf = std::memchr(from, '\n', left);
    std::size_t stop =
        lf == nullptr ? left : static_cast<std::size_t>(static_cast<const char*>(lf) - from);
    std::size_t skip = lf == nullptr ? 0 : 1;
    // A CR before the LF ends the line there: as the CR of a CR LF, or alone.
    if (const void* cr = std::memchr(from, '\r', stop); cr != nullptr) {
        const auto at_cr = static_cast<std::size_t>(static_cast<const char*>(cr) - from);
        skip = at_cr + 1 == stop && lf != nullptr ? 2 : 1;
        stop = at_cr;
    }
    line = std::string_view(from, stop);
    at_ += stop + skip;
    ++number_;
    return true;
}

void splitExchangeLines(std::string_view bytes, std::vector<std::string_view>& out) {
    out.clear();
    ExchangeLineReader reader(bytes);
    std::string_view line;
    while (reader.next(line)) out.push_back(line);
}

bool nextDocumentSection(ExchangeLineReader& reader, std::string_view open, std::string_view close,
                         SectionSpan& span) {
    std::string_view line;
    while (reader.next(line)) {
        const auto key = exchangeLineKey(line);
        if (!key || *key != open) continue;
        span.openLine = reader.number();
        span.begin = reader.at();
        span.end = span.begin;
        while (reader.next(line) && line != close) span.end = reader.at();
        span.after = reader.at();
        return true;
    }
    return false;
}

namespace {

// The header says "Кодировка=DOS", written in the DOS or in the Windows code page.
bool headerSaysDos(std::string_view bytes) {
    const std::array<CodePage, 2> pages{CodePage::Cp866, CodePage::Cp1251};
    std::array<std::string, 2> encodingKeys, sectionKeys;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        encodingKeys[i] = fromUtf8(kEncodingKey, pages[i]);
        sectionKeys[i] = fromUtf8(kSectionOpen, pages[i]);
    }
    // Only the lines before the first document section are looked at.
    ExchangeLineReader reader(bytes);
    std::string_view line;
    while (reader.next(line)) {
        const auto key = exchangeLineKey(line);
        if (!key) continue;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (*key == sectionKeys[i]) return false;
            if (*key == encodingKeys[i] &&
                equalNoCase(trim(line.substr(key->size() + 1), Blanks::Whitespace), "DOS")) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

CodePage exchangeFileCodePage(std::string_view bytes) {
    return headerSaysDos(bytes) ? CodePage::Cp866 : CodePage::Cp1251;
}

std::vector<std::string> ExchangeFileLines(std::string_view bytes) {
    // Both code pages keep CR and LF as they are, so the text is split after it is decoded.
    const std::string text = toUtf8(bytes, exchangeFileCodePage(bytes));
    std::vector<std::string_view> split;
    splitExchangeLines(text, split);
    return std::vector<std::string>(split.begin(), split.end());
}

}  // namespace lv::rubdocs::ex1c
