#pragma once
// "СА&НТ-КАРТ" / "Файлы со списками": the salary-card lists window (TSantCardForm), modal. The
// main window itself says the item is not available without keys.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "currency/cards/card_lists.h"
#include "platform/base/prompt.h"

namespace lv::app {

// What the window needs from the program: the card-list folder, the mailbox code, the crypto
// mode and the key medium's values.
currency::CardListSetup santCardSetup(core::TDM& dm, core::CryptoMode mode, QWidget* parent);

void wireSantCard(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
