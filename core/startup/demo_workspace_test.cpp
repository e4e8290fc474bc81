#include "core/startup/demo_workspace.h"

#include <gtest/gtest.h>

#include "core/menus/main_menus.h"
#include "core/settings/init_paths.h"
#include "core/storage/data_module.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

TEST(DemoWorkspace, IsARegisteredClientWhoseAdministratorCanLogIn) {
    TempDir tmp;
    const auto root = tmp.path() / "demo";
    const auto made = makeDemoWorkspace(root, "demo");
    ASSERT_TRUE(made.created);

    // The program takes the folder as its data root and the administrator logs in.
    std::filesystem::create_directories(tmp.path() / "prog");
    const DirectoryLayout layout = InitPaths({tmp.path() / "prog", "LV", {root.string()}});
    EXPECT_EQ(layout.dataRoot, root);
    ScriptedPrompt prompt;
    TDM dm(prompt);
    ASSERT_TRUE(dm.DMCreate(layout));
    EXPECT_TRUE(dm.RxLoginDialog1CheckUser("Admin", "demo"));

    xbase::DbfTable sprMain(made.sprMain.string());
    sprMain.open();
    EXPECT_EQ(sprMain.text("NSCHPL"), kDemoClientAccount);
    EXPECT_NE(sprMain.text("NSCHPL"), "10000000000000000000");  // not a first start
    EXPECT_EQ(sprMain.integer("FTPPORT"), 1021);

    // A second run leaves the workspace as it is.
    const std::string before = readFile(made.sprMain);
    EXPECT_FALSE(makeDemoWorkspace(root, "other").created);
    EXPECT_EQ(readFile(made.sprMain), before);
    EXPECT_THROW(makeDemoWorkspace(tmp.path() / "x", ""), Error);
}

TEST(DemoWorkspace, CurrencyClientGetsTheCurrencyMenus) {
    TempDir tmp;
    const auto made = makeDemoWorkspace(tmp.path() / "cur", "demo", true);
    ASSERT_TRUE(made.created);
    xbase::DbfTable sprMain(made.sprMain.string());
    sprMain.open();
    EXPECT_EQ(sprMain.text("NSCHPL"), kDemoCurrencyAccount);
    EXPECT_TRUE(isCurrencyClient(sprMain.text("NSCHPL")));
    EXPECT_FALSE(isCurrencyClient(kDemoClientAccount));
    // Its currency requisites name the account's currency, so the currency lists open.
    xbase::DbfTable curMain((made.sprMain.parent_path() / "CurMain.DBF").string());
    curMain.open();
    EXPECT_EQ(curMain.integer("CUR"), 840);
    EXPECT_EQ(curMain.text("CURLAT"), "USD");
}

}  // namespace
}  // namespace lv::core
