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
# A demo workspace beside the build: a registered demo client and the user Admin, password
# "demo". An existing one is kept, with whatever was done in it.
demo="$PWD/$build/demo"
"$build/tools/lv_demo_workspace" "$demo" demo
echo "Вход: пользователь Admin, пароль demo"
exec "$build/program/LV" "$demo" "$@"
