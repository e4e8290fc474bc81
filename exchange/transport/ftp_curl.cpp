#include "exchange/transport/ftp_curl.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "exchange/transport/ftp_server_key.h"
#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

size_t writeToFile(char* data, size_t size, size_t n, void* f) {
    return std::fwrite(data, size, n, static_cast<std::FILE*>(f));
}

size_t appendToString(char* data, size_t size, size_t n, void* s) {
    static_cast<std::string*>(s)->append(data, size * n);
    return size * n;
}

std::string serverId(const FtpSessionSettings& s) {
    return s.host + ':' + std::to_string(s.port);
}

}  // namespace

CurlFtp::CurlFtp(const FtpSessionSettings& settings, FtpWireHooks hooks)
    : settings_(settings), hooks_(std::move(hooks)) {
    globalInit();
    plan_ = proxyLoginPlan(settings.proxy, settings.host, settings.port, settings.user,
                           settings.password);
}

CurlFtp::~CurlFtp() {
    close();
}

void CurlFtp::close() {
    if (curl_ != nullptr) {
        curl_easy_cleanup(curl_);
        curl_ = nullptr;
    }
    if (multi_ != nullptr) {
        // The connection lives in the multi handle's cache: its cleanup sends QUIT on a
        // connection that still stands.
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }
    control_ = CURL_SOCKET_BAD;
    if (quote_ != nullptr) {
        curl_slist_free_all(quote_);
        quote_ = nullptr;
    }
    opened_ = false;
}

bool CurlFtp::alive() const {
    if (!opened_ || curl_ == nullptr || control_ == CURL_SOCKET_BAD) return false;
    // An idle control connection has nothing to read: anything there is the server's goodbye
    // (a 421, a TLS close alert or the end of the stream).
    pollfd p{control_, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    return r == 0;
}

std::string CurlFtp::url(const std::string& dir, const std::string& name) const {
    std::string u = "ftp://" + plan_.connectHost + ':' + std::to_string(plan_.connectPort) + '/';
    if (!dir.empty()) u += "../" + dir + '/';
    if (!name.empty()) {
        char* esc = curl_easy_escape(curl_, name.c_str(), static_cast<int>(name.size()));
        u += esc;
        curl_free(esc);
    }
    return u;
}

int CurlFtp::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* userp) {
    auto* self = static_cast<CurlFtp*>(userp);
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) return 0;
    std::string text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        self->replyLines_.clear();
        if (text.rfind("USER ", 0) == 0 && self->hooks_.note) {
            self->hooks_.note("Авторизация: " + self->settings_.user);
        }
        if (self->hooks_.sent) self->hooks_.sent(text);
    } else {
        self->replyLines_ += text;
        if (self->hooks_.received) self->hooks_.received(text);
    }
    return 0;
}

int CurlFtp::onProgress(void* userp, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) {
    auto* self = static_cast<CurlFtp*>(userp);
    if (self->hooks_.stop != nullptr && self->hooks_.stop->load()) return 1;
    if (self->hooks_.progress) {
        // A download's size is not asked for (see download()): its total may be 0 here.
        if (ulTotal > 0) {
            self->hooks_.progress(ulNow, ulTotal);
        } else if (dlTotal > 0 || dlNow > 0) {
            self->hooks_.progress(dlNow, dlTotal);
        }
    }
    return 0;
}

