#!/usr/bin/env bash
# Makes lo-template.xlsx: a columnar report template last saved by LibreOffice Calc, which writes
# the General format as a custom format, a cached value in every formula cell, and conditional
# formats and validations in its own way. Run it again only to renew the committed file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/source.xlsx" <<'PY'
import sys, openpyxl
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import PatternFill
from openpyxl.worksheet.datavalidation import DataValidation

wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'REPORT'
ws.append(['Name', 'Age', 'Salary', 'Born'])
ws.append(['~NAME', '~AGE', '~SALARY', '~BORN'])
ws['A4'] = 'Total'
ws['B4'] = '=SUM(B2:B3)'
ws['C4'] = '=SUM(C2:C3)'
ws['C4'].number_format = '0.00'
ws['D4'] = '=COUNT(D2:D3)'
ws['A5'] = 'Oldest'
ws['B5'] = '=MAX(B2:B3)'
# the marker row carries a highlight for high salaries and a drop-down of ages
ws.conditional_formatting.add('C2', CellIsRule(operator='greaterThan', formula=['1000'],
                              fill=PatternFill('solid', start_color='FFFF0000')))
dv = DataValidation(type='whole', operator='between', formula1='-100', formula2='200')
dv.add('B2')
ws.add_data_validation(dv)
wb.save(sys.argv[1])
PY

soffice -env:UserInstallation="file://$work/profile" --headless --convert-to xlsx \
    --outdir "$work/out" "$work/source.xlsx" >/dev/null
cp "$work/out/source.xlsx" "$here/lo-template.xlsx"
echo "wrote $here/lo-template.xlsx"
