// SPDX-License-Identifier: MIT
#pragma once

// Stand-in used only while the formula library is not part of the build: formulas keep their
// text unchanged. Removed once sw_formula is available.

#include <QString>

namespace sw::formula {

inline QString shiftForRowInsert(const QString& f, const QString&, const QString&, int, int) { return f; }
inline QString shiftRangeListForRowInsert(const QString& r, int, int) { return r; }
inline QString translateForCopy(const QString& f, int, int) { return f; }
inline QString renameSheetInFormula(const QString& f, const QString&, const QString&) { return f; }
inline QString quoteSheetName(const QString& n) { return n; }

}  // namespace sw::formula
