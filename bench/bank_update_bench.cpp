// The bank directory updates at working size: a full update that replaces a directory of 50,000
// banks with another of 50,000, and an incremental file of 5,000 rows (a third each of add, edit
// and delete) applied to a directory of 50,000.
//
//   cmake --build build/rel --target bank_update_bench && build/rel/bench/bank_update_bench
//
// Each run starts from the same directory (copied back outside the timing).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/table_schemas.h"
#include "exchange/reception/bank_directory_update.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using lv::xbase::DbfTable;

// Size of the starting directory, and of the replacement directory used by the full update.
constexpr int kBanks = 50000;
// Rows in the incremental change file.
constexpr int kChanges = 5000;

// Builds a VKEY value: "BK" plus i zero-padded to six digits, e.g. 42 → "BK000042". That is eight
// characters, which fits the VKEY;C;8 field of the change file.
std::string key(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "BK%06d", i);
    return buf;
}

// Creates the table with the given field definitions and appends count rows with keys first to
// first+count-1 in one append batch. The two calls use disjoint ranges, 0..49,999 and
// 50,000..99,999, so the full update brings only keys the starting directory lacks.
void writeBanks(const std::string& path, const std::vector<std::string>& definitions, int first,
                int count) {
    DbfTable::create(path, definitions);
    DbfTable t(path);
    t.setExclusive(true);
    t.open();
    t.beginAppendBatch();
    for (int i = first; i < first + count; ++i) {
        t.append();
        t.setText("VKEY", key(i));
        // A '0' in front of 44500000+i gives nine characters, e.g. i=7 → "044500007", the same
        // width as MFOPL;C;9 in the change file.
        t.setText("MFOPL", '0' + std::to_string(44500000 + i));
        t.setText("BANKPL", "Банк номер " + std::to_string(i));
        t.setText("GORPL", "г. Москва");
        // NOIZM is written only when fieldIndex finds it in the table's definitions.
        if (t.fieldIndex("NOIZM") >= 0) t.setInteger("NOIZM", 4);
        t.post();
    }
    t.endAppendBatch();
    t.close();
}

// Agrees to every update, as the user who is asked does.
struct AgreeingView : lv::exchange::BankUpdateView {
    // Answering yes to every question keeps the timed update free of any user interaction.
    bool confirm(const std::string&) override { return true; }
};

// Built once through fixture(). It holds a temporary root with Bases and Priem folders, the saved
// starting BANK.DBF, a zipped replacement table and an unzipped change table.
struct Fixture {
    lv::TempDir root;
    lv::core::DirectoryLayout layout;
    fs::path saved;  // the directory each run starts from
    fs::path fullFile;
    fs::path changeFile;
    // Given its path only after BANK.DBF has been written. The update context refers to this
    // object.
    DbfTable bank{{}, "DBank"};
    AgreeingView view;

    Fixture() {
        layout.dataRoot = root.path();
        layout.basesDir = root / "Bases";
        layout.priemDir = root / "Priem";
        layout.logDir = root / "Log";
        fs::create_directories(layout.basesDir);
        fs::create_directories(layout.priemDir);
        const std::string bankPath = (layout.basesDir / "BANK.DBF").string();
        writeBanks(bankPath, lv::core::fieldDefinitions(lv::core::TableId::Bank), 0, kBanks);
        saved = root / "BANK.saved";
        lv::copyFile(bankPath, saved);
        bank.setPath(bankPath);

        const std::string fullTable = (root / "Bank.dbf").string();
        writeBanks(fullTable, lv::core::fieldDefinitions(lv::core::TableId::Bank), kBanks, kBanks);
        // The full update comes as a zip archive holding Bank.dbf with the 50,000 replacement
        // banks.
        fullFile = root / "full.zip";
        lv::ZipArchive zip(fullFile, lv::ZipArchive::Mode::Create);
        zip.addFile(fullTable, "Bank.dbf");
        zip.commit();

        changeFile = root / "changes.dbf";
        const std::string path = changeFile.string();
        DbfTable::create(path, {"POMETKA;C;1;0", "VKEY;C;8;0", "MFOPL;C;9;0", "BANKPL;C;35;0"});
        DbfTable t(path);
        t.setExclusive(true);
        t.open();
        t.beginAppendBatch();
        for (int i = 0; i < kChanges; ++i) {
            t.append();
            // Rows cycle add, edit, delete. Of the 5,000 rows, i%3 gives 1,667 "A", 1,667 "E" and
            // 1,666 "D".
            const int kind = i % 3;
            t.setText("POMETKA", kind == 0 ? "A" : kind == 1 ? "E" : "D");
            // Adds use keys past the directory (kBanks+i, e.g. i=3 → BK050003), so they are new.
            // Edits and deletes use i*7 mod 50,000, e.g. i=1 → BK000007. For i below 5,000 the
            // product stays under 35,000, so these keys are distinct and all exist in the
            // directory.
            t.setText("VKEY", key(kind == 0 ? kBanks + i : i * 7 % kBanks));
            t.setText("MFOPL", '0' + std::to_string(45500000 + i));
            t.setText("BANKPL", "Измененный банк " + std::to_string(i));
            t.post();
        }
        t.endAppendBatch();
        t.close();
    }

    lv::exchange::BankUpdateContext context() {
        // decode just copies the source file to the target, so received files are taken as they
        // are. view agrees to every question.
        return {.layout = layout,
                .bank = bank,
                .decode = [](const fs::path& s, const fs::path& t) { lv::copyFile(s, t); },
                .view = view};
    }
    // Puts the saved 50,000-bank table back and drops the update log, so every run starts from the
    // same state.
    void reset() {
        lv::copyFile(saved, layout.basesDir / "BANK.DBF");
        fs::remove(layout.logDir / "BnkIzm.log");
    }
};

// A function-local static, so the files are built on first use and the same fixture serves both
// benchmarks.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FullUpdate50000(benchmark::State& state) {
    Fixture& f = fixture();
    auto ctx = f.context();
    for (auto _ : state) {
        // Restoring the table and placing the incoming file happen with the clock stopped, so only
        // UpdateBankDirectoryFull is timed.
        state.PauseTiming();
        f.reset();
        lv::copyFile(f.fullFile, f.layout.priemDir / "0042.k99");
        state.ResumeTiming();
        lv::exchange::UpdateBankDirectoryFull(ctx);
    }
    // The incoming file still being in Priem after the last run is taken as the update not having
    // been applied, and the result is flagged as an error.
    if (fs::exists(f.layout.priemDir / "0042.k99")) state.SkipWithError("not applied");
}
BENCHMARK(BM_FullUpdate50000)->Unit(benchmark::kMillisecond);

void BM_Changes5000On50000(benchmark::State& state) {
    Fixture& f = fixture();
    auto ctx = f.context();
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        // The change table is placed under its incoming name as a plain table, without the zip
        // used for the full update.
        lv::copyFile(f.changeFile, f.layout.priemDir / "00420005.k91");
        state.ResumeTiming();
        lv::exchange::UpdateBankDirectoryChanges(ctx);
    }
    if (fs::exists(f.layout.priemDir / "00420005.k91")) state.SkipWithError("not applied");
}
BENCHMARK(BM_Changes5000On50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
