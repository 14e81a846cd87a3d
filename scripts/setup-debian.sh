#!/usr/bin/env bash
# Installs what the suite needs to build and test on Debian 12, as root; does nothing when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libsqlite3-dev pxlib-dev libminizip-dev zlib1g-dev libpugixml-dev libxlsxwriter-dev
    python3 python3-openpyxl python3-pil python3-dbf
    libpq-dev postgresql
    desktop-file-utils lintian
    # LibreOffice Calc with its windows, its SDK (the UNO plugin) and an X server for its window
    # test; libreoffice-calc replaces libreoffice-calc-nogui, which cannot show windows.
    libreoffice-calc libreoffice-dev xvfb openbox
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
