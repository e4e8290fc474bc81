#include "core/menus/main_menus.h"

#include <gtest/gtest.h>

#include "core/menus/main_menus_cases.h"
#include "core/startup/workspace_test_util.h"
#include "platform/base/fileio.h"

namespace lv::core {
namespace {

TEST(SetupMenus, TableOfUsersAccountsSwitchesAndCryptoModes) {
    for (const testing::MenuCase& c : testing::menuCases()) {
        MenuItemMap items;
        SetupMenus(c.context, items);
        testing::expectMenus(c, items);
    }
}

TEST(SetupMenus, RunningAgainChangesOnlyWhatDiffers) {
    MenuItemMap items;
    MenuContext c{"Петров", "40702840400000000001", {}, CryptoMode::NoKeys};
    SetupMenus(c, items);
    const int first = items.changes();
    EXPECT_GT(first, 0);
    SetupMenus(c, items);
    EXPECT_EQ(items.changes(), first);

    // The settings dialog turns the reports on: one change.
    c.switches.ShowReestr = 1;
    SetupMenus(c, items);
    EXPECT_EQ(items.changes(), first + 1);
    EXPECT_TRUE(items.menuVisible("nReports"));
}

TEST(SetupMenus, CurrencyClientByCharactersSixToEight) {
    EXPECT_FALSE(isCurrencyClient("40702810400000000001"));
    EXPECT_FALSE(isCurrencyClient("40702000400000000001"));
    EXPECT_FALSE(isCurrencyClient("10000000000000000000"));
    EXPECT_TRUE(isCurrencyClient("40702840400000000001"));
    EXPECT_TRUE(isCurrencyClient("40702978400000000001"));
    EXPECT_FALSE(isCurrencyClient(""));
    EXPECT_FALSE(isCurrencyClient("                    "));
    EXPECT_FALSE(isCurrencyClient("40702"));
    EXPECT_FALSE(isCurrencyClient("40702 84           "));
}

TEST(SetupMenus, ContextFromTheWorkspace) {
    testing::SprMainRow row;
    row.nschpl = "40702840400000000001";
    testing::Workspace ws(row);
    writeFileAtomic(ws.layout.mainIni, "[Config]\r\nSelfDocs=1\r\nShowReestr=1\r\n1C=0\r\n");
    ScriptedPrompt prompt;
    TDM dm(prompt);
    ASSERT_TRUE(dm.DMCreate(ws.layout));
    dm.AssignTablePaths(ws.layout);

    const MenuContext c =
        readMenuContext(dm.DSprMain, ws.layout.mainIni, "Admin", CryptoMode::Gost);
    EXPECT_EQ(c.userName, "Admin");
    EXPECT_EQ(c.cryptoMode, CryptoMode::Gost);
    EXPECT_EQ(c.account, "40702840400000000001");
    EXPECT_EQ(c.switches.SelfDocs, 1);
    EXPECT_EQ(c.switches.ShowReestr, 1);
    EXPECT_EQ(c.switches.OneC, 0);
    EXPECT_EQ(c.switches.PlatFromBank, 0);
    EXPECT_FALSE(dm.DSprMain.isOpen());

    // Without a settings file the defaults hold ("1C" is on).
    EXPECT_EQ(readMenuSwitches(ws.layout.mainIni.parent_path() / "none.ini").OneC, 1);
}

}  // namespace
}  // namespace lv::core
