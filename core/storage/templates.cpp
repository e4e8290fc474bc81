#include "core/storage/templates.h"

#include <exception>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "resources/embedded_templates.h"

namespace lv::core {

std::optional<std::string_view> findTemplate(std::string_view name) {
    for (const auto& t : resources::embeddedTemplates()) {
        if (equalNoCase(t.name, name)) return t.bytes();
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
    } catch (const Error& e) {
        throw Error(failure + e.what());
    }
}

}  // namespace lv::core
