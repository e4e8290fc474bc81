#pragma once
// Whether a bank of the bank directory may be chosen as a payee's bank, judged by its state REAL
// as the Bank of Russia publishes it (payment_order_rules.h holds the table of states). Every
// place that takes a bank from the directory decides through here: the bank picker's OK and
// double click, the partner form's bank, and the payment order editor's save.

#include <string_view>

#include "platform/base/prompt.h"

namespace lv::rubdocs {

// A stopped state ("БЛОК", "ВАДМ", "ЗСЧТ", "ИЗМР", "ЛИКВ", "ОТЗВ") shows its message as an error
// and refuses; "ИНФО" and "ИСКЛ" show theirs as a warning and accept; any other state (blank or
// unknown) accepts without a word. Codes are compared exactly, blanks around them ignored.
bool ConfirmBankChoice(std::string_view real, Prompt& prompt);

}  // namespace lv::rubdocs
