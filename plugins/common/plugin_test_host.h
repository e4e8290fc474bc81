#pragma once
// The tests' stand-in for the program's side of lv_plugin_api.h: loads a built plug-in by its
// path and calls its exports as the program does, with the file name as a length-prefixed CP1251
// string and a 256-byte message buffer followed by a guard byte that must come back untouched.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/shared_library.h"
#include "plugins/include/lv_plugin_api.h"

namespace lv::plugins::test {

struct PluginAnswer {
    std::int32_t result = -1;
    std::string message;  // UTF-8
    std::size_t messageBytes = 0;
};

class PluginTestHost {
  public:
    explicit PluginTestHost(const char* libraryPath) {
        std::string error;
        library_ = SharedLibrary::open(libraryPath, &error);
        EXPECT_TRUE(library_.isOpen()) << libraryPath << ": " << error;
    }

    template <class Fn>
    Fn bind(const char* name) const {
        void* at = library_.symbol(name);
        EXPECT_NE(at, nullptr) << name;
        return reinterpret_cast<Fn>(at);
    }

    // A getter's text, as UTF-8.
    std::string text(const char* getter) const {
        const auto fn = bind<LvGetTextFn>(getter);
        return fn ? toUtf8(fn(), CodePage::Cp1251) : std::string();
    }

    // IsValidFile on a UTF-8 path, cut to 255 bytes of CP1251 as the program cuts it.
    PluginAnswer isValidFile(const std::string& utf8Path) const {
        std::string name = fromUtf8(utf8Path, CodePage::Cp1251);
        if (name.size() > LV_PLUGIN_MAX_TEXT) name.resize(LV_PLUGIN_MAX_TEXT);
        unsigned char fileName[LV_PLUGIN_MSG_SIZE] = {};
        fileName[0] = static_cast<unsigned char>(name.size());
        name.copy(reinterpret_cast<char*>(fileName + 1), name.size());
        // A stale message in the buffer: the plug-in must empty it first.
        constexpr unsigned char kGuard = 0xA5;
        unsigned char msg[LV_PLUGIN_MSG_SIZE + 1];
        std::fill(std::begin(msg), std::end(msg), kGuard);
        PluginAnswer answer;
        const auto fn = bind<LvIsValidFileFn>("IsValidFile");
        if (fn == nullptr) return answer;
        answer.result = fn(fileName, msg);
        EXPECT_EQ(msg[LV_PLUGIN_MSG_SIZE], kGuard) << "written past the message buffer";
        answer.messageBytes = msg[0];
        answer.message = toUtf8(std::string_view(reinterpret_cast<const char*>(msg + 1), msg[0]),
                                CodePage::Cp1251);
        return answer;
    }

  private:
    SharedLibrary library_;
};

}  // namespace lv::plugins::test
