#pragma once
// The own-documents book of the main window ("Собственные документы"): its list with the book's
// editor, the four budget directories open while it is shown (the editor's pickers).

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"
#include "rubdocs/selfdocs/forms/self_plateg_form.h"

namespace lv::app {

// `makeEditor` gives each showing of the list its editor; without it, the book's own editor.
void wireSelfDocs(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  rubdocs::SelfDocEditorMaker makeEditor = {});

}  // namespace lv::app
