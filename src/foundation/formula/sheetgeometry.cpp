// SPDX-License-Identifier: MIT
#include "formula/sheetgeometry.h"

#include <charconv>

namespace sw::formula {

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int letterValue(char c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 1 : c - 'A' + 1;
}

}  // namespace

std::string columnName(int column)
{
    std::string name;
    // appendColumnName keeps writing letters past XFD, so the range is checked here to give an
    // empty name instead.
    if (column >= 1 && column <= kMaxColumn)
        appendColumnName(name, column);
    return name;
}

// Letters are read as base 26 with digits 1 to 26, so "AB" gives 1*26+2 = 28; the three-letter cap
// keeps the value at most 18278 ("ZZZ") before the kMaxColumn check turns "XFE" and beyond into 0.
int columnNumber(std::string_view letters)
{
    if (letters.empty() || letters.size() > 3)
        return 0;
    int column = 0;
    for (char c : letters) {
        if (!isLetter(c))
            return 0;
        column = column * 26 + letterValue(c);
    }
    return column <= kMaxColumn ? column : 0;
}

std::string cellAddress(int row, int column)
{
    std::string address;
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
        return address;
    appendColumnName(address, column);
    // A row that passes the check above has at most seven digits, so eight chars are enough;
    // to_chars writes no terminator, hence the append up to result.ptr.
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, row);
    address.append(buffer, result.ptr);
    return address;
}

}  // namespace sw::formula
