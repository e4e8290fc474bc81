// Speed of the record search over a table of 100,000 documents (the 59 fields of the documents
// table): SearchRecord from the first record with an exact text, a text ignoring letter case,
// a prefix, "*"/"?" patterns and a value that is nowhere, and FindTextBackward over the whole
// table. Each search is placed so that it reads every row (the hit is the last row reached, or
// nothing is found), so the figure is rows compared per second.
//
//   cmake --build build/release --target search_bench && build/release/bench/search_bench
//
// The table is made once in a private temporary folder removed at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench/dok_rows.h"
#include "core/documents/dataset_search.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/data/value.h"
#include "platform/xbase/dbf_table.h"

namespace {

using lv::core::FindTextBackward;
using lv::core::SearchOptions;
using lv::core::SearchRecord;
using lv::data::Value;
using lv::xbase::DbfTable;

constexpr std::int64_t kRows = 100000;

lv::TempDir& workspace() {
    static lv::TempDir dir;
    return dir;
}

// The documents table with kRows rows, made once.
const std::string& tablePath() {
    static const std::string path = [] {
        const std::string p = (workspace() / "dok.dbf").string();
        DbfTable::create(p, lv::bench::dokFieldDefinitions());
        DbfTable t(p, "DDok");
        t.setExclusive(true);
        t.open();
        const lv::Date jan1 = *lv::Date::fromYmd(2026, 1, 1);
        const int npp = t.requireField("NPP"), datfor = t.requireField("DATFOR"),
                  sumdok = t.requireField("SUMDOK"), pol1 = t.requireField("POL1"),
                  plat1 = t.requireField("PLAT1"), nschpol = t.requireField("NSCHPOL"),
                  info1 = t.requireField("INFO1"), soob1 = t.requireField("SOOB1");
        for (std::int64_t i = 0; i < kRows; ++i) {
            const lv::bench::DokRow r = lv::bench::dokRow(i);
            t.append();
            t.setValue(npp, Value::integer(r.npp));
            t.setValue(datfor, Value::date(jan1.addDays(r.datforDay)));
            t.setValue(sumdok, Value::money(lv::Money::fromKopecks(r.sumKopecks)));
            t.setValue(pol1, Value::text(r.pol1));
            t.setValue(plat1, Value::text(r.plat1));
            t.setValue(nschpol, Value::text(r.nschpol));
            t.setValue(info1, Value::text(r.info1));
            t.setValue(soob1, Value::text(r.soob1));
            t.post();
        }
        t.close();
        return p;
    }();
    return path;
}

const lv::bench::DokRow& lastRow() {
    static const lv::bench::DokRow r = lv::bench::dokRow(kRows - 1);
    return r;
}

// `search` once per iteration on the table; records where the last one ended (0: not found).
template <class Search>
void measureSearch(benchmark::State& state, Search&& search) {
    try {
        DbfTable t(tablePath(), "DDok");
        t.open();
        bool found = false;
        for (auto _ : state) {
            found = search(t);
            benchmark::DoNotOptimize(found);
        }
        state.counters["found_recno"] = static_cast<double>(found ? t.recNo() : 0);
        state.counters["rows/s"] = benchmark::Counter(
            static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// One search per iteration from the first record; records where it ended and what it returned.
void runSearch(benchmark::State& state, const char* fields, const std::vector<Value>& values,
               SearchOptions options) {
    measureSearch(state, [&](DbfTable& t) {
        t.first();
        return SearchRecord(t, fields, values, options | lv::core::kSearchFromFirst);
    });
}

void Exact_Account(benchmark::State& state) {
    runSearch(state, "NSCHPOL", {Value::text(lastRow().nschpol)}, 0);
}

void Exact_TwoFields(benchmark::State& state) {
    runSearch(state, "SOOB1;NSCHPOL",
              {Value::text(lastRow().soob1), Value::text(lastRow().nschpol)}, 0);
}

void Exact_IgnoreCaseCyrillic(benchmark::State& state) {
    runSearch(state, "INFO1", {Value::text(lv::lowerUtf8(lastRow().info1))},
              lv::core::kSearchIgnoreCase);
}

void Prefix_Account(benchmark::State& state) {
    runSearch(state, "NSCHPOL", {Value::text(lastRow().nschpol.substr(0, 17))},
              lv::core::kSearchPrefix);
}

void Pattern_Substring(benchmark::State& state) {
    runSearch(state, "INFO1", {Value::text("*№99999 *")}, lv::core::kSearchPattern);
}

void Pattern_Wildcards(benchmark::State& state) {
    runSearch(state, "INFO1", {Value::text("?????? по счету №9999? з*св*")},
              lv::core::kSearchPattern);
}

void Pattern_SubstringIgnoreCase(benchmark::State& state) {
    runSearch(state, "INFO1", {Value::text("*№99999 ЗА*")},
              lv::core::kSearchPattern | lv::core::kSearchIgnoreCase);
}

void NotFound_Exact(benchmark::State& state) {
    runSearch(state, "POL1", {Value::text("ООО \"Нет такого\"")}, 0);
}

void NotFound_ManyStars(benchmark::State& state) {
    runSearch(state, "INFO1", {Value::text("*а*а*а*а*а*я")}, lv::core::kSearchPattern);
}

void NotFound_Integer(benchmark::State& state) {
    runSearch(state, "NPP", {Value::integer(-1)}, 0);
}

// The cursor alone: every row visited and the searched field read, nothing compared.
void Baseline_WalkAndRead(benchmark::State& state) {
    try {
        DbfTable t(tablePath(), "DDok");
        t.open();
        const int field = t.requireField("NSCHPOL");
        for (auto _ : state) {
            t.first();
            do {
                benchmark::DoNotOptimize(t.value(field));
                t.next();
            } while (!t.eof());
        }
        state.counters["rows/s"] = benchmark::Counter(
            static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Backwards from the last record to the first row, the only one holding the text.
void FindTextBackward_Substring(benchmark::State& state) {
    measureSearch(state, [](DbfTable& t) {
        return FindTextBackward(t, "счету №0 за", "INFO1", false, true, false);
    });
}

BENCHMARK(Baseline_WalkAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Exact_Account)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Exact_TwoFields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Exact_IgnoreCaseCyrillic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Prefix_Account)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pattern_Substring)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pattern_Wildcards)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pattern_SubstringIgnoreCase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NotFound_Exact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NotFound_ManyStars)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NotFound_Integer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindTextBackward_Substring)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
