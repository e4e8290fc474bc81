#pragma once
// The work files that a process killed in the middle of a pack, an index rebuild, a table
// upgrade or a day change leaves in the workspace: files written beside their target to be
// renamed into place, and never renamed. Nothing reads them; they are removed at the next start,
// after RecoverInterruptedUpgrades (which uses only the complete files an upgrade keeps under
// names of their own). Only the names this program gives its work files are touched, in the
// folders it writes them to, and a file whose name says that a live process is writing it stays.

#include "core/settings/directory_layout.h"

namespace lv::core {

// Removes the work files left in the tables' folders (bases, archive), the documents folder
// (the import's working copy and its record of the clearing owed, letters), the log folders and,
// in the data root, the unfinished writes of the exchange session's record and pins;
// returns how many. Files that cannot be removed are left for the next start.
int RemoveLeftoverWorkFiles(const DirectoryLayout& layout);

}  // namespace lv::core
