#pragma once
// The "Справка" menu's "О программе..." and the "Сервис" menu's log viewers in the assembled
// program.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireAbout(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
