#pragma once
// "Импорт документов": payment orders taken over from another program's DBF table into the
// documents to the bank (rubdocs/import/dbf_import.h), through the dialog TSrcTableDlg; the list of
// documents to the bank then opens with the check of imported documents.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireImport(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
