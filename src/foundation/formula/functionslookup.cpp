// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>

#include "formula/formulacache_p.h"
#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- logic -------------------------------------------------------------------------------

Operand fnIf(Args& a)
{
    // An error in the condition is passed on as it stands; a text condition gives #VALUE!, even
    // where toBool could read it.
    const Value c = a.val(0);
    if (c.kind == Kind::Error)
        return ret(c);
    const Value b = Evaluator::toBool(c);
    if (b.kind == Kind::Error || (c.kind == Kind::Text))
        return err(ErrorKind::Value);
    // Argument 1 is the branch taken when the condition holds, argument 2 when it fails.
    const int k = b.number != 0 ? 1 : 2;
    // A branch that was not written at all gives FALSE: IF(FALSE,1) has count 2, so k = 2 is out
    // of range.
    if (k >= a.count())
        return ret(Value::boolean(false));
    // A branch written but left empty, as in IF(TRUE,,1), gives 0 instead.
    if (a.missing(k))
        return num(0);
    // The branch goes back as an operand, so a reference stays a reference for the caller.
    return a.op(k);
}

Operand fnIfError(Args& a)
{
    // Any error kind selects the fallback; a fallback written but left empty gives 0, and an empty
    // value gives 0 in place of blank.
    const Value v = a.val(0);
    if (v.kind == Kind::Error)
        return a.missing(1) ? num(0) : a.op(1);
    return ret(v.kind == Kind::Empty ? Value::num(0) : v);
}

Operand fnIfNa(Args& a)
{
    const Value v = a.val(0);
    // Only #N/A selects the fallback; other errors are returned unchanged.
    if (v.kind == Kind::Error && v.error == ErrorKind::NA)
        return a.missing(1) ? num(0) : a.op(1);
    return ret(v.kind == Kind::Empty ? Value::num(0) : v);
}
// Scalar arguments are strict: an error is returned, text gives #VALUE! and an empty value is
// skipped. Ranges are walked with forEach, ignoring their texts and empty cells. `any` records
// whether at least one number or boolean was seen; if none was, the answer is #VALUE!.
Operand logicalCall(Args& a, Logic logic)
{
    // And starts from true, its neutral value; Or and Xor start from false. For Xor each true
    // flips the result: XOR(TRUE,TRUE,FALSE) goes false, true, false, false.
    bool any = false, result = logic == Logic::And;
    const auto take = [&](bool b) {
        result = logic == Logic::And  ? (result && b)
                 : logic == Logic::Or ? (result || b)
                                      : result != b;
    };
    for (int k = 0; k < a.count(); ++k) {
        const Operand o = a.op(k);
        if (o.type == Operand::Type::Scalar) {
            const Value& v = o.v;
            if (v.kind == Kind::Error)
                return ret(v);
            if (v.kind == Kind::Text)
                return err(ErrorKind::Value);
            if (v.kind == Kind::Empty)
                continue;
            any = true;
            take(v.number != 0);
            continue;
        }
        // The error is kept in outer variables because returning false from the callback only ends
        // the walk, not this function.
        Value error;
        bool failed = false;
        a.ev.forEach(o, [&](int, int, const CellView& v) {
            if (v.kind == Kind::Unknown)
                throw NoValue{"a cell without a known value"};
            if (v.kind == Kind::Error) {
                error = Value::err(v.error);
                failed = true;
                return false;
            }
            if (v.kind == Kind::Number || v.kind == Kind::Boolean) {
                any = true;
                take(v.number != 0);
            }
            return true;
        });
        if (failed)
            return ret(error);
    }
    if (!any)
        return err(ErrorKind::Value);
    return ret(Value::boolean(result));
}

Operand fnAnd(Args& a)
{
    return logicalCall(a, Logic::And);
}
Operand fnOr(Args& a)
{
    return logicalCall(a, Logic::Or);
}
// Text gives #VALUE!; a value toBool cannot read comes back as its error; otherwise the answer is
// true exactly when the value reads as zero.
Operand fnNot(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Text)
        return err(ErrorKind::Value);
    const Value b = Evaluator::toBool(v);
    if (b.kind == Kind::Error)
        return ret(b);
    return ret(Value::boolean(b.number == 0));
}
Operand fnTrue(Args&)
{
    return ret(Value::boolean(true));
}
Operand fnFalse(Args&)
{
    return ret(Value::boolean(false));
}
// ---- lookup ------------------------------------------------------------------------------

