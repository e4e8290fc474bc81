// What the program sees of each built plug-in: exactly the five exports, their constants, and
// the version block.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/file_version_info.h"
#include "platform/base/process.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "plugins/common/plugin_test_host.h"

namespace lv::plugins {
namespace {

// What a tool prints about the library (its log holds a line naming the tool first).
std::string toolOutput(const char* tool, std::vector<std::string> arguments) {
    const TempDir dir;
    ProcessRequest request;
    request.program = tool;
    request.arguments = std::move(arguments);
    request.logFile = dir / "out.log";
    const ProcessResult result = runProcess(request);
    EXPECT_TRUE(result.succeeded()) << tool << ": " << result.error;
    std::ifstream in(request.logFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PluginExports, EachPluginExportsTheFiveFunctionsAndItsConstants) {
    struct Case {
        const char* path;
        const char* tag;
        const char* description;
        const char* mask;
    };
    const Case cases[] = {
        {lv::test::payrosterPluginPath(), "PAYROSTER", "Списки на зарплату",
         "Списки на зарплату (*.dbf)|*.dbf"},
        {lv::test::tillbookPluginPath(), "REESTRTOBANK", "Реестры по кассе",
         "Реестры по кассе (*.xls)|*.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(std::string(c.path).ends_with(
            "/program/PLUGINS/" + std::filesystem::path(c.path).filename().string()));
        {
            const test::PluginTestHost host(c.path);
            EXPECT_EQ(host.text("GetTagName"), c.tag);
            EXPECT_EQ(host.text("GetPluginDescription"), c.description);
            EXPECT_EQ(host.text("GetMaskDescription"), c.mask);
            const auto isPlugin = host.bind<LvIsPluginFreeDocsFn>("IsPluginFreeDocs");
            ASSERT_NE(isPlugin, nullptr);
            EXPECT_EQ(isPlugin(), 1);
        }

        std::set<std::string> exported;
        std::istringstream symbols(toolOutput("nm", {"-D", "--defined-only", c.path}));
        const std::regex symbolLine(R"(^[0-9a-fA-F]+ ([A-Za-z]) (\S+)$)");
        for (std::string line; std::getline(symbols, line);) {
            if (std::smatch m; std::regex_match(line, m, symbolLine)) exported.insert(m[2]);
        }
        const std::set<std::string> five = {"IsValidFile", "GetTagName", "GetMaskDescription",
                                            "GetPluginDescription", "IsPluginFreeDocs"};
        EXPECT_EQ(exported, five);

        EXPECT_EQ(toolOutput("readelf", {"-d", c.path}).find("Qt"), std::string::npos)
            << "a plug-in does not need the windowing library";

        TgsFileVersionInfo info;
        info.setFilename(c.path);
        EXPECT_EQ(info.FileDescription(), "плагин для произвольного типа документов");
        EXPECT_EQ(info.FileVersion(), "1.0.0.0");
        EXPECT_EQ(info.ProductVersion(), "1.0.0.0");
        EXPECT_EQ(info.CompanyName(), "Сантрекс (ОАО)");
    }
}

}  // namespace
}  // namespace lv::plugins
