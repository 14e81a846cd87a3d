// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/numberformat.h"
#include "workbook/workbookdocument_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// cells

Row* WorkbookDocument::Private::row(Sheet& s, int r, bool create)
{
    // Rows are kept sorted by number; rowHint remembers the last row used, so sequential writes
    // skip the binary search.
    auto& rows = s.rows;
    // reports write row after row: the row last used or the one after it is the likely one
    const size_t hint = s.rowHint;
    // Example: with rows 1 to 5 and rowHint 2 (row 3), row 3 is found by the first test and row 4
    // by the second, which moves the hint to 3.
    if (hint < rows.size() && rows[hint].r == r)
        return &rows[hint];
    if (hint + 1 < rows.size() && rows[hint + 1].r == r)
        return &rows[s.rowHint = hint + 1];
    // A row past the last one is appended without a search; being a deque, the rows already there
    // do not move.
    if (rows.empty() || rows.back().r < r) {
        if (!create)
            return nullptr;
        rows.push_back(Row{r, {}, {}});
        s.rowHint = rows.size() - 1;
        return &rows.back();
    }
    // Otherwise a binary search finds the row or the place where inserting it keeps the order.
    auto it =
        std::lower_bound(rows.begin(), rows.end(), r, [](const Row& a, int v) { return a.r < v; });
    if (it == rows.end() || it->r != r) {
        if (!create)
            return nullptr;
        it = rows.insert(it, Row{r, {}, {}});
    }
    s.rowHint = size_t(it - rows.begin());
    return &*it;
}

Cell* WorkbookDocument::Private::cell(Sheet& s, int r, int c, bool create)
{
    Row* rw = row(s, r, create);
    if (!rw)
        return nullptr;
    auto& cells = rw->cells;
    // maxCol is raised on every create call, even when the cell already exists.
    if (create)
        s.maxCol = std::max(s.maxCol, c);
    // Cells are kept sorted by column; writing left to right appends without a search.
    if (cells.empty() || cells.back().col < c) {
        if (!create)
            return nullptr;
        Cell n{};
        n.col = c;
        n.kind = CellKind::Blank;
        cells.push_back(n);
        return &cells.back();
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), c,
                               [](const Cell& a, int v) { return a.col < v; });
    if (it != cells.end() && it->col == c)
        return &*it;
    if (!create)
        return nullptr;
    Cell n{};
    n.col = c;
    n.kind = CellKind::Blank;
    return &*cells.insert(it, n);
}

// findCell neither creates nor moves any hint, so it can work on a const sheet; both lookups are
// binary searches.
const Cell* WorkbookDocument::Private::findCell(const Sheet& s, int r, int c) const
{
    auto it = std::lower_bound(s.rows.begin(), s.rows.end(), r,
                               [](const Row& a, int v) { return a.r < v; });
    if (it == s.rows.end() || it->r != r)
        return nullptr;
    auto ct = std::lower_bound(it->cells.begin(), it->cells.end(), c,
                               [](const Cell& a, int v) { return a.col < v; });
    if (ct == it->cells.end() || ct->col != c)
        return nullptr;
    return &*ct;
}

std::string WorkbookDocument::Private::shownText(const Cell& c, const Sheet& s) const
{
    switch (c.kind) {
    case CellKind::Blank: return {};
    case CellKind::Number: return formatNumber(c.num, styles.numberFormat(c.style), date1904);
    case CellKind::String:
    case CellKind::Error: return std::string(sst.text(c.str));
    case CellKind::Boolean: return c.num != 0 ? "TRUE" : "FALSE";
    case CellKind::Formula: {
        // computeCell brings the formula's cached result up to date before it is read.
        computeCell(s, c);
        const Formula& f = s.formulas[size_t(c.formula)];
        switch (cachedKind(f)) {
        case CellKind::Number:
            return formatNumber(f.cachedNum, styles.numberFormat(c.style), date1904);
        case CellKind::Boolean: return f.cachedNum != 0 ? "TRUE" : "FALSE";
        case CellKind::String:
        case CellKind::Error: return f.cachedText;
        default: return {};
        }
    }
    }
    return {};
}

// The Formula entry stays in s.formulas, only marked dead, so the indices other cells hold stay
// valid.
void WorkbookDocument::Private::dropFormula(Sheet& s, Cell& c)
{
    // the formula index shares its bytes with the value: only a formula cell has one to drop
    if (c.kind != CellKind::Formula)
        return;
    if (c.formula >= 0)
        s.formulas[size_t(c.formula)].live = false;
    // num set to 0 clears all eight bytes of the union, so no stale formula index remains.
    c.kind = CellKind::Blank;
    c.num = 0;
}

}  // namespace sw::xl
