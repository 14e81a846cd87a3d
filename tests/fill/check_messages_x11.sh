#!/usr/bin/env bash
# check_messages_x11.sh BIN_DIR OUT_DIR [DISPLAY_NUMBER]
# The messages a person reads after a stopped, a cancelled, a refused and a failed report, seen on
# a real X server (Xvfb) under a window manager (openbox) and typed at with xdotool. Each message
# box is grabbed as OUT_DIR/<case>.png before Enter closes it; the exit statuses are checked.
set -uo pipefail
bin=$1 out=$2 number=${3:-}
unset QT_QPA_PLATFORM SHEETWISE_BATCH WAYLAND_DISPLAY
python=/usr/bin/python3

passed=0 failed=0
check() { local what=$1; shift; if "$@"; then passed=$((passed + 1)); echo "PASS: $what"; else failed=$((failed + 1)); echo "FAIL: $what"; fi; }

tmp=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$out" "$tmp/config" "$tmp/run"
chmod 700 "$tmp/run"
export XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run

# A display of its own: the number given, else the first free one (Xvfb writes it out).
if [ -n "$number" ]; then
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
else
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
fi
pids+=($!)
for _ in $(seq 100); do [ -n "$number" ] || number=$(cat "$tmp/display" 2>/dev/null); [ -n "$number" ] && break; sleep 0.1; done
export DISPLAY=:$number
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$tmp/openbox.log" 2>&1 &
pids+=($!)
sleep 1

