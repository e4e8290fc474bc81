#include "platform/xbase/dbf_codec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv::xbase {

namespace {

using data::Value;

std::string_view fieldBytes(const DbfField& f, const char* record) {
    return std::string_view(record + f.offset, static_cast<std::size_t>(f.length));
}

// A number as text, split for exact rounding: no exponent, any number of digits.
struct DigitNumber {
    bool negative = false;
    std::string whole;     // at least one digit
    std::string fraction;  // may be empty
};

bool parseDigits(std::string_view s, DigitNumber& out) {
    s = trim(s, Blanks::SpaceNul);
    if (s.empty()) return false;
    out = DigitNumber{};
    if (s.front() == '-' || s.front() == '+') {
        out.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool point = false;
    for (char c : s) {
        if (c == '.' || c == ',') {
            if (point) return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            (point ? out.fraction : out.whole).push_back(c);
        } else {
            return false;
        }
    }
    if (out.whole.empty() && out.fraction.empty()) return false;
    if (out.whole.empty()) out.whole = '0';
    return true;
}

// The number rounded half away from zero to `decimals` places, as fixed-point text.
std::string formatRounded(DigitNumber n, int decimals) {
    const auto dec = static_cast<std::size_t>(decimals);
    bool roundUp = n.fraction.size() > dec && n.fraction[dec] >= '5';
    n.fraction.resize(dec, '0');
    std::string digits = n.whole + n.fraction;
    if (roundUp) {
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                if (i == 0) digits.insert(digits.begin(), '1');
            } else {
                ++digits[i];
                break;
            }
        }
    }
    std::string whole = digits.substr(0, digits.size() - dec);
    std::string fraction = digits.substr(digits.size() - dec);
    std::size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
    bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    std::string out = (n.negative && !zero) ? "-" : "";
    out += whole;
    if (dec > 0) out += "." + fraction;
    return out;
}

std::string typeText(const DbfField& f) {
    return std::string(1, f.type) + " " + std::to_string(f.length) + "," +
           std::to_string(f.decimals);
}

[[noreturn]] void notANumber(const DbfField& f, const std::string& shown) {
    throw Error("Значение '" + shown + "' не является числом (поле " + f.name + ")");
}

DigitNumber digitsOfDouble(const DbfField& f, double d) {
    if (!std::isfinite(d)) notANumber(f, "?");
    // Six spare places keep a typed 2.675 from turning into 2.67 through its binary form.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed,
                             std::min(f.decimals + 6, 20));
    DigitNumber n;
    if (res.ec != std::errc() || !parseDigits(std::string_view(buf, res.ptr), n)) {
        throw Error("Значение не помещается в поле " + f.name + " (" + typeText(f) + ")");
    }
    return n;
}

std::string numberText(const DbfField& f, const Value& v) {
    DigitNumber n;
    switch (v.kind()) {
        case Value::Kind::Text: {
            const std::string& s = v.asText();
            if (!parseDigits(s, n)) notANumber(f, s);
            break;
        }
        case Value::Kind::Integer:
        case Value::Kind::Decimal:
        case Value::Kind::Bool:
            // asText is exact for these kinds ("-12.50", "7"); T/F become 1/0.
            if (v.kind() == Value::Kind::Bool) {
                n.whole = v.asBool() ? '1' : '0';
            } else if (!parseDigits(v.asText(), n)) {
                notANumber(f, v.asText());
            }
            break;
        case Value::Kind::Float:
            n = digitsOfDouble(f, v.asDouble());
            break;
        default:
            notANumber(f, v.asText());
    }
    std::string text = formatRounded(std::move(n), f.decimals);
    if (static_cast<int>(text.size()) > f.length) {
        // dBASE writes 0.50 as .50 when only the leading zero does not fit.
        auto zero = text.find("0.");
        if (static_cast<int>(text.size()) == f.length + 1 && zero != std::string::npos &&
            (zero == 0 || (zero == 1 && text[0] == '-'))) {
            text.erase(zero, 1);
        } else {
            throw Error("Значение " + text + " не помещается в поле " + f.name + " (" +
                        typeText(f) + ")");
        }
    }
    return text;
}

constexpr std::int64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};

// True when units / 10^from, carried to `to` decimal places, still fits 64 bits.
bool fitsAtScale(std::int64_t units, int from, int to) {
    std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    for (int s = from; s < to; ++s) limit /= 10;
    return units <= limit;
}

