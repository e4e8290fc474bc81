#pragma once
// The exchange with the bank as the main window runs it: the session ("Связь с банком"), the
// check of the incoming folder ("Проверка каталога приема") and the text-document commands,
// joined so that both the session and the check process the received files into the same
// summary window TPriemForm.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireExchange(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
