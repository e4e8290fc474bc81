/*
 * Binds the main window's directory commands to modal directory windows: the partner and bank
 * directories and five code directories. Each command builds its window on the stack in Directory
 * mode over the data module's datasets and runs it with exec(). Every command shares one search
 * dialog, created the first time it is needed, and takes its printing settings from the data
 * module's layout.
 */
#include "app/directories_wiring.h"

#include <memory>

#include "rubdocs/directories/code_directories.h"
#include "rubdocs/directories/forms/bank_directory_form.h"
#include "rubdocs/directories/forms/code_directory_form.h"
#include "rubdocs/directories/forms/find_form.h"
#include "rubdocs/directories/forms/partner_directory_form.h"

namespace lv::app {

using rubdocs::CodeDirectoryId;
using rubdocs::DirectoryMode;

namespace {

// Bundles the main ini path, the program folder and a pointer to the data module's report
// functions, so dm must outlive any window given this value.
rubdocs::DirectoryPrinting printing(const core::TDM& dm) {
    return {dm.layout().mainIni, dm.layout().programDir, &dm.reportFunctions()};
}

}  // namespace

void wireDirectories(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    // One search dialog for the directories, made when first needed and kept, so that it offers
    // the last text, field and options again.
    auto find = std::make_shared<std::unique_ptr<rubdocs::TFindForm>>();
    // The lambda holds the shared pointer by value, so the search dialog lives as long as any
    // command that captured it. The first call creates the dialog and every later call returns the
    // same one.
    auto findForm = [find, &prompt]() {
        if (!*find) *find = std::make_unique<rubdocs::TFindForm>(prompt);
        return find->get();
    };
    QWidget* parent = &form;
    form.setCommand("SprKlientMItem", [&dm, &prompt, findForm, parent] {
        rubdocs::TSprClt w(dm.dSprKlid, dm.DBank, DirectoryMode::Directory, prompt, findForm(),
                           printing(dm), parent);
        w.exec();
    });
    form.setCommand("SprBankMItem", [&dm, &prompt, findForm, parent] {
        rubdocs::TfrmSprBnk w(dm.DBank, DirectoryMode::Directory, prompt, findForm(), printing(dm),
                              parent);
        w.exec();
    });
    // Each menu item is paired with the kind of code directory it opens.
    const std::pair<const char*, CodeDirectoryId> codes[] = {
        {"SprNazPlat", CodeDirectoryId::Purposes},   {"SprBudKlass", CodeDirectoryId::BudgetCodes},
        {"SprOsnov", CodeDirectoryId::PaymentBases}, {"SprTip", CodeDirectoryId::PaymentTypes},
        {"SptStat", CodeDirectoryId::PayerStatuses},
    };
    for (const auto& [item, id] : codes) {
        const rubdocs::CodeDirectoryKind& kind = rubdocs::codeDirectory(id);
        // The reference returned by codeDirectory is captured rather than the loop's binding, so
        // the lambda still points at the kind after the loop ends.
        form.setCommand(item, [&dm, &prompt, findForm, parent, &kind] {
            // The kind's member pointer selects which dataset of the data module the window edits.
            rubdocs::TCodeDirectoryForm w(kind, dm.*kind.dataset, DirectoryMode::Directory, prompt,
                                          findForm(), parent);
            w.exec();
        });
    }
}

}  // namespace lv::app
