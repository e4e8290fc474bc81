// The currency-control register CURFILES holding documents with 100 KiB attachments (1,000 by
// default: a register of 10,000 is about 1.4 GB of XML, past what the XML reader accepts in one
// file), opened and saved, beside the same bytes read and written as plain files in the same
// run:
//   - OpenRegister / SaveRegister: the register file loaded into the dataset, and written whole
//     (a temporary file beside it and a rename);
//   - ReadRegisterFile / WriteRegisterFile: the register file's bytes read, and written the
//     same way, without parsing or building XML;
//   - ReadAttachments / WriteAttachments: the attachments' own bytes as one file each.
// Bytes per second are the register file's size (for the attachments: their bytes).
//
//   cmake --build build/release --target cur_register_bench
//   build/release/bench/cur_register_bench
//
// LV_CUR_REGISTER_BENCH_DOCS sets another number of documents.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/register.h"

namespace {

constexpr std::size_t kAttachmentBytes = 100 * 1024;

std::string attachmentBytes(std::int64_t doc) {
    std::string b(kAttachmentBytes, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(doc) * 7 + i / 256) & 0xFF);
    }
    return b;
}

struct Fixture {
    lv::TempDir dir;
    std::filesystem::path file = dir / "CURFILES.XML";
    std::filesystem::path copy = dir / "CURFILES_COPY.XML";
    std::filesystem::path attachments = dir / "attachments";
    std::int64_t docs = 1000;
    std::int64_t fileBytes = 0;

    Fixture() {
        if (const char* env = ::getenv("LV_CUR_REGISTER_BENCH_DOCS")) docs = std::atoll(env);
        lv::writeFileAtomic(file, lv::readFile(std::filesystem::path(lv::test::sourceDir()) /
                                               "resources/templates/CURFILES.xml"));
        lv::createFolders(attachments);
        lv::data::Register r(file, "dCurFiles");
        r.open();
        lv::data::RegisterBatch batch(r);
        for (std::int64_t i = 1; i <= docs; ++i) {
            const std::string bytes = attachmentBytes(i);
            lv::writeFileAtomic(attachments / ("doc" + std::to_string(i) + ".bin"), bytes);
            r.append();
            r.setInteger("NPPFOR", i % 10000);
            r.setInteger("NPACH", i % 10000);
            r.setDate("DATFOR", *lv::Date::fromYmd(2024, 1 + static_cast<int>(i % 12), 1));
            r.setText("FILENAME", "Контракт " + std::to_string(i) + ".doc");
            r.setText("MAKET", "EDKV33");
            r.setText("NOTE", "Контракт (договор)");
            r.setText("SOOB1", "1");
            r.setValue("FILECONTEXT", lv::data::Value::text(bytes));
            r.post();
        }
    }
};
Fixture* fixture = nullptr;

void report(benchmark::State& state, std::int64_t bytesPerIteration) {
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
    state.counters["docs"] = static_cast<double>(fixture->docs);
}

void BM_OpenRegister(benchmark::State& state) {
    for (auto _ : state) {
        lv::data::Register r(fixture->file, "dCurFiles");
        r.open();
        benchmark::DoNotOptimize(r.recordCount());
    }
    report(state, static_cast<std::int64_t>(std::filesystem::file_size(fixture->file)));
}
BENCHMARK(BM_OpenRegister)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SaveRegister(benchmark::State& state) {
    lv::data::Register r(fixture->file, "dCurFiles");
    r.open();
    for (auto _ : state) r.saveToFile(fixture->copy);
    report(state, static_cast<std::int64_t>(std::filesystem::file_size(fixture->copy)));
}
BENCHMARK(BM_SaveRegister)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadRegisterFile(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lv::readFile(fixture->file).size());
    report(state, static_cast<std::int64_t>(std::filesystem::file_size(fixture->file)));
}
BENCHMARK(BM_ReadRegisterFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriteRegisterFile(benchmark::State& state) {
    const std::string bytes = lv::readFile(fixture->file);
    for (auto _ : state) lv::writeFileAtomic(fixture->copy, bytes);
    report(state, static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WriteRegisterFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadAttachments(benchmark::State& state) {
    for (auto _ : state) {
        for (std::int64_t i = 1; i <= fixture->docs; ++i) {
            benchmark::DoNotOptimize(
                lv::readFile(fixture->attachments / ("doc" + std::to_string(i) + ".bin")).size());
        }
    }
    report(state, fixture->docs * static_cast<std::int64_t>(kAttachmentBytes));
}
BENCHMARK(BM_ReadAttachments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriteAttachments(benchmark::State& state) {
    const std::string bytes = attachmentBytes(1);
    for (auto _ : state) {
        for (std::int64_t i = 1; i <= fixture->docs; ++i) {
            lv::writeFileAtomic(fixture->attachments / ("copy" + std::to_string(i) + ".bin"),
                                bytes);
        }
    }
    report(state, fixture->docs * static_cast<std::int64_t>(kAttachmentBytes));
}
BENCHMARK(BM_WriteAttachments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Fixture f;
    fixture = &f;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
