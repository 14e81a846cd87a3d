#!/usr/bin/env bash
# check_package.sh BUILD_DIR PROGRAM...
# Builds the Debian package of the suite and checks it: lintian reports no errors, and the
# package holds every program with its dependencies found by dpkg-shlibdeps.
set -uo pipefail
build=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
check() { local what=$1; shift; if "$@"; then passed=$((passed + 1)); echo "PASS: $what"; else failed=$((failed + 1)); echo "FAIL: $what"; fi; }

if (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1); then
    deb=$(ls "$tmp"/*.deb 2>/dev/null | head -1)
else
    cat "$tmp/cpack.log"
    deb=
fi
check "cpack builds a .deb" test -n "$deb"
if [ -n "$deb" ]; then
    contents=$(dpkg-deb -c "$deb")
    for program in "$@"; do
        check "the package holds /usr/bin/$program" grep -q "\./usr/bin/$program\$" <<<"$contents"
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    check "dependencies found (libqt6core6 in: $depends)" grep -q "libqt6core6" <<<"$depends"
    lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
    cat "$tmp/lintian.log"
    check "lintian reports no errors" test "$(grep -c '^E: ' "$tmp/lintian.log")" -eq 0
    # Every program has its manual page, and lintian finds nothing wrong with them.
    check "lintian has nothing to say about manual pages" \
        test "$(grep -cE '^[EW]: .*(manual-page|manpage|usr/share/man/)' "$tmp/lintian.log")" -eq 0
    for program in "$@"; do
        check "the package holds the manual page of $program" \
            grep -q "\./usr/share/man/man1/$program\.1\.gz\$" <<<"$contents"
    done
    check "the package holds the registration program" \
        grep -q "\./usr/lib/sheetwise/windows/system32/REGSVR32\.EXE\$" <<<"$contents"
    # The package's files as they would lie in /usr: its SHEETFILL makes the sample report on
    # LibreOffice Calc, headless, through the packaged plugin.
    if grep -q "\./usr/lib/sheetwise/libsw_calc\.so\$" <<<"$contents" && command -v soffice >/dev/null &&
        [[ " $* " == *" SHEETFILL "* ]]; then
        dpkg-deb -x "$deb" "$tmp/root"
        mkdir -p "$tmp/config" "$tmp/run"
        chmod 700 "$tmp/run"
        printf '[EXCEL]\nProgram=libreoffice\nShow=0\n' >"$tmp/config/sw_desk.ini"
        cp -r "$tmp/root/usr/share/sheetwise/examples" "$tmp/examples"
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u UNO_PATH -u LD_LIBRARY_PATH \
            XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run" \
            "$tmp/root/usr/bin/SHEETFILL" -- "$tmp/examples/staff-list.pr" >"$tmp/calc.log" 2>&1
        status=$?
        check "the packaged SHEETFILL generates on LibreOffice Calc (status $status: $(tr '\n' ' ' <"$tmp/calc.log" | head -c 400))" \
            test $status -eq 0
    fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
