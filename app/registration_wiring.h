#pragma once
// Registration of the client in the program: the first start's dialog and the processing of the
// copied registration file (start-up steps), and the Admin's menu command "Регистрация...".

#include "core/forms/start_form.h"
#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireRegistration(core::StartupSeams& seams, core::TDM& dm, Prompt& prompt);
void wireRegistration(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