void CurlFtp::reset() {
    // Options of the previous operation are cleared; the connection and the session stay.
    curl_easy_reset(curl_);
    if (quote_ != nullptr) {
        curl_slist_free_all(quote_);
        quote_ = nullptr;
    }
    replyLines_.clear();
    errorBuffer_[0] = '\0';
    CURL* c = curl_;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_USERNAME, plan_.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, plan_.password.c_str());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // TLS 1.2 at most. Servers that take a data connection only when it resumes the TLS session
    // of the control connection (the default of the common FTP servers: proftpd's mod_tls,
    // vsftpd's require_ssl_reuse) refuse every data connection after the first upload under
    // TLS 1.3 with the libcurl of Debian 12 (7.88, OpenSSL 3): libcurl keeps the session of the
    // latest data connection for the next one, and an upload's data connection is closed
    // without the server's close_notify being read, so the server forgets that session and
    // answers 425 ("client did not reuse TLS session"). Under TLS 1.2 every data connection
    // resumes the control connection's session by its ID, which the server keeps. The cost: no
    // TLS 1.3 on the bank's connection (ECDHE with AEAD ciphers stays), and a server that speaks
    // only TLS 1.3 cannot be reached. The certificate checks below are the same for both.
    const long minimum = settings_.tls.allowTls10 ? static_cast<long>(CURL_SSLVERSION_TLSv1_0)
                                                  : static_cast<long>(CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(c, CURLOPT_SSLVERSION,
                     minimum | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    const FtpTls& tls = settings_.tls;
    if (!tls.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, tls.caFile.c_str());
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    } else if (tls.useSystemCa) {
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    } else {
        // No authority to ask: the key remembered at the first session is the proof.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
        // Every connection that may carry the login is pinned (the probe sets its own).
        if (!probing_) curl_easy_setopt(c, CURLOPT_PINNEDPUBLICKEY, pin_.c_str());
    }
    // Plain PASV, as the bank's servers know it. Active mode (PORT) is not used whatever the
    // settings say: the libcurl of Debian 12 (7.88) sends the data of an active-mode connection
    // without TLS, so a payment would cross the network in clear (a server requiring PROT P
    // refuses it with 522; one that does not would take it).
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
    // Data connections go to the address of the control connection, never to one the server
    // names (the external-address rule, and no bounce to a third host).
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings_.readTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings_.readTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings_.readTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &CurlFtp::onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlFtp::onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    if (plan_.httpTunnel) {
        const std::string proxy =
            "http://" + settings_.proxy.host + ':' + std::to_string(settings_.proxy.port);
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!settings_.proxy.user.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, settings_.proxy.user.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, settings_.proxy.password.c_str());
        }
    } else {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
}

// The operation on our own multi handle rather than curl_easy_perform(): libcurl 7.88 sometimes
// sets up a passive data connection without a timer to start it, and then waits for its next
// wake-up before connecting, which in curl_easy_perform() is a whole second per transfer (seen
// against proftpd between the 227 reply and the data connection's TCP connect). Waking up every
// kWakeUpMs bounds that wait; the sockets' own events still wake the loop at once.
CURLcode CurlFtp::run() {
    constexpr int kWakeUpMs = 10;
    control_ = CURL_SOCKET_BAD;
    if (curl_multi_add_handle(multi_, curl_) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode rc = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) break;
        if (curl_multi_poll(multi_, nullptr, 0, kWakeUpMs, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == curl_) rc = m->data.result;
    }
    // The control connection's socket, while the handle still knows its connection (none when
    // libcurl closed it after this operation).
    curl_socket_t sock = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &sock) == CURLE_OK) control_ = sock;
    curl_multi_remove_handle(multi_, curl_);
    return rc;
}

FtpOutcome CurlFtp::perform() {
    FtpOutcome out;
    if (quote_ != nullptr) curl_easy_setopt(curl_, CURLOPT_POSTQUOTE, quote_);
    const CURLcode rc = run();
    long code = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    out.replyCode = static_cast<int>(code);
    out.replyText = replyLines_;
    out.ok = rc == CURLE_OK;
    if (!out.ok) {
        out.loginDenied = rc == CURLE_LOGIN_DENIED;
        if (rc == CURLE_ABORTED_BY_CALLBACK) {
            out.error = "Сеанс прерван оператором";
        } else if (rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
            out.error = "Ключ сервера " + serverId(settings_) +
                        " не совпадает с запомненным при первом сеансе связи. Соединение "
                        "отклонено. Если банк сменил ключ сервера, удалите строку сервера из "
                        "файла " +
                        settings_.tls.pinFile.string();
        } else if (code >= 400 && !replyLines_.empty()) {
            out.error = std::string(trimRight(translateReply(replyLines_), Blanks::Whitespace));
        } else {
            out.error = errorBuffer_[0] != '\0' ? std::string(errorBuffer_)
                                                : std::string(curl_easy_strerror(rc));
        }
    }
    return out;
}

