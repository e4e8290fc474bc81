// The day change on a working-size workspace: DOK with 50,000 documents (a fifth of them
// executed, state "3") against an archive ADOK of 500,000 documents with its five tags, and
// BANKDOK with 1,000 documents against an empty ABDOK.
//
//   cmake --build build/release --target new_day_bench && build/release/bench/new_day_bench
//
// The tables are built once in a private temporary folder (removed at the end) and copied
// before each measured run, outside the timing. Counters: the documents moved, the archive's
// size, and the bytes the run read through the file system (rchar of /proc/self/io) in units of
// the archive's size: the archive's table is read to learn that it has nothing to pack (it is
// then never rewritten) and again when the pack rebuilds its tags: about 3 archive sizes in
// all (2 before the pack rebuilt the tags of a table with nothing to remove; at 200,000 rows
// the run took 1.9 s against 1.1 s). LV_NEWDAY_ARCHIVE_ROWS overrides the archive's 500,000 rows.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/dok_table.h"
#include "bench/workspace_layout.h"
#include "core/startup/new_day.h"
#include "core/storage/data_module.h"
#include "core/storage/table_maintenance.h"
#include "core/storage/table_schemas.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/prompt.h"
#include "platform/xbase/dbf_table.h"

namespace {

namespace fs = std::filesystem;
using lv::xbase::DbfTable;

constexpr std::int64_t kDokRows = 50000;
constexpr std::int64_t kBankRows = 1000;

std::int64_t archiveRows() {
    if (const char* v = ::getenv("LV_NEWDAY_ARCHIVE_ROWS")) return std::atoll(v);
    return 500000;
}

std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

void fill(const fs::path& path, lv::core::TableId id, std::int64_t rows, std::int64_t first,
          bool everyFifthExecuted) {
    DbfTable::create(path.string(), lv::core::fieldDefinitions(id));
    DbfTable t(path.string());
    t.setExclusive(true);
    t.open();
    lv::bench::appendDokRows(t, first, rows, [everyFifthExecuted](std::int64_t i) {
        return std::string(everyFifthExecuted ? (i % 5 == 0 ? "3" : "2") : "1");
    });
    t.close();
}

struct Fixture {
    fs::path root;  // holds "master" (built once) and "run" (a fresh copy per run)
    std::uintmax_t archiveBytes = 0;
};

Fixture& fixture() {
    static Fixture f;
    if (!f.root.empty()) return f;
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_new_day_bench.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    f.root = pattern;
    const fs::path bases = f.root / "master" / "Bases";
    const fs::path arhiv = f.root / "master" / "Arhiv";
    fs::create_directories(bases);
    fs::create_directories(arhiv);
    fs::create_directories(f.root / "master" / "Log");
    using lv::core::TableId;
    fill(bases / "DOK.DBF", TableId::Dok, kDokRows, 1, true);
    fill(bases / "BANKDOK.DBF", TableId::BankDok, kBankRows, 1, false);
    fill(arhiv / "ADOK.DBF", TableId::ADok, archiveRows(), 100000, false);
    DbfTable::create((arhiv / "ABDOK.DBF").string(), lv::core::fieldDefinitions(TableId::ABDok));
    for (const char* name : {"DOK.DBF", "BANKDOK.DBF"}) {
        DbfTable t((bases / name).string());
        lv::core::CreateIndexTags(t, true);
    }
    DbfTable adok((arhiv / "ADOK.DBF").string());
    lv::core::CreateIndexTags(adok, true);
    f.archiveBytes = fs::file_size(arhiv / "ADOK.DBF");
    return f;
}

void removeFixture() {
    Fixture& f = fixture();
    std::error_code ec;
    if (!f.root.empty()) fs::remove_all(f.root, ec);
}

void BM_StartNewDay(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path run = f.root / "run";
    std::int64_t moved = 0;
    double archiveReads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(run, ec);
        fs::copy(f.root / "master", run, fs::copy_options::recursive);
        lv::ScriptedPrompt prompt;
        lv::core::TDM dm(prompt);
        dm.AssignTablePaths(lv::bench::workspaceLayout(run));
        const std::uint64_t before = bytesRead();
        state.ResumeTiming();

        lv::core::StartNewDay(lv::core::NewDayTables::of(dm), *lv::Date::fromYmd(2026, 3, 11));

        state.PauseTiming();
        archiveReads =
            static_cast<double>(bytesRead() - before) / static_cast<double>(f.archiveBytes);
        DbfTable adok((run / "Arhiv" / "ADOK.DBF").string());
        adok.open();
        moved = adok.recordCount() - archiveRows();
        adok.close();
        state.ResumeTiming();
    }
    state.counters["documents_moved"] = static_cast<double>(moved);
    state.counters["archive_MB"] = static_cast<double>(f.archiveBytes) / 1e6;
    state.counters["read_in_archive_sizes"] = archiveReads;
}
BENCHMARK(BM_StartNewDay)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        fixture();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fixture: %s\n", e.what());
        removeFixture();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeFixture();
    return 0;
}
