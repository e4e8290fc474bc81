#pragma once
// The XML templates the program carries inside itself (resources/templates/*.xml), byte for byte.
// The build generates the definition from the files (cmake/EmbedFiles.cmake).

#include <cstddef>
#include <span>
#include <string_view>

namespace lv::resources {

struct EmbeddedFile {
    const char* name;  // the file name without its extension: "CURFILES"
    const unsigned char* data;
    std::size_t size;

    std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

// Every template, sorted by name.
std::span<const EmbeddedFile> embeddedTemplates();

}  // namespace lv::resources
