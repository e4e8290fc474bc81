#include "core/text/amount_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/base/error.h"

namespace lv::core {
namespace {

struct AmountCase {
    double value;
    const char* rub;       // RubToStr
    const char* currency;  // CurrencyInWord
};

TEST(AmountInWords, RublesAndCurrencyTable) {
    const AmountCase cases[] = {
        {11, "Одиннадцать рублей 00 копеек", "Одиннадцать  00/100"},
        {12, "Двенадцать рублей 00 копеек", "Двенадцать  00/100"},
        {19, "Девятнадцать рублей 00 копеек", "Девятнадцать  00/100"},
        {21, "Двадцать один рубль 00 копеек", "Двадцать один  00/100"},
        {22, "Двадцать два рубля 00 копеек", "Двадцать два  00/100"},
        {24, "Двадцать четыре рубля 00 копеек", "Двадцать четыре  00/100"},
        {111, "Сто одиннадцать рублей 00 копеек", "Сто одиннадцать  00/100"},
        {1000, "Одна тысяча рублей 00 копеек", "Одна тысяча  00/100"},
        {2000, "Две тысячи рублей 00 копеек", "Две тысячи  00/100"},
        {5000, "Пять тысяч рублей 00 копеек", "Пять тысяч  00/100"},
        {11000, "Одиннадцать тысяч рублей 00 копеек", "Одиннадцать тысяч  00/100"},
        {1000000, "Один миллион рублей 00 копеек", "Один миллион  00/100"},
        {21.05, "Двадцать один рубль 05 копеек", "Двадцать один  05/100"},
        {0.50, "Ноль рублей 50 копеек", " 50/100"},
        {1002, "Одна тысяча два рубля 00 копеек", "Одна тысяча два  00/100"},
        {0.01, "Ноль рублей 01 копейка", " 01/100"},
        {0.12, "Ноль рублей 12 копеек", " 12/100"},
        {0.22, "Ноль рублей 22 копейки", " 22/100"},
        {0, "Ноль рублей 00 копеек", " 00/100"},
        {1234.5, "Одна тысяча двести тридцать четыре рубля 50 копеек",
         "Одна тысяча двести тридцать четыре  50/100"},
        {0.07, "Ноль рублей 07 копеек", " 07/100"},
        {2'000'001'000'000.0, "Два триллиона один миллион рублей 00 копеек",
         "Два триллиона один миллион  00/100"},
        {912'345.67, "Девятьсот двенадцать тысяч триста сорок пять рублей 67 копеек",
         "Девятьсот двенадцать тысяч триста сорок пять  67/100"},
        {40, "Сорок рублей 00 копеек", "Сорок  00/100"},
        // Decided here: hundredths that round to 100 carry into the whole-number portion, and a
        // negative amount keeps its sign in words.
        {1.9999, "Два рубля 00 копеек", "Два  00/100"},
        {-1.5, "Минус один рубль 50 копеек", "Минус один  50/100"},
        {-0.001, "Ноль рублей 00 копеек", " 00/100"},
    };
    for (const AmountCase& c : cases) {
        EXPECT_EQ(RubToStr(c.value), c.rub) << c.value;
        EXPECT_EQ(CurrencyInWord(c.value), c.currency) << c.value;
        // The same words from an exact amount of kopecks.
        const Money m = Money::fromDouble(c.value);
        if (m.toDouble() == c.value) {
            EXPECT_EQ(RubToStr(m), c.rub) << c.value;
            EXPECT_EQ(CurrencyInWord(m), c.currency) << c.value;
        }
    }
}

TEST(AmountInWords, NumberToStrIsLowerCaseWithoutUnit) {
    EXPECT_EQ(NumberToStr(0), "");
    EXPECT_EQ(NumberToStr(0.99), "");
    EXPECT_EQ(NumberToStr(21), "двадцать один ");
    EXPECT_EQ(NumberToStr(21.9), "двадцать один ");
    EXPECT_EQ(NumberToStr(1002), "одна тысяча два ");
    EXPECT_EQ(NumberToStr(1000), "одна тысяча ");
    EXPECT_EQ(NumberToStr(-3), "минус три ");
}

TEST(AmountInWords, KopeckFormsFollowTheLastTwoDigits) {
    EXPECT_EQ(KopeckWord(1), "копейка");
    EXPECT_EQ(KopeckWord(4), "копейки");
    EXPECT_EQ(KopeckWord(11), "копеек");
    EXPECT_EQ(KopeckWord(14), "копеек");
    EXPECT_EQ(KopeckWord(21), "копейка");
    EXPECT_EQ(KopeckWord(95), "копеек");
}

TEST(AmountInWords, FeminineUnitWithTeensAndHundreds) {
    const UnitForms pieces{"штук", "штука", "штуки"};
    EXPECT_EQ(NumberWords(1, pieces, Gender::Feminine), "одна штука");
    EXPECT_EQ(NumberWords(12, pieces, Gender::Feminine), "двенадцать штук");
    EXPECT_EQ(NumberWords(302, pieces, Gender::Feminine), "триста две штуки");
    EXPECT_EQ(NumberWords(0, pieces, Gender::Feminine), "");
}

// The amounts a currency order's field holds (15 characters with two decimals), in exact
// hundredths.
TEST(AmountInWords, CurrencyAmountsOfTheOrdersField) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {5, " 05/100"},
        {100, "Один  00/100"},
        {2150, "Двадцать один  50/100"},
        {100'000'099, "Один миллион  99/100"},
        {99'999'999'999'999,
         "Девятьсот девяносто девять миллиардов девятьсот девяносто девять миллионов девятьсот "
         "девяносто девять тысяч девятьсот девяносто девять  99/100"},
    };
    for (const auto& [hundredths, words] : cases)
        EXPECT_EQ(CurrencyInWord(Money::fromKopecks(hundredths)), words) << hundredths;
}

TEST(AmountInWords, ValuesBeyondWordsAreRefused) {
    EXPECT_THROW(RubToStr(1e18), Error);
    EXPECT_THROW(CurrencyInWord(std::numeric_limits<double>::quiet_NaN()), Error);
    EXPECT_THROW(NumberToStr(std::numeric_limits<double>::infinity()), Error);
    EXPECT_EQ(RubToStr(Money::fromKopecks(std::numeric_limits<std::int64_t>::min())).substr(0, 10),
              "Минус");
}

}  // namespace
}  // namespace lv::core
