/*
 * Puts the program's privacy rules into effect for the process and for a workspace folder. Two
 * process-wide calls set the umask and turn core files off, and wipeText zeroes a string's buffer.
 * A shared walker visits every entry below a folder through lstat, so links are judged as links,
 * not by what they name. pathsOpenToOthers uses it to collect what another user can reach, and
 * closeToOthers uses it to strip the group and other bits from each entry.
 */
#include "platform/base/private_files.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace lv {

namespace fs = std::filesystem;

void keepNewFilesPrivate() noexcept {
    ::umask(kNotForOthers);
}

// The limits are changed only after a successful read. Both the soft and the hard limit go to 0,
// and a hard limit of 0 cannot be raised again by an unprivileged process.
void keepSecretsOutOfCoreDumps() noexcept {
    rlimit none{0, 0};
    if (::getrlimit(RLIMIT_CORE, &none) == 0) {
        none.rlim_cur = 0;
        none.rlim_max = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// Resizing to the capacity brings the whole buffer into the size. A 3-character string in a
// 15-byte buffer has all 15 bytes zeroed, including what earlier, longer content left there.
void wipeText(std::string& s) noexcept {
    // Within the capacity no reallocation happens: the bytes overwritten are the ones held.
    s.resize(s.capacity());
    explicit_bzero(s.data(), s.size());
    s.clear();
}

namespace {

bool lstatOf(const fs::path& p, struct stat& st) {
    return ::lstat(p.c_str(), &st) == 0;
}

// Whether another user can pass through every folder above `root` (a 0700 home folder closes
// all under it).
bool reachableFromOutside(const fs::path& root) {
    // A path that cannot be made absolute counts as reachable, so the caller still checks it. A
    // parent folder that cannot be stat'ed closes nothing.
    std::error_code ec;
    fs::path p = fs::absolute(root, ec);
    if (ec) return true;
    p = p.lexically_normal();
    for (fs::path up = p.parent_path(); !up.empty(); up = up.parent_path()) {
        struct stat st {};
        if (::stat(up.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) return false;
        if (up == up.root_path()) break;
    }
    return true;
}

// Only folders others may write in and regular files others may read or write count. Links, pipes
// and devices never do.
bool exposed(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return (st.st_mode & S_IWOTH) != 0;
    if (S_ISREG(st.st_mode)) return (st.st_mode & (S_IROTH | S_IWOTH)) != 0;
    return false;
}

// Every entry below `dir`, without following links; `enter` says whether a folder's entries are
// visited. Iterative, however deep the tree.
template <typename Visit, typename Enter>
void walkBelow(const fs::path& dir, Visit visit, Enter enter) {
    // An entry whose lstat fails is skipped, and a false from visit ends the whole walk. A folder
    // refused by enter is visited, but its entries are not. An error from the iterator ends the
    // walk quietly.
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (!lstatOf(it->path(), st)) continue;
        if (!visit(it->path(), st)) return;
        if (S_ISDIR(st.st_mode) && !enter(st)) it.disable_recursion_pending();
    }
}

}  // namespace

std::vector<fs::path> pathsOpenToOthers(const fs::path& root, std::size_t limit) {
    std::vector<fs::path> out;
    struct stat st {};
    // A zero limit, a missing root or a root behind a closed folder gives an empty list.
    if (limit == 0 || !lstatOf(root, st) || !reachableFromOutside(root)) return out;
    if (exposed(st)) out.push_back(root);
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_IXOTH) != 0) {
        walkBelow(
            root,
            [&](const fs::path& p, const struct stat& s) {
                if (exposed(s)) out.push_back(p);
                // The walk stops once the limit is reached, so the entries kept are the first in
                // walk order; sorting comes only after.
                return out.size() < limit;
            },
            [](const struct stat& s) { return (s.st_mode & S_IXOTH) != 0; });
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<fs::path> closeToOthers(const fs::path& root) {
    std::vector<fs::path> failed;
    const auto close = [&](const fs::path& p, const struct stat& st) {
        // Only the permission, set-ID and sticky bits are kept, minus 077: 0755 becomes 0700 and
        // 0644 becomes 0600. Links and entries that are already private are not touched. The visit
        // returns true, so one failure does not stop the walk.
        if (!S_ISLNK(st.st_mode) && (st.st_mode & kNotForOthers) != 0 &&
            ::chmod(p.c_str(), st.st_mode & 07777 & ~kNotForOthers) != 0) {
            failed.push_back(p);
        }
        return true;
    };
    struct stat st {};
    if (!lstatOf(root, st)) return failed;
    close(root, st);
    // Every folder below is entered, whatever its bits.
    if (S_ISDIR(st.st_mode)) walkBelow(root, close, [](const struct stat&) { return true; });
    return failed;
}

}  // namespace lv
