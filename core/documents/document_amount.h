#pragma once
// An amount typed into a document editor, judged the one way by every editor that takes one (the
// payment order to the bank, the own-documents book, the currency payment orders), at the
// field and at the save: a sum of kopecks above zero that the documents' amount column
// (SUMDOK, N(15,2)) can hold. A wider amount would pass the field and then fail the table's
// write, and the document with it.

#include <optional>
#include <string_view>

#include "platform/base/money.h"

namespace lv::core {

// The largest amount the amount column holds: 999 999 999 999.99.
inline constexpr Money kMaxDocumentAmount = Money::fromKopecks(99'999'999'999'999);

inline constexpr const char* kAmountZeroText = "Сумма не может быть нулевой !";
inline constexpr const char* kAmountNegativeText = "Сумма не может быть отрицательной !";
inline constexpr const char* kAmountTooLargeText =
    "Сумма не может быть больше 999 999 999 999.99 !";

enum class AmountVerdict { Good, Zero, Negative, TooLarge };

// An amount already read: none (empty or unreadable) counts as zero.
AmountVerdict JudgeDocumentAmount(std::optional<Money> amount);

struct TypedAmount {
    AmountVerdict verdict = AmountVerdict::Zero;
    Money amount;  // the amount read, when Good
};
// The text of an amount field ("1500.50", "1500,5"): empty or unreadable is Zero, a number with
// more whole digits than the column holds is TooLarge even where it does not fit a Money.
TypedAmount JudgeTypedAmount(std::string_view text);

// The message of a verdict; null for Good.
const char* AmountVerdictText(AmountVerdict verdict);

// Entering an amount box that shows an amount of zero ("0", "0.00", "0,0") empties it, so that
// the amount is typed anew; any other text (empty, a real amount, no amount) stays.
bool AmountClearsOnEntering(std::string_view text);

// An amount wider than the amount column, whatever its sign (the currency-control documents
// judge their own signs and zeros).
bool AmountTooWide(Money amount);

}  // namespace lv::core
