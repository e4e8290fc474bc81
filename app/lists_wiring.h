#pragma once
// The ruble document lists of the main window: documents to the bank, from the bank, and the two
// archives (each archive asks its period first).

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireLists(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

// The list of documents to the bank as an import or a load from the accounting program leaves
// it: the check of imported documents runs before the list is shown, with the four budget
// directories open around it for the editor.
void showCheckedToBankList(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
