#pragma once
// One FTP control connection to the bank's server on libcurl: explicit TLS (AUTH TLS, PBSZ 0,
// PROT P) on the control and the data connections, one login per session, the folders entered
// from the login folder as "../<name>", quote commands with their reply code and text.
//
// Each operation is one libcurl transfer of the same easy handle on the same multi handle, so the
// control connection and the login are kept between operations (in the multi handle's
// connection cache). libcurl would silently open a new connection (and log in again) when the
// server has dropped the old one; alive() looks at the socket first, and the exchange treats a
// dropped connection as lost, as the operators expect.
//
// Every command sent and every reply line received goes to the hooks (the protocol log). The
// password is given to libcurl through its options only.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/transport/ftp_server_key.h"
#include "exchange/transport/ftp_session.h"

namespace lv::exchange {

struct FtpWireHooks {
    std::function<void(const std::string&)> sent;      // one command line
    std::function<void(const std::string&)> received;  // one reply line
    std::function<void(std::int64_t done, std::int64_t total)> progress;
    std::function<void(const std::string&)> note;  // NOTE entries of the connection itself
    // A server key not known yet (no pin stored, none preset): true when the operator confirmed
    // it. Absent: such a server is refused.
    std::function<bool(const FtpServerKey&)> confirmKey;
    const std::atomic<bool>* stop = nullptr;
};

// The outcome of one operation.
struct FtpOutcome {
    bool ok = false;
    std::string error;  // Russian where we know the reason; libcurl's text otherwise
    bool loginDenied = false;
    int replyCode = 0;      // the last reply code of the control connection
    std::string replyText;  // the reply to the last command sent (all its lines)
};

class CurlFtp {
  public:
    CurlFtp(const FtpSessionSettings& settings, FtpWireHooks hooks);
    ~CurlFtp();
    CurlFtp(const CurlFtp&) = delete;
    CurlFtp& operator=(const CurlFtp&) = delete;

    // Connects, starts TLS, logs in, announces the client (CLNT) and reads FEAT (replyText).
    //
    // Without a certificate authority the server is known by its key, and no connection that
    // may carry USER or PASS is made to a key not known. A key remembered in the pin file is
    // checked during the handshake (before USER). With none remembered, a first connection
    // only reads the key - it fails its own handshake on a pin no key has, after AUTH TLS and
    // before anything of the login - and the key is then compared with the settings' value
    // (FtpTls::expectedKey) or shown to the operator (FtpWireHooks::confirmKey). The login then
    // runs on a new connection pinned to that key, so that the server the operator confirmed
    // is the one that gets the password; the key is remembered once the login has succeeded.
    // A line of the server without a well-formed pin is refused as a changed key.
    FtpOutcome open();
    // Whether the control connection still stands (nothing unexpected waiting on it).
    bool alive() const;
    // QUIT and close; failures are let be.
    void close();

    // Enters "../<dir>" (dir empty: the login folder) and sends the commands after it; the
    // reply of the last one is in the outcome. A reply of 400 or more is not a failure here:
    // ok then only says that the control connection answered.
    FtpOutcome command(const std::string& dir, const std::vector<std::string>& commands);
    FtpOutcome upload(const std::string& dir, const std::string& name,
                      const std::filesystem::path& local);
    FtpOutcome download(const std::string& dir, const std::string& name,
                        const std::filesystem::path& local);
    // The entries of "../<dir>": from MLSD when `machineListing` (the server lists MLST in
    // FEAT), otherwise the names of NLST.
    FtpOutcome list(const std::string& dir, bool machineListing,
                    std::vector<FtpListEntry>& entries);

  private:
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    std::string url(const std::string& dir, const std::string& name) const;
    std::optional<FtpServerKey> probeServerKey(FtpOutcome& failure);
    void reset();
    CURLcode run();
    FtpOutcome perform();

    const FtpSessionSettings& settings_;
    FtpWireHooks hooks_;
    FtpLoginPlan plan_;
    CURL* curl_ = nullptr;
    CURLM* multi_ = nullptr;
    // The control connection's socket after the last operation.
    curl_socket_t control_ = CURL_SOCKET_BAD;
    curl_slist* quote_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::string replyLines_;
    std::string pin_;
    bool pinning_ = false;
    bool probing_ = false;
    bool opened_ = false;
};

}  // namespace lv::exchange
