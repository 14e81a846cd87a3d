#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the sample database and templates of examples/ (run with Debian's python3,
which has the dbf and openpyxl modules). The files it writes are committed; run it again
only to change them."""
import datetime
import os
import random

import dbf
import openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side

here = os.path.dirname(os.path.abspath(__file__))
random.seed(7)

first = ["Anna", "Boris", "Clara", "David", "Elena", "Felix", "Greta", "Hanna", "Igor", "Julia",
         "Karl", "Lena", "Marta", "Nils", "Olga", "Pavel", "Quinn", "Rosa", "Simon", "Tanja"]
last = ["Berg", "Horn", "Lind", "Moser", "Novak", "Ott", "Roth", "Stein", "Vogel", "Wolf"]
cities = ["Graz", "Brno", "Linz", "Riga", "Turku", "Bergen", "Gent", "Porto"]

table = dbf.Table(os.path.join(here, "staff.dbf"),
                  "NAME C(20); CITY C(12); AGE N(3,0); SALARY N(10,2); HIRED D; ACTIVE L",
                  dbf_type="db3", codepage="cp1252")
table.open(dbf.READ_WRITE)
for i in range(40):
    table.append((
        f"{random.choice(first)} {random.choice(last)}",
        random.choice(cities),
        random.randint(21, 64),
        round(random.uniform(1800, 6500), 2),
        datetime.date(2000, 1, 1) + datetime.timedelta(days=random.randint(0, 9000)),
        random.random() > 0.2,
    ))
table.close()

bold = Font(bold=True)
head_fill = PatternFill("solid", fgColor="DDEBF7")
thin = Side(style="thin")

# Columnar: headings, one marker row, a blank row, a total that grows with the inserted rows.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "REPORT"
ws["A1"] = "Staff list"
ws["A1"].font = Font(bold=True, size=14)
ws.merge_cells("A1:E1")
for col, text in enumerate(["Name", "City", "Age", "Salary", "Hired"], start=1):
    cell = ws.cell(row=2, column=col, value=text)
    cell.font = bold
    cell.fill = head_fill
    cell.border = Border(bottom=thin)
for col, text in enumerate(["~NAME", "~CITY", "~AGE", "~SALARY", "~HIRED"], start=1):
    ws.cell(row=3, column=col, value=text)
ws["C5"] = "Total"
ws["C5"].font = bold
ws["D5"] = "=SUM(D3:D4)"
ws["D5"].number_format = "0.00"
ws["D5"].font = bold
for col, width in zip("ABCDE", [24, 14, 6, 12, 11]):
    ws.column_dimensions[col].width = width
wb.save(os.path.join(here, "staff-list.xls"))

# Form: a four-row card per record.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "REPORT"
for row, (label, marker) in enumerate([("Name:", "~NAME"), ("City:", "~CITY"),
                                       ("Salary:", "~SALARY"), ("Hired:", "~HIRED")], start=1):
    ws.cell(row=row, column=1, value=label).font = bold
    ws.cell(row=row, column=2, value=marker)
ws.column_dimensions["A"].width = 10
ws.column_dimensions["B"].width = 24
wb.save(os.path.join(here, "staff-cards.xls"))
wb.save(os.path.join(here, "staff-sheets.xls"))
