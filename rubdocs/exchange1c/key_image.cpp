/*
 * Reads the key fields of DBF records as 64-bit integers. PlainKeyNumber turns a numeric field's
 * text into units at a given number of decimals, and PlainKeyDate turns eight digits into a Delphi
 * day. RecordKeyField tries these on the record's raw bytes, and falls back to table.value() when
 * the field type or decimals differ or when the parsers answer Other.
 */
#include "rubdocs/exchange1c/key_image.h"

#include <optional>

#include "platform/base/date.h"
#include "platform/base/text.h"
#include "platform/data/value.h"
#include "platform/xbase/dbf_table.h"

namespace lv::rubdocs {

PlainKeyField PlainKeyNumber(std::string_view raw, int decimals) {
    const std::string_view s = trim(raw, Blanks::SpaceNul);
    if (s.empty()) return {PlainKeyField::Null, 0};
    // Up to 15 digits and as many decimals as the field keeps: exact, no rounding, no overflow.
    if (decimals < 0 || decimals > 3 || s.size() > 17) return {};
    std::size_t i = 0;
    const bool neg = s[0] == '-';
    if (neg || s[0] == '+') ++i;
    std::int64_t units = 0;
    int digits = 0, scale = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        // The subtraction is unsigned, so characters below '0' wrap to large values and one
        // comparison tests for a digit.
        const auto d = static_cast<unsigned>(s[i] - '0');
        if (d <= 9) {
            units = units * 10 + d;
            ++digits;
            // Counts the digits after the point.
            scale += point;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            return {};
        }
    }
    // "." alone has no digits, and "1.234" at 2 decimals has too many places. Both answer Other,
    // and value() decides them.
    if (digits == 0 || digits > 15 || scale > decimals) return {};
    // Pads up to the field's decimals. For example, "12.5" at 2 decimals gives 125 with scale 1,
    // which becomes 1250.
    for (; scale < decimals; ++scale) units *= 10;
    return {PlainKeyField::Read, neg ? -units : units};
}

PlainKeyField PlainKeyDate(std::string_view raw) {
    // A date field's eight digits, as nearly every row holds them: read at once.
    if (raw.size() == 8) {
        const std::uint64_t w = loadEight(raw.data());
        if (eightDigits(w)) {
            // Eight '0' bytes form the empty date.
            if (w == 0x3030303030303030ULL) return {PlainKeyField::Null, 0};
            const auto digit = [&raw](std::size_t i) { return raw[i] - '0'; };
            const int y = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
            const std::optional<Date> d =
                Date::fromYmd(y, digit(4) * 10 + digit(5), digit(6) * 10 + digit(7));
            // A month or day out of range answers Other, so value() decides the outcome.
            if (!d) return {};
            return {PlainKeyField::Read, d->delphiDay()};
        }
    }
    const std::string_view s = trim(raw, Blanks::SpaceNul);
    if (s.empty()) return {PlainKeyField::Null, 0};
    if (s.size() != 8) return {};
    for (const char c : s) {
        if (c < '0' || c > '9') return {};
    }
    if (s == "00000000") return {PlainKeyField::Null, 0};
    const std::optional<Date> d = Date::parseCompact(s);
    if (!d) return {};
    return {PlainKeyField::Read, d->delphiDay()};
}

std::optional<std::int64_t> RecordKeyField(const xbase::DbfTable& table, int field, int scale) {
    const bool date = scale < 0;
    const xbase::DbfField& f = table.structure().fields[static_cast<std::size_t>(field)];
    // Only a 'D' field for a date, or an 'N' field with exactly `scale` decimals, is parsed from
    // its bytes.
    if (date ? f.type == 'D' : f.type == 'N' && f.decimals == scale) {
        const std::string_view raw(table.recordData() + f.offset,
                                   static_cast<std::size_t>(f.length));
        const PlainKeyField p = date ? PlainKeyDate(raw) : PlainKeyNumber(raw, scale);
        if (p.kind == PlainKeyField::Null) return std::nullopt;
        if (p.kind == PlainKeyField::Read) return p.value;
    }
    const data::Value v = table.value(field);
    if (v.isNull()) return std::nullopt;
    if (date) {
        const Date d = v.asDate();
        return d.isNull() ? std::nullopt : std::optional<std::int64_t>(d.delphiDay());
    }
    return v.asDecimal(scale).units;
}
}  // namespace lv::rubdocs
