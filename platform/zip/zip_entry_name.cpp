#include "platform/zip/zip_entry_name.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/paths.h"

namespace lv {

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
    const std::string normal = normalizedEntryName(name);
    const auto fragments = pathComponents(normal);
    if (fragments.empty()) return false;
    return std::none_of(fragments.begin(), fragments.end(),
                        [](std::string_view p) { return p == ".."; });
}

std::filesystem::path entryRelativePath(std::string_view name) {
    if (!isSafeEntryName(name)) {
        throw Error("Недопустимое имя файла в архиве: \"" + std::string(name) +
                    "\" (абсолютный путь или выход за пределы папки); файл не извлечён");
    }
    std::filesystem::path out;
    const std::string normal = normalizedEntryName(name);
    for (std::string_view fragment : pathComponents(normal)) out /= std::string(fragment);
    return out;
}

}  // namespace lv
