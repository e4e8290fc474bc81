/*
 * Binds the start form's NewUserMItem and EditUserMItem commands to the new-user dialog and the
 * users editor, each parented to the form and working on dm's DSecurity table.
 */
#include "app/users_wiring.h"

#include "core/forms/new_user_form.h"
#include "core/forms/ue_form.h"

namespace lv::app {

void wireUsers(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    QWidget* parent = &form;
    form.setCommand("NewUserMItem", [&dm, &prompt, parent] {
        core::showNewUserDialog(parent, dm.DSecurity, prompt);
    });
    form.setCommand("EditUserMItem", [&dm, &prompt, parent] {
        core::showUsersEditor(parent, dm.DSecurity.path(), dm.loggedUser(), prompt);
    });
}

}  // namespace lv::app
