#pragma once
// The rules of the settings dialog "Конфигурация программы" (TfrmConfig) and of its proxy and
// dial-up dialogs, without a window: what the dialog shows (LoadConfig), what it refuses
// (CheckConfig), and what saving writes (SaveConfig) into its four stores (LVMain.ini [Config],
// the workspace settings file, the SPRMAIN row, the CURMAIN row) and the mail program's two files.
//
// Saving is all or nothing: the values are checked and the mail program's files prepared beside
// their places first (when the workspace has the folder Bink/: without it there is no mail
// program to drive); then the settings files, the SPRMAIN row and the CURMAIN row are written,
// and the prepared files renamed into place. A failure at any step puts back what the earlier
// steps wrote and reports it; the stores are left as they were.
//
// Folders that Admin changes are written to LVMain.ini for this data root and take effect at the
// next start (see applyFolderOverrides): the running program keeps its folders, so that no data
// is split between the old folders and the new ones.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/directory_layout.h"
#include "platform/base/date.h"
#include "platform/data/dataset.h"

namespace lv::core {

inline constexpr const char* kAdminUser = "Admin";

// The administrator: the name "Admin" in any letter case (Cyrillic-safe folding, blanks around
// it ignored). Every place that grants the administrator's rights or guards the administrator's
// row asks this one question, so that no spelling is the administrator in one window and an
// ordinary user in another; no second spelling can be added or given by a rename.
bool isAdminName(std::string_view name);

// The stores of the dialog. The datasets are opened and closed by the operations.
struct ConfigStores {
    const DirectoryLayout& layout;
    data::Dataset& sprMain;
    data::Dataset& curMain;
};

// The six data folders, in the order of the page "Настройка путей".
inline constexpr int kFolderCount = 6;
extern const std::array<const char*, kFolderCount> kFolderCaptions;  // "Базы", ...

// The client kinds of TYPECL.
extern const std::array<const char*, 4> kClientKinds;
// The modem speeds of the list "Скорость модема".
extern const std::array<int, 7> kBaudRates;

struct ConfigValues {
    bool admin = false;

    // 1. "Реквизиты предприятия" (read-only but for OKATO, the two names and the kind)
    std::string plat1, inn, kpp, account, bic, corrAccount, bank, region;
    std::string okato, master1, master2;
    int typeCl = 0;
    std::string codeBic;

    // 2. "Настройка путей", as shown
    std::array<std::string, kFolderCount> folders;

    // 3. "Реквизиты документов"
    Date datwh;
    long long npp = 0;
    long long npach = 0;
    long long nds = 18;

    // 4. "Связь"
    bool useBink = true, useFtp = false;
    bool showD = true, autoLink = true;
    bool showP = false, showV = false, showK = false, showPl = false;
    std::string telBank;
    int baud = 9600;
    int port = 1;  // 1 to 4
    std::string ftpHost;
    long long ftpPort = 1021;
    bool passive = true, useNat = false, useProxy = false;
    // How the FTP server's certificate is checked: a PEM file of the bank's authority (relative
    // to the program folder, or a full path), or the system's authorities; with neither, the
    // server's key is remembered at the first session. Older TLS only for an old server.
    std::string ftpCaFile;
    bool ftpSystemCa = false, ftpOldTls = false;
    // With neither: the server's key as the bank gave it ("sha256//<base64>", or the
    // certificate's SHA-256 fingerprint in hexadecimal); empty: the operator confirms the key
    // shown at the first session.
    std::string ftpServerKey;

    // 5. "Шифрация"
    int typeKey = 0;             // 0 one signature, 1 two
    std::string codeType = "2";  // "1" none, "2" internal, "3" external
    std::string codeCommand, deCodeCommand;

    // 6. "Печать"
    bool preview = true;
    bool fastPlt = false, fastBnk = true, fastTxt = true;  // ticked boxes (stored inverted)
    bool multiSelect = false;
    bool bankAll = false, kliDAll = true;

