// The grid's table model over an archive of 500,000 documents (the 59 fields of the documents
// table, tags NPP and DATFOR), in the natural order and in the NPP order the archive list opens
// with:
//   - Open: the table opened, the model made and the first screen (40 rows, the list's ten
//     columns with their display texts and state colours) read: what the user waits for when the
//     list opens;
//   - End: from the first screen to the last one, as Ctrl+End does;
//   - Middle: from the first screen to one in the middle of the table, as a drag of the scroll
//     bar there does (walked from the nearer end);
//   - PageDown: the next screen after one already read.
//
//   cmake --build build/release --target dataset_model_bench
//   build/release/bench/dataset_model_bench
//
// The counter records_read is the cursor moves the model made (each reads a record): a few
// hundred against the table's 500,000. The table is built once in a private temporary folder
// (removed at the end); LV_MODEL_BENCH_ROWS sets a smaller table for a quick run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/dok_table.h"
#include "platform/base/tempfile.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/testing/counting_dataset.h"
#include "platform/ui/testing/document_list.h"
#include "platform/xbase/dbf_table.h"

namespace {

using lv::ui::DatasetTableModel;
using lv::ui::testing::CountingDataset;
using lv::xbase::DbfTable;

constexpr int kScreen = 40;

std::int64_t tableRows() {
    if (const char* v = ::getenv("LV_MODEL_BENCH_ROWS")) return std::atoll(v);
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

// The archive as the list opens it.
struct Archive {
    explicit Archive(bool byNpp) : table(tablePath()), ds(table) {
        table.open();
        if (byNpp) table.setIndexName("NPP");
        model = std::make_unique<DatasetTableModel>(ds, lv::ui::testing::documentListColumns());
        model->setRowStyle(lv::ui::testing::documentStateColours);
        model->setPageRows(kScreen);
    }
    // Reads the screen whose first row is `top`, every column; false when a cell is empty.
    bool readScreen(int top) {
        bool all = true;
        for (int r = top; r < top + kScreen; ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                const QVariant v = model->data(model->index(r, c));
                benchmark::DoNotOptimize(v);
                if (c == 2 && v.toString().isEmpty()) all = false;
            }
        }
        return all;
    }
    DbfTable table;
    CountingDataset ds;
    std::unique_ptr<DatasetTableModel> model;
};

void report(benchmark::State& state, const Archive& a, bool complete) {
    state.counters["records_read"] = static_cast<double>(a.ds.moves());
    state.counters["rows"] = a.model->rowCount();
    if (!complete) state.SkipWithError("a row of the screen was not read");
}

void BM_Open(benchmark::State& state) {
    const bool byNpp = state.range(0) != 0;
    for (auto _ : state) {
        Archive a(byNpp);
        const bool complete = a.readScreen(0);
        state.PauseTiming();
        report(state, a, complete);
        state.ResumeTiming();
    }
}

// From the first screen to the one at `where` (0: the last, 1: the middle).
void jump(benchmark::State& state, bool toMiddle) {
    const bool byNpp = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto a = std::make_unique<Archive>(byNpp);
        a->readScreen(0);
        a->ds.resetMoves();
        const int rows = a->model->rowCount();
        const int top = toMiddle ? rows / 2 : rows - kScreen;
        state.ResumeTiming();

        const bool complete = a->readScreen(top);

        state.PauseTiming();
        report(state, *a, complete);
        a.reset();
        state.ResumeTiming();
    }
}

void BM_End(benchmark::State& state) {
    jump(state, false);
}

void BM_Middle(benchmark::State& state) {
    jump(state, true);
}

void BM_PageDown(benchmark::State& state) {
    const bool byNpp = state.range(0) != 0;
    Archive a(byNpp);
    a.readScreen(0);
    int top = 0;
    bool complete = true;
    a.ds.resetMoves();
    std::int64_t pages = 0;
    for (auto _ : state) {
        top += kScreen;
        if (top + kScreen > a.model->rowCount()) top = 0;
        complete = a.readScreen(top) && complete;
        ++pages;
    }
    state.counters["records_read"] =
        benchmark::Counter(static_cast<double>(a.ds.moves()) / static_cast<double>(pages));
    if (!complete) state.SkipWithError("a row of the screen was not read");
}

BENCHMARK(BM_Open)->ArgName("npp_order")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_End)->ArgName("npp_order")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Middle)->ArgName("npp_order")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown)->ArgName("npp_order")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
        std::fprintf(stderr, "dataset_model_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    folder().reset();
    return rc;
}
