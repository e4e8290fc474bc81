#pragma once
// The program's settings: every key of LVMain.ini section [Config] and of the workspace settings
// file (Doc/<program>.ini, section [Config]) declared once here with the default its readers use,
// and typed readers of the groups other units need (the FTP connection with its proxy, the
// transport, the dial-up commands, the outside programs' time limits).
//
// Every reader loads the file when it reads, so a value written by the settings dialog is seen by
// the next reader at once. LVMain.ini holds the proxy password in clear and the dial-up password
// scrambled: it is written readable by its owner only (0600).
//
// A flag key holds 0 or 1. Most readers take "= 1" as on (Test::EqualsOne); the print previews
// take any value other than 0 as on (Test::NonZero). Where the settings dialog shows a key with
// another default than its readers, the declaration carries both.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/ini.h"
#include "platform/data/dataset.h"

namespace lv::core {

struct DirectoryLayout;

namespace cfg {

inline constexpr std::string_view kSection = "Config";

enum class Test { EqualsOne, NonZero };

struct FlagKey {
    std::string_view name;
    bool readerDefault;
    bool dialogDefault;
    Test test = Test::EqualsOne;
};
struct IntKey {
    std::string_view name;
    int readerDefault;
};
struct TextKey {
    std::string_view name;
    std::string_view readerDefault = {};
};

// ---- LVMain.ini [Config]: menu and behaviour switches
inline constexpr FlagKey Import{"Import", false, false};
inline constexpr FlagKey ZIP{"ZIP", false, false};
inline constexpr FlagKey PlatFromBank{"PlatFromBank", false, false};
inline constexpr FlagKey SantCard{"SantCard", false, false};
inline constexpr FlagKey OneC{"1C", true, false};  // the menu set-up's default is 1
inline constexpr FlagKey SelfDocs{"SelfDocs", false, false};
inline constexpr FlagKey ShowKeys{"ShowKeys", true, true};
inline constexpr FlagKey NDSNalog{"NDSNalog", false, false};
inline constexpr FlagKey ShowReestr{"ShowReestr", false, false};
inline constexpr FlagKey ShowFreeDocs{"ShowFreeDocs", false, false};
inline constexpr FlagKey StartIndex{"StartIndex", false, true};
inline constexpr FlagKey NeedSrokPlt{"NeedSrokPlt", false, false};
inline constexpr FlagKey SaldoQuery{"SaldoQuery", false, false};
inline constexpr FlagKey ClearFreeDocs{"ClearFreeDocs", false, false};
inline constexpr FlagKey MultiSelect{"MultiSelect", false, false};
// ---- printing
inline constexpr FlagKey Preview{"Preview", true, true, Test::NonZero};
inline constexpr FlagKey PrevTxt{"PrevTxt", false, false, Test::NonZero};
inline constexpr FlagKey PrevPlt{"PrevPlt", true, true};    // stored inverted in the dialog
inline constexpr FlagKey PrevBnk{"PrevBnk", false, false};  // stored inverted in the dialog
inline constexpr FlagKey BankAll{"BankAll", false, false};
inline constexpr FlagKey KliDAll{"KliDAll", true, true};
// ---- received files shown after processing, sending questions
inline constexpr FlagKey ShowV{"ShowV", false, false};
inline constexpr FlagKey ShowP{"ShowP", false, false};
inline constexpr FlagKey ShowK{"ShowK", false, false};
inline constexpr FlagKey ShowPl{"ShowPl", false, false};
inline constexpr FlagKey ShowD{"ShowD", true, true};
inline constexpr FlagKey AutoLink{"AutoLink", true, true};
// ---- transport
inline constexpr FlagKey UseBink{"UseBink", true, true};
inline constexpr FlagKey UseFTP{"UseFTP", false, false};
inline constexpr FlagKey UseProxy{"UseProxy", false, false};
inline constexpr FlagKey UseNat{"UseNat", false, false};
inline constexpr FlagKey Passive{"Passive", true, true};
// ---- signatures and the external coder (Admin only)
inline constexpr IntKey TypeKey{"TypeKey", 0};
inline constexpr TextKey CodeCommand{"CodeCommand"};
inline constexpr TextKey DeCodeCommand{"DeCodeCommand"};
// ---- data folders changed by Admin; the next start takes them (see folderOverride)
inline constexpr TextKey PathBases{"PathBases"};
inline constexpr TextKey PathDoc{"PathDoc"};
inline constexpr TextKey PathArhiv{"PathArhiv"};
inline constexpr TextKey PathPered{"PathPered"};
inline constexpr TextKey PathPriem{"PathPriem"};
inline constexpr TextKey PathModem{"PathModem"};
// The data root the folder keys were chosen for (they apply to no other workspace).
inline constexpr TextKey PathRoot{"PathRoot"};
// ---- FTP proxy (ProxyPass in clear text)
inline constexpr TextKey ProxyHost{"ProxyHost"};
inline constexpr TextKey ProxyUser{"ProxyUser"};
inline constexpr TextKey ProxyPass{"ProxyPass"};
inline constexpr IntKey ProxyPort{"ProxyPort", 0};
inline constexpr IntKey ProxyType{"ProxyType", 0};
// ---- FTP server verification: FtpCaFile names a PEM file of the bank's certificate authority
// (relative to the program folder), FtpSystemCa = 1 takes the system's authorities; with
// neither, the server's public key, confirmed by the operator (or given as FtpServerKey) before
// the first login, is remembered and a changed key is refused. FtpOldTls = 1 allows TLS older
// than 1.2 for an old server.
inline constexpr TextKey FtpCaFile{"FtpCaFile"};
// The FTP server's key as the bank gave it with its connection settings ("sha256//<base64>" of
// the public key, or the certificate's SHA-256 fingerprint in hexadecimal): a server whose key is
// not remembered yet is then checked against it instead of being shown to the operator.
inline constexpr TextKey FtpServerKey{"FtpServerKey"};
inline constexpr FlagKey FtpSystemCa{"FtpSystemCa", false, false};
inline constexpr FlagKey FtpOldTls{"FtpOldTls", false, false};
// ---- dial-up (InterPass scrambled)
inline constexpr TextKey InterElement{"InterElement"};
inline constexpr TextKey InterUser{"InterUser"};
inline constexpr TextKey InterPass{"InterPass"};
inline constexpr FlagKey AutoInterConnect{"AutoInterConnect", false, false};
inline constexpr FlagKey AutoInterDisConnect{"AutoInterDisConnect", false, false};
// The commands that open and close the Internet connection, each a command line split into
// arguments at blanks (double quotes keep blanks in one); an argument "%n" becomes the
// connection's name and "%u" the user. The password never goes on the command line: the command
// gets it on its standard input (one line) and in the environment variable LV_DIAL_PASSWORD.
// Empty: nothing is run (the connection is left to the system).
inline constexpr TextKey InterConnectCommand{"InterConnectCommand"};
inline constexpr TextKey InterDisConnectCommand{"InterDisConnectCommand"};
// ---- time limits of the outside programs, in seconds
inline constexpr IntKey MailerTimeLimit{"MailerTimeLimit", 1800};
inline constexpr IntKey CoderTimeLimit{"CoderTimeLimit", 300};
inline constexpr IntKey DialTimeLimit{"DialTimeLimit", 180};
// ---- counters kept by other units
inline constexpr IntKey CountV{"CountV", -1};
inline constexpr IntKey CountP{"CountP", -1};
inline constexpr IntKey CountK{"CountK", -1};
inline constexpr IntKey CountLetter{"CountLetter", 0};
inline constexpr IntKey CurFilesNo{"CurFilesNo", 0};
inline constexpr IntKey FreeDocsToBank{"FreeDocsToBank", 0};

// ---- workspace settings file, [Config]
inline constexpr TextKey PathKluch{"PathKluch", "A:\\"};
inline constexpr IntKey NDS{"NDS", 18};
inline constexpr TextKey Plategka{"Plategka"};
inline constexpr IntKey FileNo{"FileNo", 0};

}  // namespace cfg

// A settings file's [Config] section, loaded when made. Reads give the reader's default for a
// missing key (or one that is not a number); writes change the loaded copy until save().
class ConfigFile {
  public:
    explicit ConfigFile(const std::filesystem::path& path);

