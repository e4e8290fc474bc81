#pragma once
// The FTP exchange with the bank: the outgoing files of Pered/ go up to the server's PRIEM
// folder, the files waiting in PERED come down into Priem/ (and are deleted on the server), the
// bank-directory files of BNK come down when asked for. Everything is logged to the protocol log
// (Log/SantFTPClient.log) and reported to FtpEvents as it happens.
//
// What counts as sent. An upload counts as delivered only when the server confirmed all of it:
// STOR, the checksum of the server's copy equal to ours, the server's time set, and SITE
// COPY_POST (the bank's "take it for processing") answered 200. Only then is the local file
// deleted. A refused COPY_POST, or a connection lost before its answer, removes the server copy
// (when still possible) and keeps the local file: the next session sends it again, and no
// payment is lost while counting as sent. A delivered file whose local delete fails is still
// reported as sent (FtpResult::sent), so that the session records it and does not send it a
// second time; it stays in Pered/ and the session deletes it there.
//
// A step that the server refuses for one file (a 4xx/5xx reply while the control connection
// stands) ends that file: logged as ERR and counted, the file stays in Pered/ (or is not kept in
// Priem/), and the next file goes on in the same connection; after a refused RETR or STOR in a
// new one (a new login), since libcurl may have sent its next command before it read the
// refusal. A server that will not give the
// checksum of a file (501 for an empty file or a name with a blank) has the sizes compared
// instead. A lost control connection, and a failure of the session's own steps (the folders,
// the listing), close the connection: every later step then logs "Отсутствует соединение с " +
// host and counts one more error. Nothing is thrown to the caller.
//
// Partial files. What a failed upload left in PRIEM is deleted while the connection stands; when
// the connection is lost it stays there, and the next session's upload of the same name
// overwrites it (the bank takes nothing from PRIEM before SITE COPY_POST). A download is written
// into Priem/.part/ and renamed into Priem/ only once complete, verified and timed, before the
// server copy is deleted: a killed session leaves at most a file in Priem/.part/, which the
// reception does not take (it reads only the files of Priem/ itself) and the next session
// removes; a kill between the rename and DELE fetches the file once more rather than losing it.
//
// Listings come from MLSD when the server offers MLST (the sizes then serve the progress and the
// size comparison; folders and links are passed over with a NOTE), otherwise from NLST.
//
// Names from outside (the server's listing, the entries of the "<KODB>data.zip" bundle) become
// local files only when they are plain file names: anything with a folder, "..", a drive letter
// or a control character is logged as an error (a bank's file the client does not get) and
// skipped.
//
// Passwords (the server's and the proxy's) never reach the log: USER/PASS lines show
// "PASS *****" and every other text is masked. They are handed to libcurl through its options,
// never through a command line or the environment.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/transport/ftp_protocol.h"
#include "exchange/transport/ftp_server_key.h"

namespace lv::exchange {

// How the server's certificate is checked.
struct FtpTls {
    // Older TLS than 1.2 only when the bank's server cannot do better (a settings switch).
    bool allowTls10 = false;
    // Verify against the system's certificate authorities (and the host name).
    bool useSystemCa = false;
    // Verify against this certificate file (PEM) instead; takes precedence over useSystemCa.
    std::filesystem::path caFile;
    // With neither of the two: the file where the server's public key is remembered at the first
    // session (one line "host:port sha256//<base64>" per server); a later session refuses a
    // server presenting another key before it sends the password.
    std::filesystem::path pinFile;
    // The key the bank gave with its connection settings ([Config] FtpServerKey): the pin
    // "sha256//..." or the certificate's SHA-256 fingerprint in hexadecimal. When set, a server
    // not remembered yet is taken without a question only when its key is this one, and is
    // refused otherwise; when empty, the operator is asked (FtpSessionSettings::confirmServerKey).
    std::string expectedKey;
};

// Everything the exchange needs, filled by the session from its settings.
struct FtpSessionSettings {
    std::string host;  // SPRMAIN.FTPADR
    int port = 21;     // SPRMAIN.FTPPORT
    std::string user;  // SPRMAIN.KODB, the mailbox code; also the bundle's prefix
    std::string password;
    // [Config] Passive = 1. Active mode is not used (its data would go unprotected, see
    // ftp_curl.cpp); 0 is only noted in the protocol.
    bool passive = true;
    // [Config] UseProxy = 1: data connections go to the FTP host, whatever address the server
    // announces in its PASV reply.
    bool useExternalAddress = false;
    FtpProxy proxy;
    FtpTls tls;
    bool requestBankDirectory = false;  // "Запросить спр-к банков"
    std::filesystem::path peredDir;     // Pered/: the files to send
    std::filesystem::path priemDir;     // Priem/: the files received
    std::filesystem::path logFile;      // Log/SantFTPClient.log; empty: no log file
    // Time-out of a silent server, in seconds.
    long readTimeoutSeconds = 60;
    // Called when the bank answered 200 to SITE COPY_POST for `name`, before anything else
    // happens to the file: the caller records the delivery durably, so that a process killed
    // right after it never sends the file again. An exception ends the session: the file then
    // stays in Pered/ and is reported as sent, and nothing more is uploaded without a record.
    std::function<void(const std::string& name)> delivered;
    // Asked before the password goes to a server whose key is not known yet (no pin remembered,
    // no expectedKey): true when the operator confirmed the key's fingerprint. Called on the
    // exchange's thread. Absent: such a server is refused, and nothing of the login is sent.
    std::function<bool(const FtpServerKey& key)> confirmServerKey;
    // Named points of the exchange, for the kill tests: "upload" (bytes of an upload are on
    // their way, not yet confirmed), "taken" (the server answered 200 to SITE COPY_POST, the
    // delivery not yet recorded), "delivered" (the delivery recorded, the local file not yet
    // deleted), "uploaded" (the local file deleted, before the next file), "download" (bytes of
    // a download are on their way).
    std::function<void(std::string_view point, const std::string& name)> checkpoint;
};

// What the window (or a test) is told while the exchange runs. Called on the exchange's thread.
class FtpEvents {
  public:
    virtual ~FtpEvents() = default;
    // A NOTE or ERR entry: time + " " + text for the protocol pane.
    virtual void entry(FtpLogKind /*kind*/, const std::string& /*line*/) {}
    // A transfer starts: "Идет передача данных " + name or "Идет прием данных " + name.
    virtual void transferStarted(const std::string& /*label*/, std::int64_t /*totalBytes*/) {}
    virtual void transferProgress(std::int64_t /*doneBytes*/, std::int64_t /*totalBytes*/) {}
    virtual void transferEnded() {}
    // The control connection opened ("Соединение установлено") or closed.
    virtual void connectionClosed() {}
};

// The outcome, for the session's result step.
struct FtpResult {
    int errors = 0;                     // ERR entries of the session
    std::vector<std::string> sent;      // names delivered (may still lie in Pered/, see above)
    std::vector<std::string> notSent;   // names left for the next session
    std::vector<std::string> received;  // names now in Priem/ (bundle entries included)
    std::string message;                // "Сеанc связи завершен ..."
    bool ok() const { return errors == 0; }
};

// Runs the whole exchange once. `stop` set by another thread ends it at the next step or within
// the running transfer (logged as an error; nothing half-done counts as sent).
FtpResult runFtpExchange(const FtpSessionSettings& settings, FtpEvents& events,
                         const std::atomic<bool>& stop);

}  // namespace lv::exchange
