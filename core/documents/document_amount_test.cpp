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

}  // namespace
}  // namespace lv::core
