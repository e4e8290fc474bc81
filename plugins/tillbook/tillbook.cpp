// The Tillbook plug-in: registers of cash operations (spreadsheet files) as free-form documents to
// the bank. It does not look into the file: any regular file that exists is accepted.
#include <sys/stat.h>
#include <cstdint>
#include <string>

#include "platform/base/codepage.h"
#include "plugins/common/plugin_boundary.h"
#include "plugins/include/lv_plugin_api.h"

namespace lv::plugins {

namespace {

// The version block the host's about box and the file properties read (file_version_info.h).
[[gnu::used, gnu::section(".lv_version")]] constexpr char kTillbookVersionBlock[] =
    "Translation=041904E3\0"
    "CompanyName=Сантрекс (ОАО)\0"
    "FileDescription=плагин для произвольного типа документов\0"
    "FileVersion=1.0.0.0\0"
    "InternalName=Tillbook\0"
    "OriginalFilename=Tillbook.so\0"
    "ProductName=Tillbook\0"
    "ProductVersion=1.0.0.0\0";

constexpr auto kTillbookTag = cp1251Literal("REESTRTOBANK");
constexpr auto kTillbookDescription = cp1251Literal("Реестры по кассе");
constexpr auto kTillbookMask = cp1251Literal("Реестры по кассе (*.xls)|*.xls");
constexpr auto kTillbookFile = cp1251Literal("Файл ");
constexpr auto kTillbookNotFound = cp1251Literal(" не найден");
constexpr auto kTillbookFailure = cp1251Literal("Ошибка при проверке файла");

// A folder, a device or a dangling link is not a file that can be attached: it counts as missing.
bool tillbookFileExists(const std::string& cp1251Name) {
    const std::string path = toUtf8(cp1251Name, CodePage::Cp1251);
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int32_t checkTillbookFile(const unsigned char* fileName, unsigned char* msg) noexcept {
    clearPluginMessage(msg);
    try {
        const std::string name = pluginFileName(fileName);
        if (tillbookFileExists(name)) return 1;
        setPluginMessage(msg, kTillbookFile.bytes + name + kTillbookNotFound.bytes);
    } catch (...) {
        setPluginMessage(msg, kTillbookFailure.bytes);
    }
    return 0;
}

}  // namespace

}  // namespace lv::plugins

extern "C" {

int32_t IsValidFile(const unsigned char* fileName, unsigned char* msg) {
    return lv::plugins::checkTillbookFile(fileName, msg);
}

const char* GetTagName(void) {
    return lv::plugins::kTillbookTag.bytes;
}

const char* GetMaskDescription(void) {
    return lv::plugins::kTillbookMask.bytes;
}

const char* GetPluginDescription(void) {
    return lv::plugins::kTillbookDescription.bytes;
}

int32_t IsPluginFreeDocs(void) {
    return 1;
}

}  // extern "C"
