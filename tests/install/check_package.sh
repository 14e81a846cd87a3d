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
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
