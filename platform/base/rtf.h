#pragma once
// A reader of rich-text (RTF) documents as the bank writes its statements, receipts and letters:
// the text with its paragraphs, line breaks, tabs and table cells, in UTF-8, or as simple HTML
// for a read-only text view (bold, italic and underline kept, everything else dropped).
//
// What it understands: groups, \ansicpg (1251 and 866 decoded through the code-page tables,
// any other page read as Latin-1), the font table's \fcharset (204 Windows Cyrillic, 255 DOS),
// \'xx, \uN with its fallback characters counted by \ucN, \par, \line, \tab, \cell, \row, the
// named punctuation (\emdash, \ldblquote, ...), \binN, and the destinations that hold no text
// of the document (\*, font and colour tables, style sheet, info, pictures, objects, headers
// and footers, field instructions, ...), which are skipped.
//
// Input comes from outside, so reading is bounded and never fails: a truncated file or
// unbalanced braces give the text read so far, nesting deeper than maxDepth keeps the state of
// the deepest group, and the output stops at maxOutput bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace lv {

struct RtfLimits {
    std::size_t maxDepth = 256;  // groups tracked; deeper groups share the last state
    std::size_t maxOutput =
        64 * 1024 * 1024;  // bytes of text produced (UTF-8, before HTML escaping)
};

// True when the bytes start (after blanks) with "{\rtf": what a reader expects of an RTF file.
bool looksLikeRtf(std::string_view bytes);

// The document's text in UTF-8; paragraphs and line breaks end in '\n', tabs and table cells
// give '\t'.
std::string rtfToText(std::string_view rtf, const RtfLimits& limits = {});

// The document as an HTML page for a text view: the text escaped in one <pre> block, runs in
// bold, italic or underline in <b>, <i>, <u>.
std::string rtfToHtml(std::string_view rtf, const RtfLimits& limits = {});

// Plain UTF-8 text as the same kind of page (escaped, in one <pre> block).
std::string textToHtml(std::string_view utf8);

// `&`, `<`, `>` and `"` replaced by their HTML entities.
std::string escapeHtml(std::string_view utf8);

}  // namespace lv