Value decodeNumeric(const DbfField& f, std::string_view raw) {
    std::string_view s = trim(raw, Blanks::SpaceNul);
    if (s.empty()) return Value();
    // Fast path: sign, digits, one point; accumulated exactly while it fits.
    bool neg = false;
    std::size_t i = 0;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        ++i;
    }
    std::int64_t units = 0;
    int scale = 0;
    bool point = false, digits = false, overflow = false;
    // Up to 18 digits cannot overflow: the usual widths need no check per digit.
    const bool checked = s.size() - i > 18;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        const auto d = static_cast<unsigned>(c - '0');
        if (d <= 9) {
            digits = true;
            if (checked && units > (std::numeric_limits<std::int64_t>::max() - d) / 10) {
                overflow = true;
                continue;
            }
            units = units * 10 + d;
            scale += point;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return Value();  // stars of an overflowed number, a second point, other garbage
        }
    }
    if (!digits) return Value();
    // Every number of a field with up to 9 decimals is read exactly and converts to kopecks
    // exactly; one with more digits than that cannot be an amount and is never read as a wrong
    // one. (Other xBase programs hold numbers as doubles: not even they keep so many digits.)
    if (f.decimals <= 9 && (overflow || !fitsAtScale(units, scale, std::max(f.decimals, 2)))) {
        throw Error("Поле " + f.name + " повреждено: в числе " + std::string(s) +
                    " больше цифр, чем хранится точно");
    }
    if (f.decimals > 9 || scale > 9) {
        double d = 0;
        std::string copy(s);
        for (char& c : copy) {
            if (c == ',') c = '.';
        }
        if (!copy.empty() && copy[0] == '+') copy.erase(0, 1);
        auto res = std::from_chars(copy.data(), copy.data() + copy.size(), d);
        if (res.ec != std::errc()) return Value();
        return Value::floating(d);
    }
    if (neg) units = -units;
    if (f.decimals == 0 && scale == 0) return Value::integer(units);
    // Fewer decimals written than declared: exact at the declared scale (fitsAtScale above).
    if (scale <= f.decimals) return Value::decimal(units * kPow10[f.decimals - scale], f.decimals);
    const Value exact = Value::decimal(units, scale);
    if (f.decimals == 0) return Value::integer(exact.asInteger());
    const data::Decimal d = exact.asDecimal(f.decimals);
    return Value::decimal(d.units, d.scale);
}

Value decodeFloat(std::string_view raw) {
    std::string s(trim(raw, Blanks::SpaceNul));
    if (s.empty()) return Value();
    for (char& c : s) {
        if (c == ',') c = '.';
    }
    if (s[0] == '+') s.erase(0, 1);
    double d = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(d)) {
        return Value();
    }
    return Value::floating(d);
}

Value decodeDate(std::string_view raw) {
    std::string_view s = trim(raw, Blanks::SpaceNul);
    if (s.size() != 8 || s == "00000000") return Value();
    auto d = Date::parseCompact(s);
    return d ? Value::date(*d) : Value();
}

Value decodeLogical(std::string_view raw) {
    if (raw.empty()) return Value();
    switch (raw[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return Value::boolean(true);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return Value::boolean(false);
        default:
            return Value();
    }
}

void putRight(const DbfField& f, char* record, const std::string& text) {
    char* p = record + f.offset;
    std::memset(p, ' ', static_cast<std::size_t>(f.length));
    std::memcpy(p + f.length - static_cast<int>(text.size()), text.data(), text.size());
}

std::string dateText(const DbfField& f, const Value& v) {
    Date d;
    switch (v.kind()) {
        case Value::Kind::Date:
        case Value::Kind::DateTime:
        case Value::Kind::Integer:
        case Value::Kind::Float:
            d = v.asDate();
            break;
        case Value::Kind::Text: {
            const std::string text = v.asText();
            std::string_view s = trim(text, Blanks::SpaceNul);
            if (s.empty()) return {};
            if (auto p = Date::parseDots(s)) {
                d = *p;
            } else if (auto c = Date::parseCompact(s)) {
                d = *c;
            }
            if (d.isNull()) {
                throw Error("Значение '" + v.asText() + "' не является датой (поле " + f.name +
                            ")");
            }
            break;
        }
        default:
            throw Error("Значение '" + v.asText() + "' не является датой (поле " + f.name + ")");
    }
    return d.toCompact();  // "" for a null date
}

char logicalByte(const DbfField& f, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Bool:
        case Value::Kind::Integer:
        case Value::Kind::Decimal:
        case Value::Kind::Float:
            return v.asBool() ? 'T' : 'F';
        case Value::Kind::Text: {
            const std::string text = v.asText();
            std::string_view s = trim(text, Blanks::SpaceNul);
            if (s.empty() || s == "?") return ' ';
            switch (s[0]) {
                case 'T':
                case 't':
                case 'Y':
                case 'y':
                case '1':
                    return 'T';
                case 'F':
                case 'f':
                case 'N':
                case 'n':
                case '0':
                    return 'F';
                default:
                    break;
            }
            [[fallthrough]];
        }
        default:
            throw Error("Значение '" + v.asText() + "' не является логическим (поле " + f.name +
                        ")");
    }
}

