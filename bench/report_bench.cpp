// The list report over 10,000 documents (the shipped "Список документов.frf" over a documents
// table of the 59 fields):
//   - Prepare: the rows laid out into pages (texts evaluated, stretching rows measured);
//   - PrepareAndPdf: the same and the PDF file written, what "save as PDF" and batch printing
//     cost.
// The counter pages_per_second is the pages produced per second of the whole step.
//
//   cmake --build build/release --target report_bench
//   build/release/bench/report_bench
//
// LV_REPORT_BENCH_ROWS sets another number of rows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>

#include "bench/dok_table.h"
#include "bench/gui_bench_main.h"
#include "core/documents/report_files.h"
#include "core/documents/report_functions.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/report/report.h"
#include "platform/report/report_painter.h"
#include "platform/xbase/dbf_table.h"

namespace {

using lv::xbase::DbfTable;

// The documents table, built once in a private temporary folder for the whole run.
struct Fixture {
    lv::TempDir dir;
    std::string table = (dir / "DOK.DBF").string();

    Fixture() {
        const char* rows = ::getenv("LV_REPORT_BENCH_ROWS");
        DbfTable::create(table, lv::bench::dokFieldDefinitions());
        DbfTable t(table);
        t.open();
        lv::bench::appendDokRows(t, 1, rows ? std::atoll(rows) : 10000);
        t.close();
    }
};
Fixture* fixture = nullptr;

struct ListReport {
    DbfTable table{fixture->table, "DDok"};
    lv::core::NoBanks banks;
    lv::report::FunctionTable functions;
    lv::report::Report report;

    ListReport()
        : report(lv::report::Report::load(lv::core::reportPath(
              std::filesystem::path(lv::test::sourceDir()) / "resources/reports",
              lv::core::kDocumentListReport))) {
        table.open();
        lv::core::registerReportFunctions(functions, banks);
        report.setFunctions(&functions);
        report.setTitle("Список документов");
        report.addDataset("DOK", table);
    }
};

void BM_Prepare(benchmark::State& state) {
    ListReport r;
    std::int64_t pages = 0;
    for (auto _ : state) {
        const auto p = r.report.prepare();
        pages += p.pageCount();
        benchmark::DoNotOptimize(p.pages.data());
    }
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareAndPdf(benchmark::State& state) {
    ListReport r;
    const auto pdf = fixture->dir / "list.pdf";
    std::int64_t pages = 0;
    for (auto _ : state) {
        const auto p = r.report.prepare();
        lv::report::writePdf(p, pdf);
        pages += p.pageCount();
    }
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(pdf));
}
BENCHMARK(BM_PrepareAndPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return lv::bench::runWithGuiFixture(argc, argv, "report_bench", fixture);
}
