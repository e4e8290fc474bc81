#pragma once
// What keeps the workspace's secrets to the user who runs the program: files and folders no
// other user of the machine may open, key material wiped after use and kept out of core files.
//
// Group access. The program makes its files for its own user only (umask 077): no group bits
// either. A workspace holds the bank's FTP password (a scramble, not a cipher), the digests of
// the program's users' passwords and the payments; on many machines the user's group is one that
// every employee shares ("users", a domain's group), where group access is access for everyone.
// A workspace several system accounts must share is set up by its administrator (a group of its
// own and the set-group-ID bit on the folders); the program does not guess it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lv {

// The permission bits the program never gives to the group or to other users.
inline constexpr mode_t kNotForOthers = 077;

// From here on this process creates every file and folder without permissions for the group and
// other users (umask 077), whatever umask it was started with. Idempotent.
void keepNewFilesPrivate() noexcept;

// From here on no core file of this process is written (RLIMIT_CORE 0, and the process made
// non-dumpable, which also keeps other processes of the same user from reading its memory
// through ptrace or /proc). Called wherever key material or a password is loaded; it stays so
// for the rest of the run. Idempotent.
void keepSecretsOutOfCoreDumps() noexcept;

// Overwrites the whole buffer of the string (its capacity, not only its size) with zeros in a
// way the compiler does not drop, and empties it.
void wipeText(std::string& s) noexcept;

// The entries under `root` (root included) that another user of the machine can reach: a file
// he may read or write, or a folder he may write in, each behind folders he may pass through
// (the folders above `root` counted). Symbolic links are not followed. Sorted; at most `limit`.
std::vector<std::filesystem::path> pathsOpenToOthers(const std::filesystem::path& root,
                                                     std::size_t limit = 1000);

// Takes the group's and other users' permissions from `root` and everything under it (links not
// followed). The entries that could not be changed (another owner, a read-only file system).
std::vector<std::filesystem::path> closeToOthers(const std::filesystem::path& root);

}  // namespace lv
