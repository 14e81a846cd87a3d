#!/usr/bin/env bash
# Builds the suite (Release) and generates a sample report from examples/ without windows.
# Usage: scripts/sample.sh [staff-list|staff-cards|staff-sheets]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

report="${1:-staff-list}"
work="$PWD/build/sample"
rm -rf "$work"
mkdir -p "$work"
cp examples/*.dbf examples/*.xls examples/*.pr "$work/"
# The definitions name their folder by a placeholder: point them at the copy.
sed -i "s|@EXAMPLES@|$work|g" "$work"/*.pr

echo "Generating $report from $work/$report.pr"
status=0
SHEETWISE_BATCH=1 XDG_CONFIG_HOME="$work/config" ./build/src/fill/SHEETFILL "$work/$report.pr" || status=$?
if [ "$status" -eq 0 ]; then
    echo "The report is in $work/$report.xls (an Office Open XML workbook)."
else
    echo "SHEETFILL failed with status $status." >&2
fi
exit "$status"
