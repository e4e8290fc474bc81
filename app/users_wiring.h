#pragma once
// The users items of "Сервис" -> "Администрирование": "Ввод нового пользователя" opens
// TNewUserForm, "Редактирование пользователей" opens TUEForm, both on the users table.

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

void wireUsers(core::TStartForm& form, core::TDM& dm, Prompt& prompt);

}  // namespace lv::app
