// The start-up of the main window on a workspace of working size: DOK with 100,000 documents and
// the archive ADOK with 500,000, every table with its tags. Timed from the moment the working
// date is confirmed to the moment the main window may be used (Startup::FormCreate returns),
// headless: the windows and the questions are scripted, every other step is the program's own
// (app/startup_seams.cpp), except the one-second pause the progress window makes on purpose at
// its end, which is left out of the figure (and printed beside it).
//
//   cmake --build build/rel --target startup_bench && build/rel/bench/startup_bench
//
// Two starts: a start on the same working day (the everyday case), and one with [Config]
// StartIndex=1, which asks for the archives' tags and their pack as well. Goal: 0.5 s, with
// nothing rebuilt or rewritten that is current. For scale, python3-dbf's time to open both tables
// and count their rows is measured in the same run. LV_STARTUP_ARCHIVE_ROWS overrides the
// archive's 500,000 rows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/startup_seams.h"
#include "bench/dok_table.h"
#include "core/startup/startup.h"
#include "core/startup/workspace_test_util.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "platform/base/prompt.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lv::Date;
using lv::xbase::DbfTable;

constexpr std::int64_t kDokRows = 100000;
constexpr double kGoalSeconds = 0.5;

std::int64_t archiveRows() {
    if (const char* v = ::getenv("LV_STARTUP_ARCHIVE_ROWS")) return std::atoll(v);
    return 500000;
}

const Date kWorkDate = *Date::fromYmd(2026, 3, 5);

// The windows of the start-up, answered at once; the clock starts when the date is confirmed.
class Windows : public lv::core::StartupWindows {
  public:
    Clock::time_point dateConfirmed{};
    void restorePlacement(const fs::path&, const std::string&) override {}
    void setCaption(const std::string&) override {}
    void setHelpFile(const std::optional<fs::path>&) override {}
    std::optional<lv::core::LoginCredentials> askLogin(const std::string&) override {
        return lv::core::LoginCredentials{"Admin", "secret"};
    }
    void showTitle() override {}
    void hideTitle() override {}
    std::optional<Date> askWorkDate() override {
        dateConfirmed = Clock::now();
        return kWorkDate;
    }
    void setupMenus() override {}
};

void fill(DbfTable& t, std::int64_t rows) {
    t.setExclusive(true);
    t.open();
    lv::bench::appendDokRows(t, 0, rows,
                             [](std::int64_t i) { return std::string(i % 7 == 0 ? "1" : "3"); });
    t.close();
    t.setExclusive(false);
}

// The workspace, made once: every table, DOK and ADOK filled, one start made so that every table
// has its tags.
struct Fixture {
    std::unique_ptr<lv::core::testing::Workspace> ws;
    double pausedSeconds = 0;
};

struct StartResult {
    double seconds = 0;
    double pausedSeconds = 0;
    bool running = false;
    std::string problems;
};

StartResult startOnce(const lv::core::DirectoryLayout& layout) {
    lv::ScriptedPrompt prompt;
    Windows windows;
    lv::core::TDM dm(prompt);
    StartResult r;
    if (!dm.DMCreate(layout)) {
        r.problems = "DMCreate failed";
        return r;
    }
    lv::core::StartupSeams seams = lv::app::makeStartupSeams(dm, prompt);
    // The key-medium and registration dialogs are windows: this client works without keys and is
    // registered already.
    seams.checkKeyDiskette = {};
    seams.showRegistration = {};
    seams.processRegistrationFiles = {};
    seams.pause = [&r](std::chrono::milliseconds ms) {
        r.pausedSeconds += std::chrono::duration<double>(ms).count();
    };
    lv::core::Startup startup(dm, prompt, windows, seams);
    const lv::core::StartupOutcome out = startup.FormCreate();
    r.seconds = std::chrono::duration<double>(Clock::now() - windows.dateConfirmed).count();
    r.running = out.running;
    r.problems = prompt.problems();
    for (const auto& m : prompt.messages()) r.problems += m.text + '\n';
    return r;
}

