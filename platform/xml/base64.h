#pragma once
// BASE64 with the standard MIME alphabet and "=" padding, written in one line.

#include <optional>
#include <string>
#include <string_view>

namespace lv::xml {

std::string encodeBase64(std::string_view bytes);

// The bytes of a BASE64 text; blanks and line breaks are skipped. nullopt when the text holds
// any other character outside the alphabet, or its padding or length is wrong.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace lv::xml
