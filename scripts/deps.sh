#!/usr/bin/env bash
# Installs the Debian packages LV needs to build, test and run; only the missing ones.
# Safe to run again and again: when everything is present it does nothing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config lld
    libgcrypt20-dev libzip-dev libxml2-dev zip unzip
    qt6-base-dev qt6-translations-l10n libgl-dev fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-dbfread python3-dbf libxml2-utils qpdf poppler-utils
    libcurl4-openssl-dev python3-pyftpdlib python3-openssl openssl
    proftpd-core proftpd-mod-crypto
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
# proftpd is a peer of the tests only, started by them on 127.0.0.1 with their own config: the
# system's service, which would listen on port 21 of every address, is neither started by the
# installation nor enabled afterwards.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [[ " ${missing[*]} " == *" proftpd-core "* && ! -e "$policy" ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    own_policy=1
fi
remove_own_policy() {
    if [ "$own_policy" -eq 1 ]; then
        "${sudo_cmd[@]}" rm -f "$policy"
        own_policy=0
    fi
}
# Also when the installation fails: the machine's services must start again afterwards.
trap remove_own_policy EXIT
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
remove_own_policy
if [[ " ${missing[*]} " == *" proftpd-core "* ]]; then
    if command -v systemctl >/dev/null; then
        "${sudo_cmd[@]}" systemctl disable --now proftpd.service >/dev/null 2>&1 || true
    fi
    "${sudo_cmd[@]}" update-rc.d proftpd disable >/dev/null 2>&1 || true
fi
