// The FTP exchange over loopback TLS against the project's FTPS test server (pyftpdlib): 200
// files of 100 KiB uploaded (STOR, checksum, time, SITE COPY_POST, local delete) and downloaded
// (RETR, checksum, MDTM, DELE), one session each. Reported in files per second. The server is a
// Python program, so the figure is bounded by it as much as by our side.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "exchange/ftp_session.h"
#include "exchange/testing/ftps_test_server.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace {

namespace fs = std::filesystem;
using lv::exchange::FtpEvents;
using lv::exchange::FtpSessionSettings;
using lv::test::FtpsTestServer;

constexpr int kFiles = 200;
const std::string kBody(100 * 1024, 'b');

struct Fixture {
    lv::TempDir work;
    FtpsTestServer server{work / "server", work / "cert"};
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
    }
    static std::string name(int i) { return "0042" + std::to_string(10000 + i) + ".m01"; }
};

void runOnce(benchmark::State& state, const FtpSessionSettings& s) {
    FtpEvents events;
    std::atomic<bool> stop{false};
    const auto r = lv::exchange::runFtpExchange(s, events, stop);
    if (r.errors != 0) state.SkipWithError(r.message.c_str());
}

void BM_FtpUpload200x100KiB(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kFiles; ++i)
            lv::writeFileAtomic(f.s.peredDir / Fixture::name(i), kBody);
        fs::remove_all(f.server.dir("POST"));
        fs::create_directories(f.server.dir("POST"));
        state.ResumeTiming();
        runOnce(state, f.s);
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FtpDownload200x100KiB(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kFiles; ++i) {
            lv::writeFileAtomic(f.server.dir("PERED") / Fixture::name(i), kBody);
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

BENCHMARK(BM_FtpUpload200x100KiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FtpDownload200x100KiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
