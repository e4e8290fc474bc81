#include "core/documents/document_number.h"

#include <gtest/gtest.h>

#include <string>

namespace lv::core {
namespace {

// Every editor's number field and save judge through this one table of cases; the editors
// differ only in their largest number (999999 for the payment order to the bank, 99999 for
// the others).
TEST(DocumentNumber, TypedNumbersAsEveryEditorJudgesThem) {
    using V = NumberVerdict;
    const struct {
        const char* text;
        long long max;
        V verdict;
        long long number;
    } cases[] = {
        {"1", 99999, V::Good, 1},
        {" 42 ", 99999, V::Good, 42},
        {"999", 99999, V::Good, 999},
        {"1001", 99999, V::Good, 1001},
        {"99999", 99999, V::Good, 99999},
        {"999999", 999999, V::Good, 999999},
        {"00042", 99999, V::Good, 42},
        // Above the editor's largest number: no number it can hold.
        {"100000", 99999, V::NotWhole, 0},
        {"1000001", 999999, V::NotWhole, 0},
        {"", 99999, V::NotWhole, 0},
        {"   ", 99999, V::NotWhole, 0},
        {"12a", 99999, V::NotWhole, 0},
        {"-5", 99999, V::NotWhole, 0},
        {"1 2", 99999, V::NotWhole, 0},
        {"1234567890123456789012", 999999, V::NotWhole, 0},
        {"0", 99999, V::Zero, 0},
        {"000", 99999, V::Zero, 0},
        {"00000", 99999, V::Zero, 0},
        // More than three digits ending in "000": the number dialog; three digits never.
        {"1000", 99999, V::EndsInZeros, 1000},
        {"12000", 99999, V::EndsInZeros, 12000},
        {"99000", 99999, V::EndsInZeros, 99000},
        {"999000", 999999, V::EndsInZeros, 999000},
        {"01000", 99999, V::EndsInZeros, 1000},
        {"100", 99999, V::Good, 100},
    };
    for (const auto& c : cases) {
        const TypedNumber t = JudgeTypedNumber(c.text, c.max);
        EXPECT_EQ(t.verdict, c.verdict) << '"' << c.text << "\" max " << c.max;
        EXPECT_EQ(t.number, c.number) << '"' << c.text << '"';
    }
    EXPECT_EQ(JudgeDocumentNumber(std::nullopt, 999999).verdict, V::NotWhole);
    EXPECT_EQ(JudgeDocumentNumber(0, 999999).verdict, V::Zero);
    EXPECT_EQ(JudgeDocumentNumber(1000000, 999999).verdict, V::NotWhole);
    EXPECT_EQ(std::string(NumberVerdictText(V::NotWhole)),
              "Некорректный номер документа! Повторите ввод.");
    EXPECT_EQ(std::string(NumberVerdictText(V::Zero)),
              "Номер документа не должен быть нулем! Повторите ввод.");
    EXPECT_EQ(NumberVerdictText(V::EndsInZeros), nullptr);
}

// The number dialog offers the next number; the largest refused number of a five-digit field
// is 99000, whose next one still has five digits (no editor wraps to 1).
TEST(DocumentNumber, TheNumberDialogOffersTheNextNumber) {
    for (long long refused : {1000LL, 20000LL, 99000LL, 999000LL}) {
        const long long next = NumberAfterRefused(refused);
        EXPECT_EQ(next, refused + 1);
        EXPECT_EQ(JudgeDocumentNumber(next, refused < 100000 ? 99999 : 999999).verdict,
                  NumberVerdict::Good);
    }
}

}  // namespace
}  // namespace lv::core
