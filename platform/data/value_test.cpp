#include "platform/data/value.h"

#include <gtest/gtest.h>

namespace lv::data {
namespace {

TEST(ValueTest, TextOfEveryKind) {
    struct Case {
        Value v;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value::text("Проведён"), "Проведён"},
        {Value::integer(-42), "-42"},
        {Value::decimal(5, 2), "0.05"},
        {Value::decimal(-150, 2), "-1.50"},
        {Value::money(Money::fromKopecks(123456)), "1234.56"},
        {Value::floating(2.5), "2.5"},
        {Value::date(*Date::fromYmd(2007, 2, 1)), "01.02.2007"},
        {Value::boolean(true), "T"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.asText(), c.text) << c.text;
}

TEST(ValueTest, NumbersConvertExactlyAndRoundHalfAway) {
    EXPECT_EQ(Value::text("1234.56").asMoney(), Money::fromKopecks(123456));
    EXPECT_EQ(Value::text(" 12,5 ").asMoney(), Money::fromKopecks(1250));
    EXPECT_EQ(Value::decimal(12345, 3).asDecimal(2).units, 1235);
    EXPECT_EQ(Value::decimal(-12345, 3).asDecimal(2).units, -1235);
    EXPECT_EQ(Value::floating(2.5).asInteger(), 3);
    EXPECT_EQ(Value::floating(-2.5).asInteger(), -3);
    EXPECT_EQ(Value::text("abc").asInteger(), 0);
    // 13 integer digits and kopecks survive without a trip through double.
    EXPECT_EQ(Value::text("9999999999999.99").asMoney().kopecks(), 999999999999999);
}

TEST(ValueTest, DatesFromTextAndNumbers) {
    Date d = *Date::fromYmd(2026, 3, 11);
    EXPECT_EQ(Value::text("11.03.2026").asDate(), d);
    EXPECT_EQ(Value::text("20260311").asDate(), d);
    EXPECT_TRUE(Value::text("31.02.2026").asDate().isNull());
    EXPECT_EQ(Value::integer(d.delphiDay()).asDate(), d);
    EXPECT_TRUE(Value::date(Date()).isNull());
}

TEST(ValueTest, EqualityIsByKindAndValue) {
    EXPECT_EQ(Value::decimal(150, 2), Value::decimal(15, 1));
    EXPECT_NE(Value::integer(1), Value::text("1"));
    EXPECT_EQ(Value(), Value());
}

}  // namespace
}  // namespace lv::data
