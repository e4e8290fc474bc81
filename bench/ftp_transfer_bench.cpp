// The FTP exchange over loopback TLS: 200 files of 100 KiB uploaded (STOR, checksum, time, SITE
// COPY_POST, local delete) and downloaded (RETR, checksum, MDTM, DELE), one session each, against
// the project's FTPS test server (pyftpdlib) and against Debian's proftpd with its default TLS
// settings (exchange/testing/proftpd_test_server.h). Reported in files per second. The pyftpdlib
// server is a Python program, so its figure is bounded by it as much as by our side.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "exchange/testing/ftps_test_server.h"
#include "exchange/testing/proftpd_test_server.h"
#include "exchange/transport/ftp_session.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace {

namespace fs = std::filesystem;
using lv::exchange::FtpEvents;
using lv::exchange::FtpSessionSettings;
using lv::test::FtpsTestServer;
using lv::test::ProftpdTestServer;

constexpr int kFiles = 200;
const std::string kBody(100 * 1024, 'b');

// The server's folder where an upload ends up after SITE COPY_POST.
fs::path takenDir(const FtpsTestServer& s) {
    return s.dir("POST");
}
fs::path takenDir(const ProftpdTestServer& s) {
    return s.dir("PRIEM");
}

template <class Server>
struct Fixture {
    lv::TempDir work;
    Server server{work / "server", work / "cert"};
    FtpSessionSettings s;
    Fixture() {
        fs::create_directories(work / "Pered");
        fs::create_directories(work / "Priem");
        s.host = "127.0.0.1";
        s.port = server.port();
        s.user = FtpsTestServer::kUser;
        s.password = FtpsTestServer::kPassword;
        s.peredDir = work / "Pered";
        s.priemDir = work / "Priem";
        s.tls.pinFile = work / "keys.txt";
        s.tls.expectedKey = lv::test::testServerKey(work / "cert");
        // LV_FTP_BENCH_LOG=1: the protocol log with its times, to see where a session waits.
        if (std::getenv("LV_FTP_BENCH_LOG") != nullptr) s.logFile = work / "SantFTPClient.log";
    }
    static std::string name(int i) { return "0042" + std::to_string(10000 + i) + ".m01"; }
};

void runOnce(benchmark::State& state, const FtpSessionSettings& s) {
    FtpEvents events;
    std::atomic<bool> stop{false};
    const auto r = lv::exchange::runFtpExchange(s, events, stop);
    if (r.errors != 0) state.SkipWithError(r.message.c_str());
}

template <class Server>
void BM_FtpUpload200x100KiB(benchmark::State& state) {
    Fixture<Server> f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kFiles; ++i)
            lv::writeFileAtomic(f.s.peredDir / Fixture<Server>::name(i), kBody);
        fs::remove_all(takenDir(f.server));
        fs::create_directories(takenDir(f.server));
        state.ResumeTiming();
        runOnce(state, f.s);
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

template <class Server>
void BM_FtpDownload200x100KiB(benchmark::State& state) {
    Fixture<Server> f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kFiles; ++i) {
            lv::writeFileAtomic(f.server.dir("PERED") / Fixture<Server>::name(i), kBody);
        }
        fs::remove_all(f.s.priemDir);
        fs::create_directories(f.s.priemDir);
        state.ResumeTiming();
        runOnce(state, f.s);
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_FtpUpload200x100KiB, FtpsTestServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_FtpDownload200x100KiB, FtpsTestServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_FtpUpload200x100KiB, ProftpdTestServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_FtpDownload200x100KiB, ProftpdTestServer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_MAIN();
