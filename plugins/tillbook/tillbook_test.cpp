// The Tillbook plug-in as the program calls it: the built library loaded from the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/text.h"
#include "plugins/common/plugin_test_host.h"

namespace lv::plugins {
namespace {

TEST(TillbookPlugin, AcceptsAnyRegularFileThatExists) {
    const test::PluginTestHost host(lv::test::tillbookPluginPath());
    const TempDir dir;
    const std::string empty = (dir / "пустой.xls").string();
    std::ofstream{empty};
    const std::string text = (dir / "реестр.txt").string();
    std::ofstream(text) << "не таблица";
    // A name of exactly 255 characters, copied whole: the file at its end exists.
    std::string longName = (dir / "").string();
    longName += std::string(255 - utf8Length(longName) - 4, 'r') + ".xls";
    ASSERT_EQ(utf8Length(longName), 255u);
    std::ofstream(longName) << "x";
    const std::string missing = (dir / "нет.xls").string();
    // A folder is not a file to attach: refused as missing, as the program refuses it too.
    const std::string folder = dir.path().string();
    struct Case {
        std::string path;
        int result;
        std::string message;
    };
    const Case cases[] = {
        {empty, 1, ""},
        {text, 1, ""},
        {longName, 1, ""},
        {missing, 0, "Файл " + missing + " не найден"},
        {folder, 0, "Файл " + folder + " не найден"},
        {"", 0, "Файл  не найден"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto answer = host.isValidFile(c.path);
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.message, c.message);
    }

    // The message about a missing file of 255 characters is cut to 255.
    longName.back() = 'x';
    const auto answer = host.isValidFile(longName);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.messageBytes, 255u);
    EXPECT_EQ(answer.message, "Файл " + longName.substr(0, 250));
}

}  // namespace
}  // namespace lv::plugins