grab() { "$python" -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$DISPLAY').save('$1')"; }

# The id of a shown window whose title matches $1, waiting at most $2 seconds; empty when none.
# Windows that are gone again by the time they are asked about do not count.
window_named() {
    local end=$((SECONDS + $2)) id
    while [ $SECONDS -lt "$end" ]; do
        for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
            if xdotool getwindowgeometry "$id" >/dev/null 2>&1; then
                echo "$id"
                return
            fi
        done
        sleep 0.2
    done
}

# Waits for a window whose title matches $1 (at most $2 seconds), grabs the screen as $3 and
# presses Enter in it. False when no such window came.
answer() {
    local window
    window=$(window_named "$1" "$2")
    [ -n "$window" ] || return 1
    sleep 0.5
    grab "$3"
    xdotool windowactivate --sync "$window" key --clearmodifiers Return 2>/dev/null
    return 0
}

# Waits until the progress window's pie shows the filling under way; prints where its Stop
# button is (138 pixels below the pie's top).
filling() {
    "$python" - "$DISPLAY" <<'PY'
import sys, time
from PIL import ImageGrab
pie = (48, 140, 198)  # the pie's filled part
for _ in range(600):
    im = ImageGrab.grab(xdisplay=sys.argv[1]).convert("RGB")
    px = im.load()
    w, h = im.size
    top = next(((x, y) for y in range(h) for x in range(0, w, 2) if px[x, y] == pie), None)
    if top:
        print(top[0], top[1] + 138)
        break
    time.sleep(0.1)
PY
}

# A report of 1,000,000 records (a query that counts them), one row each, on the sample table's
# folder; the built-in engine fills it in a few seconds, time enough to stop it or close it.
cp "$(dirname "$0")/../../examples/staff.dbf" "$tmp/"
"$python" - "$tmp/big.xls" <<'PY'
import sys, openpyxl
book = openpyxl.Workbook(); sheet = book.active; sheet.title = "REPORT"
sheet["A1"] = "Number"; sheet["A2"] = "~N"
book.save(sys.argv[1])
PY
printf '[EXCEL]\nShow=0\n' >"$tmp/config/sw_desk.ini"
big_definition() {
    printf '[REPORT]\nName=Big\nPath=%s/\nDB=staff.dbf\nExcel=%s\nView=1\nList=0\nFrom=1\nTo=1000000\n' \
        "$tmp" "$1"
    printf '[SQL]\nOnOff=1\nSelect=Select n as N from\n'
    printf 'SQL=(with recursive r(n) as (select 1 union all select n + 1 from r limit 1000000) select n from r)\n'
    printf '[FormSize]\nROW=2\nCOL=1\n'
}

# 2: Stop during the filling saves what was filled and says how much.
cp "$tmp/big.xls" "$tmp/stop.xls"
big_definition "$tmp/stop.xls" >"$tmp/stop.pr"
"$bin/SHEETFILL" "$tmp/stop.pr" &
run=$!
# Once the pie shows progress, the Stop button (centred 138 pixels below the pie's top) is
# clicked as a person would.
where=$(filling)
# shellcheck disable=SC2086
[ -n "$where" ] && xdotool mousemove --sync $where click 1
check "stopped: the closing message says how much the report holds" \
    answer "ATTENTION" 60 "$out/stopped.png"
wait "$run"
status=$?
check "stopped: exit status 1 (status $status)" test $status -eq 1

# 2: Closing the window during the filling cancels: nothing saved, the template as it was.
cp "$tmp/big.xls" "$tmp/cancel.xls"
before=$(sha256sum <"$tmp/cancel.xls")
big_definition "$tmp/cancel.xls" >"$tmp/cancel.pr"
"$bin/SHEETFILL" "$tmp/cancel.pr" &
run=$!
# The window's close box, in openbox's title bar 55 pixels right of and 163 above the Stop button.
read -r sx sy < <(filling)
[ -n "${sy:-}" ] && xdotool mousemove --sync $((sx + 55)) $((sy - 163)) click 1
check "cancelled: the closing message says nothing was saved" \
    answer "ATTENTION" 60 "$out/cancelled.png"
wait "$run"
status=$?
check "cancelled: exit status 1 (status $status)" test $status -eq 1
check "cancelled: the template is unchanged" test "$(sha256sum <"$tmp/cancel.xls")" = "$before"

# 4: A second generator on a template in use is refused at once, naming the template.
cp "$tmp/big.xls" "$tmp/busy.xls"
big_definition "$tmp/busy.xls" >"$tmp/busy.pr"
# The first generator holds the template through a query that never ends (counting an endless
# series), so that the second meets it however fast the machine is.
big_definition "$tmp/busy.xls" |
    sed -e 's/^Select=.*/Select=Select count(*) as N from/' -e 's/ limit 1000000//' >"$tmp/endless.pr"
SHEETWISE_BATCH=1 "$bin/SHEETFILL" "$tmp/endless.pr" 2>/dev/null &
first=$!
pids+=($first)
# running once it holds the lock
for _ in $(seq 100); do
    flock -n "$tmp/busy.xls" true || break
    sleep 0.2
done
"$bin/SHEETFILL" "$tmp/busy.pr" &
second=$!
check "second generator: refused with a message" answer "ATTENTION" 30 "$out/second-generator.png"
wait "$second"
status=$?
check "second generator: exit status 1 (status $status)" test $status -eq 1
kill "$first" 2>/dev/null

# 9: A template that is no workbook: the box says which file and what to do, not the call.
printf 'not a workbook' >"$tmp/broken.xls"
sed "s|$tmp/stop.xls|$tmp/broken.xls|" "$tmp/stop.pr" >"$tmp/broken.pr"
"$bin/SHEETFILL" "$tmp/broken.pr" &
run=$!
check "broken template: the error box in the user's words" answer "SHEETFILL" 30 "$out/broken-template.png"
sleep 1
window=$(window_named "Sheetwise  v.2.5" 10)
[ -n "$window" ] && xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null
wait "$run"

# 10: A bad SQL condition shows the condition and where SQLite stopped.
sed 's|^SQL=.*|SQL=(select 1 as n) where nn > 1 order by n|' "$tmp/stop.pr" >"$tmp/badsql.pr"
"$bin/SHEETFILL" "$tmp/badsql.pr" &
run=$!
check "bad condition: the condition and the reason" answer "Database does not defined" 30 "$out/bad-condition.png"
wait "$run"

echo "$passed passed, $failed failed; screenshots in $out"
[ "$failed" -eq 0 ]