    // 7. "Дополнительно"
    bool platFromBank = false, noSrokPlt = true, santCard = false, zip = false, selfDocs = false;
    bool ndsNalog = false, showKeys = true, showReestr = false, showFreeDocs = false;
    bool startIndex = true, clearFreeDocs = false;

    // 8. "Валютные документы"
    bool currencyPage = false;  // CURMAIN.CUR is neither 810 nor 1
    std::string fullName, adrPl, cityPl, okpoPl, fio1, tel1, fio2, tel2;
    std::string curName, curLat;  // shown read-only

    // 9. "Экспорт/Импорт"
    bool import = false, oneC = false, saldoQuery = false;
};

// The values of the stores. `user` is the logged-in user (only the administrator edits the
// folders, the coder commands, the signature count and the client kind).
ConfigValues LoadConfig(const ConfigStores& stores, const std::string& user);

// What CheckConfig refuses: the page (0-based) to show, the field to focus, the message.
struct ConfigProblem {
    int page = 0;
    std::string field;  // "OKATO", "NPP", "NPACH", "NDS", "FTPPORT"
    std::string text;
};
std::optional<ConfigProblem> CheckConfig(const ConfigValues& v);
// The FTP certificate file, for the FTP transport: it must be a file (looked up from the program
// folder when not a full path), else the problem ("FTPCAFILE" on the page "Связь").
std::optional<ConfigProblem> CheckFtpCaFile(const DirectoryLayout& layout, const ConfigValues& v);
// The server key of the settings, when given: the pin "sha256//" + 44 base64 characters, or 64
// hexadecimal digits (colons and blanks between them allowed), else the problem ("FTPSERVERKEY"
// on the page "Связь").
std::optional<ConfigProblem> CheckFtpServerKey(const ConfigValues& v);
// What the settings keep of a certificate file chosen in the dialog: the name relative to the
// program folder when the file lies under it (the installation may move), else the full path.
std::string ftpCaFileSetting(const DirectoryLayout& layout, const std::filesystem::path& chosen);

// What a save changed for the running program.
struct ConfigSaved {
    Date workDate;  // the working date ("Дата входа")
    bool showSrokPlt = false;
    bool importEnabled = false;  // set only for Admin
    // The captions of the folders whose change waits for the next start.
    std::vector<std::string> foldersForNextStart;
};
inline constexpr const char* kFoldersNextStartText =
    "Новые папки будут использованы при следующем запуске программы:";

// Writes everything or nothing (see above). Throws lv::Error with the reason when the values are
// refused (CheckConfig, the mail program's values) or a store cannot be written.
ConfigSaved SaveConfig(const ConfigStores& stores, const ConfigValues& v);

// The folder text as shown: as it is (letter case matters in a Linux path, so it is not shown in
// upper case; a folder typed in another case is still found).
std::string shownFolder(const std::filesystem::path& folder);

// ---- "Загрузить из реестра": the settings of an older installation, kept as an ini file
// (there is no registry here): <user data>/Сант/Ларвит.ini, section [Config].
std::filesystem::path registryStorePath();
// Fills the values from the store's keys with their defaults; the files change only when the
// dialog is then saved.
void ImportFromRegistryStore(const std::filesystem::path& store, ConfigValues& v);

// ---- TfrmProxy
struct ProxyValues {
    std::string host, user, password, port = "0";
    int type = 0;
};
ProxyValues LoadProxy(const std::filesystem::path& mainIni);
// Throws lv::Error when the port is not a whole number; nothing is then written.
void SaveProxy(const std::filesystem::path& mainIni, const ProxyValues& v);

// ---- TfrmInterSetup
struct DialUpValues {
    std::string element, user, password;  // the password unscrambled
    bool autoConnect = false, autoDisconnect = false;
    std::string connectCommand, disconnectCommand;
};
DialUpValues LoadDialUp(const std::filesystem::path& mainIni);
// The password is stored scrambled, afresh each time.
void SaveDialUp(const std::filesystem::path& mainIni, const DialUpValues& v);

}  // namespace lv::core
