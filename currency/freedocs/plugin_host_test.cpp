// The plug-in host over libraries the build made for it (currency/testing/fake_plugin.cpp),
// copied into a PLUGINS folder under chosen names.
#include "currency/freedocs/plugin_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"

namespace lv::currency {
namespace {

namespace fs = std::filesystem;

struct PluginFolder {
    PluginFolder() {
        fs::create_directory(dir);
        fs::permissions(dir, fs::perms(0755));
    }
    fs::path put(const char* library, const std::string& name,
                 fs::perms mode = fs::perms(0755)) const {
        const fs::path target = dir / name;
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, mode);
        return target;
    }
    std::vector<std::string> load(TPlugins& plugins, bool* found = nullptr) {
        log.clear();
        const bool any =
            plugins.LoadPlugins(dir, [this](const std::string& l) { log.push_back(l); });
        if (found != nullptr) *found = any;
        return log;
    }
    TempDir tmp;
    fs::path dir = tmp / "PLUGINS";
    std::vector<std::string> log;
};

bool logSays(const std::vector<std::string>& log, const std::string& file,
             const std::string& reason) {
    for (const std::string& l : log) {
        if (l.find(file) != std::string::npos && l.find(reason) != std::string::npos) return true;
    }
    return false;
}

// Plug-ins are kept in the order of their names with their texts in UTF-8; libraries that are not
// plug-ins are closed without a word; files that are not safe to load are skipped with a line.
TEST(PluginHost, KeepsPlugInsInNameOrderAndSkipsTheRest) {
    PluginFolder f;
    f.put(test::fakePluginSecondPath(), "b_second.so");
    f.put(test::fakePluginPath(), "a_first.so");
    f.put(test::fakePluginUnmarkedPath(), "c_unmarked.so");
    f.put(test::fakePluginTwoPath(), "d_two.so");
    f.put(test::fakePluginNoMaskPath(), "e_nomask.so");
    f.put(test::fakePluginPath(), "w_writable.so", fs::perms(0757));
    f.put(test::fakePluginPath(), "g_group.so", fs::perms(0775));
    writeFileAtomic(f.dir / "x.so", "not a library at all");
    fs::permissions(f.dir / "x.so", fs::perms(0644));
    // A link to a good plug-in elsewhere is not followed.
    const fs::path elsewhere = f.tmp / "elsewhere.so";
    fs::copy_file(test::fakePluginPath(), elsewhere);
    fs::permissions(elsewhere, fs::perms(0755));
    fs::create_symlink(elsewhere, f.dir / "l_link.so");
    fs::create_directory(f.dir / "folder.so");
    writeFileAtomic(f.dir / "readme.txt", "ignored");

    TPlugins plugins;
    bool found = false;
    const std::vector<std::string> log = f.load(plugins, &found);
    EXPECT_TRUE(found);
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[0].FileName, (f.dir / "a_first.so").string());
    EXPECT_EQ(plugins[0].TagName, "SPRAVKA");
    EXPECT_EQ(plugins[0].Description, "Справки");
    EXPECT_EQ(plugins[0].MaskDescription, "Справки (*.txt)|*.txt");
    EXPECT_EQ(plugins[1].TagName, "OTHERDOC");
    EXPECT_EQ(plugins.descriptions(), (std::vector<std::string>{"Справки", "Описи"}));

    EXPECT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
    EXPECT_TRUE(logSays(log, "w_writable.so", "файл: запись разрешена"));
    EXPECT_TRUE(logSays(log, "g_group.so", "файл: запись разрешена"));
    EXPECT_TRUE(logSays(log, "x.so", "не разделяемая библиотека"));
    EXPECT_TRUE(logSays(log, "l_link.so", "символическая ссылка"));
    EXPECT_TRUE(logSays(log, "folder.so", "не обычный файл"));

    // Loading again starts from an empty list; freeing empties it.
    f.load(plugins);
    EXPECT_EQ(plugins.size(), 2u);
    plugins.FreePlugins();
    EXPECT_TRUE(plugins.empty());
}

TEST(PluginHost, AFolderWithoutLibrariesFindsNothing) {
    PluginFolder f;
    TPlugins plugins;
    bool found = true;
    f.load(plugins, &found);
    EXPECT_FALSE(found) << "empty folder";
    writeFileAtomic(f.dir / "notes.txt", "x");
    f.load(plugins, &found);
    EXPECT_FALSE(found) << "no *.so";
    EXPECT_FALSE(plugins.LoadPlugins(f.tmp / "missing", {})) << "no folder";
    EXPECT_TRUE(plugins.empty());
}

// Anyone who may write into the folder could swap a library after the check.
TEST(PluginHost, AFolderOthersMayWriteIntoLoadsNothing) {
    PluginFolder f;
    f.put(test::fakePluginPath(), "a.so");
    fs::permissions(f.dir, fs::perms(0777));
    TPlugins plugins;
    bool found = false;
    const auto log = f.load(plugins, &found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(plugins.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("папка: запись разрешена"), std::string::npos) << log[0];
}

TEST(PluginHost, IsValidFileGetsTheLengthPrefixedPathAndAnswersInUtf8) {
    PluginFolder f;
    f.put(test::fakePluginPath(), "a.so");
    TPlugins plugins;
    f.load(plugins);
    ASSERT_EQ(plugins.size(), 1u);
    struct Case {
        const char* content;
        std::int32_t result;
        const char* msg;
    };
    const Case cases[] = {
        {"refuse this", 0, "Неверный формат справки"},
        {"note: 12 bytes", 1, "Сводка: 14"},
        {"plain text", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        writeFileAtomic(f.tmp / "file.txt", c.content);
        const PluginVerdict v = callIsValidFile(plugins[0], f.tmp / "file.txt");
        EXPECT_EQ(v.result, c.result);
        EXPECT_EQ(v.Msg, c.msg);
    }
    EXPECT_EQ(callIsValidFile(plugins[0], f.tmp / "missing.txt").Msg, "Файл не открыт");
    // A path that would reach the plug-in cut or garbled is not passed at all.
    EXPECT_THROW(callIsValidFile(plugins[0], '/' + std::string(255, 'a')), Error);
    EXPECT_THROW(callIsValidFile(plugins[0], "/tmp/日本.txt"), Error);
    EXPECT_NO_THROW(callIsValidFile(plugins[0], '/' + std::string(254, 'a')));
}

}  // namespace
}  // namespace lv::currency
