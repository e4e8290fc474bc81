#pragma once
// The steps of the start-up that other parts of the program carry out, filled from those parts.
// Steps whose parts are not built yet keep their defaults (see StartupSeams); the wiring test
// lists them.

#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

core::StartupSeams makeStartupSeams(core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
