// The backup copy of a working-size workspace: ADOK of 500,000 documents (about 740 MB) with its
// tags in Arhiv/, DOK of 50,000 and the other tables in Bases/. The same run zips the same two
// folders with Info-ZIP's `zip -r` (deflate, level 6 as ours) for comparison; MB_per_s is
// the data read per second (each tool's own input: ours leaves out the bank directory and the
// index files).
//
//   cmake --build build/release --target backup_bench && build/release/bench/backup_bench
//
// The workspace is built once in a private temporary folder (removed at the end); each run writes
// a new archive there, deleted outside the timing. LV_BACKUP_ARCHIVE_ROWS overrides the 500,000
// rows.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/dok_table.h"
#include "core/archive/backup.h"
#include "core/storage/table_creation.h"
#include "core/storage/table_maintenance.h"
#include "core/storage/table_schemas.h"
#include "platform/base/prompt.h"
#include "platform/base/testing/run_program.h"
#include "platform/xbase/dbf_table.h"

namespace {

namespace fs = std::filesystem;
using lv::xbase::DbfTable;

std::int64_t archiveRows() {
    if (const char* v = ::getenv("LV_BACKUP_ARCHIVE_ROWS")) return std::atoll(v);
    return 500000;
}

struct Fixture {
    fs::path root;
    lv::core::DirectoryLayout layout;
    std::uintmax_t ourInput = 0;  // the files our backup holds
    std::uintmax_t zipInput = 0;  // everything in Bases/ and Arhiv/
};

void fill(const fs::path& path, std::int64_t rows) {
    DbfTable t(path.string());
    t.setExclusive(true);
    t.open();
    lv::bench::appendDokRows(t, 1, rows);
    t.close();
    lv::core::CreateIndexTags(t, true);
}

Fixture& fixture() {
    static Fixture f;
    if (!f.root.empty()) return f;
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_backup_bench.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    f.root = pattern;
    f.layout.dataRoot = f.root;
    f.layout.basesDir = f.root / "Bases";
    f.layout.arhivDir = f.root / "Arhiv";
    fs::create_directories(f.layout.basesDir);
    fs::create_directories(f.layout.arhivDir);
    lv::core::createMissingTables(f.layout, 0);
    fill(lv::core::tablePath(f.layout, lv::core::TableId::Dok), 50000);
    fill(lv::core::tablePath(f.layout, lv::core::TableId::ADok), archiveRows());
    for (const auto& e : lv::core::collectBackupEntries(f.layout)) {
        f.ourInput += fs::file_size(e.file);
    }
    for (const fs::path& dir : {f.layout.basesDir, f.layout.arhivDir}) {
        for (const auto& e : fs::directory_iterator(dir)) f.zipInput += e.file_size();
    }
    return f;
}

void report(benchmark::State& state, std::uintmax_t input, const fs::path& archive) {
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(input) / 1e6, benchmark::Counter::kIsRate);
    state.counters["input_MB"] = static_cast<double>(input) / 1e6;
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(archive)) / 1e6;
}

void noPause(std::chrono::milliseconds) {}

void BM_Backup(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path out = f.root / "05032026.z#z";
    for (auto _ : state) {
        lv::ScriptedPrompt prompt;
        lv::core::WriteBackup(f.layout, out, lv::core::BackupTarget::NewFile, prompt, {&noPause});
        state.PauseTiming();
        report(state, f.ourInput, out);
        fs::remove(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ZipR(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path out = f.root / "zip-r.zip";
    for (auto _ : state) {
        if (lv::test::runQuietly({"/usr/bin/zip", "-q", "-r", out.string(),
                                  f.layout.basesDir.string(), f.layout.arhivDir.string()}) != 0) {
            state.SkipWithError("zip -r failed");
            break;
        }
        state.PauseTiming();
        report(state, f.zipInput, out);
        fs::remove(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZipR)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        fixture();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "backup_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::error_code ec;
    if (!fixture().root.empty()) fs::remove_all(fixture().root, ec);
    return rc;
}
