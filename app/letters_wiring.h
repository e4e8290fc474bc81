#pragma once
// "Текстовые документы в банк" in the main window (the menu item and the speed bar item that runs
// it): the letters editor over Doc/, shown modally and freed when closed.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireLetters(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
