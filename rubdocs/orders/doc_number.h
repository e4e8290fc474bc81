#pragma once
// Document numbers that the Bank of Russia's settlement network cannot take: it tells payment
// documents apart by the last three digits of their number, so a number of more than three
// digits may not end in "000".

#include <string>
#include <string_view>

#include "core/documents/document_number.h"

namespace lv::rubdocs {

// True for a number of more than three digits whose last three are "000" (1000, 20000, ...);
// a typed number is judged whole by core::JudgeTypedNumber.
using core::IsRefusedDocNumber;

// How the number dialog shows a refused number: the thousands portion and the last three digits.
struct RefusedNumberFragments {
    std::string thousands;  // the whole-number quotient by 1000 ("20" for 20000)
    std::string lastThree;  // "%.3d" of the remainder ("000")
};
RefusedNumberFragments SplitRefusedNumber(long long number);

// The caption of the dialog's correcting button: "Исправить на " followed by number + 1.
std::string CorrectionCaption(long long number);

}  // namespace lv::rubdocs
