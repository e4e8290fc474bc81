#pragma once
// A stock FTPS server for the exchange tests: Debian's proftpd (proftpd-core with mod_tls from
// proftpd-mod-crypto) started in the foreground on 127.0.0.1 on a free port with a config file of
// its own in a private temporary folder, and stopped by the destructor. It runs as the user of the
// test (root in CI, or any other user: "User"/"Group" name the test's own), with no system
// account touched:
//
// - The login is user FtpsTestServer::kUser with FtpsTestServer::kPassword from a password file
//   of its own (mod_auth_file), mapped to the test's own uid and gid; "RootLogin on" lets that be
//   root. Its login folder is <root>/HOME, so that "../PRIEM" is <root>/PRIEM as on the bank's
//   server.
// - TLS as the server ships it: required on control and data connections, and a data
//   connection taken only when it resumes the control connection's TLS session (mod_tls's
//   default; no TLSOptions, no TLSProtocol). The checksum commands (XCRC, XMD5, XSHA1, XSHA256,
//   XSHA512) come from mod_digest; MFMT, MDTM, SIZE and MLSD are the server's own.
// - The bank's "SITE COPY_POST <name>" is unknown to proftpd: mod_rewrite turns it into
//   "SITE CHMOD 0644 <name>", which answers 200 for a file that is there and 550 for one that is
//   not. The file then stays in PRIEM, where the test finds it.
// - AllowOverwrite on: an upload replaces a file of the same name (an earlier partial upload).
// - Refusals on demand (Refusals): files of PERED whose names match a glob cannot be read (RETR
//   550, as for a file without read permission, which the tests cannot make when they run as
//   root), and uploads whose names match a regular expression are refused (STOR 550).

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "exchange/testing/ftps_test_server.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv::test {

class ProftpdTestServer {
  public:
    static constexpr const char* kProgram = "/usr/sbin/proftpd";
    static constexpr const char* kModules = "/usr/lib/proftpd";

    // Whether Debian's proftpd with mod_tls is installed (scripts/deps.sh installs it).
    static bool available() {
        std::error_code ec;
        return std::filesystem::exists(kProgram, ec) &&
               std::filesystem::exists(std::string(kModules) + "/mod_tls.so", ec);
    }

    struct Refusals {
        std::string unreadable;     // a glob of names in PERED that RETR refuses
        std::string refusedUpload;  // a regular expression of names that STOR refuses
    };

