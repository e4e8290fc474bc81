#pragma once
// The notice of a command whose work this version of the program does not do yet: it says so
// and changes nothing, so that no menu item or button is ever silently ignored.

#include "platform/base/prompt.h"

namespace lv::core {

inline constexpr const char* kNotBuiltCaption = "Сообщение";
inline constexpr const char* kNotBuiltText =
    "Эта функция будет доступна в следующей версии программы.";
// The items that do nothing by design (their work is done elsewhere).
inline constexpr const char* kNoActionText = "Эта функция в программе недоступна.";
// "Сделать копию" of the exit dialog while backups cannot be made yet.
inline constexpr const char* kBackupNotBuiltText =
    "Создание резервной копии будет доступно в следующей версии программы.\n"
    "Копия не создана, программа продолжает работу.";

inline void sayNotBuilt(Prompt& prompt, const char* text = kNotBuiltText) {
    prompt.info(kNotBuiltCaption, text);
}

}  // namespace lv::core
