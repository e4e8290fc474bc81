#include "app/key_medium_wiring.h"

#include "exchange/forms/kluch_form.h"
#include "exchange/keys/greyfern_binding.h"
#include "exchange/keys/key_medium.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"

namespace lv::app {

namespace {

std::string mailboxCode(core::TDM& dm) {
    data::OpenForScope open(dm.DSprMain);
    dm.DSprMain.first();
    return dm.DSprMain.isEmpty() ? std::string() : trimmed(dm.DSprMain.text("KODB"));
}

void placeCryptoLibrary(const core::DirectoryLayout& l) {
    exchange::TGreyfern::SetProgramFolder(l.programDir);
    exchange::TGreyfern::SetFallbackLogFolder(l.logDir);
}

}  // namespace

bool checkKeyMedium(core::TDM& dm, Prompt& prompt) {
    const core::DirectoryLayout& l = dm.layout();
    placeCryptoLibrary(l);
    exchange::KeyGlobals& g = exchange::keyGlobals();
    if (g.KeyDir.empty()) g.KeyDir = exchange::keyDirFromSetting(l.keyDir);
    const std::string kodb = mailboxCode(dm);
    exchange::KeyMediumServices services;
    services.showDialog = [kodb](std::string& folder) {
        return exchange::showKluchForm(nullptr, kodb, folder);
    };
    services.savePathKluch = [docIni = l.docIni](const std::string& keyDir) {
        IniFile ini(docIni);
        ini.writeString("Config", "PathKluch", keyDir);
        ini.save();
    };
    return exchange::CheckKeyDiskette(g, services, prompt);
}

void wireKeyMedium(core::StartupSeams& seams, core::TDM& dm, Prompt& prompt) {
    seams.checkKeyDiskette = [&dm, &prompt](core::RunState& state) {
        const bool goOn = checkKeyMedium(dm, prompt);
        state.CryptoMode = exchange::keyGlobals().CryptoMode;
        return goOn;
    };
    seams.selfTest = [&dm] {
        placeCryptoLibrary(dm.layout());
        return exchange::TGreyfern::SelfTest();
    };
}

}  // namespace lv::app
