/*
 * Decides which main-window commands are usable and applies that decision through the MenuItems
 * interface. readMenuContext gathers the user, crypto mode, settings-file switches and the
 * client's account; SetupMenus turns them into enabled, visible and speed-bar states. It sets each
 * item through the Set* helpers, which skip calls that would not change anything. MenuItemMap
 * keeps these states in a map so the rules can be checked without widgets.
 */
#include "core/menus/main_menus.h"

#include <exception>

#include "core/settings/program_config.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"

namespace lv::core {

bool isCurrencyClient(std::string_view account) {
    if (account.size() < 8) return false;
    // The kind code is the three characters at offsets 5..7: for "40702840…" it is "840", a
    // currency client; for "40702810…" it is "810" and for "40702000…" it is "000", both ruble.
    const std::string_view code = account.substr(5, 3);
    for (char c : code) {
        // A single non-digit, such as the spaces of a blank account, makes the client a ruble
        // client.
        if (c < '0' || c > '9') return false;
    }
    return code != "810" && code != "000";
}

MenuSwitches readMenuSwitches(const std::filesystem::path& mainIni) {
    IniFile ini;
    try {
        // Only the platform's Error from loading is caught here; any other exception propagates to
        // the caller.
        ini.load(mainIni);
    } catch (const Error&) {
        // An empty MenuSwitches holds the member defaults, so an unreadable file behaves like a
        // file with no [Config] keys.
        return {};
    }
    MenuSwitches s;
    s.SelfDocs = ini.readInteger("Config", "SelfDocs", 0);
    s.PlatFromBank = ini.readInteger("Config", "PlatFromBank", 0);
    s.ShowReestr = ini.readInteger("Config", "ShowReestr", 0);
    s.ShowFreeDocs = ini.readInteger("Config", "ShowFreeDocs", 0);
    s.Import = ini.readInteger("Config", "Import", 0);
    s.SantCard = ini.readInteger("Config", "SantCard", 0);
    // The key is "1C" and its default is 1, unlike the other switches, whose defaults are 0.
    s.OneC = ini.readInteger("Config", "1C", 1);
    return s;
}

void SetMenuEnabled(MenuItems& items, std::string_view item, bool on) {
    // Reading the state first means the setter, and MenuItemMap's change count, is reached only
    // for a real change.
    if (items.menuEnabled(item) != on) items.setMenuEnabled(item, on);
}

void SetMenuVisible(MenuItems& items, std::string_view item, bool on) {
    if (items.menuVisible(item) != on) items.setMenuVisible(item, on);
}

void SetSpeedItemVisible(MenuItems& items, std::string_view item, bool on) {
    if (items.speedItemVisible(item) != on) items.setSpeedItemVisible(item, on);
}

void SetupMenus(const MenuContext& context, MenuItems& items) {
    const bool currency = isCurrencyClient(context.account);
    const MenuSwitches& sw = context.switches;

    // The administrator's commands. Everybody changes the own password, the administrator too:
    // a workspace's Admin password must not stay the one every installation shares.
    const bool admin = isAdminName(context.userName);
    // These items are only disabled for other users, never hidden; the cases check that they stay
    // visible.
    for (const char* item :
         {"EditUserMItem", "NewUserMItem", "AdminUtilsSMenu", "RegMenuItem", "nShortLV"}) {
        SetMenuEnabled(items, item, admin);
    }
    SetMenuEnabled(items, "ChangePasswMItem", true);

    // Switches of the settings file.
    const bool selfDocs = sw.SelfDocs == 1 && !currency;
    for (const char* item : {"SelfDocsMItem", "LineSelfItem", "ArxivMItem"}) {
        SetMenuVisible(items, item, selfDocs);
    }
    const bool fromBank = sw.PlatFromBank == 1;
    SetMenuVisible(items, "PlatFromBankMItem", fromBank);
    SetMenuVisible(items, "ArxivBankMItem", fromBank);
    SetMenuVisible(items, "nReports", sw.ShowReestr == 1);
    SetMenuVisible(items, "nFreeDocs",
                   sw.ShowFreeDocs == 1 && !currency && context.cryptoMode == CryptoMode::Gost);

    // The kind of client.
    SetMenuVisible(items, "itCurrencyDoc", currency);
    SetMenuVisible(items, "itOtherCurrencyDoc", currency);
    SetMenuVisible(items, "PlatToBankMItem", !currency);
    SetSpeedItemVisible(items, "PlatToBankSItem", !currency);
    for (const char* item : {"Item1c", "ImportDocsMItem", "itSantCard"}) {
        SetMenuVisible(items, item, !currency);
    }
    SetSpeedItemVisible(items, "It1C", !currency);

    // This must stay after the SelfDocs loop, because the speed item copies ArxivMItem's
    // visibility as already set above.
    SetSpeedItemVisible(items, "ArxPlatSItem", items.menuVisible("ArxivMItem"));
}

MenuContext readMenuContext(data::Dataset& sprMain, const std::filesystem::path& mainIni,
                            const std::string& userName, CryptoMode cryptoMode) {
    MenuContext c;
    c.userName = userName;
    c.cryptoMode = cryptoMode;
    c.switches = readMenuSwitches(mainIni);
    // Opens SPRMAIN only if it was closed, and restores that state when the function returns.
    data::OpenForScope open(sprMain);
    sprMain.first();
    // With an empty table the account stays "", which isCurrencyClient treats as a ruble client.
    if (!sprMain.eof()) c.account = sprMain.text("NSCHPL");
    return c;
}

MenuItemMap::State MenuItemMap::state(std::string_view item) const {
    const auto it = items_.find(item);
    // An item never set gives the default State, which is enabled, visible and on the speed bar.
    return it == items_.end() ? State{} : it->second;
}

void MenuItemMap::setMenuEnabled(std::string_view item, bool on) {
    State s = state(item);
    s.enabled = on;
    // insert_or_assign needs an owning std::string key, and it copies back the two flags this
    // setter does not touch.
    items_.insert_or_assign(std::string(item), s);
    // Every call counts, even one that repeats the current value; only the Set* helpers filter
    // those out.
    ++changes_;
}

void MenuItemMap::setMenuVisible(std::string_view item, bool on) {
    State s = state(item);
    s.visible = on;
    items_.insert_or_assign(std::string(item), s);
    ++changes_;
}

void MenuItemMap::setSpeedItemVisible(std::string_view item, bool on) {
    State s = state(item);
    s.speedVisible = on;
    items_.insert_or_assign(std::string(item), s);
    ++changes_;
}

}  // namespace lv::core
