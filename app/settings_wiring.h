#pragma once
// The program's settings in the assembled program: the menu command "Конфигурация программы"
// (and its tool-bar button) opens the settings dialog, and a save takes effect at once (the
// working date, the payment-term switch, the menus); the start-up's settings dialog of a first
// start and its rewrite of the mail program's client.cfg.

#include "core/forms/start_form.h"
#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireSettings(core::TStartForm& form, core::TDM& dm, Prompt& prompt);
void fillSettingsSeams(core::StartupSeams& seams, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
