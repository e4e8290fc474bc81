#pragma once
// What both plug-ins do at the C boundary of lv_plugin_api.h: their constant CP1251 texts, their
// own copy of the host's length-prefixed file name, and the host's 256-byte message buffer, which
// is written only through setPluginMessage and never past LV_PLUGIN_MSG_SIZE.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "plugins/include/lv_plugin_api.h"

namespace lv::plugins {

// A zero-terminated CP1251 text made from a UTF-8 literal when the plug-in is compiled, so that
// the getters hand out constant data of the library and nothing is made at run time.
template <std::size_t N>
struct Cp1251Literal {
    char bytes[N] = {};
};

// ASCII and the Russian letters (А..я, Ё, ё); anything else does not compile.
template <std::size_t N>
consteval Cp1251Literal<N> cp1251Literal(const char (&utf8)[N]) {
    Cp1251Literal<N> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.bytes[o++] = utf8[i++];
            continue;
        }
        if ((lead & 0xE0) != 0xC0 || i + 2 >= N) throw "a character outside code page 1251";
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        const unsigned ch = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
        if (ch >= 0x410 && ch <= 0x44F) {
            out.bytes[o++] = static_cast<char>(ch - 0x410 + 0xC0);
        } else if (ch == 0x401) {
            out.bytes[o++] = static_cast<char>(0xA8);
        } else if (ch == 0x451) {
            out.bytes[o++] = static_cast<char>(0xB8);
        } else {
            throw "a character outside code page 1251";
        }
        i += 2;
    }
    return out;
}

// The host's file name as the plug-in's own copy of its CP1251 bytes (empty for a null pointer).
inline std::string pluginFileName(const unsigned char* fileName) {
    if (fileName == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(fileName + 1), fileName[0]);
}

// The message buffer emptied, as the first thing every call does.
inline void clearPluginMessage(unsigned char* msg) noexcept {
    if (msg != nullptr) msg[0] = 0;
}

// CP1251 text into the message buffer, cut to LV_PLUGIN_MAX_TEXT bytes (one byte a character,
// so a cut never splits one).
inline void setPluginMessage(unsigned char* msg, std::string_view cp1251) noexcept {
    if (msg == nullptr) return;
    const std::size_t n = std::min<std::size_t>(cp1251.size(), LV_PLUGIN_MAX_TEXT);
    std::memcpy(msg + 1, cp1251.data(), n);
    msg[0] = static_cast<unsigned char>(n);
}

}  // namespace lv::plugins
