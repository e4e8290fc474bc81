#pragma once
// How the currency payment order list prepares its editor for one document: the caption, the
// status line at the bottom, whether the inputs can be changed, and the values of the inputs that
// are not bound to the row (number, date, amount text, charges). The list fills it (new, edit,
// view, copy, and the check that offers a bad row to the editor); the editor window shows it.

#include <optional>
#include <string>

#include "platform/base/date.h"

namespace lv::currency {

enum class CurPlatStatusColour { None, Red, Highlight };

// Bits of NPPWH that mark the inputs a failed check paints red.
inline constexpr unsigned kCurPlatBadNumber = 1u << 0;
inline constexpr unsigned kCurPlatBadAmount = 1u << 1;
inline constexpr unsigned kCurPlatBadPayee = 1u << 3;
inline constexpr unsigned kCurPlatBadDate = 1u << 7;

struct CurPlatEditSetup {
    std::string caption;  // "Валютное платежное поручение (новый документ)" and the others
    std::string statusText;  // "" for none
    CurPlatStatusColour statusColour = CurPlatStatusColour::None;
    unsigned badInputs = 0;     // NPPWH bits painted red (state "6" only)
    bool inputsEnabled = true;  // false: viewing
    std::string number;         // the number input's text
    std::optional<Date> date;   // nullopt: empty
    bool clearAmount = false;   // the amount's text starts empty (SUMDOK 0)
    int charges = 0;            // GrCharges' item
};

}  // namespace lv::currency
