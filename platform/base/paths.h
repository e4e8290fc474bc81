#pragma once
// File names as the Windows program used them: every lookup of an existing file ignores letter
// case ("DOK.DBF" finds "Dok.dbf"), DOS masks select files, and names that arrive from outside
// are reduced to a bare base name before they become a path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

// The existing file or folder 'name' in 'dir', letter case ignored (Latin and Cyrillic). 'name'
// may hold several components separated by '/' ("Bases/SprMain.dbf"), each resolved the same
// way; an exact match wins over one differing in case, and among several that differ only in
// case the first in byte order is taken. nullopt when there is none.
std::optional<std::filesystem::path> findExisting(const std::filesystem::path& dir,
                                                  std::string_view name);

// The existing file as findExisting finds it; otherwise the path for a new file: the leading
// components that exist are resolved case-insensitively, the rest is taken as given.
std::filesystem::path resolvePath(const std::filesystem::path& dir, std::string_view name);

// The components of a name split at '/', empty and "." ones dropped ("/a//./b" gives "a", "b").
// Views into 'name'.
std::vector<std::string_view> pathComponents(std::string_view name);

// Whether 'name' matches the DOS mask: '*' any run of characters, '?' one character, letter case
// ignored. As in DOS, "*.*" matches every name (with or without a dot), a mask ending in ".*"
// also matches the name without any extension, and one ending in "." matches names without a
// dot. Runs in time proportional to the lengths (no exponential backtracking).
bool matchMask(std::string_view mask, std::string_view name);

// The regular files of 'dir' whose names match 'mask', sorted by name; empty when the folder
// cannot be read.
std::vector<std::filesystem::path> listMatching(const std::filesystem::path& dir,
                                                std::string_view mask);

// The base name of a name received from outside (zip entry, document, listing): everything up to
// the last '/' or '\' is dropped. nullopt when what is left is "", "." or "..", or holds a NUL.
std::optional<std::string> baseNameOnly(std::string_view name);

// The one rule for a file name a peer gives (the bank's documents, whatever their kind): control
// characters (C0 and DEL: a tab, a line break) dropped, the base name (baseNameOnly) trimmed of
// blanks; a name that leaves nothing usable ("", ".", "..") becomes 'fallback'. The result never
// leads out of the folder it is joined to and reads as one line.
std::string receivedFileName(std::string_view name, std::string_view fallback);

// The folder of the running executable.
std::filesystem::path programDir();

// The user's own data folder (XDG base directories): $XDG_DATA_HOME when it names an absolute
// path, else ~/.local/share, the home folder taken from $HOME or, when that is unset or relative,
// from the password database. The folder may not exist yet.
std::filesystem::path userDataHome();

}  // namespace lv
