#pragma once
// The main window of the assembled program: the windows and steps its own commands use, and the
// commands that other units of the program attach. A command of a unit not built yet is left
// unset and says so when it is chosen (see TStartForm::commandBuilt).

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireStartForm(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
