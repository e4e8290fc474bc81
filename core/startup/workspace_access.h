#pragma once
// The check at every start that the workspace is the user's own: when another user of the
// machine can read (or write) files under the data root - a workspace made before the program
// kept its files private, or by a copy or an unpacked archive - the operator is told once, in
// plain words, what is exposed, and may have it closed there and then.

#include <filesystem>

#include "platform/base/prompt.h"

namespace lv::core {

inline constexpr const char* kWorkspaceAccessCaption = "Доступ к рабочему месту";

// Asks when something under `dataRoot` is open to other users; on Yes takes the group's and
// other users' permissions from the whole tree and says what could not be closed. Returns true
// when nothing is left open (nothing was, or it was closed).
bool CheckWorkspaceAccess(const std::filesystem::path& dataRoot, Prompt& prompt);

}  // namespace lv::core
