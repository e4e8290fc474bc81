// The payments register over 100,000 documents from the bank (half in BANKDOK, half in its
// archive ABDOK, both with their tags, dates spread over a year; a third are money received by
// the client, a third money paid, a third between other accounts):
//   - Year: the register of the whole year (about 67,000 rows written, sorted by ASort);
//   - Month: the register of one month (about 5,500 rows), the passes reading every row;
//   - MonthAndReport: the month's register laid out into the report's pages, what the user
//     waits for before the preview shows.
// The counter rows is the register's rows.
//
//   cmake --build build/release --target register_bench
//   build/release/bench/register_bench
//
// LV_REGISTER_BENCH_ROWS sets another number of documents.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>

#include "bench/dok_rows.h"
#include "bench/gui_bench_main.h"
#include "core/documents/report_files.h"
#include "core/documents/report_functions.h"
#include "core/storage/table_schemas.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/report/report.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/lists/payments_register.h"

namespace {

using lv::xbase::DbfTable;

constexpr const char* kClient = "40702810900000000001";

class SilentPrompt : public lv::Prompt {
  public:
    lv::PromptButton message(const lv::PromptMessage& m) override {
        std::fprintf(stderr, "register_bench: %s\n", m.text.c_str());
        return lv::PromptButton::Ok;
    }
    void beep() override {}
    void progressBegin(const std::string&, const std::string&) override {}
    void progressPercent(int) override {}
    void progressLabel(const std::string&) override {}
    void progressEnd() override {}
};

// The two tables and the client's requisites, built once in a private temporary folder.
struct Fixture {
    lv::TempDir dir;
    std::string archive = (dir / "ABDOK.DBF").string();
    std::string fromBank = (dir / "BANKDOK.DBF").string();
    std::string sprMain = (dir / "SPRMAIN.DBF").string();

    void fill(const std::string& path, std::int64_t first, std::int64_t count) {
        using lv::core::TableId;
        DbfTable::create(path, lv::core::fieldDefinitions(TableId::BankDok));
        DbfTable t(path);
        t.setExclusive(true);
        t.open();
        t.beginAppendBatch();
        const lv::Date jan1 = *lv::Date::fromYmd(2026, 1, 1);
        for (std::int64_t i = first; i < first + count; ++i) {
            const lv::bench::DokRow r = lv::bench::dokRow(i);
            t.append();
            t.setInteger("NPP", r.npp);
            t.setDate("DATFOR", jan1.addDays(r.datforDay));
            t.setDate("DATOT", jan1.addDays(r.datforDay + 1));
            t.setMoney("SUMDOK", lv::Money::fromKopecks(r.sumKopecks));
            t.setText("PLAT1", r.plat1);
            t.setText("POL1", r.pol1);
            t.setText("NSCHPL", i % 3 == 1 ? kClient : "40702810500000000002");
            t.setText("NSCHPOL", i % 3 == 0 ? kClient : r.nschpol);
            t.setText("INFO1", r.info1);
            t.setText("INFO2", "в том числе НДС");
            t.post();
        }
        t.endAppendBatch();
        for (const auto& tag : lv::core::tableSchema(TableId::BankDok).tags)
            t.createTag(tag.name, tag.expression);
        t.close();
    }

    Fixture() {
        const char* env = ::getenv("LV_REGISTER_BENCH_ROWS");
        const std::int64_t rows = env ? std::atoll(env) : 100000;
        fill(archive, 1, rows / 2);
        fill(fromBank, rows / 2 + 1, rows - rows / 2);
        DbfTable::create(sprMain, lv::core::fieldDefinitions(lv::core::TableId::SprMain));
        DbfTable s(sprMain);
        s.open();
        s.append();
        s.setText("NSCHPL", kClient);
        s.post();
        s.close();
    }
};
Fixture* fixture = nullptr;

struct Tables {
    DbfTable archive{fixture->archive, "DArxBDok"};
    DbfTable fromBank{fixture->fromBank, "DBankDok"};
    DbfTable sprMain{fixture->sprMain, "DSprMain"};
    lv::rubdocs::PaymentsRegisterTables tables{archive, fromBank, sprMain};
    SilentPrompt prompt;
};

lv::rubdocs::RegisterPeriod period(int firstMonth, int lastMonth) {
    const lv::Date first = *lv::Date::fromYmd(2026, firstMonth, 1);
    return {first, *lv::Date::fromYmd(2026, lastMonth, lv::Date::daysInMonth(2026, lastMonth))};
}

void runRegister(benchmark::State& state, lv::rubdocs::RegisterPeriod p, bool report) {
    Tables t;
    lv::core::NoBanks banks;
    lv::report::FunctionTable functions;
    lv::core::registerReportFunctions(functions, banks);
    std::int64_t rows = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        lv::rubdocs::RunPaymentsRegister(t.tables, p, t.prompt, [&](DbfTable& reg) {
            rows += reg.recordCount();
            if (!report) return;
            auto r = lv::report::Report::load(lv::core::reportPath(
                std::filesystem::path(lv::test::sourceDir()) / "resources/reports",
                lv::core::kPaymentsRegisterReport));
            r.setTitle(lv::rubdocs::kPaymentsRegisterTitle);
            r.setVariable("DStart", lv::data::Value::date(p.start));
            r.setVariable("DEnd", lv::data::Value::date(p.end));
            r.setFunctions(&functions);
            r.addDataset(lv::rubdocs::kPaymentsRegisterSource, reg);
            pages += r.prepare().pageCount();
        });
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows) / n;
    if (report) state.counters["pages"] = static_cast<double>(pages) / n;
}

void BM_Year(benchmark::State& state) {
    runRegister(state, period(1, 12), false);
}
BENCHMARK(BM_Year)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Month(benchmark::State& state) {
    runRegister(state, period(3, 3), false);
}
BENCHMARK(BM_Month)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MonthAndReport(benchmark::State& state) {
    runRegister(state, period(3, 3), true);
}
BENCHMARK(BM_MonthAndReport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return lv::bench::runWithGuiFixture(argc, argv, "register_bench", fixture);
}
