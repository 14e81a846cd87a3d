#!/usr/bin/env bash
# Installs what the tests need, builds the suite with its tests, fuzz targets and benchmarks, and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh test
bash scripts/build.sh -DBUILD_TESTING=ON -DSW_BUILD_FUZZ_TARGETS=ON -DSW_BUILD_BENCHMARKS=ON -DSW_WERROR=ON

# The table readers and the query limits once more under AddressSanitizer and UBSan, their tests
# only (the whole suite is fuzzed and sanitized by scripts/fuzz.sh).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake --build build-asan -j"$(nproc)" --target tst_tablefiles tst_csvtables tst_querylimits
ctest --test-dir build-asan --output-on-failure --timeout 600 -R '^(tst_tablefiles|tst_csvtables|tst_querylimits)$'

# Every test of the Release build, last, so that its summary closes the run.
ctest --test-dir build --output-on-failure -j2 --timeout 600
