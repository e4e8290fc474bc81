#pragma once
// A document number typed into an editor, judged the one way by every editor that takes one
// (the payment order to the bank, the own-documents book, the currency payment order and the
// ruble order from a currency account) at the field and at the save.
//
// The settlement network tells payment documents apart by the last three digits of their
// number, so a number of more than three digits may not end in "000": such a number is not
// an error of the user's but is refused with the number dialog, which offers the next one.

#include <optional>
#include <string_view>

namespace lv::core {

inline constexpr const char* kNumberCaption = "Не могу принять номер документа";
inline constexpr const char* kNumberNotWholeText = "Некорректный номер документа! Повторите ввод.";
inline constexpr const char* kNumberZeroText =
    "Номер документа не должен быть нулем! Повторите ввод.";

enum class NumberVerdict {
    Good,
    NotWhole,  // empty, not a whole number, or above the editor's largest number
    Zero,
    EndsInZeros,  // more than three digits ending in "000": the number dialog
};

struct TypedNumber {
    NumberVerdict verdict = NumberVerdict::NotWhole;
    long long number = 0;  // the number read (Good, EndsInZeros)
};

// True for a number of more than three digits whose last three are "000" (1000, 20000, ...).
bool IsRefusedDocNumber(long long number);

// A number already read (none: empty or unreadable), against the editor's largest number.
TypedNumber JudgeDocumentNumber(std::optional<long long> number, long long maxNumber);

// The text of a number field (blanks around it ignored): digits only. "000" reads as zero.
TypedNumber JudgeTypedNumber(std::string_view text, long long maxNumber);

// The message of NotWhole and Zero; null for the others (the number dialog speaks for
// EndsInZeros).
const char* NumberVerdictText(NumberVerdict verdict);

// The number the number dialog offers in place of a refused one. A refused number ends in
// "000", so the next one always has as many digits and fits the field that held it.
inline long long NumberAfterRefused(long long refused) {
    return refused + 1;
}

}  // namespace lv::core
