// Speed of loading the accounting program's exchange file: 10,000 documents loaded into a table
// of documents to the bank that holds 100,000 rows (the table's own fields and index tags),
// beside two scans of the same table: the plain scan that reads every field of every row
// (Scan_AllFields), and the narrower one that reads only the seven fields of a document's key
// (Scan_KeyFields). The load reads those fields once for its duplicate test
// (Keys_Of_100000: the scan with the keys kept in a hash set), then parses, checks and appends
// each document; Load_10000/rows:0 is the same load into an empty table, which shows what the
// appends cost apart from the table's size. The duplicate test must not read the table once per
// document: the load grows with the table by one scan, not by one scan per document. The file's
// sections are read on a second thread meanwhile (taskset -c 0,1 gives the run two cores): the
// times are real times, what the user waits.
//
//   cmake --build build/release --target exchange1c_load_bench &&
//   build/release/bench/exchange1c_load_bench
//
// The table is made once in a private temporary folder removed at the end; every load works on
// a fresh copy of it (the copy is not timed).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/dok_rows.h"
#include "bench/dok_table.h"
#include "core/documents/dok_fields.h"
#include "core/storage/table_schemas.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/table_writer.h"
#include "rubdocs/exchange1c/exchange1c_load.h"

namespace {

namespace fs = std::filesystem;
namespace dokf = lv::core::dokf;
using lv::xbase::DbfTable;

constexpr std::int64_t kTableRows = 100000;
constexpr int kFileDocuments = 10000;
constexpr const char* kAccount = "40602810700000000025";

lv::TempDir& benchFolder() {
    static lv::TempDir dir;
    return dir;
}

fs::path templateTable() {
    return benchFolder() / "template" / "DOK.DBF";
}

// The documents table with kTableRows rows and DOK's tags, made once.
void makeTemplateTable() {
    static const bool made = [] {
        fs::create_directories(templateTable().parent_path());
        const std::string path = templateTable().string();
        DbfTable::create(path, lv::core::fieldDefinitions(lv::core::TableId::Dok));
        DbfTable t(path, "DDok");
        t.setExclusive(true);
        t.open();
        t.beginAppendBatch();
        lv::bench::appendDokRows(t, 0, kTableRows);
        t.endAppendBatch();
        for (const auto& tag : lv::core::tableSchema(lv::core::TableId::Dok).tags) {
            t.createTag(tag.name, tag.expression);
        }
        t.close();
        return true;
    }();
    (void)made;
}

// The exchange file of kFileDocuments documents, none of them in the table, in CP1251 with CR LF.
const fs::path& exchangeFile() {
    static const fs::path path = [] {
        std::string text =
            "1CClientBankExchange\r\nВерсияФормата=1.01\r\nКодировка=Windows\r\n"
            "Отправитель=Бухгалтерия\r\nПолучатель=\r\nДатаНачала=01.01.2026\r\n"
            "ДатаКонца=31.12.2026\r\nРасчСчет=" +
            std::string(kAccount) + "\r\n";
        for (int i = 0; i < kFileDocuments; ++i) {
            const lv::bench::DokRow r = lv::bench::dokRow(kTableRows + i);
            const std::string kop = std::to_string(r.sumKopecks % 100 + 100).substr(1);
            text += "СекцияДокумент=Платежное поручение\r\nНомер=" + std::to_string(r.npp) +
                    "\r\nДата=" + std::to_string(10 + r.datforDay % 18) +
                    ".03.2026\r\nСумма=" + std::to_string(r.sumKopecks / 100) + '.' + kop +
                    "\r\nКвитанцияДата=\r\nПлательщикСчет=" + kAccount +
                    "\r\nПлательщикИНН=7707083893\r\nПлательщикКПП=770701001\r\n"
                    "Плательщик1=" +
                    r.plat1 +
                    "\r\nПлательщикБанк1=Тверской банк\r\nПлательщикБанк2=г. Тверь\r\n"
                    "ПлательщикБИК=049805746\r\nПлательщикКорсчет=30101810800000000746\r\n"
                    "ПолучательСчет=" +
                    r.nschpol + "\r\nПолучательИНН=7710140679\r\nПолучательКПП=771001001\r\n" +
                    "Получатель1=" + r.pol1 +
                    "\r\nПолучательБанк1=Банк получателя\r\nПолучательБанк2=г. Москва\r\n"
                    "ПолучательБИК=044514512\r\nПолучательКорсчет=30101810400000000225\r\n"
                    "ВидПлатежа=Электронно\r\nВидОплаты=01\r\nОчередность=5\r\n"
                    "НазначениеПлатежа=" +
                    r.info1 +
                    " в т.ч. НДС 20% - 100.00\r\nНазначениеПлатежа1=\r\nКонецДокумента\r\n";
        }
        text += "КонецФайла\r\n";
        const fs::path p = benchFolder() / "import.txt";
        lv::writeFileAtomic(p, lv::fromUtf8(text, lv::CodePage::Cp1251));
        return p;
    }();
    return path;
}

// A fresh copy of the template table (and its index) in the working folder; an empty table with
// the same tags when `empty`.
fs::path freshTable(bool empty) {
    const fs::path dir = benchFolder() / "work";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path table = dir / "DOK.DBF";
    if (empty) {
        DbfTable::create(table.string(), lv::core::fieldDefinitions(lv::core::TableId::Dok));
        DbfTable t(table.string(), "DDok");
        t.setExclusive(true);
        t.open();
        for (const auto& tag : lv::core::tableSchema(lv::core::TableId::Dok).tags) {
            t.createTag(tag.name, tag.expression);
        }
        t.close();
        return table;
    }
    fs::copy_file(templateTable(), table);
    fs::copy_file(lv::xbase::indexFileFor(templateTable().string()),
                  lv::xbase::indexFileFor(table.string()));
    return table;
}

// Every row of the table visited in its natural order and the seven key fields read.
void Scan_KeyFields(benchmark::State& state) {
    try {
        makeTemplateTable();
        DbfTable t(templateTable().string(), "DDok");
        t.open();
        const int fields[] = {
            t.requireField(dokf::NPP),           t.requireField(dokf::DATFOR),
            t.requireField(dokf::PAYER.account), t.requireField(dokf::PAYEE.account),
            t.requireField(dokf::PAYER.bic),     t.requireField(dokf::PAYEE.bic),
            t.requireField(dokf::SUMDOK),
        };
        for (auto _ : state) {
            for (t.first(); !t.eof(); t.next()) {
                for (int f : fields) benchmark::DoNotOptimize(t.value(f));
            }
        }
        state.counters["rows"] = static_cast<double>(t.recordCount());
        t.close();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Every row of the table visited in its natural order and every field of it read: the plain
// scan of the whole table.
void Scan_AllFields(benchmark::State& state) {
    try {
        makeTemplateTable();
        DbfTable t(templateTable().string(), "DDok");
        t.open();
        const int fields = static_cast<int>(t.structure().fields.size());
        for (auto _ : state) {
            for (t.first(); !t.eof(); t.next()) {
                for (int f = 0; f < fields; ++f) benchmark::DoNotOptimize(t.value(f));
            }
        }
        state.counters["fields"] = fields;
        t.close();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The keys of every row gathered for the duplicate test: the scan with the keys kept.
void Keys_Of_100000(benchmark::State& state) {
    try {
        makeTemplateTable();
        DbfTable t(templateTable().string(), "DDok");
        t.open();
        for (auto _ : state) {
            benchmark::DoNotOptimize(lv::rubdocs::ex1c::KeysOfTable(t).size());
        }
        t.close();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The whole load of the exchange file into a fresh copy of the table (with `rows` rows: 0 or the
// template's), opened shared as the window opens it.
void Load_10000(benchmark::State& state) {
    try {
        makeTemplateTable();
        const fs::path file = exchangeFile();
        const bool empty = state.range(0) == 0;
        lv::rubdocs::ex1c::LoadCounts counts;
        for (auto _ : state) {
            state.PauseTiming();
            const fs::path table = freshTable(empty);
            DbfTable dok(table.string(), "DDok");
            state.ResumeTiming();
            counts = lv::rubdocs::ex1c::LoadExchangeFile(file, kAccount, dok);
        }
        state.counters["stored"] = counts.stored;
        state.counters["duplicates"] = counts.duplicates;
        state.counters["errors"] = counts.errors + counts.accountMismatch;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(Scan_KeyFields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scan_AllFields)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Keys_Of_100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Load_10000)
    ->ArgName("rows")
    ->Arg(kTableRows)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
