/*
 * Converts RTF bytes into plain UTF-8 text or into a small HTML page that keeps bold, italic and
 * underline. Reader walks the input once, byte by byte, with a stack of Group states: '{' copies
 * the top group, so formatting, code page and skipping are inherited, and '}' pops it again.
 * Control words change the top group or produce characters. Every character goes through text(),
 * which handles pending cell tabs and joins UTF-16 surrogates, and then through put(), which
 * enforces the output limit and opens the matching HTML tags. Reading stops when the outermost
 * group closes or the limit is reached.
 */
#include "platform/base/rtf.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/text.h"

namespace lv {

namespace {

// How the bytes of \'xx and of raw text above 0x7F are read.
enum class RtfPage : std::uint8_t { Cp1251, Cp866, Latin1 };

// Only 1251 and 866 are recognised; any other number reads bytes as Latin-1.
RtfPage pageOfCodePage(long long cp) {
    if (cp == 1251) return RtfPage::Cp1251;
    if (cp == 866) return RtfPage::Cp866;
    return RtfPage::Latin1;
}

// Latin-1 takes the byte as the code point, so 0xE9 gives U+00E9.
char32_t decodeByte(unsigned char b, RtfPage page) {
    switch (page) {
        case RtfPage::Cp1251:
            return charOf(b, CodePage::Cp1251);
        case RtfPage::Cp866:
            return charOf(b, CodePage::Cp866);
        case RtfPage::Latin1:
            break;
    }
    return b;
}

// The destinations whose text is not a piece of the document's text.
constexpr std::string_view kSkipped[] = {
    "author",    "bkmkend",    "bkmkstart",    "colorschememapping",
    "colortbl",  "comment",    "datastore",    "doccomm",
    "filetbl",   "fldinst",    "footer",       "footerf",
    "footerl",   "footerr",    "footnote",     "generator",
    "header",    "headerf",    "headerl",      "headerr",
    "info",      "keywords",   "latentstyles", "listoverridetable",
    "listtable", "nonshppict", "object",       "operator",
    "pgdsctbl",  "pict",       "pn",           "pntxta",
    "pntxtb",    "private",    "revtbl",       "rsidtbl",
    "rxe",       "shpinst",    "sp",           "stylesheet",
    "subject",   "tc",         "template",     "themedata",
    "title",     "xmlnstbl",
};

bool isSkippedDestination(std::string_view word) {
    // A linear exact-match search over the list.
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// Characters named by a control word.
char32_t namedChar(std::string_view word) {
    // Built once on first use. An unknown word gives 0, and apply() takes 0 to mean no character.
    static const std::map<std::string_view, char32_t> kNamed = {
        {"emdash", 0x2014},    {"endash", 0x2013},    {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005},   {"bullet", 0x2022},    {"lquote", 0x2018},  {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
    };
    const auto it = kNamed.find(word);
    return it == kNamed.end() ? 0 : it->second;
}

// Formatting state of one brace group, copied whole into each nested group and restored when the
// nested group closes.
struct Group {
    bool skip = false;       // text of this group is not shown
    bool fontTable = false;  // inside the font table: \fN and \fcharsetN are recorded
    int uc = 1;              // fallback characters after \uN
    RtfPage page = RtfPage::Cp1251;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// A control word longer than this is read but treated as an empty word, so it changes nothing.
constexpr std::size_t kMaxWordLength = 32;
// Once this many fonts are recorded, further \fcharset values are ignored.
constexpr std::size_t kMaxFonts = 4096;
constexpr int kMaxFallback = 16;

class Reader {
  public:
    // Keeps a view of the input and a reference to the limits, so both must outlive the Reader.
    Reader(std::string_view in, const RtfLimits& limits, bool html)
        : in_(in), limits_(limits), html_(html) {}

    std::string run() {
        // The base group sits under the document's own '{', so "{\rtf1 Hi}" pushes a second group,
        // emits Hi and sets done_ when the stack falls back to one. The plain output is then "Hi".
        stack_.emplace_back();
        if (html_) out_ = "<html><body><pre>";
        while (!done_ && pos_ < in_.size()) step();
        // A high surrogate left waiting at the end becomes U+FFFD.
        flushSurrogate();
        if (html_) {
            closeTags();
            out_ += "</pre></body></html>";
        }
        return std::move(out_);
    }

  private:
    Group& top() { return stack_.back(); }

    void step() {
        const char c = in_[pos_++];
        switch (c) {
            case '{':
                fallback_ = 0;
                // The stack also holds the base group, hence maxDepth + 1. Deeper braces are only
                // counted, and control words inside them change the deepest real group.
                if (stack_.size() < limits_.maxDepth + 1) {
                    stack_.push_back(top());
                } else {
                    ++overflow_;
                }
                return;
            case '}':
                fallback_ = 0;
                // Closing braces first cancel counted overflow groups. A '}' with only the base
                // group left is ignored.
                if (overflow_ > 0) {
                    --overflow_;
                } else if (stack_.size() > 1) {
                    stack_.pop_back();
                    // The root group closed: whatever follows is not a piece of the document.
                    if (stack_.size() == 1) done_ = true;
                }
                return;
            case '\\':
                controlWord();
                return;
            case '\r':
            case '\n':
                // Raw line breaks carry no meaning in RTF; lines come from \par and similar words.
                return;
            default:
                break;
        }
        const auto b = static_cast<unsigned char>(c);
        if (fallback_ > 0) {
            --fallback_;
            return;
        }
        // A raw tab is kept, and other bytes below 0x20 are dropped.
        if (b == '\t') {
            text(U'\t');
        } else if (b >= 0x20) {
            text(decodeByte(b, top().page));
        }
    }

    void controlWord() {
        // A backslash at the very end of the input is ignored.
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (!isLetter(c)) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_])) ++pos_;
        std::string_view word = in_.substr(start, pos_ - start);
        if (word.size() > kMaxWordLength) word = {};
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        // A minus counts only when a digit follows it, so "\b-" has no parameter.
        if (pos_ + 1 < in_.size() && in_[pos_] == '-' && isDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && isDigit(in_[pos_])) {
            hasParam = true;
            // Digits past the cap are consumed but no longer added, which keeps param from
            // overflowing.
            if (param < 100000000000LL) param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative) param = -param;
        // One space after the word is part of the word and is never shown.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        if (word == "bin") {
            // Binary data follows: never read as text or control words.
            const auto n = static_cast<std::size_t>(std::max(0LL, param));
            pos_ += std::min(n, in_.size() - pos_);
            return;
        }
        // A whole control word counts as a single fallback character.
        if (fallback_ > 0) {
            --fallback_;
            return;
        }
        apply(word, hasParam, param);
    }