namespace {

// Whether the lookup value meets the cell for an exact match.
bool exactMatch(const Value& want, const std::u32string& folded, bool wildcard, const CellView& cv)
{
    // For a text lookup, only text cells can match. Without wildcards the cheap ASCII comparison
    // is tried first, and its answer is used when it reports that both sides are ASCII; otherwise
    // both sides are compared after full case folding. For other kinds, numbers and booleans match
    // only cells of the same kind.
    if (cv.kind == Kind::Unknown)
        throw NoValue{"a cell without a known value"};
    if (want.kind == Kind::Text) {
        if (cv.kind != Kind::Text)
            return false;
        bool ascii = false;
        if (!wildcard) {
            const bool eq = asciiEqualFolded(cv.text, folded, &ascii);
            if (ascii)
                return eq;
        }
        const std::u32string t = foldCase(toUtf32(cv.text));
        return wildcard ? wildcardMatch(folded, t) : t == folded;
    }
    if (cv.kind != want.kind)
        return false;
    Value cell;
    cell.kind = cv.kind;
    cell.number = cv.number;
    return Evaluator::compare(cell, want) == 0;
}

// The position (from 0) of the value in a row or column of cells, or -1. `approximate` 1: the
// last of the sorted values not above it; -1: the last not below it (descending).
int lookupPosition(Evaluator& ev, const Area& line, bool vertical, const Value& want,
                   int approximate)
{
    // An empty lookup value is left unanswered. The folded text is computed once here, not once
    // for every cell.
    if (want.kind == Kind::Empty)
        throw NoValue{"looking up an empty value"};
    const std::u32string folded =
        want.kind == Kind::Text ? foldCase(toUtf32(want.text)) : std::u32string();
    const bool wildcard = want.kind == Kind::Text && hasWildcards(want.text);
    if (wildcard && approximate == 0)
        requirePlainTildes(want.text);
    // found stays -1 when no cell qualifies.
    int found = -1;
    // many exact lookups over one range: one index instead of a walk each
    if (approximate == 0 && !wildcard && cachedExactPosition(ev.src, line, vertical, want, &found))
        return found;
    ev.src.cells(line, [&](int r, int c, const CellView& cv) {
        // Positions count from the start of the searched line, not from the sheet.
        const int pos = vertical ? r - line.top : c - line.left;
        // An exact search stops at the first match, so the earliest equal cell wins.
        if (approximate == 0) {
            if (exactMatch(want, folded, wildcard, cv)) {
                found = pos;
                return false;
            }
            return true;
        }
        // Approximate search: each cell of the wanted kind that is not past the value moves found
        // forward, and the first cell past it ends the walk. Looking for 4 in 1, 3, 5 sets found
        // to 0, then 1, then stops at 5, so the answer is 1.
        if (cv.kind == Kind::Unknown)
            throw NoValue{"a cell without a known value"};
        if (cv.kind != want.kind)
            return true;  // values of another type are passed over
        Value cell;
        cell.kind = cv.kind;
        cell.number = cv.number;
        // The text is copied too, since compare needs it when both values are texts.
        cell.text = std::string(cv.text);
        const int cmp = Evaluator::compare(cell, want);
        if (approximate > 0 ? cmp <= 0 : cmp >= 0) {
            found = pos;
            return true;
        }
        return false;  // sorted: nothing further can match
    });
    return found;
}

// Only the first column (VLOOKUP) or first row (HLOOKUP) is searched, and the index picks the
// column or row the answer is read from.
Operand tableLookup(Args& a, bool vertical)
{
    const Value want = a.val(0);
    if (want.kind == Kind::Error)
        return ret(want);
    const Area table = reference(a, 1);
    const double indexArg = number(a, 2);
    // A fourth argument that is absent means approximate, but one written and left empty means
    // exact: VLOOKUP(x,t,2) is approximate while VLOOKUP(x,t,2,) is not.
    const bool approximate = a.missing(3) ? a.count() < 4 : boolean(a, 3);
    // width counts columns for VLOOKUP and rows for HLOOKUP, the range the index must fall in.
    const int width = vertical ? table.right - table.left + 1 : table.bottom - table.top + 1;
    // An index below 1 after cutting off its fraction gives #VALUE!; one beyond the table is left
    // unanswered.
    if (std::trunc(indexArg) < 1)
        return err(ErrorKind::Value);
    const auto index = integerWithin(indexArg, 1, width);
    if (!index)
        throw NoValue{"a column beyond the table, which programs report differently"};
    Area line = table;
    if (vertical)
        line.right = line.left;
    else
        line.bottom = line.top;
    const int pos = lookupPosition(a.ev, line, vertical, want, approximate ? 1 : 0);
    if (pos < 0)
        return err(ErrorKind::NA);
    // A vertical match at pos 4 with index 3 in a table whose top is row 2 reads row 2 + 4 = 6, in
    // column left + 2.
    const int row = vertical ? table.top + pos : table.top + int(*index) - 1;
    const int col = vertical ? table.left + int(*index) - 1 : table.left + pos;
    Value v = a.ev.cellValue(table.sheet, row, col);
    // An empty answer cell gives 0.
    return ret(v.kind == Kind::Empty ? Value::num(0) : v);
}

}  // namespace

