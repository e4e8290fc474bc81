// Speed of the DBF/CDX engine on a table of 100,000 documents with the 59 fields of the documents
// table: appends (fields set by index and by name, with and without the five document tags),
// full scans against reading the file's bytes and in tag order, building the five tags, edits
// with the five tags, and seeks; and the system calls alone that a shared append needs, the
// most rows a second this machine allows that path.
//
//   cmake --build build/release --target xbase_bench && build/release/bench/xbase_bench
//
// Every figure is rows (or seeks) per second of wall-clock time. At the end a summary prints each
// figure beside its goal and beside python3-dbf doing the same work, measured in the same run
// (bench/python_dbf_bench.py; LV_BENCH_PYTHON=0 leaves it out), and the full scan beside reading
// the file (also with the two taken in turns, which a machine whose speed drifts weighs on
// alike). Tables live in a private temporary folder removed at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench/dok_rows.h"
#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/money.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/value.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/locks.h"
#include "platform/xbase/xbase_test_util.h"

namespace {

namespace fs = std::filesystem;
using lv::bench::DokRow;
using lv::data::Value;
using lv::xbase::DbfTable;

constexpr std::int64_t kRows = 100000;

// python3-dbf doing the same appends and index builds (bench/python_dbf_bench.py), run once at
// the end; 0 when it could not run.
struct PythonFigures {
    double appendRowsPerSec = 0;
    double indexRowsPerSec = 0;
};

PythonFigures measurePython() {
    PythonFigures out;
    if (const char* v = ::getenv("LV_BENCH_PYTHON"); v && std::string(v) == "0") return out;
    std::string text;
    const int rc = lv::xbase::test::runProgram(
        {"/usr/bin/python3", std::string(lv::test::sourceDir()) + "/bench/python_dbf_bench.py",
         std::to_string(kRows)},
        text);
    if (rc != 0) return out;
    // "append: 100000 rows in 6.91 s = 14464 rows/s", "five indexes: ... = 6529 rows/s"
    const auto figure = [&](const std::string& label) {
        const auto at = text.find(label);
        if (at == std::string::npos) return 0.0;
        const auto eq = text.find("= ", at);
        return eq == std::string::npos ? 0.0 : std::atof(text.c_str() + eq + 2);
    };
    out.appendRowsPerSec = figure("append:");
    out.indexRowsPerSec = figure("five indexes:");
    return out;
}

// The tags of the documents table: each named as its key expression.
const char* const kDokTags[] = {"NPP", "DATFOR", "SUMDOK", "POL1", "POMETKA"};

// ---------------------------------------------------------------- the private folder

fs::path& workspaceDir() {
    static fs::path dir;
    return dir;
}

const fs::path& workspace() {
    fs::path& dir = workspaceDir();
    if (dir.empty()) {
        const char* tmp = ::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/xbase_bench.XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) throw lv::Error("Не создать временную папку");
        dir = tmpl;
    }
    return dir;
}

void removeWorkspace() {
    fs::path& dir = workspaceDir();
    if (dir.empty()) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
    dir.clear();
}

