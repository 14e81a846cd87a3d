// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "formula/sheetgeometry.h"

/*
 * Keeping cell references right when a workbook changes shape. Formulas are Office Open XML
 * formula text as stored in a sheet's <f> element (no leading "="), in A1 notation. Only the
 * references are rewritten; every other byte of a formula (string literals, function names,
 * defined names, structured table references, blanks) comes back unchanged, and a formula that
 * needs no change comes back byte for byte.
 *
 * A reference pushed off the sheet (sheetgeometry.h) becomes #REF! (keeping its sheet qualifier,
 * as in "Data!#REF!").
 */
namespace sw::formula {

// "B7", "$B$7", "b$7": a single cell, nothing before or after it. False (and *out untouched)
// for anything else, including cells off the sheet.
[[nodiscard]] bool parseCellRef(std::string_view text, CellRef* out);

struct RangeRef {
    CellRef first;
    CellRef last;  // equals first for a single cell

    friend bool operator==(const RangeRef&, const RangeRef&) = default;
};

// "A1:AB4" or "C7" (then first == last). Whole-row and whole-column forms ("5:7", "A:A") and
// sheet-qualified text are not cell ranges and give false.
[[nodiscard]] bool parseRangeRef(std::string_view text, RangeRef* out);

/*
 * `count` rows inserted at row `row` (1-based) of sheet `targetSheet`: the formula as it reads
 * afterwards. `formulaSheet` is the sheet the formula lives on, which unqualified references
 * mean; for a defined name pass "" so that only sheet-qualified references are touched. Sheet
 * names match without regard to (ASCII) case.
 *
 * A reference at or below `row` moves down by `count`; a range spanning the insertion point
 * (first < row <= last) grows; a reference above stays. Absolute and relative parts move alike
 * and keep their "$". Whole-column references, references to other sheets, 3-D references
 * (Sheet1:Sheet3!A1) and references into other workbooks ([1]Sheet1!A1) are left alone. A
 * reference pushed entirely past the last row becomes #REF!; a range whose bottom edge alone is
 * pushed past it is cut at the last row. count <= 0 changes nothing.
 */
std::string shiftForRowInsert(std::string_view formula, std::string_view formulaSheet,
                              std::string_view targetSheet, int row, int count);

/*
 * The same for a range list attribute (the sqref / ref of mergeCell, conditionalFormatting,
 * dataValidation, hyperlink): blank-separated ranges, all on the sheet that got the rows. A
 * range pushed entirely off the sheet is dropped from the list; the result is empty when none
 * is left (the caller then removes the element). Ranges are separated by single blanks in the
 * result; an item that is not a reference is kept as it was.
 */
std::string shiftRangeListForRowInsert(std::string_view rangeList, int row, int count);

/*
 * A formula copied from one cell to another `rowDelta` rows down and `columnDelta` columns
 * right (negative: up/left). Relative parts move, absolute parts stay; whole-row references
 * move only by rows, whole-column references only by columns. References on other sheets move
 * too, as they do when a user copies a cell. A reference pushed off the sheet becomes #REF!
 * (a range does when any of its corners is).
 */
std::string translateForCopy(std::string_view formula, int rowDelta, int columnDelta);

/*
 * References qualified with `oldName` (quoted or not, matched without regard to ASCII case)
 * name `newName` instead, quoted when it needs quoting. Covers both ends of a 3-D reference and
 * sheet-scoped names (Sheet1!Total). References into other workbooks are left alone.
 */
std::string renameSheetInFormula(std::string_view formula, std::string_view oldName,
                                 std::string_view newName);

// The sheet name as it is written in front of "!": 'REPORT (2)', 'It''s', '2024', 'A1', or the
// plain name when it consists of letters, digits and "_" only and cannot be read as a cell.
std::string quoteSheetName(std::string_view name);

}  // namespace sw::formula
