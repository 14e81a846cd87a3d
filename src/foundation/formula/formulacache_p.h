// SPDX-License-Identifier: MIT
#pragma once

// Running totals of columns and indexes of lookup ranges, kept in an EvaluationCache.

#include <cmath>

#include "formula/formulaeval_p.h"

namespace sw::formula {

// What SUM, COUNT, COUNTA, AVERAGE, MIN and MAX need of the non-empty cells of a range, summed
// top to bottom (so that the sum is the very one a walk over the cells gives).
struct ColumnTotals {
    double sum = 0, min = INFINITY, max = -INFINITY;
    double count = 0;   // numbers
    double countA = 0;  // non-empty cells
    bool unknown = false;
    bool boolean = false;
    int errorKinds = 0;  // 0, 1, or 2 for several
    ErrorKind error = ErrorKind::Value;
};

// The totals of a one-column area, when the cache serves them: the second time a column is read
// from the same top row and every time after. False: read the cells.
bool cachedColumnTotals(const CellSource& src, const Area& area, ColumnTotals* out);

// The position (from 0) of the first cell of a row or column that equals `want` (a number, text
// without wildcards or boolean, exactly as VLOOKUP(..., FALSE) matches), or -1; throws NoValue
// where a walk would meet a cell without a value first. False: not served, walk the cells.
bool cachedExactPosition(const CellSource& src, const Area& line, bool vertical, const Value& want,
                         int* position);

}  // namespace sw::formula
