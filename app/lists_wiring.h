#pragma once
// The ruble document lists of the main window: documents to the bank, from the bank, and the two
// archives (each archive asks its period first). The exchange summary window opens the list of
// documents from the bank through showBankDocumentsList.

#include <QWidget>

#include "core/data_module.h"
#include "core/forms/start_form.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"

namespace lv::rubdocs {
class TFindForm;
}

namespace lv::app {

void wireLists(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

// The list of payment documents from the bank (BANKDOK), shown modally over `parent`.
void showBankDocumentsList(core::TDM& dm, Prompt& prompt, rubdocs::TFindForm* findForm,
                           Date workDate, bool showSrokPlt, QWidget* parent);

}  // namespace lv::app
