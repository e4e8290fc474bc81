#pragma once
// The lines of the client-bank exchange file and their code page.
//
// A line ends in CR LF, LF or a lone CR, as the writers of the format on every system put them;
// a last line without an end counts too. A line "key=value" has a key, the text before its first
// "="; a line without "=" has none. A document section runs from a line whose key is
// "СекцияДокумент" up to, not including, the next line that is exactly "КонецДокумента" (a blank
// after it does not close), or to the end of the file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"

namespace lv::rubdocs::ex1c {

// The text before the first "=", or nullopt for a line without one.
inline std::optional<std::string_view> exchangeLineKey(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return line.substr(0, eq);
}

// The lines of a file's bytes one at a time, numbered from 1.
class ExchangeLineReader {
  public:
    explicit ExchangeLineReader(std::string_view bytes) : bytes_(bytes) {}
    // The next line without its end; false after the last.
    bool next(std::string_view& line);
    // Where the next line starts (the size of the bytes after the last).
    std::size_t at() const { return at_; }
    // The number of the line next() gave last.
    std::size_t number() const { return number_; }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

// Every line of `bytes` into `out` (emptied first), each without its end.
void splitExchangeLines(std::string_view bytes, std::vector<std::string_view>& out);

// A document section found in the bytes: the number of its opening line, and the bytes of its
// lines [begin, end) after that line, without the closing line; `after` is where the bytes past
// the section (and its closing line) start.
struct SectionSpan {
    std::size_t openLine = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t after = 0;
};
// The next document section of the lines `reader` gives, its opening key and closing line as
// `open` and `close` spell them (in the file's code page); false when no section opens before
// the end of the bytes.
bool nextDocumentSection(ExchangeLineReader& reader, std::string_view open, std::string_view close,
                         SectionSpan& span);

// The code page of the file's text: DOS when a line before the first document section reads
// "Кодировка=DOS" (in either code page, letter case of "DOS" ignored), otherwise Windows.
CodePage exchangeFileCodePage(std::string_view bytes);

// The file's bytes as lines of UTF-8 text, without their line ends, decoded from the file's code
// page (exchangeFileCodePage).
std::vector<std::string> ExchangeFileLines(std::string_view bytes);

}  // namespace lv::rubdocs::ex1c
