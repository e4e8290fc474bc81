#include "app/self_docs_wiring.h"

#include <memory>

#include "core/settings/settings.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/selfdocs/forms/self_doc_form.h"

namespace lv::app {

namespace {

// The book's own editor, one for each showing of the list, on the list's table (SELFDOK).
rubdocs::SelfDocEditorMaker bookEditor(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                                       std::shared_ptr<std::unique_ptr<rubdocs::TFindForm>> find) {
    return [&form, &dm, &prompt, find](rubdocs::TfrmSPlateg& list) -> std::unique_ptr<QDialog> {
        rubdocs::SelfDocEditorConfig config;
        config.showSrokPlt = form.runState().ShowSrokPlt;
        try {
            config.ndsRate = core::ConfigFile(dm.layout().docIni).integer(core::cfg::NDS);
        } catch (const Error&) {
            // Unreadable settings: the default rate.
        }
        auto editor = std::make_unique<rubdocs::TFrmSPlt>(dm, prompt, find->get(), config, &list);
        editor->serve(list, form.runState().WorkDate);
        return editor;
    };
}

}  // namespace

void wireSelfDocs(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                  rubdocs::SelfDocEditorMaker makeEditor) {
    // The search dialog is made when first needed and kept for the run, so that it offers the
    // last choice again.
    auto find = std::make_shared<std::unique_ptr<rubdocs::TFindForm>>();
    if (!makeEditor) makeEditor = bookEditor(form, dm, prompt, find);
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
