#pragma once
// A further workspace seeded from the current one: the new organisation starts in it as a client
// that has not registered yet (its first start runs the registration and the settings), with the
// users, the refusal codes and the mail program's files of the current workspace.

#include <filesystem>

#include "platform/base/prompt.h"

namespace lv::core {

// The first-start values written into the cleared SPRMAIN row of a new workspace; every other
// column stays empty.
inline constexpr const char* kNewWorkspaceBankCode = "1111";  // KODB
inline constexpr int kNewWorkspaceDayYear = 2002;             // DATWH 01.01.2002

// Seeds `target` from the data root `source`, creating every folder that is missing:
//   Bink/      a copy of every file of the source's Bink/ (none when it has none)
//   OutBound/  empty
//   Bases/sprmain.dbf  the source's SPRMAIN, its row cleared and set to the first-start values
//   Bases/otkaz.dbf, Bases/lv000x.dbf  copies of the refusal codes and the users table
//   Log/       empty
//   Arhiv/log.sec      a copy of the source's session journal, when it has one
// An existing target file of those names (any letter case) is replaced; other files there stay.
// Any error shows "Ошибка копирования данных! " + its text (caption "Ошибка") and returns false;
// what was copied before the error stays.
bool CreateWorkspace(const std::filesystem::path& source, const std::filesystem::path& target,
                     Prompt& prompt);

}  // namespace lv::core