    // `root` gets HOME, PRIEM, PERED and BNK (made when missing); `certDir` cert.pem and key.pem
    // (made when missing).
    ProftpdTestServer(const std::filesystem::path& root, const std::filesystem::path& certDir,
                      Refusals refusals = {})
        : root_(root), refusals_(std::move(refusals)) {
        for (const char* d : {"HOME", "PRIEM", "PERED", "BNK"}) {
            std::filesystem::create_directories(root / d);
        }
        if (!std::filesystem::exists(certDir / "cert.pem")) makeTestCertificate(certDir);
        // mod_tls takes no key that others may read.
        ::chmod((certDir / "key.pem").c_str(), 0600);
        // SHA-512 crypt of FtpsTestServer::kPassword.
        const std::string hash =
            "$6$lvtestsalt$nL1zU8sg5.PFuOZaHNgYJSa7HO9BgbtBH9zrn4ElCpcMQcjZ832R20qfcwS5XOGL4t9/"
            "gxVNm7PwEwFLqEjlH1";
        const std::string uid = std::to_string(::getuid());
        const std::string gid = std::to_string(::getgid());
        writePrivate("passwd", std::string(FtpsTestServer::kUser) + ':' + hash + ':' + uid + ':' +
                                   gid + "::" + (root / "HOME").string() + ":/bin/false\n");
        writePrivate("group", "lvtest:x:" + gid + ":\n");
        // A free port can be taken by another program between the probe and the start: tried
        // again with another one.
        std::string why;
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = freePort();
            writePrivate("proftpd.conf", config(certDir));
            why = start();
        }
        if (pid_ <= 0) throw std::runtime_error("proftpd did not start: " + why);
    }
    ~ProftpdTestServer() { stop(); }
    ProftpdTestServer(const ProftpdTestServer&) = delete;
    ProftpdTestServer& operator=(const ProftpdTestServer&) = delete;

    int port() const { return port_; }
    std::filesystem::path dir(const char* name) const { return root_ / name; }
    // The commands the server has received so far, one a line ("" before the first).
    std::string commandLog() const {
        const auto p = conf_ / "commands.log";
        return std::filesystem::exists(p) ? readFile(p) : std::string();
    }
    // The server's own logs, for a failing test's message.
    std::string logs() const {
        std::string out;
        for (const char* f : {"system.log", "tls.log", "out.log"}) {
            const auto p = conf_ / f;
            if (std::filesystem::exists(p)) out += std::string(f) + ":\n" + readFile(p);
        }
        return out;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    void writePrivate(const char* name, const std::string& text) {
        writeFileAtomic(conf_ / name, text);
        ::chmod((conf_ / name).c_str(), 0600);
    }

    std::string config(const std::filesystem::path& certDir) const {
        const std::string c = conf_.path().string();
        std::string t;
        t += "ServerType standalone\n";
        t += "ServerName \"LV stock FTPS test server\"\n";
        t += "DefaultAddress 127.0.0.1\n";
        t += "SocketBindTight on\n";
        t += "UseIPv6 off\n";
        t += "Port " + std::to_string(port_) + "\n";
        t += "PidFile " + c + "/proftpd.pid\n";
        t += "ScoreboardFile " + c + "/scoreboard\n";
        t += "SystemLog " + c + "/system.log\n";
        t += "WtmpLog off\n";
        t += "TransferLog none\n";
        // Every command the server received, in order (PASS shown as "PASS (hidden)").
        t += "LogFormat lvcommands \"%r\"\n";
        t += "ExtendedLog " + c + "/commands.log ALL lvcommands\n";
        t += "UseReverseDNS off\n";
        t += "DelayTable none\n";
        t += "RequireValidShell off\n";
        t += "AuthOrder mod_auth_file.c\n";
        t += "AuthUserFile " + c + "/passwd\n";
        t += "AuthGroupFile " + c + "/group\n";
        // The server stays the user that starts it (its default would be to switch to root).
        t += "User " + accountName() + "\nGroup " + groupName() + "\n";
        if (::getuid() == 0) t += "RootLogin on\n";
        // No control socket in the system's run folder.
        t += "<IfModule mod_ctrls.c>\nControlsEngine off\n</IfModule>\n";
        t += "AllowOverwrite on\n";
        t += "ModulePath " + std::string(kModules) + "\n";
        t += "LoadModule mod_tls.c\n";
        t += "LoadModule mod_digest.c\n";
        t += "LoadModule mod_rewrite.c\n";
        t += "<IfModule mod_delay.c>\nDelayEngine off\n</IfModule>\n";
        t += "TLSEngine on\n";
        t += "TLSRequired on\n";
        t += "TLSLog " + c + "/tls.log\n";
        t += "TLSECCertificateFile " + (certDir / "cert.pem").string() + "\n";
        t += "TLSECCertificateKeyFile " + (certDir / "key.pem").string() + "\n";
        t += "RewriteEngine on\n";
        t += "RewriteCondition %m SITE\n";
        t += "RewriteRule ^COPY_POST[[:space:]]+(.+)$ \"CHMOD 0644 $1\"\n";
        if (!refusals_.unreadable.empty()) {
            t += "<Directory " + (root_ / "PERED" / refusals_.unreadable).string() + ">\n";
            t += "<Limit RETR>\nDenyAll\n</Limit>\n</Directory>\n";
        }
        if (!refusals_.refusedUpload.empty()) {
            t += "PathDenyFilter \"" + refusals_.refusedUpload + "\"\n";
        }
        return t;
    }

    static std::string accountName() {
        const passwd* p = ::getpwuid(::getuid());
        if (p == nullptr) throw std::runtime_error("the test's user has no name");
        return p->pw_name;
    }
    static std::string groupName() {
        const group* g = ::getgrgid(::getgid());
        if (g == nullptr) throw std::runtime_error("the test's group has no name");
        return g->gr_name;
    }

    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
        }
        ::close(s);
        if (port == 0) throw std::runtime_error("no free port on 127.0.0.1");
        return port;
    }

    bool accepting() const {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

    // Starts the server and waits until it accepts connections; the reason when it does not.
    std::string start() {
        std::vector<std::string> args = {kProgram, "-n", "-q", "-c",
                                         (conf_ / "proftpd.conf").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = (conf_ / "out.log").string();
        // Not posix_spawn: the server gets SIGTERM when the test dies without its destructor (a
        // crash, an abort of the sanitizers), so that no server outlives its test. Between fork
        // and exec only async-signal-safe calls.
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) return "cannot fork";
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        pid_ = pid;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return logs();
            }
            if (accepting()) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        return "no answer on port " + std::to_string(port_) + "\n" + logs();
    }

    std::filesystem::path root_;
    Refusals refusals_;
    TempDir conf_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace lv::test
