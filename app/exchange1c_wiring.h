#pragma once
// The exchange with the accounting program (1C): the menu item and its speed item open the
// exchange window for the client's account and the data root, with the real loading and writing.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireExchange1C(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
