#pragma once
// Breaks a long text into lines for a message box that does not wrap by itself, the way the
// salary-list summaries and error lists have always been broken (their users compare them with
// what they saw before, and the bank's operators read them in the register):
//
// - The text is scanned with a column counter that starts at 1 on every line and grows by one per
//   character, CR and LF included (a line is not a visual line: only the counter decides).
// - A break character outside quotes marks a break position just after it. A single or double
//   quote opens a quoted stretch that the same quote closes; nothing inside it is a break
//   position, so a quoted name is never split.
// - When the counter passes `maxColumns` and a break position lies after the start of the
//   current line, the line is cut after that position. `breakText` is inserted there unless
//   nothing but break characters and CR LF pairs follows up to the end of the text.
// - Nothing is removed: the next line starts right after the break position, with the counter
//   and the quotes starting again.
//
// Columns count characters of the UTF-8 text (an invalid byte counts as one), which is what the
// same rule counted on the one-byte code page the texts end up in.

#include <string>
#include <string_view>

namespace lv::plugins {

std::string wrapText(std::string_view text, std::string_view breakText, std::string_view breakChars,
                     int maxColumns);

}  // namespace lv::plugins
