/*
 * Wraps the [Config] section of a settings file in ConfigFile and builds from it the typed groups
 * other units read. ConfigFile holds one IniFile made from the path. Each read passes the key's
 * declared reader default, and each write changes only that in-memory copy until save() writes it
 * whole. The FTP reader combines the SPRMAIN row (server, port, login) with LVMain.ini's modes and
 * proxy. Two readers turn a failed load into a fixed answer instead of an exception:
 * BankDefaultFtpAddress gives an empty string and previewTexts gives true.
 */
#include "core/settings/settings.h"

#include "core/settings/directory_layout.h"
#include "core/settings/password_scramble.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"

namespace lv::core {

ConfigFile::ConfigFile(const std::filesystem::path& path) : ini_(path) {}

bool ConfigFile::flag(const cfg::FlagKey& key) const {
    // The default is mapped to 1 or 0, so a missing key passes either test when readerDefault is
    // set. A stored 2 is on under NonZero (the previews) but off under EqualsOne.
    const int value = ini_.readInteger(cfg::kSection, key.name, key.readerDefault ? 1 : 0);
    return key.test == cfg::Test::NonZero ? value != 0 : value == 1;
}

bool ConfigFile::dialogFlag(const cfg::FlagKey& key) const {
    // Uses the dialog's default and always the "= 1" test. For example, a missing StartIndex gives
    // false to flag() but true here.
    return ini_.readInteger(cfg::kSection, key.name, key.dialogDefault ? 1 : 0) == 1;
}

int ConfigFile::integer(const cfg::IntKey& key) const {
    return ini_.readInteger(cfg::kSection, key.name, key.readerDefault);
}

std::string ConfigFile::text(const cfg::TextKey& key) const {
    return ini_.readString(cfg::kSection, key.name, key.readerDefault);
}

bool ConfigFile::has(std::string_view key) const {
    return ini_.valueExists(cfg::kSection, key);
}

void ConfigFile::setFlag(const cfg::FlagKey& key, bool on) {
    ini_.writeInteger(cfg::kSection, key.name, on ? 1 : 0);
}

void ConfigFile::setInteger(const cfg::IntKey& key, long long value) {
    ini_.writeInteger(cfg::kSection, key.name, value);
}

void ConfigFile::setText(const cfg::TextKey& key, std::string_view value) {
    ini_.writeString(cfg::kSection, key.name, value);
}

void ConfigFile::save() const {
    // Mode 0600 because LVMain.ini keeps the proxy password in clear.
    writeFileAtomic(ini_.path(), ini_.serialize(), 0600);
}

ProxySettings readProxySettings(const ConfigFile& mainIni) {
    ProxySettings p;
    p.host = mainIni.text(cfg::ProxyHost);
    p.user = mainIni.text(cfg::ProxyUser);
    p.password = mainIni.text(cfg::ProxyPass);
    p.port = mainIni.integer(cfg::ProxyPort);
    p.type = mainIni.integer(cfg::ProxyType);
    return p;
}

// Loads its own IniFile and reads the literal "Config" section. Any lv::Error while loading gives
// an empty address, which shownFtpHost then passes on as an empty host.
std::string BankDefaultFtpAddress(const std::filesystem::path& mainIni) {
    IniFile ini;
    try {
        ini.load(mainIni);
    } catch (const Error&) {
        return {};
    }
    return trimmed(ini.readString("Config", kBankFtpAddressKey, ""));
}

std::string shownFtpHost(const data::Value& ftpAdr, const std::filesystem::path& mainIni) {
    const std::string host = trimmed(ftpAdr.asText());
    return host.empty() ? BankDefaultFtpAddress(mainIni) : host;
}

int shownFtpPort(const data::Value& ftpPort) {
    // The comparison is on the trimmed text, so " 21" also gives 1021. Any other value is taken as
    // an integer, so 2121 stays 2121.
    if (ftpPort.isNull() || trimmed(ftpPort.asText()) == "21") return kDefaultFtpPort;
    return static_cast<int>(ftpPort.asInteger());
}

FtpSettings readFtpSettings(const ConfigFile& mainIni, const data::Dataset& sprMain) {
    FtpSettings f;
    f.host = shownFtpHost(sprMain.value("FTPADR"), mainIni.path());
    f.port = shownFtpPort(sprMain.value("FTPPORT"));
    f.user = trimmed(sprMain.text("KODB"));
    f.password = UnscramblePassword(trimmed(sprMain.text("FTPPSW")));
    f.passive = mainIni.flag(cfg::Passive);
    f.useNat = mainIni.flag(cfg::UseNat);
    f.useProxy = mainIni.flag(cfg::UseProxy);
    f.proxy = readProxySettings(mainIni);
    return f;
}

FtpSettings readFtpSettings(const DirectoryLayout& layout, const data::Dataset& sprMain) {
    // Loads LVMain.ini afresh for this one read.
    return readFtpSettings(ConfigFile(layout.mainIni), sprMain);
}

Transport readTransport(const ConfigFile& mainIni) {
    // UseBink is tested first and defaults to on: with both flags set, or with UseBink missing,
    // the result is Modem.
    if (mainIni.flag(cfg::UseBink)) return Transport::Modem;
    if (mainIni.flag(cfg::UseFTP)) return Transport::Ftp;
    return Transport::None;
}

bool previewTexts(const std::filesystem::path& mainIni) {
    try {
        const ConfigFile ini(mainIni);
        return ini.flag(cfg::Preview) || ini.flag(cfg::PrevTxt);
    } catch (const Error&) {
        // A settings file that cannot be loaded turns the preview on.
        return true;
    }
}

std::chrono::seconds readTimeLimit(const ConfigFile& mainIni, const cfg::IntKey& key) {
    const int value = mainIni.integer(key);
    // Zero, a negative value or a missing key fall back to the declared default; for example,
    // DialTimeLimit = 0 gives 180 seconds.
    return std::chrono::seconds(value > 0 ? value : key.readerDefault);
}

DialUpSettings readDialUpSettings(const ConfigFile& mainIni) {
    DialUpSettings d;
    d.element = mainIni.text(cfg::InterElement);
    d.user = mainIni.text(cfg::InterUser);
    // Only the dial-up password is unscrambled; the proxy password is stored and read in clear.
    d.password = UnscramblePassword(mainIni.text(cfg::InterPass));
    d.autoConnect = mainIni.flag(cfg::AutoInterConnect);
    d.autoDisconnect = mainIni.flag(cfg::AutoInterDisConnect);
    d.connectCommand = mainIni.text(cfg::InterConnectCommand);
    d.disconnectCommand = mainIni.text(cfg::InterDisConnectCommand);
    d.timeLimit = readTimeLimit(mainIni, cfg::DialTimeLimit);
    return d;
}

std::filesystem::path folderOverride(const ConfigFile& mainIni, const cfg::TextKey& key) {
    const std::string value = trimmed(mainIni.text(key));
    if (value.empty()) return {};
    std::error_code ec;
    // The error_code overload keeps a failed check from throwing. A missing path, a file or an
    // error all give an empty path.
    if (!std::filesystem::is_directory(value, ec)) return {};
    return value;
}

}  // namespace lv::core
