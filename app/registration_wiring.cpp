#include "app/registration_wiring.h"

#include "exchange/forms/reg_form.h"
#include "exchange/keys/key_medium.h"
#include "exchange/reception/registration.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/private_files.h"

namespace lv::app {

namespace {

// The key globals and PathKluch, once a registration has succeeded.
void commitKeys(const core::DirectoryLayout& l, const exchange::RegisteredKeys& k) {
    exchange::KeyGlobals& g = exchange::keyGlobals();
    // The registration's keys stay loaded: no core file of the process may carry them away.
    keepSecretsOutOfCoreDumps();
    g.KeyDir = k.keyDir;
    g.KeyNumber = k.keyNumber;
    if (!k.cryptKeyHex.empty()) g.CryptKeyHex = k.cryptKeyHex;
    if (!k.bankKeyHex.empty()) g.BankKeyHex = k.bankKeyHex;
    IniFile ini(l.docIni);
    ini.writeString("Config", "PathKluch", k.keyDir);
    ini.save();
}

// The registration dialog; true when the client has been registered.
bool showRegistrationDialog(QWidget* parent, core::TDM& dm, Prompt& prompt, bool firstStart,
                            const std::function<void()>& checkIncoming) {
    exchange::RegistrationServices services;
    services.firstStart = firstStart;
    services.cryptoMode = exchange::keyGlobals().CryptoMode;
    services.commitKeys = [&dm](const exchange::RegisteredKeys& k) { commitKeys(dm.layout(), k); };
    services.checkIncoming = checkIncoming;
    const std::string start = exchange::keyGlobals().KeyDir.empty()
                                  ? exchange::keyDirFromSetting(dm.layout().keyDir)
                                  : exchange::keyGlobals().KeyDir;
    return exchange::showRegForm(parent, start, [&](const std::string& folder) {
        exchange::RegistrationContext ctx = exchange::registrationContext(dm, prompt);
        return exchange::RegisterFromMedium(ctx, folder, services);
    });
}

}  // namespace

void wireRegistration(core::StartupSeams& seams, core::TDM& dm, Prompt& prompt) {
    seams.showRegistration = [&dm, &prompt] {
        return showRegistrationDialog(nullptr, dm, prompt, true, {});
    };
    // The start-up reads the client code and the caption from SPRMAIN afterwards; a file that
    // cannot be applied stays in the incoming folder for the next reception.
    seams.processRegistrationFiles = [&dm, &prompt] {
        try {
            exchange::ProcessReceivedRequisites(dm, prompt, nullptr);
        } catch (const Error& e) {
            prompt.error("Ошибка", e.what());
        }
    };
}

void wireRegistration(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("RegMenuItem", [&form, &dm, &prompt] {
        // The copied file is applied by the check of the incoming folder; while that is not
        // available here, it is applied directly.
        const auto checkIncoming = [&form, &dm, &prompt] {
            if (form.commandBuilt("PriemMItem")) {
                form.runCommand("PriemMItem");
                return;
            }
            if (const auto applied = exchange::ProcessReceivedRequisites(dm, prompt, nullptr)) {
                form.runState().ClientCode = applied->clientCode;
                form.setCaption(applied->caption);
            }
        };
        showRegistrationDialog(&form, dm, prompt, form.runState().FirstStart, checkIncoming);
    });
}

}  // namespace lv::app
