/*
 * Builds the settings that an FTP exchange runs with. readFtpTls takes the server verification
 * from [Config], and connectionPort settles the port stored in SPRMAIN. ftpSessionSettings joins
 * the connection, proxy, TLS and workspace folders into one FtpSessionSettings, and it alone
 * decides whether the session can run. readFtpSessionSettings is the entry point that reads both
 * sources and hands them on to ftpSessionSettings.
 */
#include "exchange/transport/ftp_transport_settings.h"

#include "platform/base/text.h"

namespace lv::exchange {

FtpTls readFtpTls(const core::ConfigFile& mainIni, const core::DirectoryLayout& layout) {
    FtpTls tls;
    tls.allowTls10 = mainIni.flag(core::cfg::FtpOldTls);
    tls.useSystemCa = mainIni.flag(core::cfg::FtpSystemCa);
    const std::string caFile = trimmed(mainIni.text(core::cfg::FtpCaFile));
    // A bare CA file name is taken beside the program; an absolute one stays as written, because
    // operator/ with an absolute right side yields that side (e.g. "/etc/bank/ca.pem").
    if (!caFile.empty()) tls.caFile = layout.programDir / caFile;
    // The remembered server keys are always in Bases/, whatever [Config] holds.
    tls.pinFile = layout.basesDir / kFtpServerKeysName;
    tls.expectedKey = trimmed(mainIni.text(core::cfg::FtpServerKey));
    return tls;
}

int connectionPort(const data::Value& ftpPort) {
    if (ftpPort.isNull()) return 21;
    const std::int64_t port = ftpPort.asInteger();
    // Only 1..65535 is a port; 0, negatives and e.g. 70000 fall back to 21.
    return port > 0 && port <= 65535 ? static_cast<int>(port) : 21;
}

std::optional<FtpSessionSettings> ftpSessionSettings(const core::FtpSettings& ftp, FtpTls tls,
                                                     const core::DirectoryLayout& layout,
                                                     bool requestBankDirectory,
                                                     std::string& error) {
    // Without a password the server would only refuse the login.
    if (ftp.password.empty()) {
        error = kFtpNoPassword;
        return std::nullopt;
    }
    FtpSessionSettings s;
    s.host = ftp.host;
    s.port = ftp.port;
    s.user = ftp.user;
    s.password = ftp.password;
    s.passive = ftp.passive;
    // The proxy fields are copied only with UseProxy on; otherwise they keep their defaults, so
    // proxy keys left in [Config] have no effect.
    if (ftp.useProxy) {
        s.useExternalAddress = true;
        s.proxy.kind = proxyKindFromSetting(ftp.proxy.type);
        s.proxy.host = ftp.proxy.host;
        s.proxy.port = ftp.proxy.port;
        s.proxy.user = ftp.proxy.user;
        s.proxy.password = ftp.proxy.password;
    }
    s.tls = std::move(tls);
    s.requestBankDirectory = requestBankDirectory;
    s.peredDir = layout.peredDir;
    s.priemDir = layout.priemDir;
    // With no Log/ folder in the layout, logFile stays empty.
    if (!layout.logDir.empty()) s.logFile = layout.logDir / kFtpLogName;
    s.readTimeoutSeconds = 60;
    return s;
}

std::optional<FtpSessionSettings> readFtpSessionSettings(const core::DirectoryLayout& layout,
                                                         data::Dataset& sprMain,
                                                         bool requestBankDirectory,
                                                         std::string& error) {
    const core::ConfigFile ini(layout.mainIni);
    core::FtpSettings ftp;
    {
        // SPRMAIN is open only for this block, and the connection is read from its first record.
        data::OpenForScope open(sprMain);
        sprMain.first();
        ftp = core::readFtpSettings(ini, sprMain);
        // The port given by readFtpSettings is replaced by the stored FTPPORT run through
        // connectionPort.
        ftp.port = connectionPort(sprMain.value("FTPPORT"));
    }
    // The TLS part is read even when the password check then refuses the settings.
    return ftpSessionSettings(ftp, readFtpTls(ini, layout), layout, requestBankDirectory, error);
}

}  // namespace lv::exchange
