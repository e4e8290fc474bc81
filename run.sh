#!/usr/bin/env bash
# Installs what is missing, builds LV and its demo workspace tool and starts LV on the demo
# workspace. Arguments are passed on to LV.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

build=build/release
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Paths are hashed relative to the project's folder, so that a clone in another folder (CI's)
    # reuses what this one compiled.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
# An optimised build, as a bank's client runs it. Warnings are errors in CI, which builds this same
# configuration; here a warning of another compiler version must not stop the program from being
# built.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLV_WERROR=OFF "${launcher[@]}"
cmake --build "$build" --target LV lv_demo_workspace lv_bank_simulator
# A demo workspace beside the build: a registered demo client and the user Admin, password
# "demo", and a test key medium of its client beside it (demo-keys/), named as the key folder so
# that the program starts with GOST keys. An existing one is kept, with whatever was done in it.
demo="$PWD/$build/demo"
"$build/tools/lv_demo_workspace" "$demo" demo --key-medium
echo "Вход: пользователь Admin, пароль demo"
exec "$build/program/LV" "$demo" "$@"
