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
//
// The register window's work on a register of 10,000 typed documents (each a data packet of
// about 2 KiB, as the documents' dialogs make them; LV_CUR_WINDOW_BENCH_DOCS sets another
// number):
//   - WindowOpen: CURFILES.XML opened in the order "NPPFOR", the grid's model made and its first
//     screen (40 rows, every column with the state texts and colours) read;
//   - WindowFillGrid: every row of the grid read, as scrolling from the top to the end does;
//   - WindowMark: one row marked and unmarked (each a post, so each writes the register);
//   - WindowSave: the register written whole;
//   - WindowReopen: the register closed and opened again.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <libxml/parser.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "currency/control/cur_files.h"
#include "platform/base/fileio.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/data/register.h"
#include "platform/ui/dataset_table_model.h"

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

// ---- the register window's work

struct WindowFixture {
    lv::TempDir dir;
    std::filesystem::path file = dir / "CURFILES.XML";
    std::filesystem::path mainIni = dir / "LVMain.ini";
    std::int64_t docs = 10000;

    WindowFixture() {
        if (const char* env = ::getenv("LV_CUR_WINDOW_BENCH_DOCS")) docs = std::atoll(env);
        lv::writeFileAtomic(file, lv::readFile(std::filesystem::path(lv::test::sourceDir()) /
                                               "resources/templates/CURFILES.xml"));
        lv::data::Register r(file, "dCurFiles");
        r.open();
        lv::data::RegisterBatch batch(r);
        for (std::int64_t i = 1; i <= docs; ++i) {
            std::string packet =
                "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  "
                "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
            for (int f = 0; f < 20; ++f)
                packet += "<FIELD attrname=\"F" + std::to_string(f) +
                          "\" fieldtype=\"string\" WIDTH=\"254\"/>";
            packet += "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW";
            for (int f = 0; f < 20; ++f)
                packet += " F" + std::to_string(f) + "=\"value " + std::to_string(i * 20 + f) +
                          " of the document's field\"";
            packet += "/></ROWDATA></DATAPACKET>";
            r.append();
            r.setInteger("NPPFOR", i % 10000);
            r.setInteger("NPACH", i % 10000);
            r.setDate("DATFOR", *lv::Date::fromYmd(2024, 1 + static_cast<int>(i % 12), 1));
            r.setText("SOOB1", std::to_string(1 + i % 6));
            r.setText("MAKET", "EDKV04");
            r.setText("NOTE", "Заявка на продажу валюты");
            r.setValue("FILECONTEXT", lv::data::Value::text(packet));
            r.post();
        }
    }
};
WindowFixture* windowFixture = nullptr;

// The register and its grid model as the window makes them.
struct CurFilesWindowModel {
    lv::data::Register reg{windowFixture->file, "dCurFiles"};
    std::unique_ptr<lv::ui::DatasetTableModel> model;

    CurFilesWindowModel() {
        lv::data::addRegisterOrders(reg);
        reg.open();
        reg.setIndexName("NPPFOR");
        reg.first();
        std::vector<lv::ui::DatasetColumn> columns = {
            {"POMETKA", QStringLiteral(" "),
             [](const lv::data::Dataset& ds) {
                 return QString::fromStdString(lv::currency::CurMarkGlyph(ds.value("POMETKA")));
             },
             34, true},
            {"NPACH", QStringLiteral("N док."), {}, 70},
            {"DATFOR", QStringLiteral("Создан"), {}, 90},
            {"DATOT", QStringLiteral("Отправлен"), {}, 90},
            {"SOOB1", QStringLiteral("Состояние"),
             [](const lv::data::Dataset& ds) {
                 return QString::fromStdString(lv::currency::CurStateText(ds.value("SOOB1")));
             },
             110, true},
            {"FILENAME", QStringLiteral("Файл"), {}, 160},
            {"NOTE", QStringLiteral("Пояснение к файлу"), {}, 300},
        };
        model = std::make_unique<lv::ui::DatasetTableModel>(reg, std::move(columns));
        model->setRowStyle([](const lv::data::Dataset& ds, lv::ui::RowStyle& style) {
            if (lv::currency::CurStateColourOf(lv::currency::CurStateText(ds.value("SOOB1"))) !=
                lv::currency::CurStateColour::Default)
                style.setCellForeground(4, QColor(Qt::red));
        });
        model->setPageRows(40);
    }
    void readRows(int from, int to) {
        for (int row = from; row < to; ++row) {
            for (int c = 0; c < model->columnCount(); ++c) {
                benchmark::DoNotOptimize(model->data(model->index(row, c)));
                benchmark::DoNotOptimize(model->data(model->index(row, c), Qt::ForegroundRole));
            }
        }
    }
};

