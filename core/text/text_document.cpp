#include "core/text/text_document.h"

#include "core/text/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/rtf.h"
#include "platform/base/text.h"

namespace lv::core {

namespace {

bool isPlainName(std::string_view name) {
    return name.size() >= 3 && equalNoCase(name.substr(name.size() - 3), "TXT");
}

ShownTextDocument plain(std::string text, bool fromDos) {
    std::string html = textToHtml(text);
    return {std::move(text), std::move(html), fromDos};
}

}  // namespace

ShownTextDocument ShowTextDocument(std::string_view name, std::string_view bytes, bool convertDos) {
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

}  // namespace lv::core
