#include "platform/zip/zip_entry_name.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/base/error.h"

namespace lv {

namespace {

// The components of a name split at both slash kinds, empty and "." ones dropped.
std::vector<std::string_view> components(std::string_view name) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::size_t stop = end == std::string_view::npos ? name.size() : end;
        const std::string_view part = name.substr(start, stop - start);
        if (!part.empty() && part != ".") out.push_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string normalizedEntryName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':' &&
        std::isalpha(static_cast<unsigned char>(name[0])) != 0) {
        return false;
    }
    const auto parts = components(name);
    if (parts.empty()) return false;
    return std::none_of(parts.begin(), parts.end(), [](std::string_view p) { return p == ".."; });
}

std::filesystem::path entryRelativePath(std::string_view name) {
    if (!isSafeEntryName(name)) {
        throw Error("Недопустимое имя файла в архиве: \"" + std::string(name) +
                    "\" (абсолютный путь или выход за пределы папки); файл не извлечён");
    }
    std::filesystem::path out;
    for (std::string_view part : components(name)) out /= std::string(part);
    return out;
}

}  // namespace lv
