#!/usr/bin/env bash
# Configures and builds the suite (Release) into build/; the programs go to build/bin/.
#   scripts/build.sh [cmake option ...]
# Without options it builds the programs alone (no tests, fuzz targets or benchmarks); options
# given here come last and win, as scripts/test.sh's -DBUILD_TESTING=ON does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DSW_BUILD_FUZZ_TARGETS=OFF -DSW_BUILD_BENCHMARKS=OFF "$@"
cmake --build build -j"$(nproc)"