// Code page 866 to UTF-8: each byte's UTF-8 form (1 to 3 bytes) in the low bytes of a word
// and its length in the top byte, from the code page tables of platform/base.
struct Cp866Utf8 {
    std::uint32_t form[256];
    Cp866Utf8() {
        for (int b = 0; b < 256; ++b) {
            const char32_t c = charOf(static_cast<unsigned char>(b), CodePage::Cp866);
            std::uint32_t w = 0;
            if (c < 0x80) {
                w = c | 1u << 24;
            } else if (c < 0x800) {
                w = (0xC0 | (c >> 6)) | (0x80 | (c & 0x3F)) << 8 | 2u << 24;
            } else {
                w = (0xE0 | (c >> 12)) | (0x80 | ((c >> 6) & 0x3F)) << 8 |
                    (0x80 | (c & 0x3F)) << 16 | 3u << 24;
            }
            form[b] = w;
        }
    }
};

// A text field's bytes (at most 256 of them) as UTF-8, in one pass.
std::string cp866Text(std::string_view s) {
    if constexpr (std::endian::native != std::endian::little) {
        return toUtf8(s, CodePage::Cp866);  // the words below are laid out little-endian
    }
    static const Cp866Utf8 table;
    char out[3 * 256 + 8];
    std::size_t n = 0;
    std::size_t i = 0;
    const std::size_t size = s.size();
    while (i < size) {
        // Eight bytes of ASCII (digits, Latin letters, blanks, signs) stay as they are.
        if (size - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if ((w & 0x8080808080808080u) == 0) {
                std::memcpy(out + n, &w, 8);
                n += 8;
                i += 8;
                continue;
            }
        }
        // Otherwise up to eight bytes one by one. Every byte stores a whole word and moves on by
        // its form's length (the length byte lands where the next form goes, or past the end):
        // no branch per byte, which Cyrillic mixed with Latin letters and blanks would
        // mispredict.
        for (const std::size_t end = std::min(size, i + 8); i < end; ++i) {
            const std::uint32_t w = table.form[static_cast<unsigned char>(s[i])];
            std::memcpy(out + n, &w, 4);
            n += w >> 24;
        }
    }
    return std::string(out, n);
}

// UTF-8 to code page 866 for the common texts, written straight into the field: runs of ASCII
// eight bytes at a time, two-byte sequences (Cyrillic among them) through a table made from the
// code page's own conversion, three-byte ones through the code page's map. False for anything
// else (four-byte sequences, invalid UTF-8), the field perhaps half written: the general
// conversion then writes all of it.
struct Utf8Cp866 {
    unsigned char twoByte[0x800 - 0x80];  // U+0080..U+07FF
    Utf8Cp866() {
        for (char32_t c = 0x80; c < 0x800; ++c) twoByte[c - 0x80] = byteOf(c, CodePage::Cp866);
    }
};

// Eight bytes of ASCII (digits, Latin letters, blanks, signs).
bool asciiWord(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080u) == 0;
}

bool putCp866Text(const DbfField& f, std::string_view utf8, char* record) {
    static const Utf8Cp866 table;
    char* const out = record + f.offset;
    const auto width = static_cast<std::size_t>(f.length);
    const auto* const in = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < size && n < width) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            if (size - i >= 8 && width - n >= 8 && asciiWord(in + i)) {
                std::memcpy(out + n, in + i, 8);
                n += 8;
                i += 8;
            } else {
                out[n++] = static_cast<char>(b);
                ++i;
            }
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < size && (in[i + 1] & 0xC0) == 0x80) {
            out[n++] =
                static_cast<char>(table.twoByte[((b & 0x1Fu) << 6 | (in[i + 1] & 0x3Fu)) - 0x80]);
            i += 2;
        } else {
            // Three bytes ("№", the box-drawing signs): seldom, through the code page's own map.
            const utf8::Decoded d = utf8::decode(utf8, i);
            if (!d.valid || d.size != 3 || d.ch == utf8::kReplacement) return false;
            out[n++] = static_cast<char>(byteOf(d.ch, CodePage::Cp866));
            i += 3;
        }
    }
    std::memset(out + n, ' ', width - n);
    return true;
}

