#!/usr/bin/env bash
# Installs what is missing on Debian 12, as root (or through sudo); does nothing when all is there.
#   scripts/setup-debian.sh            what the programs need to build and run
#   scripts/setup-debian.sh test       that, and what the tests and benchmarks need
#   scripts/setup-debian.sh package    that, and what building and checking the package needs
#   scripts/setup-debian.sh --list [test|package]   prints the packages of that set and installs nothing
set -euo pipefail

list_only=false
if [ "${1:-}" = "--list" ]; then
    list_only=true
    shift
fi

# The programs: compiler, build tools and the libraries they link.
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libsqlite3-dev libminizip-dev zlib1g-dev libpugixml-dev libpq-dev unixodbc-dev
    libxcb1-dev  # the display check connects to the X server itself
)

# The tests: independent readers of what the suite writes (Debian's python3 with openpyxl, Pillow
# and dbf; LibreOffice Calc), PostgreSQL and MariaDB servers of their own with ODBC drivers, the
# desktop-entry and package checks; the benchmarks' libxlsxwriter floor.
test_packages=(
    python3 python3-openpyxl python3-pil python3-dbf
    postgresql
    # ODBC data sources: a MariaDB server of the tests' own and the drivers the tests go through.
    mariadb-server odbc-mariadb libsqliteodbc
    # LibreOffice Calc with its windows, its SDK (the UNO plugin) and an X server for its window
    # test; libreoffice-calc replaces libreoffice-calc-nogui, which cannot show windows.
    libreoffice-calc libreoffice-dev xvfb openbox xdotool
    desktop-file-utils lintian man-db
    libxlsxwriter-dev
    locales  # typed entry is tested under en_US.UTF-8 and de_DE.UTF-8 (generated below)
)

# The Debian package: lintian checks it.
package_packages=(
    lintian
)

case "${1:-}" in
    "") ;;
    test) packages+=("${test_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    *) echo "usage: $0 [test|package]" >&2; exit 2 ;;
esac

if $list_only; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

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

# The locales the entry tests read numbers and dates in; a machine without them runs the tests in
# its own locale and skips those rows.
if [ "${1:-}" = test ]; then
    generate=false
    for loc in en_US.UTF-8 de_DE.UTF-8; do
        if ! locale -a 2>/dev/null | grep -qix "${loc/UTF-8/utf8}"; then
            sudo=""
            [ "$(id -u)" -eq 0 ] || sudo="sudo"
            $sudo sed -i "s/^# *\\(${loc} UTF-8\\)/\\1/" /etc/locale.gen
            generate=true
        fi
    done
    if $generate; then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo locale-gen
    fi
fi
