// Compound index speed: building tags in one pass, keeping a tag up to date key by key, walking
// a tag with a cursor, how full the leaves stay when tags grow row by row, and rows appended in
// groups. Goals: 100,000
// keys x 5 tags built well under a second (release build); leaves 75% full on average after
// incremental inserts.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/xbase/cdx.h"
#include "platform/xbase/expr.h"

namespace {

using lv::xbase::CdxFile;
using lv::xbase::CdxKeyEntry;
using lv::xbase::CdxTagInfo;
using lv::xbase::KeyType;

std::string tempPath() {
    static std::string dir = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "lv_cdx_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        return tmpl;
    }();
    return dir + "/BENCH.CDX";
}

std::string padded(std::string s, std::size_t len) {
    s.resize(len, ' ');
    return s;
}

// Five tags shaped like the document table's: number, date, payer name, account, purpose.
struct Workload {
    std::vector<CdxTagInfo> infos{{"NPP", "NPP", KeyType::Numeric, 8},
                                  {"DATFOR", "DATFOR", KeyType::Date, 8},
                                  {"NAMEPL", "SUBSTR(NAMEPL,1,40)", KeyType::Character, 40},
                                  {"SCHETPL", "SCHETPL", KeyType::Character, 20},
                                  {"NAZN", "UPPER(SUBSTR(NAZN,1,60))", KeyType::Character, 60}};
    std::vector<std::vector<CdxKeyEntry>> entries;

    explicit Workload(std::uint32_t count) {
        std::mt19937 rng(7);
        entries.resize(infos.size());
        for (std::uint32_t r = 1; r <= count; ++r) {
            entries[0].push_back({lv::xbase::encodeNumericKey(r), r});
            entries[1].push_back({lv::xbase::encodeNumericKey(2459000 + rng() % 3000), r});
            entries[2].push_back({padded("ООО КОМПАНИЯ " + std::to_string(rng() % 5000), 40), r});
            entries[3].push_back(
                {padded("40702810" + std::to_string(100000000 + rng() % 900000), 20), r});
            entries[4].push_back({padded("ОПЛАТА ПО СЧЕТУ " + std::to_string(rng()), 60), r});
        }
    }

    void build(CdxFile& f) const {
        for (std::size_t t = 0; t < infos.size(); ++t) f.createTag(infos[t], entries[t]);
    }
};

void BM_CreateFiveTags(benchmark::State& state) {
    const Workload w(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        auto f = CdxFile::create(tempPath());
        w.build(*f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
}
BENCHMARK(BM_CreateFiveTags)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InsertAndRemoveKey(benchmark::State& state) {
    const Workload w(100000);
    auto f = CdxFile::create(tempPath());
    w.build(*f);
    std::uint32_t r = 200000;
    for (auto _ : state) {
        const std::string key = padded("ООО КОМПАНИЯ " + std::to_string(r % 5000), 40);
        f->insertKey("NAMEPL", key, r);
        f->removeKey("NAMEPL", key, r);
        ++r;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InsertAndRemoveKey)->Unit(benchmark::kMicrosecond);

void BM_CursorWalk(benchmark::State& state) {
    const Workload w(100000);
    auto f = CdxFile::create(tempPath());
    w.build(*f);
    for (auto _ : state) {
        auto c = f->cursor("NAMEPL");
        std::size_t n = 0;
        for (c.first(); !c.eof(); c.next()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_CursorWalk)->Unit(benchmark::kMillisecond);

// Tags kept up to date row by row, as appends keep them: the entries go in in record order, one
// insert each. Counters: inserts per second and how full the leaves are afterwards, per tag and
// on average (goal: 75% on average; a tag built in one pass fills its leaves).
void BM_IncrementalLeafFill(benchmark::State& state) {
    const auto rows = static_cast<std::uint32_t>(state.range(0));
    const Workload w(rows);
    double fill = 0;
    for (auto _ : state) {
        auto f = CdxFile::create(tempPath());
        for (const CdxTagInfo& info : w.infos) f->createTag(info, {});
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::size_t t = 0; t < w.infos.size(); ++t) {
                f->insertKey(w.infos[t].name, w.entries[t][r].key, w.entries[t][r].recno);
            }
        }
        state.PauseTiming();
        fill = 0;
        for (const CdxTagInfo& info : w.infos) {
            const CdxFile::LeafUse use = f->leafUse(info.name);
            state.counters["fill_" + info.name] = use.fill * 100;
            fill += use.fill;
        }
        state.ResumeTiming();
    }
    state.counters["fill_avg"] = fill / static_cast<double>(w.infos.size()) * 100;
    state.SetItemsProcessed(state.iterations() * rows * static_cast<std::int64_t>(w.infos.size()));
}
BENCHMARK(BM_IncrementalLeafFill)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rows appended in groups to tags of 100,000 keys, as a bulk load appends them: each group one
// bulk change, its keys put in one by one as posted (0) or each tag's sorted, together (1).
// Counters: inserts per second and how full the leaves are afterwards.
void BM_GroupedInserts(benchmark::State& state) {
    constexpr std::uint32_t kRows = 100000;
    constexpr std::uint32_t kAdded = 10000;
    constexpr std::uint32_t kGroup = 512;
    const bool sorted = state.range(0) != 0;
    const Workload w(kRows + kAdded);
    Workload before(0);
    before.entries.resize(w.infos.size());
    for (std::size_t t = 0; t < w.infos.size(); ++t) {
        before.entries[t].assign(w.entries[t].begin(), w.entries[t].begin() + kRows);
    }
    double fill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = CdxFile::create(tempPath());
        before.build(*f);
        state.ResumeTiming();
        for (std::uint32_t from = kRows; from < kRows + kAdded; from += kGroup) {
            const std::uint32_t to = std::min(from + kGroup, kRows + kAdded);
            f->beginBulkChange();
            if (sorted) {
                for (std::size_t t = 0; t < w.infos.size(); ++t) {
                    std::vector<CdxKeyEntry> keys(w.entries[t].begin() + from,
                                                  w.entries[t].begin() + to);
                    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
                    });
                    f->insertKeys(w.infos[t].name, keys);
                }
            } else {
                for (std::uint32_t r = from; r < to; ++r) {
                    for (std::size_t t = 0; t < w.infos.size(); ++t) {
                        f->insertKey(w.infos[t].name, w.entries[t][r].key, w.entries[t][r].recno);
                    }
                }
            }
            f->endChange();
        }
        state.PauseTiming();
        fill = 0;
        for (const CdxTagInfo& info : w.infos) fill += f->leafUse(info.name).fill;
        state.ResumeTiming();
    }
    state.counters["fill_avg"] = fill / static_cast<double>(w.infos.size()) * 100;
    state.SetItemsProcessed(state.iterations() * kAdded *
                            static_cast<std::int64_t>(w.infos.size()));
}
BENCHMARK(BM_GroupedInserts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
