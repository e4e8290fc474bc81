/*
 * Implements the shared XML helpers on top of xml::Document and the program's template store.
 * Template lookups go through templateBytes, which raises lv::Error naming the template when
 * core::findTemplate finds none. Errors from parsing, loading and BASE64 encoding are caught and
 * raised again, with a prefix naming what was being loaded followed by the original message. One
 * text thus carries both the context and the cause.
 */
#include "exchange/packets/xml_common.h"

#include "core/storage/templates.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/xml/base64.h"

namespace lv::exchange {

namespace {

// The caller passes the opening words, so one lookup serves both the loading and the unloading
// messages.
std::string_view templateBytes(std::string_view name, const char* words) {
    const auto bytes = core::findTemplate(name);
    if (!bytes)
        throw Error(std::string(words) + std::string(name) + "\nНет такого макета в программе");
    return *bytes;
}

}  // namespace

xml::Document LoadTemplate(std::string_view name) {
    constexpr const char* kWords = "Ошибка загрузки макета ";
    const std::string_view bytes = templateBytes(name, kWords);
    try {
        return xml::Document::parse(bytes, name);
    } catch (const Error& e) {
        throw Error(std::string(kWords) + std::string(name) + '\n' + e.what());
    }
}

// Returns true unconditionally; a failure of core::saveTemplateToFile can only leave as an
// exception.
bool SaveTemplateToFile(std::string_view name, const std::filesystem::path& fileName) {
    core::saveTemplateToFile(name, fileName);
    return true;
}

void LoadTemplateToString(std::string_view name, std::string& text) {
    const std::string_view bytes = templateBytes(name, "Ошибка выгрузки макета ");
    // An empty template leaves text as it was instead of clearing it.
    if (!bytes.empty()) text.assign(bytes);
}

xml::Document LoadXMLFromFile(const std::filesystem::path& fileName) {
    try {
        return xml::Document::load(fileName);
    } catch (const Error& e) {
        throw Error(std::string("Ошибка загрузки XML файла ") + fileName.string() + '\n' +
                    e.what());
    }
}

xml::Document LoadXMLFromString(std::string_view text) {
    try {
        return xml::Document::parse(text, "XML");
    } catch (const Error& e) {
        throw Error(std::string("Ошибка загрузки XML стуктуры \n") + e.what());
    }
}

bool IsXMLFile(const std::filesystem::path& fileName) {
    try {
        // An lv::Error from loading becomes false; a document that loads counts only when its root
        // converts to true.
        return static_cast<bool>(xml::Document::load(fileName).root());
    } catch (const Error&) {
        return false;
    }
}

void FileToString(const std::filesystem::path& fileName, std::string& text) {
    text = readFile(fileName);
}

void EncodeBase64(std::string_view bytes, std::string& text) {
    try {
        text = xml::encodeBase64(bytes);
    } catch (const Error& e) {
        throw Error(std::string("Ошибка кодирования (BASE64) \n") + e.what());
    }
}

void DecodeBase64(std::string_view text, std::string& bytes) {
    auto decoded = xml::decodeBase64(text);
    // An empty result means the text was not valid BASE64; bytes is then left unchanged.
    if (!decoded) throw Error("Ошибка декодирования (BASE64) \nНеверный текст BASE64");
    bytes = std::move(*decoded);
}

std::string DateToStrYMD(Date date) {
    return date.toCompact();
}

Date StrToDateYMD(std::string_view text) {
    if (text.empty()) return Date();
    const auto date = Date::parseCompact(text);
    if (!date) throw Error(std::string(1, '\'') + std::string(text) + "' - неверная дата");
    return *date;
}

xml::SaveOptions documentSaveOptions() {
    xml::SaveOptions o;
    o.encoding = xml::kWindows1251;
    o.afterDeclaration = "\r\n";
    o.trailer = "\r\n";
    return o;
}

}  // namespace lv::exchange
