// SPDX-License-Identifier: MIT
#pragma once

// The model keeps formulas as UTF-8; the formula library works on QString. These wrappers
// convert at the boundary, and only for the few formulas a template holds.

#include <QString>
#include <string>

#include "formularefs.h"

namespace sw::xl::detail {

inline QString q(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::string u(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

inline std::string shiftFormula(const std::string& formula, const std::string& formulaSheet,
                                const std::string& targetSheet, int row, int count)
{
    return u(sw::formula::shiftForRowInsert(q(formula), q(formulaSheet), q(targetSheet), row, count));
}
inline std::string shiftRangeList(const std::string& rangeList, int row, int count)
{
    return u(sw::formula::shiftRangeListForRowInsert(q(rangeList), row, count));
}
inline std::string translateFormula(const std::string& formula, int rowDelta, int colDelta)
{
    return u(sw::formula::translateForCopy(q(formula), rowDelta, colDelta));
}
inline std::string renameSheet(const std::string& formula, const std::string& oldName, const std::string& newName)
{
    return u(sw::formula::renameSheetInFormula(q(formula), q(oldName), q(newName)));
}
inline std::string quotedSheet(const std::string& name)
{
    return u(sw::formula::quoteSheetName(q(name)));
}

}  // namespace sw::xl::detail
