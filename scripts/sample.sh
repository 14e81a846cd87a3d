#!/usr/bin/env bash
# Installs what the programs need, builds them (Release) and generates a sample report from
# examples/ without windows.
# Usage: scripts/sample.sh [staff-list|staff-cards|staff-sheets]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

report="${1:-staff-list}"
# SHEETFILL saves the report over its template: it works on a copy, so the checkout's examples
# stay as they were. The definitions name their table and template relative to themselves, so
# the copied folder works as it is.
work="$PWD/build/sample"
rm -rf "$work"
mkdir -p "$work"
cp examples/*.dbf examples/*.xls examples/*.pr "$work/"

echo "Generating $report from $work/$report.pr"
status=0
SHEETWISE_BATCH=1 XDG_CONFIG_HOME="$work/config" ./build/bin/SHEETFILL "$work/$report.pr" || status=$?
if [ "$status" -eq 0 ]; then
    echo "The report is in $work/$report.xls (an Office Open XML workbook)."
else
    echo "SHEETFILL failed with status $status." >&2
fi
exit "$status"
