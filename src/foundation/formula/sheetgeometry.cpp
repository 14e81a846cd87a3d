// SPDX-License-Identifier: MIT
#include "sheetgeometry.h"

#include <charconv>

namespace sw::formula {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int letterValue(char c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 1 : c - 'A' + 1;
}

}  // namespace

void appendColumnName(std::string& out, int column)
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

std::string columnName(int column)
{
    std::string name;
    if (column >= 1 && column <= kMaxColumn)
        appendColumnName(name, column);
    return name;
}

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

std::size_t readCellCorner(std::string_view s, std::size_t pos, CellRef* out)
{
    constexpr std::size_t npos = std::string_view::npos;
    const std::size_t n = s.size();
    std::size_t i = pos;
    const bool dollarFirst = i < n && s[i] == '$';
    if (dollarFirst)
        ++i;

    int column = 0;
    const std::size_t lettersStart = i;
    while (i < n && isLetter(s[i])) {
        if (i - lettersStart == 3)
            return npos;
        column = column * 26 + letterValue(s[i]);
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
    while (i < n && isDigit(s[i])) {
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

std::string cellAddress(int row, int column)
{
    std::string address;
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
        return address;
    appendColumnName(address, column);
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, row);
    address.append(buffer, result.ptr);
    return address;
}

}  // namespace sw::formula
