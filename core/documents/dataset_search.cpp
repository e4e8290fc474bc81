/*
 * Implements record search over a data::Dataset. prepare() turns each searched value into a
 * Criterion whose kind depends on the field type and the options, and recordMatches() tests the
 * current record against all of them while SearchRecord steps through the dataset. Text criteria
 * are either compared for equality or handed, right-trimmed and possibly upper-cased and cut, to
 * WildcardPattern. WildcardPattern matches "*" and "?" over decoded characters. FindTextBackward
 * uses the same cursor helpers but runs a plain substring test. Both searches freeze the dataset's
 * controls and rely on ReturnUnlessFound to put the cursor back unless a record was found.
 */
#include "core/documents/dataset_search.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv::core {

namespace {

using data::Dataset;
using data::FieldType;
using data::Value;

// ---------------------------------------------------------------- text helpers

// Stands for "?" in a decoded pattern; no character decodes to it.
constexpr char32_t kAnyChar = 0xFFFFFFFF;
// Each byte of an invalid portion decodes to itself above the Unicode range, so that damaged text
// still compares byte for byte.
constexpr char32_t kStrayByte = 0x110000;

// Replaces the contents of out with the code points of s. An invalid portion of d.size bytes
// yields one value per byte, so a lone 0xFF byte becomes 0x1100FF, and a "?" in a pattern takes it
// as one character.
void decodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        if (d.valid) {
            out.push_back(d.ch);
        } else {
            for (std::size_t k = 0; k < d.size; ++k) {
                out.push_back(kStrayByte + static_cast<unsigned char>(s[i + k]));
            }
        }
        i += d.size;
    }
}

// ---------------------------------------------------------------- values of the search

std::optional<std::int64_t> parseInteger(std::string_view s) {
    // Reads the whole of s as a signed 64-bit integer after one optional '+'. "+12" gives 12,
    // while "12x", "1.0", "+" or a value beyond int64 all give nullopt.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Reads a decimal number with either ',' or '.' as the separator, in fixed notation only.
// "1234,56" gives 1234.56, and "1.2.3" stops after "1.2", so it gives nullopt, since the whole
// text must be consumed.
std::optional<double> parseNumber(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == ',') c = '.';
    }
    std::string_view v = s;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double d = 0;
    const auto [end, ec] =
        std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::fixed);
    if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
    return d;
}

// Empty means the value was null or blank; the other kinds choose how matches() reads the field.
enum class Compare { Empty, Integer, Float, Date, Text };

// How the fields of a dataset compare when the search does not treat everything as text.
Compare compareOf(const data::FieldDef& def) {
    // Numeric fields split on their decimals: with 0 decimals the comparison is exact on integers.
    // Any type not listed, such as the logical field in the tests, falls to Text and compares by
    // its text.
    switch (def.type) {
        case FieldType::Integer:
            return Compare::Integer;
        case FieldType::Numeric:
            return def.decimals == 0 ? Compare::Integer : Compare::Float;
        case FieldType::Float:
            return Compare::Float;
        case FieldType::Date:
        case FieldType::DateTime:
            return Compare::Date;
        default:
            return Compare::Text;
    }
}

bool isTextField(FieldType t) {
    return t == FieldType::Text || t == FieldType::Memo;
}

// One field of the search with its value prepared for the comparison.
struct Criterion {
    int field = -1;
    bool textField = false;  // an empty value also matches an empty text of this field
    Compare compare = Compare::Text;
    // Set only when the field compares as an integer and the value reads as one; otherwise
    // matches() uses number.
    std::optional<std::int64_t> integer;  // an integer value, compared exactly
    double number = 0;                    // any other number
    Date date;
    std::string text;  // upper-cased with kSearchIgnoreCase
    // Length of text in UTF-8 characters, not bytes; kSearchPrefix cuts the field text to this
    // many characters.
    std::size_t textChars = 0;
    // Built from text after any upper-casing, so with kSearchIgnoreCase "п*В" becomes "П*В" and
    // matches the upper-cased "ПЕТРОВ".
    std::optional<WildcardPattern> pattern;
};

[[noreturn]] void notANumber(std::string_view text) {
    throw Error("Значение '" + std::string(text) + "' не является числом");
}

