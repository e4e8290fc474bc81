// Exporting a year of documents to the accounting program's exchange file: 100,000 documents of
// 2026 spread over the four ruble document tables (ABDOK 40,000 and BANKDOK 10,000 to the
// client's account, DOK 10,000 and ADOK 40,000 from it), the period the whole year:
//   - Export: ExportExchangeFile, the file written, flushed to the disk and renamed into place
//     over the previous iteration's (its time includes what of the flush the writing did not
//     cover: the gap between the real and the CPU column);
//   - Scan: the bare pass: every row of the four tables walked and every field the export reads
//     decoded;
//   - ScanAllFields: the plain scan, every field of every row decoded.
//
//   cmake --build build/rel --target exchange1c_export_bench
//   build/rel/bench/exchange1c_export_bench
//
// The tables are built once in a private temporary folder (removed at the end);
// LV_EX1C_BENCH_DOCS sets a smaller number of documents for a quick run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/table_schemas.h"
#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/exchange1c/exchange1c_export.h"

namespace {

using lv::xbase::DbfTable;
using TableId = lv::core::TableId;

constexpr const char* kAccount = "40602810700000000025";
constexpr const char* kBic = "049805746";

std::int64_t documents() {
    if (const char* v = ::getenv("LV_EX1C_BENCH_DOCS")) return std::atoll(v);
    return 100000;
}

std::optional<lv::TempDir>& folder() {
    static std::optional<lv::TempDir> dir;
    return dir;
}

std::string tablePath(const char* name) {
    return (folder()->path() / name).string();
}

// The fields a document section is made of.
const char* const kReadFields[] = {
    "NPP",     "DATFOR",  "DATOT",   "DATUS",    "SUMDOK",   "KODDOK",  "KODPL",   "OCHPL",
    "SROKPL",  "SOOB1",   "INNPL",   "KPPPL",    "PLAT1",    "PLAT2",   "NSCHPL",  "BANKPL",
    "BANKPL1", "MFOPL",   "KSRPL",   "GORPL",    "REGIONPL", "INNPOL",  "KPPPOL",  "POL1",
    "POL2",    "NSCHPOL", "BANKPOL", "BANKPOL1", "MFOPOL",   "KSRPOL",  "GORPOL",  "REGIONPOL",
    "INFO1",   "INFO2",   "INFO3",   "INFO4",    "POLE101",  "POLE104", "POLE105", "POLE106",
    "POLE107", "POLE108", "POLE109", "POLE110",
};

// Row i of a table: the client the payee of credit rows and the payer of debit rows.
void appendDocument(DbfTable& t, std::int64_t i, bool credit) {
    static const char* names[] = {"ООО \"Ромашка\"",    "ЗАО Вектор",    "ИП Сидоров А.А.",
                                  "ОАО \"Северсталь\"", "ГУП Водоканал", "ООО Альфа-Трейд"};
    const std::uint64_t h = static_cast<std::uint64_t>(i) * 2654435761u;
    const lv::Date day = lv::Date::fromYmd(2026, 1, 1)->addDays(static_cast<int>(h % 365));
    const std::string partner = std::string(names[h % 6]) + ' ' + std::to_string(h % 1000);
    const std::string partnerAccount = "40702810" + std::to_string(100000000000ull + h % 9000000);
    t.append();
    t.setInteger("NPP", i % 999999 + 1);
    t.setDate("DATFOR", day);
    t.setDate("DATOT", day);
    if (credit) t.setDate("DATUS", day.addDays(1));
    t.setMoney("SUMDOK", lv::Money::fromKopecks(static_cast<std::int64_t>((h >> 8) % 100000000)));
    t.setText("KODDOK", "01");
    t.setText("KODPL", h % 3 == 0 ? "003" : "");
    t.setText("OCHPL", "5");
    t.setText("SOOB1", credit ? "3" : std::to_string(1 + h % 6));
    t.setText("INNPL", credit ? "7701234567" : "7707083893");
    t.setText("KPPPL", "770101001");
    t.setText("PLAT1", credit ? partner : "ООО \"Ромашка и партнёры\"");
    t.setText("NSCHPL", credit ? partnerAccount : kAccount);
    t.setText("BANKPL", credit ? "ПАО Сбербанк" : "Тверской банк");
    t.setText("MFOPL", credit ? "044525225" : kBic);
    t.setText("KSRPL", "30101810400000000225");
    t.setText("GORPL", credit ? "Москва" : "Тверь");
    t.setText("INNPOL", credit ? "7707083893" : "7702000118");
    t.setText("POL1", credit ? "ООО \"Ромашка и партнёры\"" : partner);
    t.setText("NSCHPOL", credit ? kAccount : partnerAccount);
    t.setText("BANKPOL", credit ? "Тверской банк" : "ПАО Сбербанк");
    t.setText("MFOPOL", credit ? kBic : "044525225");
    t.setText("KSRPOL", "30101810800000000746");
    t.setText("GORPOL", credit ? "Тверь" : "Москва");
    t.setText("REGIONPOL", "Тверская обл.");
    t.setText("INFO1", "Оплата по счёту №" + std::to_string(i) + " за услуги связи, доступ");
    t.setText("INFO2", "в сеть и аренду канала за месяц");
    t.setText("INFO4", "В т.ч. НДС 18% - " + std::to_string(h % 10000) + ".00");
    t.post();
}

void buildTable(const char* name, TableId id, std::int64_t first, std::int64_t count, bool credit) {
    DbfTable::create(tablePath(name), lv::core::fieldDefinitions(id));
    DbfTable t(tablePath(name));
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    for (std::int64_t i = first; i < first + count; ++i) appendDocument(t, i, credit);
    t.endAppendBatch();
    t.close();
}

void buildTables() {
    folder().emplace();
    const std::int64_t n = documents();
    buildTable("ABDOK.DBF", TableId::ABDok, 0, n * 4 / 10, true);
    buildTable("BANKDOK.DBF", TableId::BankDok, n * 4 / 10, n / 10, true);
    buildTable("DOK.DBF", TableId::Dok, n / 2, n / 10, false);
    buildTable("ADOK.DBF", TableId::ADok, n * 6 / 10, n - n * 6 / 10, false);
}

void BM_Export(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) {
        DbfTable abdok(tablePath("ABDOK.DBF"), "DArxBDok");
        DbfTable bankdok(tablePath("BANKDOK.DBF"), "DBankDok");
        DbfTable dok(tablePath("DOK.DBF"), "DDok");
        DbfTable adok(tablePath("ADOK.DBF"), "DArxDok");
        lv::rubdocs::ex1c::ExportTables tables{abdok, bankdok, dok, adok};
        lv::rubdocs::ex1c::ExportRequest r;
        r.file = folder()->path() / "out" / "Export.txt";
        r.account = kAccount;
        r.start = *lv::Date::fromYmd(2026, 1, 1);
        r.end = *lv::Date::fromYmd(2026, 12, 31);
        r.senderTitle = "Ларвит";
        r.now = lv::DateTime(*lv::Date::fromYmd(2027, 1, 10), 9, 0, 0);
        count = lv::rubdocs::ex1c::ExportExchangeFile(r, tables).count;
    }
    state.counters["written"] = count;
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(folder()->path() / "out" / "Export.txt")) /
        1e6;
}

