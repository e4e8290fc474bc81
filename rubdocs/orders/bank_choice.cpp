/*
 * Looks the state up in the notice table and turns it into a prompt: a stopping state shows an
 * error and refuses, any other listed state warns and accepts, and an unlisted one accepts
 * silently.
 */
#include "rubdocs/orders/bank_choice.h"

#include "rubdocs/orders/payment_order_rules.h"

namespace lv::rubdocs {

bool ConfirmBankChoice(std::string_view real, Prompt& prompt) {
    const BankStateNotice* notice = FindBankStateNotice(real);
    if (notice == nullptr) return true;
    if (notice->stops) {
        prompt.error(BankStateCaption(*notice), notice->message);
        return false;
    }
    prompt.warning(BankStateCaption(*notice), notice->message);
    return true;
}

}  // namespace lv::rubdocs