// Only a whole integer on an integer field fills c.integer; every other case fills c.number, and a
// blank text makes the criterion Empty.
void prepareNumber(Criterion& c, const Value& v) {
    if (v.kind() == Value::Kind::Text) {
        const std::string text = v.asText();
        const std::string_view s = trim(text, Blanks::Control);
        if (s.empty()) {
            c.compare = Compare::Empty;
        } else if (auto i = parseInteger(s); i && c.compare == Compare::Integer) {
            c.integer = *i;
        } else if (auto d = parseNumber(s)) {
            c.number = *d;
        } else {
            notANumber(text);
        }
    } else if (v.kind() == Value::Kind::Integer && c.compare == Compare::Integer) {
        c.integer = v.asInteger();
    } else {
        c.number = v.asDouble();
    }
}

// Text is read as dd.mm.yyyy; other kinds go through asDate, which per the tests also turns a day
// number into its date. A null date makes the criterion Empty.
void prepareDate(Criterion& c, const Value& v) {
    if (v.kind() == Value::Kind::Text) {
        const std::string text = v.asText();
        const std::string_view s = trim(text, Blanks::Control);
        if (s.empty()) {
            c.compare = Compare::Empty;
            return;
        }
        auto d = Date::parseDots(s);
        if (!d) throw Error("Значение '" + text + "' не является датой");
        c.date = *d;
        return;
    }
    c.date = v.asDate();
    if (c.date.isNull()) c.compare = Compare::Empty;
}

// Control characters and blanks at the end of a text go on both sides of the comparison, as the
// forms trim what they show.
void prepareText(Criterion& c, const Value& v, SearchOptions options) {
    const std::string text = v.asText();
    // Only the right end is trimmed, so leading blanks stay: " ABC" never equals "ABC".
    const std::string_view s = trimRight(text, Blanks::Control);
    if (s.empty()) {
        c.compare = Compare::Empty;
        return;
    }
    c.text = (options & kSearchIgnoreCase) ? upperUtf8(s) : std::string(s);
    c.textChars = utf8Length(c.text);
    if (options & kSearchPattern) c.pattern.emplace(c.text);
}

Criterion prepare(const Dataset& ds, int field, const Value& v, SearchOptions options) {
    // field comes from resolveFields, so it is a valid index into fieldDefs.
    const data::FieldDef& def = ds.fieldDefs()[static_cast<std::size_t>(field)];
    // Either pattern or prefix forces every field to compare as text, so "5*" can match the number
    // 5 of a numeric field.
    const bool asText = (options & (kSearchPattern | kSearchPrefix)) != 0;
    Criterion c;
    c.field = field;
    // Under asText every field counts as a text field, so an Empty criterion also matches a blank
    // text in any field.
    c.textField = asText || isTextField(def.type);
    c.compare = asText ? Compare::Text : compareOf(def);
    // Checked before dispatching, so none of the prepare* helpers ever sees a null value.
    if (v.isNull()) {
        c.compare = Compare::Empty;
        return c;
    }
    switch (c.compare) {
        case Compare::Integer:
        case Compare::Float:
            prepareNumber(c, v);
            break;
        case Compare::Date:
            prepareDate(c, v);
            break;
        default:
            prepareText(c, v, options);
            break;
    }
    return c;
}

// ---------------------------------------------------------------- comparison

bool textMatches(const Criterion& c, const Value& v, SearchOptions options) {
    const std::string whole = v.asText();
    // The field text is prepared like the value: right-trimmed, then upper-cased under
    // kSearchIgnoreCase.
    std::string_view s = trimRight(whole, Blanks::Control);
    std::string upper;
    if (options & kSearchIgnoreCase) {
        upper = upperUtf8(s);
        s = upper;
    }
    // Cuts to the value's character count. Value "30101" (5) cuts "30101810400000000225" to
    // "30101". With pattern "4?7*" the field is cut to 4 characters, so "*25" (3 characters) never
    // sees the field's end.
    if (options & kSearchPrefix) s = utf8Prefix(s, c.textChars);
    if (c.pattern) return c.pattern->matches(s);
    return s == c.text;
}

bool matches(const Dataset& ds, const Criterion& c, SearchOptions options) {
    // The field is read once per criterion, and the value is reused for whichever comparison
    // applies.
    const Value v = ds.value(c.field);
    switch (c.compare) {
        case Compare::Empty:
            return v.isNull() || (c.textField && trimRight(v.asText(), Blanks::Control).empty());
        case Compare::Integer:
            // Exact when the value was an integer; otherwise the field's integer is widened to
            // compare with a fractional number.
            if (c.integer) return v.asInteger() == *c.integer;
            return static_cast<double>(v.asInteger()) == c.number;
        case Compare::Float:
            return v.asDouble() == c.number;
        case Compare::Date:
            return v.asDate() == c.date;
        case Compare::Text:
            return textMatches(c, v, options);
    }
    // Reached only if compare held a value outside the enumeration.
    return false;
}

