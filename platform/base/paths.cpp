#include "platform/base/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/base/text.h"
#include "platform/base/utf8.h"

namespace lv {

namespace fs = std::filesystem;

namespace {

bool entryExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The entry of 'dir' named 'component', letter case ignored, exact spelling first.
std::optional<fs::path> findEntry(const fs::path& dir, std::string_view component) {
    const fs::path exact = dir / component;
    if (entryExists(exact)) return exact;
    if (component == "..") return std::nullopt;
    const std::string folded = lowerUtf8(component);
    std::optional<std::string> best;
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (lowerUtf8(candidate) == folded && (!best || candidate < *best)) {
            best = std::move(candidate);
        }
    }
    if (!best) return std::nullopt;
    return dir / *best;
}

// Walks the components of 'name' from 'dir'; 'resolved' gets how many were found.
fs::path walk(const fs::path& dir, std::string_view name, std::size_t& resolved,
              std::vector<std::string_view>& fragments) {
    fs::path cur = !name.empty() && name.front() == '/' ? fs::path("/") : dir;
    fragments = pathComponents(name);
    resolved = 0;
    for (const std::string_view fragment : fragments) {
        auto next = findEntry(cur, fragment);
        if (!next) break;
        cur = std::move(*next);
        ++resolved;
    }
    return cur;
}

// Mask matching works on characters (code points), letter case folded. Each byte of an invalid
// portion stands for itself (as a private value above Unicode) so that any name can be matched.
std::u32string foldedChars(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const utf8::Decoded d = utf8::decode(s, i);
        if (d.valid) {
            out.push_back(lowerChar(d.ch));
        } else {
            for (std::size_t k = 0; k < d.size; ++k) {
                out.push_back(0x110000 + static_cast<unsigned char>(s[i + k]));
            }
        }
        i += d.size;
    }
    return out;
}

bool segmentMatchesAt(std::u32string_view seg, std::u32string_view name, std::size_t pos) {
    for (std::size_t k = 0; k < seg.size(); ++k) {
        if (seg[k] != U'?' && seg[k] != name[pos + k]) return false;
    }
    return true;
}

// '*' splits the mask into segments: the first is anchored at the start, the last at the end,
// and each one between is taken at its leftmost place after the previous one. Leftmost is always
// safe, so no choice is ever revisited.
bool globMatch(std::u32string_view mask, std::u32string_view name) {
    const std::size_t firstStar = mask.find(U'*');
    if (firstStar == std::u32string_view::npos) {
        return mask.size() == name.size() && segmentMatchesAt(mask, name, 0);
    }
    const std::size_t lastStar = mask.rfind(U'*');
    const std::u32string_view head = mask.substr(0, firstStar);
    const std::u32string_view tail = mask.substr(lastStar + 1);
    if (head.size() + tail.size() > name.size()) return false;
    if (!segmentMatchesAt(head, name, 0)) return false;
    if (!segmentMatchesAt(tail, name, name.size() - tail.size())) return false;
    std::size_t pos = head.size();
    const std::size_t limit = name.size() - tail.size();
    std::u32string_view middle = lastStar > firstStar
                                     ? mask.substr(firstStar + 1, lastStar - firstStar - 1)
                                     : std::u32string_view();
    while (!middle.empty()) {
        const std::size_t star = middle.find(U'*');
        const std::u32string_view seg = middle.substr(0, star);
        middle.remove_prefix(star == std::u32string_view::npos ? middle.size() : star + 1);
        if (seg.empty()) continue;
        bool found = false;
        for (; pos + seg.size() <= limit; ++pos) {
            if (segmentMatchesAt(seg, name, pos)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
        pos += seg.size();
    }
    return true;
}

}  // namespace

std::vector<std::string_view> pathComponents(std::string_view name) {
    std::vector<std::string_view> fragments = split(name, '/');
    std::erase_if(fragments, [](std::string_view p) { return p.empty() || p == "."; });
    return fragments;
}

std::optional<fs::path> findExisting(const fs::path& dir, std::string_view name) {
    std::size_t resolved = 0;
    std::vector<std::string_view> fragments;
    fs::path found = walk(dir, name, resolved, fragments);
    if (resolved != fragments.size()) return std::nullopt;
    if (fragments.empty() && !entryExists(found.empty() ? fs::path(".") : found))
        return std::nullopt;
    return found;
}

fs::path resolvePath(const fs::path& dir, std::string_view name) {
    std::size_t resolved = 0;
    std::vector<std::string_view> fragments;
    fs::path p = walk(dir, name, resolved, fragments);
    for (std::size_t i = resolved; i < fragments.size(); ++i) p /= fragments[i];
    return p;
}

bool matchMask(std::string_view mask, std::string_view name) {
    const std::u32string m = foldedChars(mask);
    const std::u32string n = foldedChars(name);
    if (globMatch(m, n)) return true;
    const bool hasDot = n.find(U'.') != std::u32string::npos;
    if (hasDot) return false;
    const std::u32string_view mv(m);
    if (mv.size() >= 2 && mv.substr(mv.size() - 2) == U".*") {
        return globMatch(mv.substr(0, mv.size() - 2), n);
    }
    if (!mv.empty() && mv.back() == U'.') return globMatch(mv.substr(0, mv.size() - 1), n);
    return false;
}

std::vector<fs::path> listMatching(const fs::path& dir, std::string_view mask) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_regular_file(sec)) continue;
        if (matchMask(mask, it->path().filename().string())) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return out;
}

std::optional<std::string> baseNameOnly(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name);
}

std::string receivedFileName(std::string_view name, std::string_view fallback) {
    std::string clean;
    clean.reserve(name.size());
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean.push_back(c);
    }
    const std::optional<std::string> base = baseNameOnly(trimmed(clean));
    if (!base || trimmed(*base).empty()) return std::string(fallback);
    return trimmed(*base);
}

fs::path programDir() {
    static const fs::path dir = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::current_path(ec) : exe.parent_path();
    }();
    return dir;
}

fs::path userDataHome() {
    const auto absoluteFrom = [](const char* value) {
        return value != nullptr && value[0] == '/' ? fs::path(value) : fs::path();
    };
    if (fs::path xdg = absoluteFrom(std::getenv("XDG_DATA_HOME")); !xdg.empty()) return xdg;
    fs::path home = absoluteFrom(std::getenv("HOME"));
    if (home.empty()) {
        const passwd* pw = ::getpwuid(::getuid());
        home = absoluteFrom(pw != nullptr ? pw->pw_dir : nullptr);
    }
    return (home.empty() ? fs::path("/") : home) / ".local" / "share";
}

}  // namespace lv
