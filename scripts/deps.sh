#!/usr/bin/env bash
# Installs the Debian packages LV needs to build, test and run; only the missing ones.
# Safe to run again and again: when everything is present it does nothing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    libgcrypt20-dev libzip-dev libxml2-dev zip unzip
    qt6-base-dev qt6-translations-l10n libgl-dev fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-dbfread python3-dbf libxml2-utils qpdf poppler-utils
    libcurl4-openssl-dev python3-pyftpdlib python3-openssl openssl
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
