#pragma once
// The main of a benchmark that lays out reports: a Qt GUI application (offscreen unless
// QT_QPA_PLATFORM says otherwise) and one fixture, built before the runs and reachable through
// `slot` while they go. A fixture that cannot be built ends the program with its message.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <cstdio>
#include <exception>

namespace lv::bench {

template <class Fixture>
int runWithGuiFixture(int argc, char** argv, const char* name, Fixture*& slot) {
    if (::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    try {
        Fixture f;
        slot = &f;
        benchmark::RunSpecifiedBenchmarks();
        slot = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    return rc;
}

}  // namespace lv::bench
