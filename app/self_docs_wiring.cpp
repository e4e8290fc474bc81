#include "app/self_docs_wiring.h"

#include <memory>

#include "rubdocs/forms/find_form.h"

namespace lv::app {

void wireSelfDocs(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  rubdocs::SelfDocEditorMaker makeEditor) {
    // The search dialog is made when first needed and kept for the run, so that it offers the
    // last choice again.
    auto find = std::make_shared<std::unique_ptr<rubdocs::TFindForm>>();
    form.setCommand("SelfDocsMItem", [&form, &dm, &prompt, find, makeEditor] {
        if (!*find) *find = std::make_unique<rubdocs::TFindForm>(prompt);
        data::OpenForScope klass(dm.DSprKlass), osnov(dm.DSprOsnov), tip(dm.DSprTip),
            stat(dm.DSprStat);
        rubdocs::TfrmSPlateg list(
            dm, prompt, find->get(),
            rubdocs::SPlategConfig::read(dm, form.runState().WorkDate, form.runState().ShowSrokPlt),
            &form);
        const std::unique_ptr<QDialog> editor = makeEditor ? makeEditor(list) : nullptr;
        list.exec();
    });
}

}  // namespace lv::app
