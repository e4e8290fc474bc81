#pragma once
// Names of zip entries. A name comes from whoever made the archive, so it is checked before it
// becomes a path: folders may be separated by '/' or '\', and a name that is absolute ("/etc/x",
// "\x", "C:x") or has a ".." component could make an extraction write outside its target
// folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace lv {

// The name with every '\' turned into '/', as the zip format stores folders.
std::string normalizedEntryName(std::string_view name);

// Whether the name can be placed under a folder without leaving it: not empty, not absolute (no
// leading '/' or '\', no drive letter), no ".." component, no NUL, and naming at least one
// component other than ".".
bool isSafeEntryName(std::string_view name);

// The relative path of a safe name (empty and "." components dropped); throws lv::Error naming
// the entry when the name is not safe.
std::filesystem::path entryRelativePath(std::string_view name);

}  // namespace lv
