#!/usr/bin/env bash
# Builds the programs (Release) and their Debian package into build/, then checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh package
bash scripts/build.sh
(cd build && cpack -G DEB)
deb=$(ls -t build/sheetwise_*.deb | head -1)
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "The package is $deb; install it with: apt-get install ./$deb"
