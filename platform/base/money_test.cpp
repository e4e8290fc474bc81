#include "platform/base/money.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace lv {
namespace {

TEST(MoneyTest, ParsesAcceptedForms) {
    struct Case {
        const char* text;
        std::int64_t kopecks;
    };
    const Case cases[] = {
        {"1234.56", 123456},
        {"1234.5", 123450},
        {"1234", 123400},
        {"-0.50", -50},
        {" 12.00 ", 1200},
        {"12,34", 1234},
        {"0", 0},
        {"+7.1", 710},
        {"5.", 500},
        {".05", 5},
        {"-0", 0},
        {"\t3,00\r\n", 300},
        {"92233720368547758.07", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        auto m = Money::parse(c.text);
        ASSERT_TRUE(m.has_value()) << c.text;
        EXPECT_EQ(m->kopecks(), c.kopecks) << c.text;
    }
}

TEST(MoneyTest, RejectsMalformedAndOverflow) {
    for (const char* text : {"", " ", "-", ".", "1.234", "1 234,56", "12a", "1e5", "1.2.3", "--1",
                             "1,2.3", "92233720368547758.08", "99999999999999999999"}) {
        EXPECT_FALSE(Money::parse(text).has_value()) << text;
    }
}

TEST(MoneyTest, FormatsTwoDecimals) {
    EXPECT_EQ(Money::fromKopecks(123456).format(), "1234.56");
    EXPECT_EQ(Money::fromKopecks(-50).format(), "-0.50");
    EXPECT_EQ(Money::fromKopecks(0).format(), "0.00");
    EXPECT_EQ(Money::fromKopecks(5).format(), "0.05");
    EXPECT_EQ(Money::fromKopecks(100000000).format(), "1000000.00");
    EXPECT_EQ(Money::fromKopecks(std::numeric_limits<std::int64_t>::min()).format(),
              "-92233720368547758.08");
}

TEST(MoneyTest, FromDoubleRoundsHalfAwayFromZero) {
    EXPECT_EQ(Money::fromDouble(1.005).kopecks(), 101);
    EXPECT_EQ(Money::fromDouble(-1.005).kopecks(), -101);
    EXPECT_EQ(Money::fromDouble(2.675).kopecks(), 268);
    EXPECT_EQ(Money::fromDouble(0.125).kopecks(), 13);
    EXPECT_EQ(Money::fromDouble(0.124999).kopecks(), 12);
    EXPECT_EQ(Money::fromDouble(1234.56).kopecks(), 123456);
    EXPECT_EQ(Money::fromDouble(0.1 + 0.2).kopecks(), 30);
    EXPECT_EQ(Money::fromDouble(-0.004).kopecks(), 0);
    EXPECT_EQ(Money::fromDouble(1e30).kopecks(), std::numeric_limits<std::int64_t>::max());
}

TEST(MoneyTest, SumOfManySmallAmountsIsExact) {
    Money total;
    double drifting = 0;
    for (int i = 0; i < 100000; ++i) {
        total += *Money::parse("0.10");
        drifting += 0.10;
    }
    EXPECT_EQ(total.format(), "10000.00");
    EXPECT_EQ(total, Money::fromKopecks(1000000));
    EXPECT_NE(drifting, 10000.0);  // what a double would have given
}

}  // namespace
}  // namespace lv