namespace {

FtpOutcome refused(std::string text) {
    return FtpOutcome{false, std::move(text), false, 0, {}};
}

// A pin no key has: the probe's handshake fails on it once libcurl holds the certificate.
constexpr const char* kNoKeysPin = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

}  // namespace

std::optional<FtpServerKey> CurlFtp::probeServerKey(FtpOutcome& failure) {
    probing_ = true;
    reset();
    probing_ = false;
    curl_easy_setopt(curl_, CURLOPT_URL, url({}, {}).c_str());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl_, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(curl_, CURLOPT_PINNEDPUBLICKEY, kNoKeysPin);
    const CURLcode rc = run();
    std::optional<FtpServerKey> key;
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(curl_, CURLINFO_CERTINFO, &info) == CURLE_OK && info != nullptr &&
        info->num_of_certs > 0) {
        for (curl_slist* s = info->certinfo[0]; s != nullptr && !key; s = s->next) {
            const std::string_view field = s->data;
            if (field.rfind("Cert:", 0) == 0)
                key = serverKeyOfPem(serverId(settings_), field.substr(5));
        }
    }
    // The probe's connection ends here, whatever it was; the login comes on a connection of its
    // own, pinned to the key confirmed.
    curl_multi_cleanup(multi_);
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 1L);
    control_ = CURL_SOCKET_BAD;
    if (!key) {
        failure = refused(rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH || errorBuffer_[0] == '\0'
                              ? "Не удалось прочитать ключ сервера " + serverId(settings_)
                              : std::string(errorBuffer_));
    }
    return key;
}

FtpOutcome CurlFtp::open() {
    close();
    curl_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (curl_ == nullptr || multi_ == nullptr) {
        close();
        return refused("Ошибка библиотеки libcurl");
    }
    // One connection: the control connection, kept between the operations.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 1L);
    pinning_ = settings_.tls.caFile.empty() && !settings_.tls.useSystemCa;
    pin_.clear();
    bool newKey = false;
    if (pinning_) {
        const std::string id = serverId(settings_);
        std::optional<std::string> stored;
        if (!settings_.tls.pinFile.empty()) {
            try {
                stored = readServerPin(settings_.tls.pinFile, id);
            } catch (const Error& e) {
                close();
                return refused(e.what());
            }
        }
        if (stored && stored->empty()) {
            // A line of the server without its key: taken for a changed key, never trusted anew.
            close();
            return refused("Ключ сервера " + id + " в файле " + settings_.tls.pinFile.string() +
                           " записан не полностью. Соединение отклонено, пароль не передан. "
                           "Если банк сменил ключ сервера, удалите строку сервера из этого файла.");
        }
        if (stored) {
            pin_ = *stored;
        } else {
            // The first session with this server: its key is checked before anything of the
            // login is sent - against the fingerprint of the settings, or by the operator.
            FtpOutcome failure;
            const std::optional<FtpServerKey> key = probeServerKey(failure);
            if (!key) {
                close();
                return failure;
            }
            const std::string& expected = settings_.tls.expectedKey;
            if (!trimmed(expected).empty()) {
                if (!serverKeyMatches(*key, expected)) {
                    close();
                    return refused("Ключ сервера " + id +
                                   " не совпадает с заданным в настройках (отпечаток сертификата "
                                   "сервера " +
                                   key->fingerprint +
                                   "). Соединение отклонено, пароль не передан.");
                }
            } else if (!hooks_.confirmKey || !hooks_.confirmKey(*key)) {
                close();
                return refused("Ключ сервера " + id + " (отпечаток сертификата " +
                               key->fingerprint +
                               ") не подтвержден оператором. Соединение отклонено, пароль не "
                               "передан.");
            }
            pin_ = key->pin;
            newKey = true;
        }
    }
    reset();
    curl_easy_setopt(curl_, CURLOPT_URL, url({}, {}).c_str());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    quote_ = curl_slist_append(quote_, "*CLNT SantFTPCLient 1.0 WIN32");
    quote_ = curl_slist_append(quote_, "*FEAT");
    FtpOutcome out = perform();
    if (!out.ok) {
        close();
        return out;
    }
    opened_ = true;
    if (newKey) {
        if (!settings_.tls.pinFile.empty()) {
            try {
                writeServerPin(settings_.tls.pinFile, serverId(settings_), pin_);
            } catch (const Error& e) {
                close();
                return refused(e.what());
            }
        }
        if (hooks_.note) {
            hooks_.note("Ключ сервера " + serverId(settings_) + " запомнен: " + pin_);
        }
    }
    return out;
}

