#pragma once
// The FTPS test server of the exchange tests and benchmarks: exchange/testdata/ftps_server.py
// (pyftpdlib with TLS) started on 127.0.0.1 on a free port, with a certificate made by openssl
// for the occasion, and stopped by the destructor. Nothing has to run beforehand.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/transport/ftp_server_key.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/run_program.h"

namespace lv::test {

// A self-signed certificate for 127.0.0.1 (a fresh P-256 key each time) as cert.pem and key.pem
// in `dir`.
inline void makeTestCertificate(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const int rc = runQuietly({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                               "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                               (dir / "key.pem").string(), "-out", (dir / "cert.pem").string()});
    if (rc != 0) throw std::runtime_error("openssl could not make a test certificate");
}

// The key of the test certificate in `dir`, as the bank gives it with the connection settings
// ([Config] FtpServerKey, FtpTls::expectedKey): the test sessions take the server without asking.
inline std::string testServerKey(const std::filesystem::path& dir) {
    const auto pin = exchange::publicKeyPinOfPem(readFile(dir / "cert.pem"));
    if (!pin) throw std::runtime_error("the test certificate holds no key");
    return *pin;
}

// The bank behind the server: each payment packet taken by SITE COPY_POST is checked by the
// bank simulator program (lv_bank_simulator), whose answer goes into PERED at once.
struct FtpsTestBank {
    std::filesystem::path simulator;  // the program
    std::filesystem::path keys;       // the bank's keys of the client
    std::string operatorKeyNumber = "1";
    std::filesystem::path programDir;  // where the crypto libraries lie; empty: beside it
    std::vector<std::string> simulatorArgs = {};  // further options ("--refuse", "12:101:...")
};

class FtpsTestServer {
  public:
    static constexpr const char* kUser = "0042";
    static constexpr const char* kPassword = "Zq7-secret-Pw";

    struct Options {
        std::vector<std::string> switches;  // the fault switches of the script
        std::string user = kUser;
        std::optional<FtpsTestBank> bank;
    };

    // `root` holds PRIEM, PERED, BNK and POST (made when missing); `certDir` cert.pem and
    // key.pem (made when missing); `switches` the fault switches of the script.
    FtpsTestServer(const std::filesystem::path& root, const std::filesystem::path& certDir,
                   std::vector<std::string> switches = {})
        : FtpsTestServer(root, certDir, Options{std::move(switches), kUser, std::nullopt}) {}

    FtpsTestServer(const std::filesystem::path& root, const std::filesystem::path& certDir,
                   Options options)
        : root_(root) {
        if (!std::filesystem::exists(certDir / "cert.pem")) makeTestCertificate(certDir);
        writeFileAtomic(pwDir_ / "pw", kPassword);
        std::vector<std::string> args = {
            "/usr/bin/python3",
            std::string(lv::test::sourceDir()) + "/exchange/testdata/ftps_server.py",
            "--root",
            root.string(),
            "--cert",
            (certDir / "cert.pem").string(),
            "--key",
            (certDir / "key.pem").string(),
            "--user",
            options.user,
            "--password-file",
            (pwDir_ / "pw").string()};
        args.insert(args.end(), options.switches.begin(), options.switches.end());
        if (options.bank) {
            const FtpsTestBank& b = *options.bank;
            args.insert(args.end(), {"--bank-simulator", b.simulator.string(), "--bank-keys",
                                     b.keys.string(), "--bank-key-number", b.operatorKeyNumber});
            if (!b.programDir.empty()) {
                args.insert(args.end(), {"--bank-program", b.programDir.string()});
            }
            // Joined with '=', since a value that begins with "--" would read as an option.
            for (const std::string& a : b.simulatorArgs) args.push_back("--bank-arg=" + a);
        }
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        const int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start the FTPS test server");
        }
        std::string line;
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 &&
               ::read(out[0], &c, 1) == 1) {
            line += c;
        }
        ::close(out[0]);
        if (line.rfind("PORT ", 0) != 0) {
            stop();
            throw std::runtime_error("the FTPS test server did not start: " + line);
        }
        port_ = std::stoi(line.substr(5));
    }
    ~FtpsTestServer() { stop(); }
    FtpsTestServer(const FtpsTestServer&) = delete;
    FtpsTestServer& operator=(const FtpsTestServer&) = delete;

    int port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path dir(const char* name) const { return root_ / name; }
    // The bank simulator's verdicts on the packets it was handed ("" when none).
    std::string bankLog() const {
        const auto file = root_ / "bank.log";
        return std::filesystem::exists(file) ? readFile(file) : std::string();
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    std::filesystem::path root_;
    TempDir pwDir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace lv::test