void BM_WindowOpen(benchmark::State& state) {
    for (auto _ : state) {
        CurFilesWindowModel w;
        w.readRows(0, 40);
    }
    state.counters["docs"] = static_cast<double>(windowFixture->docs);
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WindowFillGrid(benchmark::State& state) {
    CurFilesWindowModel w;
    for (auto _ : state) w.readRows(0, w.model->rowCount());
    state.counters["rows"] = static_cast<double>(w.model->rowCount());
}
BENCHMARK(BM_WindowFillGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WindowMark(benchmark::State& state) {
    CurFilesWindowModel w;
    lv::ScriptedPrompt prompt;
    // A row in state 1 in the middle of the order.
    for (int i = 0; i < windowFixture->docs / 2; ++i) w.reg.next();
    while (!w.reg.eof() && w.reg.text("SOOB1") != "1") w.reg.next();
    for (auto _ : state) {
        lv::currency::MarkCurFile(w.reg, prompt);  // marked
        lv::currency::MarkCurFile(w.reg, prompt);  // and unmarked
    }
    state.counters["docs"] = static_cast<double>(windowFixture->docs);
}
BENCHMARK(BM_WindowMark)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WindowSave(benchmark::State& state) {
    CurFilesWindowModel w;
    for (auto _ : state) w.reg.saveToFile(windowFixture->file);
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(std::filesystem::file_size(windowFixture->file)));
}
BENCHMARK(BM_WindowSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same register as the bare file operations the goals are held against, in the same run:
//   - WindowRegisterOpen: the register file loaded into the dataset (the window's open without
//     its grid), against WindowLibxml2Parse: libxml2's own parse of the same bytes into its tree
//     (encoding by its converters), and freeing it;
//   - WindowSave above, against WindowWriteBytes: the file's bytes written the way a save writes
//     them (a temporary file beside it, flushed, renamed);
//   - WindowToBytes: the packet made whole in memory (what a save never does: it writes the
//     pieces as they are made).
void BM_WindowToBytes(benchmark::State& state) {
    CurFilesWindowModel w;
    for (auto _ : state) benchmark::DoNotOptimize(w.reg.toBytes().size());
}
BENCHMARK(BM_WindowToBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WindowRegisterOpen(benchmark::State& state) {
    for (auto _ : state) {
        lv::data::Register r(windowFixture->file, "dCurFiles");
        r.open();
        benchmark::DoNotOptimize(r.recordCount());
    }
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(std::filesystem::file_size(windowFixture->file)));
}
BENCHMARK(BM_WindowRegisterOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WindowLibxml2Parse(benchmark::State& state) {
    const std::string bytes = lv::readFile(windowFixture->file);
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
        if (!doc) state.SkipWithError("libxml2 did not parse the register");
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WindowLibxml2Parse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WindowWriteBytes(benchmark::State& state) {
    const std::string bytes = lv::readFile(windowFixture->file);
    const std::filesystem::path copy = windowFixture->dir / "CURFILES_COPY.XML";
    for (auto _ : state) lv::writeFileAtomic(copy, bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WindowWriteBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WindowReopen(benchmark::State& state) {
    CurFilesWindowModel w;
    for (auto _ : state) {
        w.reg.close();
        w.reg.open();
        w.readRows(0, 40);
    }
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(std::filesystem::file_size(windowFixture->file)));
}
BENCHMARK(BM_WindowReopen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Fixture f;
    fixture = &f;
    WindowFixture w;
    windowFixture = &w;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    windowFixture = nullptr;
    return 0;
}
