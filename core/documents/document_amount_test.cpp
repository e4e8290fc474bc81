#include "core/documents/document_amount.h"

#include <gtest/gtest.h>

#include <string>

namespace lv::core {
namespace {

// The widest amount the column holds and the first past it, as typed, and the usual refusals.
TEST(DocumentAmount, TypedAmountsAtAndPastTheColumnsWidth) {
    const struct {
        const char* text;
        AmountVerdict verdict;
        std::int64_t kopecks;
    } cases[] = {
        {"999999999999.99", AmountVerdict::Good, 99'999'999'999'999},
        {" 999999999999,99 ", AmountVerdict::Good, 99'999'999'999'999},
        {"0.01", AmountVerdict::Good, 1},
        {"1500.5", AmountVerdict::Good, 150050},
        {"1000000000000.00", AmountVerdict::TooLarge, 0},
        {"1000000000000", AmountVerdict::TooLarge, 0},
        {"9999999999999.99", AmountVerdict::TooLarge, 0},
        {"99999999999999999999999", AmountVerdict::TooLarge, 0},  // past any Money
        {"-99999999999999999999999", AmountVerdict::Negative, 0},
        {"", AmountVerdict::Zero, 0},
        {"0", AmountVerdict::Zero, 0},
        {"0000000000000000000000", AmountVerdict::Zero, 0},
        {"abc", AmountVerdict::Zero, 0},
        // No amount, however many digits it has before the point.
        {"12.345", AmountVerdict::Zero, 0},
        {"1.2.3", AmountVerdict::Zero, 0},
        {"99999999999999999999.999", AmountVerdict::Zero, 0},
        {"99999999999999999999,5", AmountVerdict::TooLarge, 0},
        {"-0.01", AmountVerdict::Negative, 0},
    };
    for (const auto& c : cases) {
        const TypedAmount t = JudgeTypedAmount(c.text);
        EXPECT_EQ(t.verdict, c.verdict) << '"' << c.text << '"';
        EXPECT_EQ(t.amount, Money::fromKopecks(c.kopecks)) << '"' << c.text << '"';
    }
    EXPECT_EQ(JudgeDocumentAmount(kMaxDocumentAmount), AmountVerdict::Good);
    EXPECT_EQ(JudgeDocumentAmount(Money::fromKopecks(kMaxDocumentAmount.kopecks() + 1)),
              AmountVerdict::TooLarge);
    EXPECT_EQ(JudgeDocumentAmount(std::nullopt), AmountVerdict::Zero);
    EXPECT_EQ(std::string(AmountVerdictText(AmountVerdict::TooLarge)),
              "Сумма не может быть больше 999 999 999 999.99 !");
    EXPECT_EQ(AmountVerdictText(AmountVerdict::Good), nullptr);
}

// Entering the amount box empties it only when it shows an amount of zero; the editors once
// read this three ways (one not at all), so "0.000" and long runs of zeros are in the table.
TEST(DocumentAmount, OnlyAZeroAmountClearsOnEnteringTheBox) {
    const struct {
        const char* text;
        bool clears;
    } cases[] = {
        {"0", true},
        {"0.00", true},
        {" 0,0 ", true},
        {"-0", true},
        {"00000000000000000000000", true},
        {".00", true},
        {"", false},
        {"   ", false},
        {"0.01", false},
        {"0.000", false},
        {"1500.00", false},
        {"abc", false},
        {"0a", false},
        {"-0.01", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AmountClearsOnEntering(c.text), c.clears) << c.text;

    EXPECT_FALSE(AmountTooWide(kMaxDocumentAmount));
    EXPECT_FALSE(AmountTooWide(-kMaxDocumentAmount));
    EXPECT_TRUE(AmountTooWide(Money::fromKopecks(kMaxDocumentAmount.kopecks() + 1)));
    EXPECT_TRUE(AmountTooWide(Money::fromKopecks(-kMaxDocumentAmount.kopecks() - 1)));
}

}  // namespace
}  // namespace lv::core
