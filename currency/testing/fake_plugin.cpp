// A document-type plug-in for the host's tests, built in several variants
// (currency/CMakeLists.txt):
//   FAKE_PLUGIN_MARK      what IsPluginFreeDocs answers; 0 leaves the export out
//   FAKE_PLUGIN_NO_MASK   GetMaskDescription is left out
//   FAKE_PLUGIN_SECOND    other texts, so that two plug-ins can be told apart
// IsValidFile reads the file it is given: a file beginning with "refuse" is refused with a
// reason, one beginning with "note" is accepted with a summary that counts its bytes, any other
// readable file is accepted with an empty message. Texts are CP1251, as the interface wants.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plugins/include/lv_plugin_api.h"

namespace {

void setFakeMsg(unsigned char* msg, const char* text) {
    const std::size_t n = std::min<std::size_t>(std::strlen(text), LV_PLUGIN_MAX_TEXT);
    msg[0] = static_cast<unsigned char>(n);
    std::memcpy(msg + 1, text, n);
}

}  // namespace

extern "C" {

int32_t IsValidFile(const unsigned char* fileName, unsigned char* msg) {
    char path[LV_PLUGIN_MAX_TEXT + 1];
    std::memcpy(path, fileName + 1, fileName[0]);
    path[fileName[0]] = '\0';
    msg[0] = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        setFakeMsg(msg, "\xD4\xE0\xE9\xEB \xED\xE5 \xEE\xF2\xEA\xF0\xFB\xF2");  // Файл не открыт
        return 0;
    }
    char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    long size = got > 0 ? static_cast<long>(got) : 0;
    while (std::fgetc(f) != EOF) ++size;
    std::fclose(f);
    if (got >= 6 && std::memcmp(head, "refuse", 6) == 0) {
        // Неверный формат справки
        setFakeMsg(msg,
                   "\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xF4\xEE\xF0\xEC\xE0\xF2 "
                   "\xF1\xEF\xF0\xE0\xE2\xEA\xE8");
        return 0;
    }
    if (got >= 4 && std::memcmp(head, "note", 4) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "\xD1\xE2\xEE\xE4\xEA\xE0: %ld", size);  // Сводка: N
        setFakeMsg(msg, text);
    }
    return 1;
}

#ifdef FAKE_PLUGIN_SECOND
const char* GetTagName(void) {
    return "OTHERDOC";
}
const char* GetPluginDescription(void) {
    return "\xCE\xEF\xE8\xF1\xE8";  // Описи
}
#ifndef FAKE_PLUGIN_NO_MASK
const char* GetMaskDescription(void) {
    return "\xCE\xEF\xE8\xF1\xE8 (*.lst)|*.lst";
}
#endif
#else
const char* GetTagName(void) {
    return "SPRAVKA";
}
const char* GetPluginDescription(void) {
    return "\xD1\xEF\xF0\xE0\xE2\xEA\xE8";  // Справки
}
#ifndef FAKE_PLUGIN_NO_MASK
const char* GetMaskDescription(void) {
    return "\xD1\xEF\xF0\xE0\xE2\xEA\xE8 (*.txt)|*.txt";
}
#endif
#endif

#if FAKE_PLUGIN_MARK != 0
int32_t IsPluginFreeDocs(void) {
    return FAKE_PLUGIN_MARK;
}
#endif

}  // extern "C"
