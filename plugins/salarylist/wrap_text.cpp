/*
 * Breaks a text into lines by inserting break text at break positions, scanning it once, one UTF-8
 * character at a time. wrapText keeps the current line's start and the offset just after its last
 * break position outside quotes. When the column counter passes maxColumns and such a position
 * exists, it copies the line up to there. It then adds breakText unless onlyBreaksFollow finds
 * only break characters and CR LF pairs left.
 */
#include "plugins/salarylist/wrap_text.h"

#include <cstddef>

#include "platform/base/utf8.h"

namespace lv::plugins {

namespace {

bool isWrapBreakChar(std::string_view breakChars, char c) {
    return breakChars.find(c) != std::string_view::npos;
}

// True when from `at` to the end only break characters and CR LF pairs remain.
bool onlyBreaksFollow(std::string_view text, std::string_view breakChars, std::size_t at) {
    while (at < text.size()) {
        if (isWrapBreakChar(breakChars, text[at])) {
            ++at;
        } else if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            at += 2;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string wrapText(std::string_view text, std::string_view breakText, std::string_view breakChars,
                     int maxColumns) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t lineStart = 0;
    std::size_t pos = 0;
    // Byte offset just after the last break position of the current line; lineStart when none.
    std::size_t breakAfter = 0;
    char quote = 0;
    int column = 1;
    while (pos < text.size()) {
        const char c = text[pos];
        // c is the character's first byte, so quotes and break characters match only one-byte
        // characters, and each character counts as one column.
        pos += utf8::decode(text, pos).size;
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (isWrapBreakChar(breakChars, c)) {
            breakAfter = pos;
        }
        ++column;
        if (column > maxColumns && breakAfter > lineStart) {
            out.append(text.substr(lineStart, breakAfter - lineStart));
            if (!onlyBreaksFollow(text, breakChars, breakAfter)) out.append(breakText);
            lineStart = breakAfter;
            // The scan goes back to the cut, so characters already passed are counted again on the
            // new line.
            pos = breakAfter;
            quote = 0;
            column = 1;
        }
    }
    out.append(text.substr(lineStart));
    return out;
}

}  // namespace lv::plugins