    void controlSymbol(char c) {
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            // The hex digits are consumed before the fallback check, so they are never read as
            // text.
            while (digits < 2 && pos_ < in_.size() && hexValue(in_[pos_]) >= 0) {
                value = value * 16 + hexValue(in_[pos_++]);
                ++digits;
            }
            if (digits < 2) return;  // cut off by the end of a truncated file
            if (fallback_ > 0) {
                --fallback_;
                return;
            }
            text(decodeByte(static_cast<unsigned char>(value), top().page));
            return;
        }
        if (fallback_ > 0) {
            --fallback_;
            return;
        }
        switch (c) {
            case '\\':
            case '{':
            case '}':
                text(static_cast<char32_t>(c));
                return;
            case '~':
                text(0x00A0);
                return;
            case '_':
                text(0x2011);
                return;
            case '*':
                // Marks the current group, and every group nested in it, as skipped, so an unknown
                // \* destination shows nothing.
                top().skip = true;
                return;
            case '\r':
            case '\n':
                // A backslash before a raw line break acts like \par.
                breakLine();
                return;
            default:
                return;  // \- (optional hyphen), \: and unknown symbols show nothing
        }
    }

    void apply(std::string_view word, bool hasParam, long long param) {
        Group& g = top();
        // A bare word or a non-zero parameter turns formatting on: \b and \b1 on, \b0 off.
        const bool on = !hasParam || param != 0;
        if (g.fontTable) {
            if (word == "f") {
                // Remembers which font the following \fcharset belongs to.
                font_ = param;
            } else if (word == "fcharset" && fonts_.size() < kMaxFonts) {
                fonts_[font_] = param;
            }
            return;
        }
        if (word == "u") {
            long long v = param;
            if (v < 0) v += 65536;
            if (v >= 0 && v <= 0xFFFF) text(static_cast<char32_t>(v));
            // Set even when the value was out of range and produced nothing.
            fallback_ = g.uc;
            return;
        }
        if (word == "uc") {
            g.uc = static_cast<int>(std::clamp(param, 0LL, static_cast<long long>(kMaxFallback)));
        } else if (word == "ansicpg") {
            docPage_ = pageOfCodePage(param);
            // Also applied to the current group, so text that follows at once uses the new page.
            g.page = docPage_;
        } else if (word == "f") {
            g.page = pageOfFont(param);
        } else if (word == "fonttbl") {
            // fontTable is inherited by the nested font groups, so their \f and \fcharset go into
            // fonts_.
            g.skip = true;
            g.fontTable = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            breakLine();
        } else if (word == "tab") {
            text(U'\t');
        } else if (word == "cell" || word == "nestcell") {
            // Held back rather than written at once: "A\cell B\cell\row" becomes "A\tB\n" with no
            // tab before the line break.
            if (!g.skip) pendingCell_ = true;
        } else if (word == "row" || word == "nestrow") {
            if (!g.skip) {
                pendingCell_ = false;
                breakLine();
            }
        } else if (word == "b") {
            g.bold = on;
        } else if (word == "i") {
            g.italic = on;
        } else if (word == "ul") {
            g.underline = on;
        } else if (word == "ulnone") {
            g.underline = false;
        } else if (word == "plain") {
            g.bold = g.italic = g.underline = false;
        } else if (isSkippedDestination(word)) {
            g.skip = true;
        } else if (const char32_t ch = namedChar(word); ch != 0) {
            text(ch);
        }
    }

