#pragma once
// The "Справочники" menu of the main window: the partner and bank directories and the five code
// and text directories, each opened modally as a directory.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireDirectories(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
