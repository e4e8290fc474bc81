#include "core/templates.h"

#include <exception>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "resources/embedded_templates.h"

namespace lv::core {

namespace {

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string_view> findTemplate(std::string_view name) {
    for (const auto& t : resources::embeddedTemplates()) {
        if (sameName(t.name, name)) return t.bytes();
    }
    return std::nullopt;
}

std::vector<std::string> templateNames() {
    std::vector<std::string> names;
    for (const auto& t : resources::embeddedTemplates()) names.emplace_back(t.name);
    return names;
}

void saveTemplateToFile(std::string_view name, const std::filesystem::path& path) {
    const std::string failure = "Ошибка выгрузки макета " + std::string(name) + "\n";
    const auto bytes = findTemplate(name);
    if (!bytes) throw Error(failure + "Макет " + std::string(name) + " не найден");
    try {
        writeFileAtomic(path, *bytes);
    } catch (const std::exception& e) {
        throw Error(failure + e.what());
    }
}

}  // namespace lv::core