    // Charset 204 maps to Cp1251 and 255 to Cp866; an unknown font or any other charset falls back
    // to the document page.
    RtfPage pageOfFont(long long font) const {
        const auto it = fonts_.find(font);
        if (it == fonts_.end()) return docPage_;
        if (it->second == 204) return RtfPage::Cp1251;
        if (it->second == 255) return RtfPage::Cp866;
        return docPage_;
    }

    void breakLine() {
        // Clearing pendingCell_ keeps a tab from going out before a line break.
        if (top().skip) return;
        pendingCell_ = false;
        text(U'\n');
    }

    // One character of the document's text.
    void text(char32_t ch) {
        if (top().skip) return;
        if (pendingCell_ && ch != U'\n') {
            pendingCell_ = false;
            text(U'\t');
        }
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            flushSurrogate();
            highSurrogate_ = ch;
            return;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF && highSurrogate_ != 0) {
            ch = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (ch - 0xDC00);
            highSurrogate_ = 0;
        }
        flushSurrogate();
        put(ch);
    }

    void flushSurrogate() {
        if (highSurrogate_ == 0) return;
        highSurrogate_ = 0;
        put(0xFFFD);
    }

    void put(char32_t ch) {
        std::string utf8;
        appendUtf8(utf8, ch);
        // The limit counts UTF-8 bytes of text only, not tags or escapes. A character that does
        // not fit ends the reading, so with a limit of 5, "abcd" followed by a two-byte character
        // stops after "abcd".
        if (produced_ + utf8.size() > limits_.maxOutput) {
            done_ = true;
            return;
        }
        produced_ += utf8.size();
        if (!html_) {
            out_ += utf8;
            return;
        }
        // Tags are opened only when a character goes out, so formatting with no text produces no
        // tags.
        syncTags();
        out_ += escapeHtml(utf8);
    }

    // Makes the open HTML tags match the formatting of the current group.
    void syncTags() {
        const Group& g = top();
        // Any change closes every open tag and reopens them in the order b, i, u, so tags always
        // nest. Going from bold to bold and italic writes "</b><b><i>".
        if (g.bold == openBold_ && g.italic == openItalic_ && g.underline == openUnderline_) return;
        closeTags();
        if (g.bold) out_ += "<b>";
        if (g.italic) out_ += "<i>";
        if (g.underline) out_ += "<u>";
        openBold_ = g.bold;
        openItalic_ = g.italic;
        openUnderline_ = g.underline;
    }

    void closeTags() {
        // Closed in the reverse order of opening.
        if (openUnderline_) out_ += "</u>";
        if (openItalic_) out_ += "</i>";
        if (openBold_) out_ += "</b>";
        openBold_ = openItalic_ = openUnderline_ = false;
    }

    // ASCII letters only; any other byte ends a control word.
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view in_;
    const RtfLimits& limits_;
    const bool html_;
    std::size_t pos_ = 0;
    std::vector<Group> stack_;
    std::size_t overflow_ = 0;  // groups opened beyond maxDepth and not yet closed
    bool done_ = false;
    int fallback_ = 0;  // fallback characters still to skip after \uN
    // The high surrogate waiting for its low half; 0 when none is waiting.
    char32_t highSurrogate_ = 0;
    bool pendingCell_ = false;  // a cell ended: a tab goes out before the next character
    RtfPage docPage_ = RtfPage::Cp1251;
    std::map<long long, long long> fonts_;  // font number -> \fcharset
    // The font number that the next \fcharset in the font table is stored under.
    long long font_ = 0;
    // UTF-8 bytes of text written so far, compared against maxOutput.
    std::size_t produced_ = 0;
    std::string out_;
    bool openBold_ = false;
    bool openItalic_ = false;
    bool openUnderline_ = false;
};

}  // namespace

bool looksLikeRtf(std::string_view bytes) {
    // Leading whitespace is skipped; only the "{\rtf" prefix is checked.
    return trimLeft(bytes, Blanks::Whitespace).starts_with("{\\rtf");
}

std::string rtfToText(std::string_view rtf, const RtfLimits& limits) {
    return Reader(rtf, limits, false).run();
}

std::string rtfToHtml(std::string_view rtf, const RtfLimits& limits) {
    return Reader(rtf, limits, true).run();
}

std::string escapeHtml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Works byte by byte: the bytes of a multi-byte UTF-8 character never equal these ASCII
    // values, so they pass through unchanged.
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string textToHtml(std::string_view utf8) {
    // The same wrapper rtfToHtml writes, without any formatting tags.
    return "<html><body><pre>" + escapeHtml(utf8) + "</pre></body></html>";
}

}  // namespace lv
