/*
 * Turns a stored bank document into the text and HTML the viewer shows, and splits a text into
 * print lines. ShowTextDocument first chooses between plain and RTF reading, then uses IsDosText
 * to choose between the DOS and Windows code pages. Rich text is tested for DOS bytes only after
 * RTF decoding, through its Windows bytes. ConvertShownFromDos applies that reinterpretation to a
 * text already shown.
 */
#include "core/text/text_document.h"

#include "core/text/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/rtf.h"
#include "platform/base/text.h"

namespace lv::core {

namespace {

bool isPlainName(std::string_view name) {
    // The last three characters are compared without regard to case, so "a.txt" and "A.TXT" both
    // count; a name shorter than three characters is never plain.
    return name.size() >= 3 && equalNoCase(name.substr(name.size() - 3), "TXT");
}

ShownTextDocument plain(std::string text, bool fromDos) {
    std::string html = textToHtml(text);
    return {std::move(text), std::move(html), fromDos};
}

}  // namespace

ShownTextDocument ShowTextDocument(std::string_view name, std::string_view bytes, bool convertDos) {
    // A plain name wins even over RTF content, and content that is not RTF is read as plain
    // whatever the name.
    if (isPlainName(name) || !looksLikeRtf(bytes)) {
        const bool dos = convertDos && IsDosText(bytes);
        return plain(toUtf8(bytes, dos ? CodePage::Cp866 : CodePage::Cp1251), dos);
    }
    std::string text = rtfToText(bytes);
    if (convertDos) {
        // A DOS text written into RTF as \'xx bytes of the Windows page: the letters are wrong
        // in the same way as in a plain DOS text, and the same count finds them.
        const std::string windows = fromUtf8(text, CodePage::Cp1251);
        if (IsDosText(windows)) return plain(toUtf8(windows, CodePage::Cp866), true);
    }
    return {std::move(text), rtfToHtml(bytes), false};
}

std::string ConvertShownFromDos(std::string_view utf8) {
    return toUtf8(fromUtf8(utf8, CodePage::Cp1251), CodePage::Cp866);
}

std::vector<std::string> TextDocumentLines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // next is taken before end is replaced, so a text without a final break ends the loop
        // instead of adding an empty line.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(from, end - from);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string line;
        int column = 0;
        for (const char c : raw) {
            if (c == '\t') {
                do {
                    line += ' ';
                } while (++column % 8 != 0);
                continue;
            }
            line += c;
            // Only UTF-8 lead bytes advance the column, so "Счет\tN" is at column 4 before the tab
            // and gets four blanks.
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
        }
        out.push_back(std::move(line));
        from = next;
    }
    return out;
}

}  // namespace lv::core
