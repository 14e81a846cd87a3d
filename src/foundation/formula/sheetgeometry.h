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
inline void appendColumnName(std::string& out, int column);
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
[[nodiscard]] inline std::size_t readCellCorner(std::string_view text, std::size_t pos,
                                                CellRef* out);

// "C7" for row 7, column 3; empty when the cell is off the sheet.
std::string cellAddress(int row, int column);

// Inline: the formula tokenizers read and write a corner for every reference of every formula,
// and a row insertion rewrites them all.
inline void appendColumnName(std::string& out, int column)
{
    char buffer[8];  // enough for any int
    int length = 0;
    while (column > 0) {
        buffer[length++] = char('A' + (column - 1) % 26);
        column = (column - 1) / 26;
    }
    while (length > 0)
        out.push_back(buffer[--length]);
}

namespace detail {
inline bool isA1Digit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isA1Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline int a1LetterValue(char c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 1 : c - 'A' + 1;
}
}  // namespace detail

inline std::size_t readCellCorner(std::string_view s, std::size_t pos, CellRef* out)
{
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t n = s.size();
    std::size_t i = pos;
    const bool dollarFirst = i < n && s[i] == '$';
    if (dollarFirst)
        ++i;

    int column = 0;
    const std::size_t lettersStart = i;
    while (i < n && detail::isA1Letter(s[i])) {
        if (i - lettersStart == 3)
            return npos;
        column = column * 26 + detail::a1LetterValue(s[i]);
        ++i;
    }
    const bool haveColumn = i > lettersStart;
    if (haveColumn && column > kMaxColumn)
        return npos;

    bool dollarRow = false;
    if (haveColumn && i < n && s[i] == '$') {
        dollarRow = true;
        ++i;
    }

    int row = 0;
    const std::size_t digitsStart = i;
    while (i < n && detail::isA1Digit(s[i])) {
        row = row * 10 + (s[i] - '0');
        if (row > kMaxRow)
            return npos;
        ++i;
    }
    const bool haveRow = i > digitsStart;
    if (haveRow && row == 0)
        return npos;

    CellRef corner;
    if (haveColumn && haveRow)
        corner = CellRef{row, column, dollarRow, dollarFirst};
    else if (haveColumn && !dollarRow)
        corner = CellRef{0, column, false, dollarFirst};
    else if (haveRow)
        corner = CellRef{row, 0, dollarFirst, false};
    else
        return npos;
    if (out)
        *out = corner;
    return i;
}

}  // namespace sw::formula
