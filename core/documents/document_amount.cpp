#include "core/documents/document_amount.h"

#include "platform/base/text.h"

namespace lv::core {

AmountVerdict JudgeDocumentAmount(std::optional<Money> amount) {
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
        return {v, v == AmountVerdict::Good ? *m : Money()};
    }
    // Too many digits for a Money at all: still a number, and too large for the column.
    std::string_view whole = s;
    if (!whole.empty() && (whole.front() == '+' || whole.front() == '-')) whole.remove_prefix(1);
    whole = whole.substr(0, whole.find_first_of(".,"));
    const bool digits = !whole.empty() && whole.find_first_not_of("0123456789") == whole.npos;
    if (digits && whole.find_first_not_of('0') != whole.npos) {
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

}  // namespace lv::core
