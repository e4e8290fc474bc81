// The log viewer opening a log of 40 MB (the FTP client's, some 600,000 lines): from the call
// that loads it to the window shown with its last line in view, what the user waits for. The
// viewer reads the log from its end, a megabyte at first; scrolling up brings in the rest.
//   - Open: that, the whole wait;
//   - ScrollToTheStart: then every part before it brought in as the user scrolls to the top,
//     a part a step (what each step of scrolling up waits for, on average, is this over the
//     parts counter).
//
//   cmake --build build/release --target log_viewer_bench
//   build/release/bench/log_viewer_bench
//
// LV_LOG_BENCH_MB sets another size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <cstdio>
#include <exception>
#include <string>

#include "core/forms/modem_form.h"
#include "core/settings/directory_layout.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace {

struct Fixture {
    lv::TempDir dir;
    lv::core::DirectoryLayout layout;

    Fixture() {
        const char* mb = ::getenv("LV_LOG_BENCH_MB");
        const std::size_t size = static_cast<std::size_t>(mb ? std::atoll(mb) : 40) << 20;
        layout.dataRoot = dir.path();
        layout.logDir = dir.path() / "Log";
        std::filesystem::create_directories(layout.logDir);
        std::string text;
        text.reserve(size + 256);
        const std::string line = lv::fromUtf8(
            " 10:41:07 226 Передача файла 00010001.m11 завершена, получено 4096 байт\r\n",
            lv::CodePage::Cp1251);
        for (int i = 0; text.size() < size; ++i) {
            text += "14.12.2026" + line;
            if (i % 50 == 0) text += "\r\n";
        }
        lv::writeFileAtomic(layout.logDir / "SantFTPClient.log", text);
    }
};
Fixture* fixture = nullptr;

void Open(benchmark::State& state) {
    for (auto _ : state) {
        lv::core::TModemForm form;
        form.LoadFtpLog(fixture->layout);
        form.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.ModemMemo()->verticalScrollBar()->value());
    }
}
BENCHMARK(Open)->Unit(benchmark::kMillisecond);

void ScrollToTheStart(benchmark::State& state) {
    std::int64_t parts = 0;
    for (auto _ : state) {
        lv::core::TModemForm form;
        form.LoadFtpLog(fixture->layout);
        form.show();
        QApplication::processEvents();
        while (form.showEarlier()) {
            QApplication::processEvents();
            ++parts;
        }
    }
    state.counters["parts"] =
        benchmark::Counter(static_cast<double>(parts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ScrollToTheStart)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        Fixture f;
        fixture = &f;
        benchmark::RunSpecifiedBenchmarks();
        fixture = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "log_viewer_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}
