#pragma once
// "Документы в банк": the register of free-form documents to the bank with its plug-ins
// (TfrmFreeDocsToBank), shown modally; the plug-ins come from PLUGINS/ beside the program and
// the libraries skipped there are logged in Log/Plugins.log.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireFreeDocs(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