FtpOutcome CurlFtp::command(const std::string& dir, const std::vector<std::string>& commands) {
    reset();
    curl_easy_setopt(curl_, CURLOPT_URL, url(dir, {}).c_str());
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    // '*': a refusal is the caller's to judge from the reply code, not a failed transfer.
    for (const auto& c : commands) quote_ = curl_slist_append(quote_, ('*' + c).c_str());
    return perform();
}

FtpOutcome CurlFtp::upload(const std::string& dir, const std::string& name,
                           const std::filesystem::path& local) {
    File f(std::fopen(local.c_str(), "rb"));
    if (!f) return FtpOutcome{false, "Не могу открыть файл " + local.string(), false, 0, {}};
    std::error_code ec;
    const auto size = std::filesystem::file_size(local, ec);
    reset();
    curl_easy_setopt(curl_, CURLOPT_URL, url(dir, name).c_str());
    curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl_, CURLOPT_READDATA, f.get());
    curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(ec ? 0 : size));
    return perform();
}

FtpOutcome CurlFtp::download(const std::string& dir, const std::string& name,
                             const std::filesystem::path& local) {
    File f(std::fopen(local.c_str(), "wbx"));
    if (!f) return FtpOutcome{false, "Не могу создать файл " + local.string(), false, 0, {}};
    reset();
    curl_easy_setopt(curl_, CURLOPT_URL, url(dir, name).c_str());
    // No SIZE before RETR: it cost a round trip per file (and a stall of some servers), the
    // verification afterwards compares the whole file anyway, and the progress total comes from
    // the listing.
    curl_easy_setopt(curl_, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, f.get());
    FtpOutcome out = perform();
    if (std::fclose(f.release()) != 0 && out.ok) {
        out.ok = false;
        out.error = "Ошибка записи файла " + local.string();
    }
    return out;
}

FtpOutcome CurlFtp::list(const std::string& dir, bool machineListing,
                         std::vector<FtpListEntry>& entries) {
    std::string body;
    reset();
    curl_easy_setopt(curl_, CURLOPT_URL, url(dir, {}).c_str());
    if (machineListing) {
        curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "MLSD");
    } else {
        curl_easy_setopt(curl_, CURLOPT_DIRLISTONLY, 1L);
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &appendToString);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    FtpOutcome out = perform();
    entries.clear();
    if (out.ok) {
        for (std::string_view line : split(body, '\n')) {
            if (machineListing) {
                if (auto e = parseMlsdLine(line)) entries.push_back(std::move(*e));
                continue;
            }
            line = listingLine(line);
            if (line.empty()) continue;
            FtpListEntry e;
            e.name = std::string(line);
            entries.push_back(std::move(e));
        }
    }
    return out;
}

}  // namespace lv::exchange
