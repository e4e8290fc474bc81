#pragma once
// The currency-control register of the main window ("Документы в произвольном формате"): the
// window TfrmCurFiles over CURFILES, with the seams it needs from outside the register.
//
// The type chooser is TfrmSelectCurDoc over the fourteen kinds' texts, and the deal passports'
// detail packets move through the packet layer's transferDetailPacket. The documents' dialogs
// are separate windows that plug into the dialog seam; until one is connected, its command says
// through Prompt that it is not built yet and leaves the register unchanged.

#include <string>
#include <string_view>
#include <vector>

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "currency/control/forms/cur_files_form.h"
#include "platform/base/prompt.h"

namespace lv::app {

// Fills the unset seams: the chooser TfrmSelectCurDoc, the detail transfer of the packet layer,
// and for every kind a dialog that says it is not built yet.
currency::CurFilesSeams curFilesSeams(Prompt& prompt, currency::CurFilesSeams seams = {});

// The chooser's list: the kinds' texts in chooser order.
std::vector<std::string> curChooserTexts();

// transferDetailPacket for the operations: both datasets as the window has them. A detail that
// is no data packet (a dialog that bound another kind of dataset) raises an lv::Error naming it.
void transferCurDetail(data::Dataset& detail, data::Dataset& packet, std::string_view blobField,
                       bool toDataSet);
// "Диалог документа \"<chooser text>\" будет доступен в следующей версии программы. ..."
std::string curDialogNotBuiltText(const currency::CurDocKind& kind);

void wireCurFiles(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  currency::CurFilesSeams seams = {});

}  // namespace lv::app
