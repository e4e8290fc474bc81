#pragma once
// The folders of a workspace the benchmarks build under one root, as the start-up would name
// them: tables in Bases/, archives in Arhiv/, logs in Log/, no mail program.

#include <filesystem>

#include "core/settings/directory_layout.h"

namespace lv::bench {

inline core::DirectoryLayout workspaceLayout(const std::filesystem::path& root) {
    core::DirectoryLayout l;
    l.programDir = root;
    l.mainIni = root / "LVMain.ini";
    l.dataRoot = root;
    l.basesDir = root / "Bases";
    l.arhivDir = root / "Arhiv";
    l.logDir = root / "Log";
    l.binkDir = root / "Bink";  // no mail program
    return l;
}

}  // namespace lv::bench
