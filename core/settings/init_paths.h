#pragma once
// InitPaths: fixes the directory layout of the run before anything else touches a file. Chooses
// the data root, creates the folders that must exist, clears what must not survive a restart
// (the outgoing folder, the prepared card list) and reads the key folder and the import tables
// from the settings files.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/directory_layout.h"

namespace lv::core {

struct InitPathsInput {
    std::filesystem::path programDir;    // the folder of the executable
    std::string programName = "LV";      // its file name without extension
    std::vector<std::string> arguments;  // the command-line arguments after the program name
    // The data root when no argument names a workspace; empty: the program folder.
    std::filesystem::path defaultDataRoot = {};
};

// The data root InitPaths takes: the first argument when "<argument>/Bases/SprMain.dbf" exists
// (any letter case), otherwise the default root. `argument` is the argument when it named the
// root, else empty. Touches nothing.
struct DataRootChoice {
    std::filesystem::path root;
    std::string argument;
};
DataRootChoice chooseDataRoot(const InitPathsInput& input);

// Whether the folder holds a workspace: Bases/SprMain.dbf in any letter case.
bool holdsWorkspace(const std::filesystem::path& root);

// Fills the layout and prepares the folders:
//   - the data root as chooseDataRoot gives it;
//   - PLUGINS beside the program, the data root, then Doc, Arhiv, SantCard, Currency, ErrorFiles,
//     Priem, Pered and Log under it are created when missing (Bases and Bink are not);
//   - the files of Pered are deleted, stopping at the first that cannot be; failures there are
//     ignored. SantCard/SCard.z#z (salary-card lists waiting to be sent) is kept: nothing else
//     holds those lists, and a session moves every list it sent into ASCard.z#z (an interrupted
//     one does so in its recovery once it finds the file went to the bank), so a list still in
//     SCard.z#z was never sent and is sent by the next session. Not while an exchange session's
//     sending record is in the data root: that session was interrupted during its transfer, and
//     what it left in Pered (and the card list it sent) decide its recovery, which runs once the
//     tables can be opened and then calls clearRestartLeftovers;
//   - the key folder comes from the workspace settings, the import tables from Bases/Import.ini
//     when LVMain.ini [Config] Import=1.
// A folder that cannot be created throws lv::Error (an input/output error) before any other
// deletion.
DirectoryLayout InitPaths(const InitPathsInput& input);

// Whether an interrupted exchange session's sending record waits for its recovery (also when
// the data root cannot be examined: nothing is cleared on a doubt).
bool interruptedSessionWaits(const DirectoryLayout& layout);

// What must not survive a restart: the files of Pered (stopping at the first that cannot be
// deleted). Failures are ignored.
void clearRestartLeftovers(const DirectoryLayout& layout);

// Puts in the data folders that Admin chose in the settings for this data root: the folder keys
// of LVMain.ini (PathBases, PathDoc, PathArhiv, PathPered, PathPriem, PathModem) that name an
// existing folder, when PathRoot names the layout's data root (LVMain.ini serves every workspace
// of the program, and a folder chosen for one must not move another's data).
void applyFolderOverrides(DirectoryLayout& layout);

// The import table name as configured, or "" when it holds any of < > " [ ] |.
std::string validImportFileName(std::string_view name);

// Deletes the regular files of 'dir' (not its sub-folders) in name order, stopping at the first
// that cannot be deleted. Returns how many were deleted; never throws.
int deleteFolderFiles(const std::filesystem::path& dir);

}  // namespace lv::core
