// SPDX-License-Identifier: MIT
#pragma once

// The model's names for the reference rewriting of the formula library.

#include <string>

#include "formula/formularefs.h"

namespace sw::xl::detail {

// Each of these four wrappers passes its arguments unchanged to the formula library and returns
// the library's string. Nothing is checked, cached or adjusted here, so behaviour on empty
// formulas, zero counts or unknown sheet names is whatever the library does.
inline std::string shiftFormula(const std::string& formula, const std::string& formulaSheet,
                                const std::string& targetSheet, int row, int count)
{
    return sw::formula::shiftForRowInsert(formula, formulaSheet, targetSheet, row, count);
}
inline std::string shiftRangeList(const std::string& rangeList, int row, int count)
{
    return sw::formula::shiftRangeListForRowInsert(rangeList, row, count);
}
inline std::string translateFormula(const std::string& formula, int rowDelta, int colDelta)
{
    return sw::formula::translateForCopy(formula, rowDelta, colDelta);
}
inline std::string renameSheet(const std::string& formula, const std::string& oldName,
                               const std::string& newName)
{
    return sw::formula::renameSheetInFormula(formula, oldName, newName);
}

}  // namespace sw::xl::detail
