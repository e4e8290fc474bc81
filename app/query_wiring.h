#pragma once
// "Обмен" -> "Запрос данных из банка" -> "Запрос архива документов": the archive requests'
// window over QUERYDOC, opened for the window and closed after it.

#include <functional>

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"

namespace lv::app {

// `today` is the day a new request is made; the clock when not given.
void wireQuery(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
               std::function<Date()> today = &Date::today);

}  // namespace lv::app