    bool flag(const cfg::FlagKey& key) const;
    // The value the settings dialog shows: its own default, and "= 1" for every flag.
    bool dialogFlag(const cfg::FlagKey& key) const;
    int integer(const cfg::IntKey& key) const;
    std::string text(const cfg::TextKey& key) const;
    bool has(std::string_view key) const;

    void setFlag(const cfg::FlagKey& key, bool on);
    void setInteger(const cfg::IntKey& key, long long value);
    void setText(const cfg::TextKey& key, std::string_view value);

    // Writes the file atomically, readable by its owner only.
    void save() const;
    const IniFile& ini() const { return ini_; }
    const std::filesystem::path& path() const { return ini_.path(); }

  private:
    IniFile ini_;
};

// ---- typed readers for other units

struct ProxySettings {
    std::string host;
    std::string user;
    std::string password;  // in clear, as stored
    int port = 0;
    // The FTP proxy kinds, by their index in ProxyType.
    enum Kind {
        None = 0,
        UserSite,
        Site,
        Open,
        UserPass,
        Transparent,
        UserHostFireWallID,
        NovellBorder,
        HttpProxyWithFtp,
        CustomProxy,
    };
    int type = None;
};
ProxySettings readProxySettings(const ConfigFile& mainIni);

// The [Config] key of LVMain.ini holding the bank's FTP server, which an upgrade of SPRMAIN
// writes into an empty FTPADR. Without it (the default) FTPADR stays empty: the connection
// settings then ask for a server rather than send the client's login to a guessed host.
inline constexpr const char* kBankFtpAddressKey = "BankFtpAddress";
std::string BankDefaultFtpAddress(const std::filesystem::path& mainIni);
inline constexpr int kDefaultFtpPort = 1021;

// The FTP connection: the server from SPRMAIN (FTPADR, FTPPORT), the login (KODB and FTPPSW,
// unscrambled), the modes from LVMain.ini. An empty FTPADR gives the bank's default server
// (kBankFtpAddressKey); a null FTPPORT or 21 gives 1021, as the settings dialog shows them.
struct FtpSettings {
    std::string host;
    int port = 1021;
    std::string user;      // the mailbox code, trimmed
    std::string password;  // unscrambled
    bool passive = true;
    bool useNat = false;
    bool useProxy = false;
    ProxySettings proxy;  // read whatever useProxy says
};
// `sprMain` stands open on its row.
FtpSettings readFtpSettings(const ConfigFile& mainIni, const data::Dataset& sprMain);
FtpSettings readFtpSettings(const DirectoryLayout& layout, const data::Dataset& sprMain);

// The FTP server and port the settings dialog shows for the SPRMAIN values.
std::string shownFtpHost(const data::Value& ftpAdr, const std::filesystem::path& mainIni);
int shownFtpPort(const data::Value& ftpPort);

// The transport of an exchange session: the mail program when UseBink = 1, else FTP when
// UseFTP = 1, else none.
enum class Transport { Modem, Ftp, None };
Transport readTransport(const ConfigFile& mainIni);

// Whether a text goes to the preview before it prints (Preview or PrevTxt); it does when the
// settings cannot be read.
bool previewTexts(const std::filesystem::path& mainIni);

struct DialUpSettings {
    std::string element;
    std::string user;
    std::string password;  // unscrambled
    bool autoConnect = false;
    bool autoDisconnect = false;
    std::string connectCommand;
    std::string disconnectCommand;
    std::chrono::seconds timeLimit{180};
};
DialUpSettings readDialUpSettings(const ConfigFile& mainIni);

std::chrono::seconds readTimeLimit(const ConfigFile& mainIni, const cfg::IntKey& key);

// The data folder that Admin set in the settings for the next start, or empty: the key's value
// when it names an existing folder.
std::filesystem::path folderOverride(const ConfigFile& mainIni, const cfg::TextKey& key);

}  // namespace lv::core
