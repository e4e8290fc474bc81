#pragma once
// The XML helpers every electronic document shares: documents from the program's templates,
// files and strings (always through the hardened parser: no DTD, no entities, no network, a
// size limit), BASE64, and the yyyymmdd date convention. Helpers that fail raise lv::Error
// carrying the message given beside them.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/xml/xml_document.h"

namespace lv::exchange {

// A fresh document from the named template. "Ошибка загрузки макета <Name>" + the cause.
xml::Document LoadTemplate(std::string_view name);
// The template's bytes unchanged into the file (replacing it). "Ошибка выгрузки макета <Name>".
bool SaveTemplateToFile(std::string_view name, const std::filesystem::path& fileName);
// The template's bytes (text unchanged when the template is empty). As SaveTemplateToFile.
void LoadTemplateToString(std::string_view name, std::string& text);
// "Ошибка загрузки XML файла <FileName>" + the cause.
xml::Document LoadXMLFromFile(const std::filesystem::path& fileName);
// "Ошибка загрузки XML стуктуры " + the cause.
xml::Document LoadXMLFromString(std::string_view text);
// True when the file loads as an XML document; never raises.
bool IsXMLFile(const std::filesystem::path& fileName);
// The whole file as bytes; a missing or unreadable file raises lv::Error.
void FileToString(const std::filesystem::path& fileName, std::string& text);
// "Ошибка кодирования (BASE64) " / "Ошибка декодирования (BASE64) " + the cause.
void EncodeBase64(std::string_view bytes, std::string& text);
void DecodeBase64(std::string_view text, std::string& bytes);
// "yyyymmdd"; "" for no date.
std::string DateToStrYMD(Date date);
// An empty text is no date (a null Date); any other text that is not a valid yyyymmdd date
// raises lv::Error.
Date StrToDateYMD(std::string_view text);

// How the program's XML files are written: windows-1251, a CR LF after the declaration.
xml::SaveOptions documentSaveOptions();

}  // namespace lv::exchange
