#!/usr/bin/env bash
# Installs what is missing, builds LV and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

build=build/release
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build "$build"
echo "LV is built in $build. The program itself is not there yet: so far the build holds the"
echo "platform libraries, their tests and the benchmarks ($build/bench/)."
