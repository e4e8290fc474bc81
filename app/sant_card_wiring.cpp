/*
 * Builds the salary-card window's setup from the first row of the main directory table and the
 * global key values, and binds the window to the main window's "N6" command. santCardSetup copies
 * the sending crypto record and key folder and adds a callback that asks for a key folder through
 * the key dialog, passing the mailbox code. wireSantCard reads the crypto mode and builds a new
 * setup each time the command runs. It shows the window modally and reports any Error through the
 * prompt.
 */
#include "app/sant_card_wiring.h"

#include "currency/cards/forms/sant_card_form.h"
#include "exchange/forms/kluch_form.h"
#include "exchange/keys/key_medium.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::app {

currency::CardListSetup santCardSetup(core::TDM& dm, core::CryptoMode mode, QWidget* parent) {
    currency::CardListSetup setup;
    setup.cardListDir = dm.layout().cardListDir;
    {
        data::OpenForScope open(dm.DSprMain);
        dm.DSprMain.first();
        // An empty table gives an empty mailbox code instead of reading a missing row; the code is
        // trimmed before use.
        setup.kodb = dm.DSprMain.isEmpty() ? std::string() : trimmed(dm.DSprMain.text("KODB"));
    }
    setup.cryptoMode = mode;
    const exchange::KeyGlobals& keys = exchange::keyGlobals();
    setup.crypto = keys.sendingCryptoRec();
    setup.keyFolder = keys.KeyDir;
    // The callback captures its own copy of the code, because the local `setup` it came from is
    // returned by value.
    const std::string kodb = setup.kodb;
    setup.askKeyFolder =
        [parent,
         kodb](const std::filesystem::path& proposed) -> std::optional<std::filesystem::path> {
        // The question starts in the folder the program was given, not on a floppy drive.
        std::string folder = proposed.string();
        if (exchange::showKluchForm(parent, kodb, folder) != exchange::KluchResult::Ok) {
            return std::nullopt;
        }
        return std::filesystem::path(folder);
    };
    return setup;
}

void wireSantCard(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("N6", [&form, &dm, &prompt] {
        // Without keys the main window answers the item itself.
        const core::CryptoMode mode = exchange::keyGlobals().CryptoMode;
        try {
            currency::TSantCardForm window(santCardSetup(dm, mode, &form), prompt, &form);
            window.exec();
        } catch (const Error& e) {
            prompt.error("Ошибка", e.what());
        }
    });
}

}  // namespace lv::app
