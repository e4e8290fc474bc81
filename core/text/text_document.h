#pragma once
// What the text-document viewer shows for a document from the bank: a name ending in "TXT" is
// plain text, any other name rich text (RTF). The bank sends its texts in the Windows code page
// or in the DOS one; a text that reads as DOS text (IsDosText) is converted when asked, and the
// code-page switch can show the stored text unconverted.

#include <string>
#include <string_view>
#include <vector>

namespace lv::core {

struct ShownTextDocument {
    std::string text;       // UTF-8, paragraphs ending in '\n'
    std::string html;       // the same for a text view (escaped; emphasis of rich text kept)
    bool convertedFromDos;  // the text was read as DOS text
};

// `bytes` is the stored document without its checksum trailer. With `convertDos` a text in the
// DOS code page is converted; without it the text is shown as stored (Windows code page for
// plain text, the document's own code pages for rich text). A rich-text name whose content is
// not RTF is shown as plain text.
ShownTextDocument ShowTextDocument(std::string_view name, std::string_view bytes, bool convertDos);

// The lines a text document prints as (a letter to the bank, a text from the bank): split at
// each line break, a carriage return before it dropped, tabs expanded to the next stop of eight
// columns (a character is one column, Cyrillic too). Nothing is cut or wrapped here: the print's
// memo breaks a line wider than itself. A final line break adds no empty line; an empty text has
// no lines.
std::vector<std::string> TextDocumentLines(std::string_view text);

// The shown text read again as if its Windows bytes were DOS bytes: what "Кодировка" does to a
// text shown unconverted.
std::string ConvertShownFromDos(std::string_view utf8);

}  // namespace lv::core