// Every row of the four tables walked and the fields `fieldsOf` chooses of each table decoded.
template <class FieldsOf>
void scanTables(benchmark::State& state, FieldsOf fieldsOf) {
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const char* name : {"ABDOK.DBF", "BANKDOK.DBF", "DOK.DBF", "ADOK.DBF"}) {
            DbfTable t(tablePath(name));
            t.open();
            const std::vector<int> fields = fieldsOf(t);
            for (t.first(); !t.eof(); t.next()) {
                for (int f : fields) benchmark::DoNotOptimize(t.value(f));
                ++rows;
            }
            t.close();
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_Scan(benchmark::State& state) {
    scanTables(state, [](const DbfTable& t) {
        std::vector<int> fields;
        for (const char* f : kReadFields) fields.push_back(t.requireField(f));
        return fields;
    });
}

// The plain scan: every row of the four tables walked and every field of it decoded.
void BM_ScanAllFields(benchmark::State& state) {
    scanTables(state, [](const DbfTable& t) {
        std::vector<int> fields(t.structure().fields.size());
        for (std::size_t f = 0; f < fields.size(); ++f) fields[f] = static_cast<int>(f);
        return fields;
    });
}

BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanAllFields)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        buildTables();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exchange1c_export_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    folder().reset();
    return rc;
}
