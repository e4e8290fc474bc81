// The long jobs on a workspace of years of work: 100,000 documents to the bank (3 in 7 executed,
// the rest formed), 500,000 in the archive, 5,000 partners and 50,000 banks, all made by the
// project's own engine. Measured: the backup (a first one of the day and a second into the same
// file), the day change and "»» все" (mark all formed), beside a plain read of the backup's files
// and a single-thread `gzip -1` of the same files; and the exit's count of formed documents.
// Each reports the process's resident memory before and after (rss_before_MB, rss_after_MB), and
// for the day change also after the tables are closed as the main window leaves them.
//
//   cmake --build build/release --target years_bench && build/release/bench/years_bench
//
// The workspace is built once in a private temporary folder (removed at the end); the day change
// works on a fresh copy of it. LV_YEARS_ARCHIVE_ROWS and LV_YEARS_DOK_ROWS override the sizes.
//
//   years_bench --fill <data root>
// fills the tables of an existing workspace (one made by lv_demo_workspace) to the same size
// instead, for walking the program itself on it.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/dok_table.h"
#include "bench/workspace_layout.h"
#include "core/archive/backup.h"
#include "core/startup/new_day.h"
#include "core/startup/startup.h"
#include "core/storage/data_module.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "core/storage/table_schemas.h"
#include "platform/base/prompt.h"
#include "platform/base/testing/run_program.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/lists/document_list.h"

