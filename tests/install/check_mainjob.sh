#!/usr/bin/env bash
# check_mainjob.sh SOURCE_DIR
# The main job (scripts/sample.sh) as a newcomer meets it: it installs only what the programs need
# (no office suite, no database server, no package checker, no test-only Python modules), and a
# build without tests holds the six programs in bin/ and nothing of the tests, fuzz targets or
# benchmarks.
set -uo pipefail
source=$1
passed=0 failed=0
check() { local what=$1; shift; if "$@"; then passed=$((passed + 1)); echo "PASS: $what"; else failed=$((failed + 1)); echo "FAIL: $what"; fi; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mapfile -t main < <(bash "$source/scripts/setup-debian.sh" --list)
mapfile -t all < <(bash "$source/scripts/setup-debian.sh" --list test)
check "the main job installs something (${#main[@]} packages)" test ${#main[@]} -gt 0
for p in "${main[@]}"; do
    case $p in
        libreoffice* | postgresql* | lintian | python3* | desktop-file-utils | libxlsxwriter*)
            check "the main job does not install $p" false ;;
    esac
done
for p in "${main[@]}"; do
    [[ " ${all[*]} " == *" $p "* ]] || check "the tests' set holds the main job's $p" false
done
for p in libreoffice-calc libreoffice-dev postgresql lintian python3-openpyxl python3-dbf; do
    check "the tests' set installs $p" grep -qx "$p" <(printf '%s\n' "${all[@]}")
done

# The build the main job configures, without building it.
if cmake -S "$source" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DSW_BUILD_FUZZ_TARGETS=OFF -DSW_BUILD_BENCHMARKS=OFF >"$tmp/cmake.log" 2>&1; then
    mapfile -t built < <(ninja -C "$tmp/build" -t targets all | sed -n 's|^bin/\([^:]*\): CXX_EXECUTABLE_LINKER.*|\1|p' | sort)
    check "bin/ holds the six programs (${built[*]})" \
        test "${built[*]}" = "SHEETFILL blankmaker iconscope idmint packsetup sheetdesk"
    others=$(ninja -C "$tmp/build" -t targets all | grep -cE '(^|/)(tst_|bench_|fuzz_)[a-z_]*: ')
    check "no test, benchmark or fuzz target is built ($others)" test "$others" -eq 0
else
    cat "$tmp/cmake.log"
    check "the main job's build configures" false
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