// An integer or a decimal number as the field's fixed-point text, when it needs no rounding and
// fits 18 digits; false otherwise (the general path rounds, and raises the errors).
bool putFixedPoint(const DbfField& f, const Value& v, char* record) {
    constexpr std::int64_t kLimit = 99999999999999999;  // 17 digits: room for one more
    if (f.decimals < 0 || f.decimals > 15) return false;
    std::int64_t units = 0;
    int scale = 0;
    if (v.kind() == Value::Kind::Integer) {
        units = v.asInteger();
    } else if (const data::Decimal* d = v.decimalIf()) {
        if (d->scale < 0) return false;
        units = d->units;
        scale = d->scale;
    } else {
        return false;
    }
    if (scale > f.decimals) return false;
    for (; scale < f.decimals; ++scale) {
        if (units > kLimit || units < -kLimit) return false;
        units *= 10;
    }
    if (units > kLimit * 10 || units < -kLimit * 10) return false;
    const bool negative = units < 0;
    std::uint64_t mag =
        negative ? static_cast<std::uint64_t>(-units) : static_cast<std::uint64_t>(units);
    char digits[24];
    int nd = 0;
    do {
        digits[nd++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    while (nd <= f.decimals) digits[nd++] = '0';  // at least one digit before the point
    char text[32];
    int len = 0;
    if (negative) text[len++] = '-';
    for (int i = nd - 1; i >= 0; --i) {
        if (i + 1 == f.decimals) text[len++] = '.';
        text[len++] = digits[i];
    }
    if (len > f.length) return false;
    char* p = record + f.offset;
    std::memset(p, ' ', static_cast<std::size_t>(f.length - len));
    std::memcpy(p + f.length - len, text, static_cast<std::size_t>(len));
    return true;
}

// A text into a C field: blank-padded, cut to the width, one byte a character.
void putText(const DbfField& f, std::string_view utf8, char* record) {
    if (putCp866Text(f, utf8, record)) return;
    std::string bytes = fromUtf8(utf8, CodePage::Cp866);
    bytes.resize(static_cast<std::size_t>(f.length), ' ');
    std::memcpy(record + f.offset, bytes.data(), bytes.size());
}

}  // namespace

data::Value decodeFilledField(const DbfField& f, const char* record) {
    std::string_view raw = fieldBytes(f, record);
    switch (f.type) {
        case 'C': {
            const std::string_view s = trimRight(raw, Blanks::SpaceNul);
            if (s.empty()) return Value();
            if (s.size() > 256) return Value::text(toUtf8(s, CodePage::Cp866));
            return Value::text(cp866Text(s));
        }
        case 'N':
            return decodeNumeric(f, raw);
        case 'F':
            return decodeFloat(raw);
        case 'D':
            return decodeDate(raw);
        case 'L':
            return decodeLogical(raw);
        default:
            return Value();
    }
}

void clearField(const DbfField& f, char* record) {
    std::memset(record + f.offset, ' ', static_cast<std::size_t>(f.length));
}

void encodeField(const DbfField& f, const data::Value& v, char* record) {
    if (v.isNull()) {
        if (f.type == 'C' || f.type == 'N' || f.type == 'F' || f.type == 'D' || f.type == 'L') {
            clearField(f, record);
        }
        return;  // a memo or foreign field keeps its bytes
    }
    switch (f.type) {
        case 'C': {
            if (const std::string* text = v.textIf()) {
                putText(f, *text, record);
            } else {
                putText(f, v.asText(), record);
            }
            return;
        }
        case 'N':
        case 'F': {
            if (putFixedPoint(f, v, record)) return;
            if (v.kind() == Value::Kind::Text && trim(v.asText(), Blanks::SpaceNul).empty()) {
                clearField(f, record);
                return;
            }
            putRight(f, record, numberText(f, v));
            return;
        }
        case 'D': {
            std::string text = dateText(f, v);
            clearField(f, record);
            if (!text.empty() && static_cast<int>(text.size()) <= f.length) {
                std::memcpy(record + f.offset, text.data(), text.size());
            }
            return;
        }
        case 'L': {
            char b = logicalByte(f, v);
            clearField(f, record);
            record[f.offset] = b;
            return;
        }
        default:
            throw Error("Поле " + f.name + " типа " + std::string(1, f.type) +
                        " не поддерживает запись");
    }
}

void encodeText(const DbfField& f, std::string_view utf8, char* record) {
    if (f.type == 'C') {
        putText(f, utf8, record);
        return;
    }
    encodeField(f, data::Value::text(std::string(utf8)), record);
}

}  // namespace lv::xbase
