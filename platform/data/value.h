#pragma once
// One field value of any dataset: null, text, integer, fixed-point decimal, floating point, date,
// date-time or logical. Conversions between kinds follow what a form or a copy expects.

#include <cstdint>
#include <string>
#include <variant>

#include "platform/base/date.h"
#include "platform/base/money.h"

namespace lv::data {

// A fixed-point number: units / 10^scale (scale 0..9). Numeric table fields read as this, so
// that copying never goes through a double.
struct Decimal {
    std::int64_t units = 0;
    int scale = 0;
    bool operator==(const Decimal& o) const;  // by value: 1.50 == 1.5
};

class Value {
  public:
    enum class Kind { Null, Text, Integer, Decimal, Float, Date, DateTime, Bool };

    Value() = default;
    static Value text(std::string s) { return Value(Storage(std::move(s))); }
    static Value integer(std::int64_t i) { return Value(Storage(i)); }
    static Value decimal(std::int64_t units, int scale) {
        return Value(Storage(Decimal{units, scale}));
    }
    static Value money(Money m) { return decimal(m.kopecks(), 2); }
    static Value floating(double d) { return Value(Storage(d)); }
    static Value date(Date d);          // a null Date gives a null value
    static Value dateTime(DateTime d);  // likewise
    static Value boolean(bool b) { return Value(Storage(b)); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Conversions. Text of numbers uses "." and no grouping; dates are dd.mm.yyyy; logical
    // values are "T"/"F"; null gives "" / 0 / null date / false. Text that does not parse as
    // the asked kind gives 0 or a null date.
    std::string asText() const;
    std::int64_t asInteger() const;      // decimals and floats are rounded half away from zero
    Decimal asDecimal(int scale) const;  // rounded half away from zero to the scale
    Money asMoney() const { return Money::fromKopecks(asDecimal(2).units); }
    double asDouble() const;
    Date asDate() const;
    DateTime asDateTime() const;
    bool asBool() const;  // text "T", "Y", "1", "t", "y" are true

    // The text of a text value and the number of a decimal one as they are held, for whoever
    // writes them somewhere without a copy; null for any other kind.
    const std::string* textIf() const { return std::get_if<std::string>(&v_); }
    const Decimal* decimalIf() const { return std::get_if<Decimal>(&v_); }

    // Same kind and same value (decimals compared by value, 1.50 == 1.5).
    bool operator==(const Value& o) const;

  private:
    using Storage = std::variant<std::monostate, std::string, std::int64_t, Decimal, double, Date,
                                 DateTime, bool>;
    explicit Value(Storage s) : v_(std::move(s)) {}
    Storage v_;
};

}  // namespace lv::data
