// The Payroster plug-in: salary lists (DBF tables) as free-form documents to the bank. The file
// is checked by the salary-list check (salary_list_check.h); a valid list's summary goes back to
// the host, which keeps it as the document's explanation.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/base/codepage.h"
#include "plugins/common/plugin_boundary.h"
#include "plugins/include/lv_plugin_api.h"
#include "plugins/salarylist/salary_list_check.h"

namespace lv::plugins {

namespace {

// The version block the host's about box and the file properties read (file_version_info.h).
[[gnu::used, gnu::section(".lv_version")]] constexpr char kPayrosterVersionBlock[] =
    "Translation=041904E3\0"
    "CompanyName=Сантрекс (ОАО)\0"
    "FileDescription=плагин для произвольного типа документов\0"
    "FileVersion=1.0.0.0\0"
    "InternalName=Payroster\0"
    "OriginalFilename=Payroster.so\0"
    "ProductName=Payroster\0"
    "ProductVersion=1.0.0.0\0";

constexpr auto kPayrosterTag = cp1251Literal("PAYROSTER");
constexpr auto kPayrosterDescription = cp1251Literal("Списки на зарплату");
constexpr auto kPayrosterMask = cp1251Literal("Списки на зарплату (*.dbf)|*.dbf");
constexpr auto kPayrosterFailure = cp1251Literal("Ошибка при проверке списка");

void setPayrosterMessage(unsigned char* msg, const std::string& utf8) {
    setPluginMessage(msg, fromUtf8(utf8, CodePage::Cp1251));
}

std::int32_t checkPayrosterFile(const unsigned char* fileName, unsigned char* msg) noexcept {
    clearPluginMessage(msg);
    try {
        const std::string path = toUtf8(pluginFileName(fileName), CodePage::Cp1251);
        const SalaryListCheck check = checkSalaryList(path, LV_PLUGIN_MAX_TEXT);
        if (!check.failure.empty()) {
            setPayrosterMessage(msg, check.failure);
            return 0;
        }
        if (!check.errors.empty()) {
            setPayrosterMessage(msg, check.errors);
            return 0;
        }
        setPayrosterMessage(msg, salaryListSummary(check));
        return 1;
    } catch (const std::exception& e) {
        try {
            setPayrosterMessage(msg, e.what());
        } catch (...) {
            setPluginMessage(msg, kPayrosterFailure.bytes);
        }
    } catch (...) {
        setPluginMessage(msg, kPayrosterFailure.bytes);
    }
    return 0;
}

}  // namespace

}  // namespace lv::plugins

extern "C" {

int32_t IsValidFile(const unsigned char* fileName, unsigned char* msg) {
    return lv::plugins::checkPayrosterFile(fileName, msg);
}

const char* GetTagName(void) {
    return lv::plugins::kPayrosterTag.bytes;
}

const char* GetMaskDescription(void) {
    return lv::plugins::kPayrosterMask.bytes;
}

const char* GetPluginDescription(void) {
    return lv::plugins::kPayrosterDescription.bytes;
}

int32_t IsPluginFreeDocs(void) {
    return 1;
}

}  // extern "C"
