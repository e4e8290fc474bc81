#pragma once
// The backup copies in the main window: "Создание резервной копии" (and the exit dialog's
// "Сделать копию"), "Восстановление с копий" with its wizard, and "Очистка архива документов"
// with its dialog. A restore that changed the tables ends the program (by default the end of
// the event loop, without the exit question), as the tables open in memory no longer
// match the disk.

#include <chrono>
#include <functional>

#include "core/forms/start_form.h"
#include "core/storage/data_module.h"
#include "platform/base/prompt.h"

namespace lv::app {

struct BackupWiringSeams {
    std::function<void()> endProgram;                      // default: the event loop ends
    std::function<void(std::chrono::milliseconds)> pause;  // default: the thread sleeps
    std::function<void()> pieceRead = {};  // see core::BackupSeams; default: nothing
};

void wireBackup(core::TStartForm& form, core::TDM& dm, Prompt& prompt,
                BackupWiringSeams seams = {});

}  // namespace lv::app