// A new empty folder of the workspace for one table (and its CDX); the table's path in it.
class Scratch {
  public:
    Scratch() {
        static int counter = 0;
        dir_ = workspace() / ("run" + std::to_string(++counter));
        fs::create_directory(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string table() const { return (dir_ / "dok.dbf").string(); }

  private:
    fs::path dir_;
};

// ---------------------------------------------------------------- input rows

struct InputRow {
    DokRow r;
    lv::Date datfor;
};

const std::vector<InputRow>& inputRows() {
    static const std::vector<InputRow> rows = [] {
        std::vector<InputRow> out;
        out.reserve(kRows);
        const lv::Date jan1 = *lv::Date::fromYmd(2026, 1, 1);
        for (std::int64_t i = 0; i < kRows; ++i) {
            InputRow row{lv::bench::dokRow(i), {}};
            row.datfor = jan1.addDays(row.r.datforDay);
            out.push_back(std::move(row));
        }
        return out;
    }();
    return rows;
}

// The fields a document row fills, resolved once.
struct FieldIds {
    explicit FieldIds(const DbfTable& t)
        : npp(t.requireField("NPP")),
          datfor(t.requireField("DATFOR")),
          sumdok(t.requireField("SUMDOK")),
          pol1(t.requireField("POL1")),
          plat1(t.requireField("PLAT1")),
          nschpol(t.requireField("NSCHPOL")),
          info1(t.requireField("INFO1")),
          soob1(t.requireField("SOOB1")),
          pometka(t.requireField("POMETKA")) {}
    int npp, datfor, sumdok, pol1, plat1, nschpol, info1, soob1, pometka;
};

void appendByIndex(DbfTable& t, const FieldIds& f, const InputRow& row) {
    const DokRow& r = row.r;
    t.append();
    t.setValue(f.npp, Value::integer(r.npp));
    t.setValue(f.datfor, Value::date(row.datfor));
    t.setValue(f.sumdok, Value::money(lv::Money::fromKopecks(r.sumKopecks)));
    t.setValue(f.pol1, Value::text(r.pol1));
    t.setValue(f.plat1, Value::text(r.plat1));
    t.setValue(f.nschpol, Value::text(r.nschpol));
    t.setValue(f.info1, Value::text(r.info1));
    t.setValue(f.soob1, Value::text(r.soob1));
    t.setValue(f.pometka, Value::text(r.pometka));
    t.post();
}

// As a form does it: every field found by its name.
void appendByName(DbfTable& t, const InputRow& row) {
    const DokRow& r = row.r;
    t.append();
    t.setInteger("NPP", r.npp);
    t.setDate("DATFOR", row.datfor);
    t.setMoney("SUMDOK", lv::Money::fromKopecks(r.sumKopecks));
    t.setText("POL1", r.pol1);
    t.setText("PLAT1", r.plat1);
    t.setText("NSCHPOL", r.nschpol);
    t.setText("INFO1", r.info1);
    t.setText("SOOB1", r.soob1);
    t.setText("POMETKA", r.pometka);
    t.post();
}

void appendAllByIndex(DbfTable& t) {
    const FieldIds f(t);
    for (const InputRow& row : inputRows()) appendByIndex(t, f, row);
}

// ---------------------------------------------------------------- prepared tables

// The 100,000-row table without an index, made once.
const std::string& baseTable() {
    static const std::string path = [] {
        const std::string p = (workspace() / "base.dbf").string();
        DbfTable::create(p, lv::bench::dokFieldDefinitions());
        DbfTable t(p, "DDok");
        t.setExclusive(true);
        t.open();
        appendAllByIndex(t);
        t.close();
        return p;
    }();
    return path;
}

// A copy of the base table in a folder of the workspace, with tags each named as its key
// expression.
std::string baseCopyWithTags(const char* folder, const std::vector<const char*>& tags) {
    const fs::path dir = workspace() / folder;
    fs::create_directory(dir);
    const std::string p = (dir / "dok.dbf").string();
    fs::copy_file(baseTable(), p, fs::copy_options::overwrite_existing);
    DbfTable t(p, "DDok");
    t.open();
    for (const char* tag : tags) t.createTag(tag, tag);
    t.close();
    return p;
}

// A copy of the base table with the tags the seeks use, made once.
const std::string& seekTable() {
    static const std::string path = baseCopyWithTags("seek", {"NPP", "POL1"});
    return path;
}

void setRate(benchmark::State& state, const char* counter, std::int64_t perIteration) {
    state.counters[counter] = benchmark::Counter(
        static_cast<double>(state.iterations() * perIteration), benchmark::Counter::kIsRate);
}

void fail(benchmark::State& state, const std::exception& e) {
    state.SkipWithError(e.what());
}

// ---------------------------------------------------------------- appends

enum class FieldsBy { Index, Name };

// Appends every row to a new table opened shared (as the program opens tables), or exclusive;
// with the five document tags attached when `tags`. Creating and closing the table is not timed.
void appendRows(benchmark::State& state, FieldsBy by, bool exclusive, bool tags) {
    try {
        const auto& rows = inputRows();
        for (auto _ : state) {
            state.PauseTiming();
            {
                Scratch scratch;
                DbfTable::create(scratch.table(), lv::bench::dokFieldDefinitions());
                DbfTable t(scratch.table(), "DDok");
                t.setExclusive(exclusive);
                t.open();
                if (tags) {
                    for (const char* tag : kDokTags) t.createTag(tag, tag);
                }
                const FieldIds f(t);
                state.ResumeTiming();
                // An exclusive open appends in one batch, as bulk work does.
                if (exclusive) t.beginAppendBatch();
                if (by == FieldsBy::Index) {
                    for (const InputRow& row : rows) appendByIndex(t, f, row);
                } else {
                    for (const InputRow& row : rows) appendByName(t, row);
                }
                if (exclusive) t.endAppendBatch();
                state.PauseTiming();
                if (t.recordCount() != kRows) state.SkipWithError("не все строки добавлены");
                t.close();
            }
            state.ResumeTiming();
        }
        setRate(state, "rows/s", kRows);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

void Append_FieldsByIndex(benchmark::State& state) {
    appendRows(state, FieldsBy::Index, false, false);
}
void Append_FieldsByName(benchmark::State& state) {
    appendRows(state, FieldsBy::Name, false, false);
}
void Append_Exclusive(benchmark::State& state) {
    appendRows(state, FieldsBy::Index, true, false);
}
void Append_FiveTags(benchmark::State& state) {
    appendRows(state, FieldsBy::Index, false, true);
}
// Bulk work (an import, a day change) on a table open exclusively, its five tags kept.
void Append_FiveTagsExclusive(benchmark::State& state) {
    appendRows(state, FieldsBy::Index, true, true);
}

// The system calls alone that one row appended to a table open shared makes, on files of the
// same folder, with nothing else done: the header lock taken and released and the record
// written; with tags kept, also the look at the index's name (a rebuild by another program
// replaces the file), the table's size and time saved in the index, and the index's own time
// after the change. The lock protocol needs every one of them, so this is the most rows a
// second such appends can reach on this machine, whatever the engine does besides.
void SharedAppendCalls(benchmark::State& state) {
    const bool tags = state.range(0) != 0;
    Scratch scratch;
    const std::string table = scratch.table();
    const std::string index = table.substr(0, table.size() - 3) + "cdx";
    DbfTable::create(table, lv::bench::dokFieldDefinitions());
    const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
    const int ix = ::open(index.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ix < 0) {
        state.SkipWithError("не создать файлы");
        if (fd >= 0) ::close(fd);
        if (ix >= 0) ::close(ix);
        return;
    }
    // The record's length from the header (bytes 10-11), the records from the file's end on.
    unsigned char header[12] = {};
    struct stat st {};
    if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        ::fstat(fd, &st) != 0) {
        state.SkipWithError("не прочитать заголовок");
    }
    const std::vector<char> record(header[10] | (header[11] << 8), ' ');
    off_t at = st.st_size;
    try {
        for (auto _ : state) {
            lv::xbase::lockRange(fd, lv::xbase::kHeaderLockOffset, 1,
                                 lv::xbase::LockKind::Exclusive, std::chrono::milliseconds(1000));
            if (::pwrite(fd, record.data(), record.size(), at) < 0) {
                state.SkipWithError("запись не удалась");
            }
            at += static_cast<off_t>(record.size());
            if (tags) {
                ::stat(index.c_str(), &st);
                ::fstat(fd, &st);
                ::fstat(ix, &st);
            }
            lv::xbase::unlockRange(fd, lv::xbase::kHeaderLockOffset, 1);
        }
    } catch (const std::exception& e) {
        fail(state, e);
    }
    ::close(fd);
    ::close(ix);
    setRate(state, "rows/s", 1);
}

// ---------------------------------------------------------------- scans

// Every row of the table, each of `fields` read as a value; the rows seen.
std::int64_t scanOnce(DbfTable& t, const std::vector<int>& fields) {
    std::int64_t n = 0;
    for (t.first(); !t.eof(); t.next()) {
        for (int f : fields) benchmark::DoNotOptimize(t.value(f));
        ++n;
    }
    return n;
}

void scan(benchmark::State& state, const std::vector<int>& fields) {
    try {
        DbfTable t(baseTable(), "DDok");
        t.open();
        for (auto _ : state) {
            if (scanOnce(t, fields) != kRows) state.SkipWithError("прочитаны не все строки");
        }
        setRate(state, "rows/s", kRows);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

std::vector<int> allFields() {
    std::vector<int> all(lv::bench::dokFieldDefinitions().size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    return all;
}

void Scan_AllFields(benchmark::State& state) {
    scan(state, allFields());
}

void Scan_ThreeFields(benchmark::State& state) {
    // NPP, SUMDOK, POL1: what a list of documents shows first.
    scan(state, {0, 2, 14});
}

// The cursor alone: what a scan costs before any field is read.
void Scan_NoFields(benchmark::State& state) {
    scan(state, {});
}

// The table's bytes read in 64 KiB blocks; the bytes read, or -1 when the file does not open.
std::int64_t readFileOnce(const std::string& path, std::vector<char>& block) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::int64_t bytes = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0) break;
        bytes += got;
        benchmark::DoNotOptimize(block.data());
    }
    ::close(fd);
    return bytes;
}

// The floor for a scan: the table's bytes read in 64 KiB blocks, counted as its rows.
void ReadFileBytes(benchmark::State& state) {
    const std::string& path = baseTable();
    std::vector<char> block(64 * 1024);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::int64_t got = readFileOnce(path, block);
        if (got < 0) {
            state.SkipWithError("не открыть файл таблицы");
            break;
        }
        bytes += got;
    }
    state.SetBytesProcessed(bytes);
    setRate(state, "rows/s", kRows);
}

// The scan of every field and the reading of the file's bytes in turns, timed apart: on a
// machine whose speed drifts with other work both see the same drift, so the ratio of the
// summed times holds where two benchmarks run a minute apart disagree.
void Scan_AllFieldsBesideRead(benchmark::State& state) {
    try {
        using Clock = std::chrono::steady_clock;
        const std::string& path = baseTable();
        std::vector<char> block(64 * 1024);
        const std::vector<int> all = allFields();
        DbfTable t(path, "DDok");
        t.open();
        Clock::duration reading{}, scanning{};
        for (auto _ : state) {
            const auto t0 = Clock::now();
            if (readFileOnce(path, block) < 0) state.SkipWithError("не открыть файл таблицы");
            const auto t1 = Clock::now();
            if (scanOnce(t, all) != kRows) state.SkipWithError("прочитаны не все строки");
            reading += t1 - t0;
            scanning += Clock::now() - t1;
        }
        state.counters["scan/read"] = std::chrono::duration<double>(scanning).count() /
                                      std::chrono::duration<double>(reading).count();
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// Every row in the order of the payee's name (a tag whose order is not the file's): the cost of
// a step in tag order, with no field read.
void Scan_TagOrder(benchmark::State& state) {
    try {
        DbfTable t(seekTable(), "DDok");
        t.open();
        t.setIndexName("POL1");
        for (auto _ : state) {
            std::int64_t n = 0;
            for (t.first(); !t.eof(); t.next()) ++n;
            if (n != kRows) state.SkipWithError("прочитаны не все строки");
        }
        setRate(state, "rows/s", kRows);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// ---------------------------------------------------------------- tags

void BuildFiveTags(benchmark::State& state) {
    try {
        const std::string& base = baseTable();
        for (auto _ : state) {
            state.PauseTiming();
            {
                Scratch scratch;
                fs::copy_file(base, scratch.table());
                DbfTable t(scratch.table(), "DDok");
                t.open();
                state.ResumeTiming();
                for (const char* tag : kDokTags) t.createTag(tag, tag);
                state.PauseTiming();
                if (t.tagNames().size() != std::size(kDokTags)) {
                    state.SkipWithError("построены не все индексы");
                }
                t.close();
            }
            state.ResumeTiming();
        }
        setRate(state, "rows/s", kRows);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// ---------------------------------------------------------------- edits

std::mt19937_64& seekRandom() {
    static std::mt19937_64 gen(20260101);
    return gen;
}

// A copy of the base table with the five document tags, made once.
const std::string& taggedTable() {
    static const std::string path = baseCopyWithTags(
        "tagged", std::vector<const char*>(std::begin(kDokTags), std::end(kDokTags)));
    return path;
}

constexpr std::int64_t kEdits = 10000;

// Edits of random rows of the tagged table opened shared, as a form posts them: the amount and
// the payee change, so two of the five tags change their entries.
void Edit_FiveTags(benchmark::State& state) {
    try {
        DbfTable t(taggedTable(), "DDok");
        t.open();
        const int sumdok = t.requireField("SUMDOK");
        const int pol1 = t.requireField("POL1");
        std::uniform_int_distribution<std::int64_t> pick(1, kRows);
        std::int64_t n = 0;
        for (auto _ : state) {
            for (std::int64_t i = 0; i < kEdits; ++i, ++n) {
                if (!t.gotoBookmark(pick(seekRandom()))) {
                    state.SkipWithError("строка не найдена");
                    break;
                }
                t.edit();
                t.setValue(sumdok, Value::money(lv::Money::fromKopecks(n * 37 % 1000000)));
                t.setValue(pol1, Value::text("ООО ПОЛУЧАТЕЛЬ " + std::to_string(n % 977)));
                t.post();
            }
        }
        setRate(state, "rows/s", kEdits);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// ---------------------------------------------------------------- seeks

constexpr std::size_t kSeekKeys = 4096;  // a power of two

void Seek_NPP(benchmark::State& state) {
    try {
        DbfTable t(seekTable(), "DDok");
        t.open();
        t.setIndexName("NPP");
        std::uniform_int_distribution<std::int64_t> pick(0, kRows - 1);
        std::vector<Value> keys;
        for (std::size_t i = 0; i < kSeekKeys; ++i) {
            keys.push_back(
                Value::integer(inputRows()[static_cast<std::size_t>(pick(seekRandom()))].r.npp));
        }
        std::size_t i = 0;
        for (auto _ : state) {
            if (!t.seek(keys[i++ & (kSeekKeys - 1)])) {
                state.SkipWithError("номер не найден");
                break;
            }
        }
        setRate(state, "seeks/s", 1);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// Prefix seeks on the payee's name: the name of a random row without its last character.
void Seek_POL1Prefix(benchmark::State& state) {
    try {
        DbfTable t(seekTable(), "DDok");
        t.open();
        t.setIndexName("POL1");
        std::uniform_int_distribution<std::int64_t> pick(0, kRows - 1);
        std::vector<Value> keys;
        for (std::size_t i = 0; i < kSeekKeys; ++i) {
            std::string name = inputRows()[static_cast<std::size_t>(pick(seekRandom()))].r.pol1;
            name.pop_back();  // an ASCII digit
            keys.push_back(Value::text(std::move(name)));
        }
        std::size_t i = 0;
        for (auto _ : state) {
            if (!t.seek(keys[i++ & (kSeekKeys - 1)], true)) {
                state.SkipWithError("начало имени не найдено");
                break;
            }
        }
        setRate(state, "seeks/s", 1);
    } catch (const std::exception& e) {
        fail(state, e);
    }
}

// ---------------------------------------------------------------- registration

// An append of 100,000 rows takes about a second: a few of them, for a steadier figure.
BENCHMARK(Append_FieldsByIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(Append_FieldsByName)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(Append_Exclusive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(Scan_AllFields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scan_ThreeFields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scan_NoFields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scan_AllFieldsBesideRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(Scan_TagOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BuildFiveTags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Seek_NPP)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Seek_POL1Prefix)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Edit_FiveTags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Append_FiveTagsExclusive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// Several seconds a run.
BENCHMARK(Append_FiveTags)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(SharedAppendCalls)->Arg(0)->Arg(1)->UseRealTime()->MinTime(1.0);

// ---------------------------------------------------------------- summary

// The console report, remembering each benchmark's rate (the median when repeated) for the
// summary at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(bool color) : ConsoleReporter(color ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            if (const auto it = run.counters.find("scan/read"); it != run.counters.end()) {
                scanBesideRead_ = it->second;
            }
            for (const char* c : {"rows/s", "seeks/s"}) {
                const auto it = run.counters.find(c);
                if (it == run.counters.end()) continue;
                // A benchmark run with arguments is known by them too ("SharedAppendCalls/1").
                const std::string name = run.run_name.function_name +
                                         (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                // The same work per second of this thread's CPU time: what the figure would be
                // on a machine nobody else loads.
                const double cpu =
                    run.cpu_accumulated_time > 0
                        ? it->second * run.real_accumulated_time / run.cpu_accumulated_time
                        : 0.0;
                if (median) {
                    medians_[name] = it->second;
                    cpuMedians_[name] = cpu;
                } else {
                    rates_[name] = it->second;
                    cpuRates_[name] = cpu;
                }
            }
        }
    }

    void printSummary() const {
        if (rates_.empty()) return;
        std::printf(
            "\nSummary (%lld rows; python3-dbf measured now with bench/python_dbf_bench.py)\n",
            static_cast<long long>(kRows));
        const PythonFigures py = measurePython();
        const double pyAppend = py.appendRowsPerSec;
        against("Append_FieldsByIndex", "append, shared open", ">= 150000 rows/s", 150000,
                pyAppend);
        against("Append_FieldsByName", "append, fields by name", ">= 150000 rows/s", 150000,
                pyAppend);
        against("Append_Exclusive", "append, exclusive open", ">= 500000 rows/s", 500000, pyAppend);
        // python3-dbf keeps no index on disk while appending: a reference, not a target.
        against("Append_FiveTags", "append, five tags, shared", ">= 100000 rows/s", 100000,
                pyAppend);
        calls("SharedAppendCalls/0", "append, shared open");
        calls("SharedAppendCalls/1", "append, five tags, shared");
        against("Append_FiveTagsExclusive", "append, five tags, excl.", ">= 100000 rows/s", 100000,
                pyAppend);
        against("BuildFiveTags", "building five tags", "10x python3-dbf", 10 * py.indexRowsPerSec,
                py.indexRowsPerSec);
        against("Edit_FiveTags", "edit with five tags", "-", 0, 0);
        against("Seek_NPP", "seek by NPP", ">= 300000 seeks/s", 300000, 0);
        against("Seek_POL1Prefix", "seek by POL1 prefix", ">= 300000 seeks/s", 300000, 0);
        if (const double r = rate("Scan_TagOrder"); r > 0) {
            const double c = rate("Scan_TagOrder", true);
            std::printf(
                "  %-24s %10.0f rows/s = %5.2f us a step (CPU %.2f us)   goal <= 1 us   %s\n",
                "step in tag order", r, 1e6 / r, c > 0 ? 1e6 / c : 0.0,
                1e6 / r <= 1 ? "met" : (c > 0 && 1e6 / c <= 1 ? "met in CPU time" : "NOT MET"));
        }
        scanRatio("Scan_AllFields", "full scan, every field");
        if (scanBesideRead_ > 0) {
            std::printf(
                "  %-24s %.2fx the time of reading the file, the two in turns (goal <= 2x) "
                "%s\n",
                "full scan, every field", scanBesideRead_,
                scanBesideRead_ <= 2 ? "met" : "NOT MET");
        }
        scanRatio("Scan_ThreeFields", "full scan, three fields");
        scanRatio("Scan_NoFields", "full scan, no field read");
        std::fflush(stdout);
    }

  private:
    double rate(const std::string& name, bool cpu = false) const {
        const std::map<std::string, double>* const maps[2] = {cpu ? &cpuMedians_ : &medians_,
                                                              cpu ? &cpuRates_ : &rates_};
        for (const auto* m : maps) {
            const auto it = m->find(name);
            if (it != m->end()) return it->second;
        }
        return 0.0;
    }

    // The figure, its goal (met or not) and python3-dbf's figure for the same work.
    void against(const char* name, const char* what, const char* goal, double goalRate,
                 double python) const {
        const double r = rate(name);
        if (r <= 0) return;
        const double c = rate(name, true);
        std::printf("  %-24s %10.0f /s (CPU %8.0f /s)   goal %-18s %-15s", what, r, c, goal,
                    goalRate <= 0   ? ""
                    : r >= goalRate ? "met"
                    : c >= goalRate ? "met in CPU time"
                                    : "NOT MET");
        if (python > 0) std::printf("  python3-dbf %.0f /s (%.1fx)", python, r / python);
        std::printf("\n");
    }

    // The system calls alone of an append (see SharedAppendCalls): the most rows a second this
    // machine allows that path.
    void calls(const char* name, const char* what) const {
        const double r = rate(name);
        if (r <= 0) return;
        std::printf("    %-22s %10.0f /s = %.2f us a row: the system calls alone that it needs\n",
                    what, r, 1e6 / r);
    }

    // How many times the time of reading the file's bytes the scan takes.
    void scanRatio(const char* name, const char* what) const {
        const double r = rate(name);
        const double bytes = rate("ReadFileBytes");
        if (r <= 0 || bytes <= 0) return;
        const double c = rate(name, true);
        const double cbytes = rate("ReadFileBytes", true);
        const double cpuRatio = c > 0 && cbytes > 0 ? cbytes / c : 0.0;
        std::printf(
            "  %-24s %10.0f rows/s = %.2fx the time of reading the file (CPU %.2fx) (goal <= 2x) "
            "%s\n",
            what, r, bytes / r, cpuRatio,
            bytes / r <= 2 ? "met"
                           : (cpuRatio > 0 && cpuRatio <= 2 ? "met in CPU time" : "NOT MET"));
    }

    std::map<std::string, double> rates_;
    std::map<std::string, double> medians_;
    std::map<std::string, double> cpuRates_;
    std::map<std::string, double> cpuMedians_;
    double scanBesideRead_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        SummaryReporter reporter(::isatty(STDOUT_FILENO) != 0);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printSummary();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xbase_bench: %s\n", e.what());
        rc = 1;
    }
    removeWorkspace();
    benchmark::Shutdown();
    return rc;
}