Operand fnVLookup(Args& a)
{
    return tableLookup(a, true);
}
Operand fnHLookup(Args& a)
{
    return tableLookup(a, false);
}

// The range must be a single row or column, or the answer is #N/A; a single cell counts as a
// column. A match type above 0 searches ascending, below 0 descending, and 0 exactly. The position
// returned counts from 1.
Operand fnMatch(Args& a)
{
    const Value want = a.val(0);
    if (want.kind == Kind::Error)
        return ret(want);
    const Area line = reference(a, 1);
    const bool vertical = line.left == line.right;
    if (!vertical && line.top != line.bottom)
        return err(ErrorKind::NA);
    const double type = numberOr(a, 2, 1);
    const int pos = lookupPosition(a.ev, line, vertical, want, type > 0 ? 1 : type < 0 ? -1 : 0);
    if (pos < 0)
        return err(ErrorKind::NA);
    return num(pos + 1);
}

// LOOKUP(value, vector, [result vector]): the last value of a sorted row or column not above
// the value; the result from the same position of the result vector, or, without one, from the
// last row or column of the range.
Operand fnLookup(Args& a)
{
    // With two arguments the range is searched along its longer side, a square one down its first
    // column, and the answer is read from its last column or last row. With three, the search
    // range must be a row or column, and the result vector may not be a block.
    const Value want = a.val(0);
    if (want.kind == Kind::Error)
        return ret(want);
    const Area range = reference(a, 1);
    const int h = range.bottom - range.top + 1, w = range.right - range.left + 1;
    Area line = range, result = range;
    bool vertical = true;
    if (a.count() < 3) {
        vertical = h >= w;
        if (vertical) {
            line.right = line.left;
            result.left = result.right;
        } else {
            line.bottom = line.top;
            result.top = result.bottom;
        }
    } else {
        if (h > 1 && w > 1)
            throw NoValue{"LOOKUP in a block, which programs read differently"};
        // A single cell counts as a column.
        vertical = w == 1;
        result = reference(a, 2);
        if (result.bottom > result.top && result.right > result.left)
            throw NoValue{"LOOKUP with a block as its result"};
    }
    const int pos = lookupPosition(a.ev, line, vertical, want, 1);
    if (pos < 0)
        return err(ErrorKind::NA);
    // the result vector runs its own way, a column or a row
    const bool down = a.count() < 3 ? vertical : result.left == result.right;
    // A result vector of a single cell counts as running down.
    const int row = down ? result.top + pos : result.top;
    const int col = down ? result.left : result.left + pos;
    // A match past the end of a shorter result vector is left unanswered.
    if (row > result.bottom || col > result.right)
        throw NoValue{"a position beyond the result vector, which programs report differently"};
    Value v = a.ev.cellValue(result.sheet, row, col);
    return ret(v.kind == Kind::Empty ? Value::num(0) : v);
}

