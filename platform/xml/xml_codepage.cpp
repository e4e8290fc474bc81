#include "platform/xml/xml_codepage.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv::xml {

namespace {

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

bool startsAt(std::string_view s, std::size_t i, std::string_view prefix) {
    return s.substr(i, prefix.size()) == prefix;
}

// Where the markup stands: what a character the code page lacks can become there.
enum class Context { Text, Tag, Value, Comment, CData, Pi };

// The characters that may end a context (or start one, in text).
std::string_view stopsOf(Context ctx, char quote) {
    switch (ctx) {
        case Context::Text:
            return "<";
        case Context::Tag:
            return "\"'>";
        case Context::Value:
            return quote == '"' ? "\"" : "'";
        case Context::Comment:
            return "-";
        case Context::CData:
            return "]";
        case Context::Pi:
            return "?";
    }
    return {};
}

std::string codePointName(long cp) {
    // Room for the widest value the format can print, not only for code points.
    char buf[sizeof "U+" + 2 * sizeof(unsigned long)];
    std::snprintf(buf, sizeof buf, "U+%04lX", static_cast<unsigned long>(cp));
    return buf;
}

}  // namespace

bool isWindows1251(std::string_view encodingName) {
    return equalNoCase(encodingName, "windows-1251") || equalNoCase(encodingName, "cp1251");
}

std::optional<EncodingDecl> findEncodingDecl(std::string_view bytes) {
    if (!startsAt(bytes, 0, "<?xml") || bytes.size() < 6 || !isSpace(bytes[5])) {
        return std::nullopt;
    }
    const std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view decl = bytes.substr(0, end);
    std::size_t at = 5;
    while ((at = decl.find("encoding", at)) != std::string_view::npos) {
        const bool separated = isSpace(decl[at - 1]);
        std::size_t i = at + 8;
        at = i;
        if (!separated) continue;
        while (i < decl.size() && isSpace(decl[i])) ++i;
        if (i >= decl.size() || decl[i] != '=') continue;
        ++i;
        while (i < decl.size() && isSpace(decl[i])) ++i;
        if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) continue;
        const std::size_t close = decl.find(decl[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return EncodingDecl{i + 1, close - i - 1};
    }
    return std::nullopt;
}

std::string windows1251DocumentToUtf8(std::string_view bytes) {
    std::string utf8 = toUtf8(bytes, CodePage::Cp1251);
    // The declaration is ASCII, so it sits at the same place in the converted text.
    if (const auto decl = findEncodingDecl(utf8)) utf8.replace(decl->offset, decl->length, "UTF-8");
    return utf8;
}

std::string utf8MarkupToWindows1251(std::string_view utf8) {
    // Large documents are mostly BASE64: ASCII is the same in both.
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    Context ctx = Context::Text;
    char quote = '"';
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Copy at once the run of ASCII that cannot end the current context.
        const std::string_view stops = stopsOf(ctx, quote);
        std::size_t run = i;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80 &&
               stops.find(utf8[run]) == std::string_view::npos) {
            ++run;
        }
        out.append(utf8, i, run - i);
        i = run;
        if (i == utf8.size()) break;
        const char ch = utf8[i];
        if (static_cast<unsigned char>(ch) >= 0x80) {
            const utf8::Decoded d = utf8::decode(utf8, i);
            i += d.size;
            if (!d.valid) {
                out += '?';
                continue;
            }
            const long cp = static_cast<long>(d.ch);
            const unsigned char b = byteOf(static_cast<char32_t>(cp), CodePage::Cp1251);
            // U+0098 stands for the byte 0x98, which windows-1251 leaves unassigned: other
            // readers (iconv, Python) refuse that byte, so it goes as a reference.
            if (charOf(b, CodePage::Cp1251) == static_cast<char32_t>(cp) && b != 0x98) {
                out += static_cast<char>(b);
                continue;
            }
            const std::string ref = "&#" + std::to_string(cp) + ";";
            switch (ctx) {
                case Context::Text:
                case Context::Value:
                    out += ref;
                    break;
                case Context::CData:
                    out += "]]>" + ref + "<![CDATA[";
                    break;
                case Context::Comment:
                    out += '?';
                    break;
                case Context::Tag:
                case Context::Pi:
                    throw Error("XML: символ " + codePointName(cp) +
                                " в имени нельзя записать в кодировке windows-1251");
            }
            continue;
        }
        std::string_view token(&utf8[i], 1);
        switch (ctx) {
            case Context::Text:
                if (ch != '<') break;
                if (startsAt(utf8, i, "<!--")) {
                    token = "<!--";
                    ctx = Context::Comment;
                } else if (startsAt(utf8, i, "<![CDATA[")) {
                    token = "<![CDATA[";
                    ctx = Context::CData;
                } else if (startsAt(utf8, i, "<?")) {
                    token = "<?";
                    ctx = Context::Pi;
                } else {
                    ctx = Context::Tag;
                }
                break;
            case Context::Tag:
                if (ch == '"' || ch == '\'') {
                    quote = ch;
                    ctx = Context::Value;
                } else if (ch == '>') {
                    ctx = Context::Text;
                }
                break;
            case Context::Value:
                if (ch == quote) ctx = Context::Tag;
                break;
            case Context::Comment:
                if (startsAt(utf8, i, "-->")) {
                    token = "-->";
                    ctx = Context::Text;
                }
                break;
            case Context::CData:
                if (startsAt(utf8, i, "]]>")) {
                    token = "]]>";
                    ctx = Context::Text;
                }
                break;
            case Context::Pi:
                if (startsAt(utf8, i, "?>")) {
                    token = "?>";
                    ctx = Context::Text;
                }
                break;
        }
        out += token;
        i += token.size();
    }
    return out;
}

}  // namespace lv::xml