Fixture& fixtureStorage() {
    static Fixture f;
    return f;
}

Fixture& fixture() {
    Fixture& f = fixtureStorage();
    if (f.ws) return f;
    lv::core::testing::SprMainRow row;
    row.datwh = kWorkDate;
    f.ws = std::make_unique<lv::core::testing::Workspace>(row);
    const lv::core::DirectoryLayout& l = f.ws->layout;
    lv::core::createMissingTables(l, 0);
    DbfTable dok(lv::core::tablePath(l, lv::core::TableId::Dok).string());
    fill(dok, kDokRows);
    DbfTable adok(lv::core::tablePath(l, lv::core::TableId::ADok).string());
    fill(adok, archiveRows());
    const StartResult warm = startOnce(l);
    if (!warm.running) throw std::runtime_error("start-up failed: " + warm.problems);
    return f;
}

void setStartIndex(const lv::core::DirectoryLayout& l, bool on) {
    std::ofstream ini(l.mainIni, std::ios::trunc);
    ini << "[Config]\r\nStartIndex=" << (on ? 1 : 0) << "\r\n";
}

void runStart(benchmark::State& state, bool startIndex) {
    try {
        Fixture& f = fixture();
        setStartIndex(f.ws->layout, startIndex);
        double paused = 0;
        for (auto _ : state) {
            const StartResult r = startOnce(f.ws->layout);
            if (!r.running || !r.problems.empty()) {
                state.SkipWithError(("start-up failed: " + r.problems).c_str());
                break;
            }
            state.SetIterationTime(r.seconds);
            paused = r.pausedSeconds;
        }
        state.counters["pause_s"] = paused;
        setStartIndex(f.ws->layout, false);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void Startup_SameDay(benchmark::State& state) {
    runStart(state, false);
}
void Startup_StartIndex(benchmark::State& state) {
    runStart(state, true);
}

BENCHMARK(Startup_SameDay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Startup_StartIndex)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// python3-dbf opening both tables and counting their rows: what it costs a program to look at
// the workspace's two large tables at all.
double pythonOpenSeconds() {
    const lv::core::DirectoryLayout& l = fixture().ws->layout;
    const std::string code =
        "import dbf, sys, time\n"
        "t0 = time.perf_counter()\n"
        "n = 0\n"
        "for p in sys.argv[1:]:\n"
        "    t = dbf.Table(p)\n"
        "    t.open(dbf.READ_ONLY)\n"
        "    n += len(t)\n"
        "    t.close()\n"
        "print('%.6f %d' % (time.perf_counter() - t0, n))\n";
    std::string out;
    if (lv::xbase::test::runProgram({"/usr/bin/python3", "-c", code,
                                     lv::core::tablePath(l, lv::core::TableId::Dok).string(),
                                     lv::core::tablePath(l, lv::core::TableId::ADok).string()},
                                    out) != 0) {
        return -1;
    }
    return std::atof(out.c_str());
}

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            seconds_[run.run_name.function_name] =
                run.GetAdjustedRealTime() / 1000.0;  // reported in milliseconds
            const auto it = run.counters.find("pause_s");
            if (it != run.counters.end()) pause_ = it->second;
        }
    }
    void printSummary() const {
        if (seconds_.empty()) return;
        std::printf("\nSummary (DOK %lld rows, ADOK %lld rows)\n", static_cast<long long>(kDokRows),
                    static_cast<long long>(archiveRows()));
        const double py = pythonOpenSeconds();
        for (const auto& [name, s] : seconds_) {
            std::printf("  %-20s %7.3f s (goal %.1f s; plus the progress window's %.1f s pause)",
                        name.c_str(), s, kGoalSeconds, pause_);
            if (py > 0) std::printf("; python3-dbf opening both tables: %.3f s", py);
            std::printf("\n");
        }
        std::fflush(stdout);
    }

  private:
    std::map<std::string, double> seconds_;
    double pause_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    fixtureStorage().ws.reset();
    benchmark::Shutdown();
    return 0;
}
