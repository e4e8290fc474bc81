#pragma once
// The steps of the start-up that other units of the program carry out, filled from those units.
// Steps whose units are not built yet keep their defaults (see StartupSeams); the wiring test
// lists them.

#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

core::StartupSeams makeStartupSeams(core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
