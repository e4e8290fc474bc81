// Opening the archive of documents to the bank over a period: an ADOK of 500,000 documents (the
// 59 fields of the documents table, tags NPP and DATFOR, dates spread over 2026) opened for
// October to December of the working year, as the archive command does after its period dialog:
//   - Open: OpenArchiveList (the period's rows counted for the caption and their marks taken
//     off in one filtered pass over the file; the filter set; the NPP order) and the grid's
//     first screen of 40 rows read through the list's table model;
//   - FilterScan: the bare pass: the same filter evaluated over every record of the archive to
//     count the period's rows. Open should take little more than this.
//
//   cmake --build build/rel --target list_bench
//   build/rel/bench/list_bench
//
// The table is built once in a private temporary folder (removed at the end);
// LV_LIST_BENCH_ROWS sets a smaller table for a quick run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "bench/dok_table.h"
#include "core/archive/archive_period.h"
#include "platform/base/tempfile.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/document_list.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/lists/document_list_ops.h"

namespace {

using lv::xbase::DbfTable;

constexpr int kScreen = 40;

std::int64_t tableRows() {
    if (const char* v = ::getenv("LV_LIST_BENCH_ROWS")) return std::atoll(v);
    return 500000;
}

std::optional<lv::TempDir>& folder() {
    static std::optional<lv::TempDir> dir;
    return dir;
}

std::string tablePath() {
    return (folder()->path() / "ADOK.DBF").string();
}

void buildTable() {
    folder().emplace();
    lv::bench::buildTaggedArchive(tablePath(), tableRows());
}

// October, November and December of the working year.
lv::core::ArchivePeriodFilter threeMonths() {
    const lv::Date work = *lv::Date::fromYmd(2026, 12, 15);
    lv::core::ArchivePeriodChoice c = lv::core::InitialArchivePeriodChoice(work);
    c.months[9] = c.months[10] = true;
    return lv::core::BuildArchivePeriodFilter(c, "DatFor", false, work);
}

void BM_Open(benchmark::State& state) {
    const auto period = threeMonths();
    std::int64_t rows = 0;
    {
        // The first opening takes off the marks the generated rows carry: not what is timed.
        DbfTable table(tablePath(), "DArxDok");
        lv::rubdocs::OpenArchiveList(table, period);
    }
    for (auto _ : state) {
        DbfTable table(tablePath(), "DArxDok");
        rows = lv::rubdocs::OpenArchiveList(table, period);
        lv::ui::DatasetTableModel model(table, lv::ui::testing::documentListColumns());
        model.setRowStyle(lv::ui::testing::documentStateColours);
        model.setPageRows(kScreen);
        for (int r = 0; r < kScreen; ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
        state.PauseTiming();
        table.close();
        state.ResumeTiming();
    }
    state.counters["period_rows"] = static_cast<double>(rows);
    state.counters["archive_rows"] = static_cast<double>(tableRows());
}

void BM_FilterScan(benchmark::State& state) {
    const auto period = threeMonths();
    std::int64_t rows = 0;
    for (auto _ : state) {
        DbfTable table(tablePath(), "DArxDok");
        table.open();
        table.setFilterText(period.filter);
        rows = 0;
        for (table.first(); !table.eof(); table.next()) ++rows;
        table.close();
    }
    state.counters["period_rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilterScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        buildTable();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "list_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    folder().reset();
    return rc;
}
