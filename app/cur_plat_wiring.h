#pragma once
// The main window's command "Платежные валютные поручения в банк" (itCurrencyDoc): the list of
// currency payment orders TfrmCurPlat over CURDOC with its editor. The list is for a client
// whose currency requisites name a foreign currency; another client is told why it does not
// open.

#include <functional>

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "currency/orders/cur_plat_edit.h"
#include "platform/base/prompt.h"

namespace lv::currency {
class TfrmCurPlat;
}

namespace lv::app {

// What tests put in place of the editor and the list's modal showing.
struct CurPlatWiringSeams {
    std::function<int(const currency::CurPlatEditSetup&)> editor;
    // Runs the list in place of exec().
    std::function<void(currency::TfrmCurPlat&)> show;
};

// The command's body: CURMAIN.CUR is checked, then the list is shown modally and CURDOC closed
// afterwards.
void openCurPlatList(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                     const CurPlatWiringSeams& seams = {});

void wireCurPlat(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                 CurPlatWiringSeams seams = {});

}  // namespace lv::app
