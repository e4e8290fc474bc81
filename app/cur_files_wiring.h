#pragma once
// The currency-control register of the main window ("Документы в произвольном формате"): the
// window TfrmCurFiles over CURFILES, with the seams it needs from outside the register.
//
// The type chooser and the documents' dialogs are separate windows that plug into the seams
// below; until one is connected, choosing its command says through Prompt that it is not built
// yet and leaves the register unchanged.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "currency/forms/cur_files_form.h"
#include "platform/base/prompt.h"

namespace lv::app {

// Fills the unset seams: the chooser and every kind's dialog say that they are not built yet.
currency::CurFilesSeams curFilesSeams(Prompt& prompt, currency::CurFilesSeams seams = {});

inline constexpr const char* kCurChooserNotBuiltText =
    "Выбор типа валютного документа будет доступен в следующей версии программы. Документ не "
    "создан.";
// "Диалог документа \"<chooser text>\" будет доступен в следующей версии программы. ..."
std::string curDialogNotBuiltText(const currency::CurDocKind& kind);

void wireCurFiles(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  currency::CurFilesSeams seams = {});

}  // namespace lv::app
