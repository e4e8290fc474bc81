#pragma once
// Which commands of the main window are usable: by the logged-in user, by the kind of client
// (ruble or currency, from the client's account), by switches of the settings file and by the
// crypto mode. The rules work on a plain description of the items (MenuItems), which the main
// window implements with its menus and speed bar and tests with a map.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/settings/crypto_mode.h"
#include "platform/data/dataset.h"

namespace lv::core {

// A currency client: characters 6 to 8 of the account are three digits other than "810" and
// "000". An account too short or blank there (a client whose account is not filled in yet) is
// a ruble client.
bool isCurrencyClient(std::string_view account);

// LVMain.ini [Config] switches read by the menu set-up, with their defaults.
struct MenuSwitches {
    int SelfDocs = 0;
    int PlatFromBank = 0;
    int ShowReestr = 0;
    int ShowFreeDocs = 0;
    // Read as the settings file holds them; the items they name are shown for every ruble
    // client, so they do not change the menus.
    int Import = 0;
    int SantCard = 0;
    int OneC = 1;  // key "1C"
};
// Missing or unreadable settings give the defaults.
MenuSwitches readMenuSwitches(const std::filesystem::path& mainIni);

struct MenuContext {
    std::string userName;  // the logged-in user
    std::string account;   // SPRMAIN.NSCHPL
    MenuSwitches switches;
    CryptoMode cryptoMode = CryptoMode::NoKeys;
};

// The items of the main window, by their component names ("ChangePasswMItem", "It1C"). Menu
// items (and submenus) can be enabled and shown; speed items are shown or removed from their
// section of the speed bar.
class MenuItems {
  public:
    virtual ~MenuItems() = default;
    virtual bool menuEnabled(std::string_view item) const = 0;
    virtual bool menuVisible(std::string_view item) const = 0;
    virtual bool speedItemVisible(std::string_view item) const = 0;
    virtual void setMenuEnabled(std::string_view item, bool on) = 0;
    virtual void setMenuVisible(std::string_view item, bool on) = 0;
    virtual void setSpeedItemVisible(std::string_view item, bool on) = 0;
};

// The item helpers: each changes the item only when its state differs.
void SetMenuEnabled(MenuItems& items, std::string_view item, bool on);
void SetMenuVisible(MenuItems& items, std::string_view item, bool on);
void SetSpeedItemVisible(MenuItems& items, std::string_view item, bool on);

// Applies the rules to the items.
void SetupMenus(const MenuContext& context, MenuItems& items);

// The context of the run: the client's account from SPRMAIN (opened when closed and closed
// again; an empty table reads as a blank account) and the switches from the settings file.
MenuContext readMenuContext(data::Dataset& sprMain, const std::filesystem::path& mainIni,
                            const std::string& userName, CryptoMode cryptoMode);

// MenuItems as a map, every item enabled and visible until told otherwise; counts the changes
// that reach it. For tests and for describing the menus without widgets.
class MenuItemMap : public MenuItems {
  public:
    struct State {
        bool enabled = true;
        bool visible = true;
        bool speedVisible = true;
    };
    bool menuEnabled(std::string_view item) const override { return state(item).enabled; }
    bool menuVisible(std::string_view item) const override { return state(item).visible; }
    bool speedItemVisible(std::string_view item) const override { return state(item).speedVisible; }
    void setMenuEnabled(std::string_view item, bool on) override;
    void setMenuVisible(std::string_view item, bool on) override;
    void setSpeedItemVisible(std::string_view item, bool on) override;

    State state(std::string_view item) const;
    int changes() const { return changes_; }

  private:
    std::map<std::string, State, std::less<>> items_;
    int changes_ = 0;
};

}  // namespace lv::core
