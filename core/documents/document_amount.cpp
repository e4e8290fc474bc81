/*
 * Judges an amount against the documents' amount column. JudgeTypedAmount trims and parses a
 * field's text and passes any Money it reads to JudgeDocumentAmount. For text a Money cannot read,
 * it checks by hand for a plain number too wide even for a Money. The other functions map a
 * verdict to its message and test for a zero amount or one past the column's width.
 */
#include "core/documents/document_amount.h"

#include "platform/base/text.h"

namespace lv::core {

AmountVerdict JudgeDocumentAmount(std::optional<Money> amount) {
    // Zero is tested before the sign and the sign before the width, so a very negative amount is
    // Negative, not TooLarge.
    if (!amount || *amount == Money()) return AmountVerdict::Zero;
    if (*amount < Money()) return AmountVerdict::Negative;
    if (*amount > kMaxDocumentAmount) return AmountVerdict::TooLarge;
    return AmountVerdict::Good;
}

TypedAmount JudgeTypedAmount(std::string_view text) {
    const std::string_view s = trim(text, Blanks::Whitespace);
    const std::optional<Money> m = Money::parse(s);
    if (m) {
        const AmountVerdict v = JudgeDocumentAmount(m);
        // Only a Good verdict carries the amount read; every other verdict carries a zero Money.
        return {v, v == AmountVerdict::Good ? *m : Money()};
    }
    // Too many digits for a Money at all: still a number, and too large for the column. Any
    // other text a Money does not read ("12.345", "1.2.3") is no amount.
    std::string_view number = s;
    if (!number.empty() && (number.front() == '+' || number.front() == '-'))
        number.remove_prefix(1);
    const std::size_t point = number.find_first_of(".,");
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == number.npos ? std::string_view() : number.substr(point + 1);
    const auto allDigits = [](std::string_view d) {
        return d.find_first_not_of("0123456789") == d.npos;
    };
    const std::size_t lead = whole.find_first_not_of('0');
    // "99999999999999999999,5" has 20 whole digits after its leading zeros, so it is TooLarge.
    // "12.345" fails the two-digit fraction and is Zero. An all-zero whole has no lead and is Zero
    // too.
    if (!whole.empty() && allDigits(whole) && allDigits(fraction) && fraction.size() <= 2 &&
        lead != whole.npos && whole.size() - lead > 12) {
        // The sign is read from s, because number had it stripped.
        return {s.front() == '-' ? AmountVerdict::Negative : AmountVerdict::TooLarge, Money()};
    }
    return {AmountVerdict::Zero, Money()};
}

const char* AmountVerdictText(AmountVerdict verdict) {
    switch (verdict) {
        case AmountVerdict::Good:
            return nullptr;
        case AmountVerdict::Zero:
            return kAmountZeroText;
        case AmountVerdict::Negative:
            return kAmountNegativeText;
        case AmountVerdict::TooLarge:
            return kAmountTooLargeText;
    }
    return nullptr;
}

bool AmountClearsOnEntering(std::string_view text) {
    const std::optional<Money> m = Money::parse(text);
    return m && *m == Money();
}

bool AmountTooWide(Money amount) {
    return amount > kMaxDocumentAmount || amount < -kMaxDocumentAmount;
}

}  // namespace lv::core