// Only a reference is accepted, and a reference comes back, so the result can be used as a range.
// A row or column index of 0 keeps the whole column or row: INDEX(A1:C3,0,2) is B1:B3.
Operand fnIndex(Args& a)
{
    const Operand o = a.op(0);
    if (o.isError())
        return o;
    if (o.type != Operand::Type::Ref)
        throw NoValue{"INDEX of a value"};
    const Area t = o.area;
    const int h = t.bottom - t.top + 1, w = t.right - t.left + 1;
    double r = numberOr(a, 1, 0), c = numberOr(a, 2, 0);
    if (a.count() > 3)
        throw NoValue{"INDEX over several areas"};
    // For one row with a single index the index selects a column: INDEX(A1:E1,3) gives C1. A
    // single column keeps it as the row index.
    if (a.count() <= 2 && h == 1 && w > 1) {  // one row: the single index counts columns
        c = r;
        r = 0;
    }
    if (std::trunc(r) < 0 || std::trunc(c) < 0)
        return err(ErrorKind::Value);
    // Indexes are checked against 0..h and 0..w; values past the range are left unanswered.
    const auto ri = integerWithin(r, 0, h), ci = integerWithin(c, 0, w);
    if (!ri || !ci)
        throw NoValue{"a position beyond the range, which programs report differently"};
    Area out = t;
    if (*ri > 0)
        out.top = out.bottom = t.top + int(*ri) - 1;
    if (*ci > 0)
        out.left = out.right = t.left + int(*ci) - 1;
    // With a single index, a range of several rows and columns gives #REF!, as in INDEX(A1:C3,2).
    if (a.count() <= 2 && w > 1 && h > 1 && *ri > 0)
        return err(ErrorKind::Ref);  // a two-dimensional range needs both
    return Operand::reference(out);
}

// The index must name one of the choices, 1..count-1, or the answer is #VALUE!. A choice written
// but left empty gives 0, and a chosen reference is returned as a reference.
Operand fnChoose(Args& a)
{
    const auto i = integerWithin(number(a, 0), 1, a.count() - 1);
    if (!i)
        return err(ErrorKind::Value);
    if (a.missing(int(*i)))
        return num(0);
    return a.op(int(*i));
}

// With no argument the answer is the evaluator's current row; with one, the top row of the
// reference.
Operand fnRow(Args& a)
{
    if (a.missing(0))
        return num(a.ev.m_row);
    return num(reference(a, 0).top);
}
Operand fnColumn(Args& a)
{
    // With no argument the answer is the evaluator's current column; with one, the left column of
    // the reference.
    if (a.missing(0))
        return num(a.ev.m_col);
    return num(reference(a, 0).left);
}
// A reference gives its height and an error passes through; any other value counts as 1 row.
Operand fnRows(Args& a)
{
    const Operand o = a.op(0);
    if (o.type == Operand::Type::Ref)
        return num(o.area.bottom - o.area.top + 1);
    if (o.isError())
        return o;
    return num(1);
}
Operand fnColumns(Args& a)
{
    const Operand o = a.op(0);
    if (o.type == Operand::Type::Ref)
        return num(o.area.right - o.area.left + 1);
    if (o.isError())
        return o;
    return num(1);
}

// ---- information -------------------------------------------------------------------------

Operand fnIsBlank(Args& a)
{
    // Only a reference can be blank: its scalar value must be empty. A value written in the
    // formula is never blank.
    const Operand o = a.op(0);
    if (o.type == Operand::Type::Ref)
        return ret(Value::boolean(a.ev.scalar(o).kind == Kind::Empty));
    return ret(Value::boolean(false));
}
namespace {

Operand isKind(Args& a, Kind k)
{
    // The argument is taken as a value, so a reference is tested on the value it yields.
    const Value v = a.val(0);
    return ret(Value::boolean(v.kind == k));
}

}  // namespace

Operand fnIsNumber(Args& a)
{
    return isKind(a, Kind::Number);
}
Operand fnIsText(Args& a)
{
    return isKind(a, Kind::Text);
}
Operand fnIsError(Args& a)
{
    return isKind(a, Kind::Error);
}
Operand fnIsNa(Args& a)
{
    const Value v = a.val(0);
    return ret(Value::boolean(v.kind == Kind::Error && v.error == ErrorKind::NA));
}
Operand fnNa(Args&)
{
    return err(ErrorKind::NA);
}

}  // namespace sw::formula::functions