namespace {

namespace fs = std::filesystem;
using lv::core::TableId;
using lv::xbase::DbfTable;

std::int64_t rowsFrom(const char* variable, std::int64_t fallback) {
    if (const char* v = ::getenv(variable)) return std::atoll(v);
    return fallback;
}
std::int64_t archiveRows() {
    return rowsFrom("LV_YEARS_ARCHIVE_ROWS", 500000);
}
std::int64_t dokRows() {
    return rowsFrom("LV_YEARS_DOK_ROWS", 100000);
}
constexpr std::int64_t kPartners = 5000;
constexpr std::int64_t kBanks = 50000;

// Resident memory of this process, MB (VmRSS: anonymous memory and mapped file pages).
double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// The heap this process has in use (not what it keeps free for later), MB.
double heapInUseMB() {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void fillDocuments(const fs::path& path, std::int64_t rows, std::int64_t first,
                   const std::function<std::string(std::int64_t)>& state) {
    DbfTable t(path.string());
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    lv::bench::appendDokRows(t, first, rows, state);
    t.endAppendBatch();
    t.close();
    lv::core::CreateIndexTags(t, true);
}

void fillDirectory(const fs::path& path, std::int64_t rows,
                   const std::function<void(DbfTable&, std::int64_t)>& row) {
    DbfTable t(path.string());
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    for (std::int64_t i = 0; i < rows; ++i) {
        t.append();
        row(t, i);
        t.post();
    }
    t.endAppendBatch();
    t.close();
    lv::core::CreateIndexTags(t, true);
}

std::string digits(std::int64_t n, int width) {
    std::string s = std::to_string(n);
    return s.size() >= static_cast<std::size_t>(width) ? s.substr(s.size() - width)
                                                       : std::string(width - s.size(), '0') + s;
}

struct Workspace {
    fs::path root;  // "master": the workspace; "run": a copy for the day change; "out": archives
    lv::core::DirectoryLayout layout;
    std::vector<fs::path> files;  // what a backup holds
    std::uintmax_t bytes = 0;
};

// Adds the years of work to the tables of the workspace.
void fillWorkspace(const lv::core::DirectoryLayout& layout) {
    for (const fs::path& d : {layout.basesDir, layout.arhivDir, layout.logDir}) {
        fs::create_directories(d);
    }
    lv::core::createMissingTables(layout, 0);
    fillDocuments(lv::core::tablePath(layout, TableId::Dok), dokRows(), 1,
                  [](std::int64_t i) { return std::string(i % 7 < 3 ? "3" : "1"); });
    fillDocuments(lv::core::tablePath(layout, TableId::ADok), archiveRows(), 1000000,
                  [](std::int64_t) { return std::string("3"); });
    fillDirectory(lv::core::tablePath(layout, TableId::SprKlid), kPartners,
                  [](DbfTable& t, std::int64_t i) {
                      t.setText("NAMEPL", "ООО \"Партнер " + std::to_string(i) + "\"");
                      t.setText("INNPL", "77" + digits(i, 8));
                      t.setText("NSCHPL", "40702810" + digits(i, 12));
                      t.setText("MFOPL", "04452" + digits(i % 1000, 4));
                  });
    fillDirectory(lv::core::tablePath(layout, TableId::Bank), kBanks,
                  [](DbfTable& t, std::int64_t i) {
                      t.setText("MFOPL", "04" + digits(i, 7));
                      t.setText("BANKPL", "КБ \"Банк " + std::to_string(i) + "\" (АО)");
                      t.setText("GORPL", "Г. МОСКВА");
                      t.setText("KSRPL", "30101810" + digits(i, 12));
                  });
}

Workspace& workspace() {
    static Workspace w;
    if (!w.root.empty()) return w;
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_years_bench.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    w.root = pattern;
    w.layout = lv::bench::workspaceLayout(w.root / "master");
    fs::create_directories(w.root / "out");
    fillWorkspace(w.layout);
    for (const auto& e : lv::core::collectBackupEntries(w.layout)) {
        w.files.push_back(e.file);
        w.bytes += fs::file_size(e.file);
    }
    return w;
}

void removeWorkspace() {
    std::error_code ec;
    if (!workspace().root.empty()) fs::remove_all(workspace().root, ec);
}

void counters(benchmark::State& state, double before, double after) {
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = after;
}

void bytesCounters(benchmark::State& state, std::uintmax_t bytes) {
    state.counters["input_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void noPause(std::chrono::milliseconds) {}

// The files of a backup read whole, as the archive reads them: the floor of any backup.
void BM_PlainRead(benchmark::State& state) {
    Workspace& w = workspace();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (const fs::path& f : w.files) {
            std::FILE* in = std::fopen(f.c_str(), "rb");
            if (in == nullptr) continue;
            while (std::fread(buffer.data(), 1, buffer.size(), in) == buffer.size()) {
            }
            std::fclose(in);
        }
    }
    bytesCounters(state, w.bytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// gzip -1 of each file of a backup (one thread), its output discarded.
void BM_Gzip1(benchmark::State& state) {
    Workspace& w = workspace();
    for (auto _ : state) {
        for (const fs::path& f : w.files) {
            if (lv::test::runQuietly({"/usr/bin/gzip", "-1", "-c", f.string()}) != 0) {
                state.SkipWithError("gzip failed");
                return;
            }
        }
    }
    bytesCounters(state, w.bytes);
}
BENCHMARK(BM_Gzip1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The first backup of the day, then a second one into the same file.
void backup(benchmark::State& state, bool second) {
    Workspace& w = workspace();
    const fs::path out = w.root / "out" / "05032026.z#z";
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        if (!second) fs::remove(out, ec);
        lv::ScriptedPrompt prompt;
        before = residentMB();
        state.ResumeTiming();
        lv::core::WriteBackup(w.layout, out, lv::core::BackupTarget::SameDate, prompt, {&noPause});
        state.PauseTiming();
        after = residentMB();
        state.counters["archive_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
        state.ResumeTiming();
    }
    bytesCounters(state, w.bytes);
    counters(state, before, after);
}
void BM_Backup(benchmark::State& state) {
    backup(state, false);
}
void BM_BackupSameDay(benchmark::State& state) {
    backup(state, true);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BackupSameDay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// "»» все" in the list of documents to the bank: the table open in the list's order (NPP), every
// formed document marked. rss_after_MB is taken with the list still open.
void BM_MarkAll(benchmark::State& state) {
    Workspace& w = workspace();
    std::int64_t marked = 0;
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DbfTable dok(lv::core::tablePath(w.layout, TableId::Dok).string());
        dok.open();
        dok.setIndexName("NPP");
        dok.first();
        before = residentMB();
        state.ResumeTiming();
        marked = lv::rubdocs::MarkAllFormed(dok, true);
        state.PauseTiming();
        after = residentMB();
        lv::rubdocs::MarkAllFormed(dok, false);  // as it was, for the next run
        dok.close();
        state.ResumeTiming();
    }
    state.counters["documents_marked"] = static_cast<double>(marked);
    counters(state, before, after);
}
BENCHMARK(BM_MarkAll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// The exit's question: how many documents are formed but not sent.
void BM_ExitCount(benchmark::State& state) {
    Workspace& w = workspace();
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DbfTable dok(lv::core::tablePath(w.layout, TableId::Dok).string());
        dok.open();
        dok.setIndexName("NPP");
        state.ResumeTiming();
        count = lv::core::countUnsentDocuments(dok);
    }
    state.counters["formed"] = count;
}
BENCHMARK(BM_ExitCount)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

// The day change on a copy of the workspace (3 in 7 documents executed). rss_closed_MB: after
// the tables are closed again, as the start-up leaves them when the main window comes up.
void BM_DayChange(benchmark::State& state) {
    Workspace& w = workspace();
    const fs::path run = w.root / "run";
    double before = 0;
    double after = 0;
    double closed = 0;
    double heap = 0;
    double stillMs = 0;
    int stillAt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(run, ec);
        fs::copy(w.root / "master", run, fs::copy_options::recursive);
        lv::ScriptedPrompt prompt;
        {
            lv::core::TDM dm(prompt);
            dm.AssignTablePaths(lv::bench::workspaceLayout(run));
            before = residentMB();
            // How long the gauge stood still at most: the day change's window shows no other
            // sign of life.
            lv::core::NewDayServices services;
            auto lastMove = std::chrono::steady_clock::now();
            services.progress = [&](int percent) {
                const auto now = std::chrono::steady_clock::now();
                const double gap =
                    std::chrono::duration<double, std::milli>(now - lastMove).count();
                if (gap > stillMs) {
                    stillMs = gap;
                    stillAt = percent;
                }
                lastMove = now;
            };
            state.ResumeTiming();
            lv::core::StartNewDay(lv::core::NewDayTables::of(dm), *lv::Date::fromYmd(2026, 3, 11),
                                  services);
            state.PauseTiming();
            after = residentMB();
            for (DbfTable* t : dm.tables()) t->close();
            closed = residentMB();
            heap = heapInUseMB();
        }
        state.ResumeTiming();
    }
    counters(state, before, after);
    state.counters["rss_closed_MB"] = closed;
    state.counters["heap_in_use_MB"] = heap;
    state.counters["gauge_still_ms"] = stillMs;
    state.counters["gauge_still_until"] = stillAt;
}
BENCHMARK(BM_DayChange)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--fill") {
        try {
            fillWorkspace(lv::bench::workspaceLayout(argv[2]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "years_bench: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        workspace();
        std::fprintf(stderr, "workspace: %.0f MB in the backup's files, rss %.0f MB\n",
                     static_cast<double>(workspace().bytes) / 1e6, residentMB());
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "years_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    removeWorkspace();
    return rc;
}
