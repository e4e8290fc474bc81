/*
 * Lists expected menu states for combinations of user, account, switches and crypto mode, for both
 * the map-based test and the real-window test. Each MenuCase pairs a MenuContext with the flags
 * the items must show. A test runs SetupMenus on the case's context, then expectMenus compares
 * every touched item with those flags. menuCases builds the table from one ruble, one zero-code,
 * one currency and one blank account, plus three switch sets.
 */
#pragma once
// The cases of the menu set-up, shared by the test on a plain map of items and the test on the
// main window's real menus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/menus/main_menus.h"

namespace lv::core::testing {

// Each flag covers a group of items (named in its comment) that must agree; expectMenus checks
// every member of the group.
struct MenuCase {
    const char* name;
    MenuContext context;
    // What the items must show.
    bool admin;
    // Drives the currency-only items and, negated, the ruble-only items such as PlatToBankMItem
    // and It1C.
    bool currency;
    bool selfDocs;  // SelfDocsMItem, LineSelfItem, ArxivMItem, ArxPlatSItem
    bool fromBank;  // PlatFromBankMItem, ArxivBankMItem
    bool reports;   // nReports
    bool freeDocs;  // nFreeDocs
};

// Turns on the four switches that SetupMenus reads; Import, SantCard and OneC keep their defaults
// because the rules ignore them.
inline MenuSwitches allSwitches() {
    MenuSwitches s;
    s.SelfDocs = 1;
    s.PlatFromBank = 1;
    s.ShowReestr = 1;
    s.ShowFreeDocs = 1;
    return s;
}

inline std::vector<MenuCase> menuCases() {
    using enum CryptoMode;
    // Code "810": ruble.
    const std::string ruble = "40702810400000000001";
    // Code "000": also ruble, even though it is three digits.
    const std::string rubleZero = "40702000400000000001";
    // Code "840": currency.
    const std::string dollar = "40702840400000000001";
    // Twenty spaces make a non-digit code, so the client is ruble.
    const std::string blank(20, ' ');
    const MenuSwitches none;
    const MenuSwitches all = allSwitches();
    // Value 2 for every switch checks the rule that only exactly 1 counts as on.
    MenuSwitches notOne = all;  // switches that are on only when exactly 1
    notOne.SelfDocs = notOne.PlatFromBank = notOne.ShowReestr = notOne.ShowFreeDocs = 2;
    // Worked case: in "LowerCaseAdminIsTheAdministrator", KeyTables with all switches gives
    // selfDocs, fromBank and reports true but freeDocs false, since free documents need Gost; in
    // "OtherUserCurrency", selfDocs and freeDocs are false because the client is currency.
    return {
        {"AdminRubleDefaults",
         {"Admin", ruble, none, NoKeys},
         true,
         false,
         false,
         false,
         false,
         false},
        {"AdminRubleAllSwitchesMode2",
         {"Admin", ruble, all, Gost},
         true,
         false,
         true,
         true,
         true,
         true},
        {"LowerCaseAdminIsTheAdministrator",
         {"admin", ruble, all, KeyTables},
         true,
         false,
         true,
         true,
         true,
         false},
        {"OtherUserZeroAccount",
         {"Петров", rubleZero, all, Gost},
         false,
         false,
         true,
         true,
         true,
         true},
        {"OtherUserCurrency", {"Петров", dollar, all, Gost}, false, true, false, true, true, false},
        {"AdminCurrencyDefaults",
         {"Admin", dollar, none, NoKeys},
         true,
         true,
         false,
         false,
         false,
         false},
        {"BlankAccountIsRuble", {"Петров", blank, all, Gost}, false, false, true, true, true, true},
        {"EmptyAccountIsRuble", {"Admin", "", none, Gost}, true, false, false, false, false, false},
        {"SwitchValueTwoIsOff",
         {"Admin", ruble, notOne, Gost},
         true,
         false,
         false,
         false,
         false,
         false},
    };
}

// Checks every item the rules touch against the case.
inline void expectMenus(const MenuCase& c, const MenuItems& items) {
    // Adds the case name to every failure message below, so one test loop over all cases still
    // shows which case failed.
    SCOPED_TRACE(c.name);
    for (const char* item :
         {"EditUserMItem", "NewUserMItem", "AdminUtilsSMenu", "RegMenuItem", "nShortLV"}) {
        EXPECT_EQ(items.menuEnabled(item), c.admin) << item;
        // Every administrator item must also be visible in every case.
        EXPECT_TRUE(items.menuVisible(item)) << item;  // disabled, never hidden
    }
    EXPECT_TRUE(items.menuEnabled("ChangePasswMItem"));
    for (const char* item : {"SelfDocsMItem", "LineSelfItem", "ArxivMItem"}) {
        EXPECT_EQ(items.menuVisible(item), c.selfDocs) << item;
    }
    // The speed item follows ArxivMItem, so it shares the selfDocs flag.
    EXPECT_EQ(items.speedItemVisible("ArxPlatSItem"), c.selfDocs);
    EXPECT_EQ(items.menuVisible("PlatFromBankMItem"), c.fromBank);
    EXPECT_EQ(items.menuVisible("ArxivBankMItem"), c.fromBank);
    EXPECT_EQ(items.menuVisible("nReports"), c.reports);
    EXPECT_EQ(items.menuVisible("nFreeDocs"), c.freeDocs);
    EXPECT_EQ(items.menuVisible("itCurrencyDoc"), c.currency);
    EXPECT_EQ(items.menuVisible("itOtherCurrencyDoc"), c.currency);
    EXPECT_EQ(items.menuVisible("PlatToBankMItem"), !c.currency);
    EXPECT_EQ(items.speedItemVisible("PlatToBankSItem"), !c.currency);
    for (const char* item : {"Item1c", "ImportDocsMItem", "itSantCard"}) {
        EXPECT_EQ(items.menuVisible(item), !c.currency) << item;
    }
    EXPECT_EQ(items.speedItemVisible("It1C"), !c.currency);
}

}  // namespace lv::core::testing