bool recordMatches(const Dataset& ds, const std::vector<Criterion>& criteria,
                   SearchOptions options) {
    // Stops at the first failing criterion, so later fields of that record are not read.
    for (const Criterion& c : criteria) {
        if (!matches(ds, c, options)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- cursor

// The field numbers of "A;B;C"; an unknown or empty name raises the dataset's own error. A ";"
// at the end names no further field.
std::vector<int> resolveFields(const Dataset& ds, std::string_view names) {
    // "U;P;" gives U and P. "U;;P" keeps its empty middle name, which requireField refuses. Per
    // the tests, " u ; p " resolves, since names are trimmed and their case does not matter.
    std::vector<std::string_view> pieces = split(names, ';');
    if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    std::vector<int> out;
    for (const std::string_view name : pieces) {
        out.push_back(ds.requireField(trim(name, Blanks::Control)));
    }
    return out;
}

// Puts the dataset back where it stood unless told the search found its record.
class ReturnUnlessFound {
  public:
    // The bookmark is taken here, so the object must be created before the search moves the
    // cursor.
    explicit ReturnUnlessFound(Dataset& ds) : ds_(ds), start_(ds.bookmark()) {}
    ~ReturnUnlessFound() {
        // kNoBookmark stands for an empty dataset, where there is no record to return to.
        if (found_ || start_ == data::kNoBookmark) return;
        // The destructor is implicitly noexcept, so an error escaping here while a scan exception
        // unwinds would terminate the program.
        try {
            ds_.gotoBookmark(start_);
        } catch (...) {
            // The scan's own error, if any, is the one to report.
        }
    }
    ReturnUnlessFound(const ReturnUnlessFound&) = delete;
    ReturnUnlessFound& operator=(const ReturnUnlessFound&) = delete;
    void found() { found_ = true; }

  private:
    Dataset& ds_;
    data::Bookmark start_;
    bool found_ = false;
};

void requireOpen(const Dataset& ds) {
    if (!ds.isOpen()) throw Error(ds.name() + ": таблица не открыта");
}

// Steps once in the direction; false when the step ran off the end.
bool step(Dataset& ds, bool backward) {
    if (backward) {
        ds.prior();
        return !ds.bof();
    }
    ds.next();
    return !ds.eof();
}

}  // namespace

// ---------------------------------------------------------------- WildcardPattern

WildcardPattern::WildcardPattern(std::string_view pattern) {
    // The segment count is the star count plus one: "a**b" gives "a", "" and "b", "" gives one
    // empty segment, and "*" gives two.
    std::u32string chars;
    decodeUtf8(pattern, chars);
    segments_.emplace_back();
    for (char32_t ch : chars) {
        if (ch == U'*') {
            segments_.emplace_back();
        } else {
            segments_.back().push_back(ch == U'?' ? kAnyChar : ch);
        }
    }
}

namespace {

// The caller must keep at + seg.size() within text; there is no bounds check here.
bool segmentAt(std::u32string_view text, std::size_t at, std::u32string_view seg) {
    for (std::size_t j = 0; j < seg.size(); ++j) {
        if (seg[j] != kAnyChar && seg[j] != text[at + j]) return false;
    }
    return true;
}

}  // namespace

// Without a star the pattern must line up with the text. With stars, the portion before the first
// star must open the text and the portion after the last must close it; each portion between them
// is taken at its leftmost place after the previous one, which leaves the most room for the rest,
// so no other placement needs trying.
bool WildcardPattern::matches(std::string_view text) const {
    // Overwrites the previous call's decoded text in buffer_.
    decodeUtf8(text, buffer_);
    const std::u32string_view t = buffer_;
    const std::u32string_view head = segments_.front();
    if (segments_.size() == 1) return t.size() == head.size() && segmentAt(t, 0, head);

    const std::u32string_view tail = segments_.back();
    // Keeps head and tail from overlapping: "a*a" needs two characters, so it fails on "a".
    if (t.size() < head.size() + tail.size()) return false;
    if (!segmentAt(t, 0, head)) return false;
    const std::size_t end = t.size() - tail.size();
    if (!segmentAt(t, end, tail)) return false;

    // Middle segments are placed between the end of head and the start of tail. For "*ab*ab" on
    // "abab", end is 2 and the middle "ab" is found at 0.
    std::size_t pos = head.size();
    for (std::size_t k = 1; k + 1 < segments_.size(); ++k) {
        const std::u32string_view seg = segments_[k];
        bool placed = false;
        // pos only moves forward across segments, so each segment is tried at most once per text
        // position.
        for (; pos + seg.size() <= end; ++pos) {
            if (segmentAt(t, pos, seg)) {
                placed = true;
                break;
            }
        }
        if (!placed) return false;
        pos += seg.size();
    }
    return true;
}

bool MatchesWildcard(std::string_view pattern, std::string_view text) {
    // Builds and decodes the pattern on every call; a WildcardPattern kept across calls avoids
    // that.
    return WildcardPattern(pattern).matches(text);
}

// ---------------------------------------------------------------- SearchRecord

bool SearchOptionsValid(SearchOptions o) {
    // Forward and FromCurrent are the defaults, so they clash with explicit alternatives. FromLast
    // with no direction stays forward and, per the tests, compares only the last record.
    auto both = [o](SearchOptions a, SearchOptions b) { return (o & a) && (o & b); };
    return !(both(kSearchFromFirst, kSearchFromLast) ||
             both(kSearchFromFirst, kSearchFromCurrent) ||
             both(kSearchFromLast, kSearchFromCurrent) || both(kSearchForward, kSearchBackward) ||
             both(kSearchForward, kSearchFromLast) || both(kSearchBackward, kSearchFromFirst));
}

bool SearchRecord(data::Dataset& ds, std::string_view fields, const data::Value& value,
                  SearchOptions options) {
    return SearchRecord(ds, fields, std::vector<Value>{value}, options);
}

bool SearchRecord(data::Dataset& ds, std::string_view fields,
                  const std::vector<data::Value>& values, SearchOptions options) {
    // Options, open state, browse mode, names, count and value parsing are all checked before the
    // first move, so each of those errors leaves the cursor where it stood.
    if (!SearchOptionsValid(options)) throw Error(ds.name() + ".SearchRecord options invalid");
    requireOpen(ds);
    // Per the tests, a pending edit is posted here, so the scan sees the posted values.
    ds.checkBrowseMode();

    const std::vector<int> ids = resolveFields(ds, fields);
    if (ids.size() != values.size()) {
        throw Error(ds.name() + ".SearchRecord: number of fields and values do not match");
    }
    std::vector<Criterion> criteria;
    criteria.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        criteria.push_back(prepare(ds, ids[i], values[i], options));
    }

    const bool backward = (options & kSearchBackward) != 0;
    // Declared before back, so back's destructor restores the cursor while the controls are still
    // frozen; per the tests, observers hear no Scrolled event.
    data::ControlsFrozen frozen(ds);
    ReturnUnlessFound back(ds);
    // Without a start flag the scan begins on the current record.
    if (options & kSearchFromFirst) {
        ds.first();
    } else if (options & kSearchFromLast) {
        ds.last();
    }
    // Checked after first/last, so an empty dataset returns false without reading a value.
    if (ds.isEmpty()) return false;
    // The start record is compared before any step. From record 5 backward for "ABC", records 5, 4
    // and 3 fail and 2 matches.
    do {
        if (recordMatches(ds, criteria, options)) {
            back.found();
            return true;
        }
    } while (step(ds, backward));
    return false;
}

// ---------------------------------------------------------------- FindTextBackward

bool FindTextBackward(data::Dataset& ds, std::string_view text, std::string_view fieldName,
                      bool fromPrevious, bool ignoreCase, bool atStart) {
    requireOpen(ds);
    const int field = ds.requireField(fieldName);
    // Runs after the field lookup, so an unknown name raises even with empty text, and before back
    // exists, so nothing moves.
    if (text.empty()) return false;
    const std::string needle = ignoreCase ? upperUtf8(text) : std::string(text);

    data::ControlsFrozen frozen(ds);
    ReturnUnlessFound back(ds);
    if (fromPrevious) {
        // On the first record, prior() reaches bof and returns false before any read; back then
        // restores the start.
        if (!step(ds, true)) return false;
    } else {
        ds.last();
    }
    if (ds.isEmpty()) return false;
    do {
        // The field text is not trimmed, so leading blanks count for atStart: " AB" starts " ABC".
        std::string hay = ds.value(field).asText();
        if (ignoreCase) hay = upperUtf8(hay);
        const std::size_t at =
            atStart ? (hay.starts_with(needle) ? 0 : std::string::npos) : hay.find(needle);
        if (at != std::string::npos) {
            back.found();
            return true;
        }
    } while (step(ds, true));
    return false;
}

}  // namespace lv::core
