#pragma once
// The XML templates the program carries: skeletons of the electronic documents, packets and
// registers, each addressed by its name ("CURFILES") and kept byte for byte as built in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::core {

// The bytes of the named template (letter case of the name ignored); nullopt when the program
// carries none of that name.
std::optional<std::string_view> findTemplate(std::string_view name);

// The names of every template, sorted.
std::vector<std::string> templateNames();

// Writes the template's bytes unchanged to 'path', replacing the file. Failures raise lv::Error
// "Ошибка выгрузки макета <name>" with the cause on the next line.
void saveTemplateToFile(std::string_view name, const std::filesystem::path& path);

}  // namespace lv::core
