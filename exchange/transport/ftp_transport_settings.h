#pragma once
// The FTP session of an exchange session: its settings taken from SPRMAIN (FTPADR, FTPPORT,
// KODB, FTPPSW) and LVMain.ini [Config] (Passive, UseProxy with the proxy keys, the server
// verification keys), and the folders of the workspace. The window and the dial-up around the
// session are in exchange/forms/ftp_transport.h.

#include <optional>
#include <string>

#include "core/settings/directory_layout.h"
#include "core/settings/settings.h"
#include "exchange/transport/ftp_session.h"
#include "platform/data/dataset.h"

namespace lv::exchange {

inline constexpr const char* kFtpClientErrorCaption = "Ошибка FTP клиента";
inline constexpr const char* kFtpNoPassword = "Не найден пароль для подключения к FTP серверу";
inline constexpr const char* kFtpNoInternet = "Не могу установить соединение с Интернетом\r\n";
// The protocol log in Log/ (the one name the log viewer also reads), and the remembered server
// keys in Bases/.
using core::kFtpLogName;
inline constexpr const char* kFtpServerKeysName = "ftpkeys.txt";

// How the bank's server is verified, as [Config] sets it.
FtpTls readFtpTls(const core::ConfigFile& mainIni, const core::DirectoryLayout& layout);

// The port the session connects to: SPRMAIN.FTPPORT as stored (the settings dialog shows a
// stored 21 as 1021, but only its next save changes the table); none or no valid port: 21.
int connectionPort(const data::Value& ftpPort);

// The session's settings from the connection settings (core::readFtpSettings) and the server
// verification; nullopt with the text for the operator in `error` when the session cannot run
// (no password stored). The proxy and the external address apply only with UseProxy = 1; a
// ProxyType outside the known kinds counts as none.
std::optional<FtpSessionSettings> ftpSessionSettings(const core::FtpSettings& ftp, FtpTls tls,
                                                     const core::DirectoryLayout& layout,
                                                     bool requestBankDirectory, std::string& error);

// The same read from the workspace: SPRMAIN (opened for the call when closed) and LVMain.ini.
std::optional<FtpSessionSettings> readFtpSessionSettings(const core::DirectoryLayout& layout,
                                                         data::Dataset& sprMain,
                                                         bool requestBankDirectory,
                                                         std::string& error);

}  // namespace lv::exchange
