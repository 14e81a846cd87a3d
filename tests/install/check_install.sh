#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR VERSION MIME_PROBE PROGRAM...
# Installs the suite into a temporary prefix and checks it as a desktop and a script see it.
set -uo pipefail
build=$1 source=$2 version=$3 probe=$4
shift 4
programs=("$@")

passed=0 failed=0
ok() { passed=$((passed + 1)); echo "PASS: $1"; }
bad() { failed=$((failed + 1)); echo "FAIL: $1"; }
check() { local what=$1; shift; if "$@"; then ok "$what"; else bad "$what"; fi; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    bad "cmake --install"
    echo "$passed passed, $failed failed"
    exit 1
fi
ok "cmake --install"

# Menu entries and icons
for desktop in sheetdesk blankmaker iconscope idmint; do
    file=$prefix/share/applications/sheetwise-$desktop.desktop
    check "$desktop: desktop entry valid" desktop-file-validate "$file"
    icon=$(sed -n 's/^Icon=//p' "$file")
    check "$desktop: icon $icon installed" test -s "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
    exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
    check "$desktop: Exec $exe is an installed program" test -x "$prefix/bin/$exe"
done
# blankmaker is started by sheetdesk with a definition: out of the menus, still a handler.
check "blankmaker: no menu entry (NoDisplay=true)" \
    grep -qx "NoDisplay=true" "$prefix/share/applications/sheetwise-blankmaker.desktop"
for desktop in sheetdesk iconscope idmint; do
    check "$desktop: shown in the menus" \
        bash -c "! grep -q '^NoDisplay=true' '$prefix/share/applications/sheetwise-$desktop.desktop'"
done

# The file type of report definitions: well-formed, opened by sheetdesk, told by its content
mime=$prefix/share/mime/packages/sheetwise-report.xml
check "MIME file well-formed" /usr/bin/python3 -c "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])" "$mime"
type=$(/usr/bin/python3 -c "import sys, xml.dom.minidom; print(xml.dom.minidom.parse(sys.argv[1]).getElementsByTagName('mime-type')[0].getAttribute('type'))" "$mime")
check "sheetdesk opens $type" grep -qx "MimeType=$type;" "$prefix/share/applications/sheetwise-sheetdesk.desktop"
printf '[REPORT]\nExcel=/tmp/r.xls\nDB=staff.dbf\n' >"$tmp/report.pr"
printf '\xef\xbb\xbf; made elsewhere\n[Report]\nView=1\n' >"$tmp/bom.pr"
printf 'PROJECT lines of another program\n' >"$tmp/other.pr"
mapfile -t found < <(XDG_DATA_DIRS="$prefix/share:/usr/share" "$probe" "$tmp/report.pr" "$tmp/bom.pr" "$tmp/other.pr")
check "a definition is $type" test "${found[0]:-}" = "$type"
check "a definition with a byte-order mark is $type" test "${found[1]:-}" = "$type"
check "another .pr file is not (${found[2]:-})" test "${found[2]:-}" != "$type"

# --help and --version without any display
for program in "${programs[@]}"; do
    exe=$prefix/bin/$program
    check "$program installed in bin/" test -x "$exe"
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --help 2>&1)
    check "$program --help exits 0" test $? -eq 0
    check "$program --help shows its usage" grep -q "^Usage: $program" <<<"$help"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --version 2>&1)
    status=$?
    first=$(head -1 <<<"$out")
    check "$program --version exits 0 with $version" test $status -eq 0 -a "$first" = "$program (Sheetwise) $version"
    page=$prefix/share/man/man1/$program.1.gz
    check "$program: manual page installed" test -s "$page"
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    check "$program: manual page without warnings${warnings:+ ($warnings)}" test -z "$warnings"
    name_line=$(zcat "$page" 2>/dev/null | sed -n '/^\.SH NAME/{n;p;q}')
    check "$program: manual page names the program ($name_line)" test "${name_line%% *}" = "$program"
done

# SHEETFILL by name from a script, in another current folder: the sample report, made from the
# installed examples where they lie (they name their table and template relative to themselves)
if [[ " ${programs[*]} " == *" SHEETFILL "* ]]; then
    work=$prefix/share/sheetwise/examples
    mkdir -p "$tmp/elsewhere"
    check "the examples are installed" test -s "$work/staff-list.pr" -a -s "$work/staff.dbf"
    (cd "$tmp/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        XDG_CONFIG_HOME="$tmp/config" PATH="$prefix/bin:$PATH" SHEETFILL -- "$work/staff-list.pr") \
        >"$tmp/fill.log" 2>&1
    status=$?
    check "installed SHEETFILL generates the sample (status $status)" test $status -eq 0
    check "the sample report holds the active staff of the table" /usr/bin/python3 - "$work/staff-list.xls" "$work" <<'PY'
import sys, openpyxl, glob, dbf
book = openpyxl.load_workbook(open(sys.argv[1], "rb"))  # the name says .xls, the content is a workbook
cells = {str(c.value) for ws in book.worksheets for row in ws.iter_rows() for c in row if c.value is not None}
table = dbf.Table(glob.glob(sys.argv[2] + "/*.dbf")[0]); table.open()
# the definition reports the active staff, at most 40
active = [str(r.name).strip() for r in table if r.active]
sys.exit(0 if active and set(active[:40]) <= cells else 1)
PY
    [ $status -eq 0 ] || cat "$tmp/fill.log"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
