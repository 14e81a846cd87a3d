// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/*
 * The shape of a sheet and the A1 notation that names its cells, in one place for the formula
 * library, the workbook engine and the windows that show column letters. Sheets have rows
 * 1..1048576 and columns 1..16384 ("A".."XFD").
 */
namespace sw::formula {

inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxColumn = 16384;

// Column letters: 1 -> "A", 26 -> "Z", 27 -> "AA", 702 -> "ZZ", 703 -> "AAA", 16384 -> "XFD".
// Empty for a column outside 1..16384.
std::string columnName(int column);
// The same, appended to `out`. The letters follow the same rule past XFD ("XFE" for 16385), so
// that a writer shows a column number as it is; nothing is appended for a column below 1.
void appendColumnName(std::string& out, int column);
// The reverse, case-insensitive; 0 when the text is not 1 to 3 letters naming a column up to XFD.
int columnNumber(std::string_view letters);

// A cell, or one corner of a range, as A1 text writes it. A part that the text leaves out is 0:
// "B" (a whole column) has row 0, "7" (a whole row) has column 0.
struct CellRef {
    int row = 0;
    int column = 0;
    bool absRow = false;
    bool absColumn = false;

    friend bool operator==(const CellRef&, const CellRef&) = default;
};

/*
 * Reads one corner of an A1 reference starting at `pos`: "[$]letters[$]digits" (a cell),
 * "[$]letters" (a column) or "[$]digits" (a row). Returns the position after it, with *out
 * filled in, or std::string_view::npos (and *out untouched) when no corner starts there: no
 * letters and no digits, a column past XFD (four letters or more), row 0, a row past 1048576,
 * or a "$" after the letters without a row. What may follow the corner is the caller's rule.
 */
[[nodiscard]] std::size_t readCellCorner(std::string_view text, std::size_t pos, CellRef* out);

// "C7" for row 7, column 3; empty when the cell is off the sheet.
std::string cellAddress(int row, int column);

}  // namespace sw::formula
