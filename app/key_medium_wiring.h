#pragma once
// The start-up steps of the key medium and the crypto library: the key-medium check with its
// dialog, and the crypto self-test in crypto mode 2.

#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

// The key-medium check with its dialog, filling the key globals; false: do not go on.
bool checkKeyMedium(core::TDM& dm, Prompt& prompt);

void wireKeyMedium(core::StartupSeams& seams, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
