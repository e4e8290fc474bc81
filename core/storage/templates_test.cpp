#include "core/storage/templates.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;
using xbase::test::readBytes;
using xbase::test::writeBytes;

std::string errorOf(std::string_view name, const fs::path& path) {
    try {
        saveTemplateToFile(name, path);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(Templates, EveryTemplateFileIsCarriedByteForByte) {
    const fs::path folder = fs::path(lv::test::sourceDir()) / "resources" / "templates";
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".xml") continue;
        ++files;
        const std::string name = e.path().stem().string();
        const auto carried = findTemplate(name);
        ASSERT_TRUE(carried) << name;
        EXPECT_EQ(std::string(*carried), readBytes(e.path().string())) << name;
    }
    EXPECT_EQ(static_cast<int>(templateNames().size()), files);
    for (const char* name : {"CURFILES", "CURFROMBANK", "FREEDOCSTOBANK", "FREEDOCSFROMBANK"}) {
        const auto t = findTemplate(name);
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(
            t->rfind("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>", 0), 0u)
            << name;
    }
    EXPECT_EQ(findTemplate("curfiles"), findTemplate("CURFILES"));
    EXPECT_FALSE(findTemplate("CURFILES.XML"));
}

TEST(Templates, SavingReplacesTheFileWithTheTemplateBytes) {
    TempDir dir;
    const fs::path file = dir / "CURFILES.XML";
    writeBytes(file.string(), "an older register with rows");
    saveTemplateToFile("CURFILES", file);
    EXPECT_EQ(readBytes(file.string()), std::string(*findTemplate("CURFILES")));
}

TEST(Templates, FailuresNameTheTemplateAndTheCause) {
    TempDir dir;
    EXPECT_EQ(errorOf("NOSUCH", dir / "x.xml"),
              "Ошибка выгрузки макета NOSUCH\nМакет NOSUCH не найден");
    EXPECT_FALSE(fs::exists(dir / "x.xml"));

    const std::string e = errorOf("CURFILES", dir / "missing" / "x.xml");
    EXPECT_EQ(e.rfind("Ошибка выгрузки макета CURFILES\n", 0), 0u) << e;
    EXPECT_GT(e.size(), std::string("Ошибка выгрузки макета CURFILES\n").size()) << e;
}

}  // namespace
}  // namespace lv::core
