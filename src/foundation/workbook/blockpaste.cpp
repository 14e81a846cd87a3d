// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/formulabridge_p.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

WorkbookDocument::Status WorkbookDocument::pasteBlock(int sourceId, const CellRange& source,
                                                      int targetId, int row, int column)
{
    SW_SHEET_OR_FAIL(src, sourceId)
    SW_SHEET_OR_FAIL(dst, targetId)
    // whole rows and whole columns stand for the part of them in use
    CellRange r = source;
    // A source spanning all rows is cut to the last row held in src->rows (kept in ascending order
    // of r, as the lower_bound below needs), but never above its top; a sheet with no rows gives
    // one row.
    if (r.top == 1 && r.bottom == kMaxRows)
        r.bottom = std::max(r.top, src->rows.empty() ? 1 : int(src->rows.back().r));
    if (r.left == 1 && r.right == kMaxColumns)
        r.right = std::max(r.left, usedColumnCount(sourceId));
    // The shift from source to target: source top-left B2 pasted at D5 gives dr = 3, dc = 2,
    // applied below to cells, row attributes, merges, formula texts and formula ranges.
    const int dr = row - r.top, dc = column - r.left;
    // The fit is checked after whole rows and columns are trimmed, so a whole column pasted at row
    // 1 fits only as tall as its used part.
    if (!validCell(row, column) || row + r.rowCount() - 1 > kMaxRows ||
        column + r.columnCount() - 1 > kMaxColumns) {
        d->error =
            QStringLiteral("the block does not fit at row %1, column %2").arg(row).arg(column);
        return Status::BadArgument;
    }
    // Everything is copied out of the source before the destination is changed, so a paste inside
    // one sheet (sourceId equal to targetId) over an overlapping block still reads the original
    // cells.
    struct Item {
        int row;
        Cell cell;
        Formula formula;
    };
    std::vector<Item> items;
    std::vector<std::pair<int, uint32_t>> rowAttrs;
    auto it = std::lower_bound(src->rows.begin(), src->rows.end(), r.top,
                               [](const Row& a, int v) { return a.r < v; });
    for (; it != src->rows.end() && it->r <= r.bottom; ++it) {
        if (it->attrs)
            rowAttrs.emplace_back(it->r + dr, it->attrs);
        for (const Cell& c : it->cells) {
            if (c.col < r.left || c.col > r.right)
                continue;
            Item item{it->r + dr, c, {}};
            item.cell.col = c.col + dc;
            // Formulas sit in a per-sheet table indexed by the cell's formula field; a copy is
            // taken so the destination gets an entry of its own.
            if (c.kind == CellKind::Formula)
                item.formula = src->formulas[size_t(c.formula)];
            items.push_back(std::move(item));
        }
    }
    // Only merges lying wholly inside the source block go along; one that crosses its edge is left
    // behind.
    std::vector<CellRange> merges;
    for (const CellRange& m : src->merges)
        if (m.top >= r.top && m.bottom <= r.bottom && m.left >= r.left && m.right <= r.right)
            merges.push_back({m.top + dr, m.left + dc, m.bottom + dr, m.right + dc});

    // the destination block is replaced whole
    d->cellsChanged();
    const CellRange target{row, column, row + r.rowCount() - 1, column + r.columnCount() - 1};
    auto dt = std::lower_bound(dst->rows.begin(), dst->rows.end(), target.top,
                               [](const Row& a, int v) { return a.r < v; });
    for (; dt != dst->rows.end() && dt->r <= target.bottom; ++dt) {
        auto& cells = dt->cells;
        // Each destination cell inside the block goes through dropFormula before the erase below
        // removes it.
        for (Cell& c : cells)
            if (c.col >= target.left && c.col <= target.right)
                d->dropFormula(*dst, c);
        cells.erase(std::remove_if(cells.begin(), cells.end(),
                                   [&](const Cell& c) {
                                       return c.col >= target.left && c.col <= target.right;
                                   }),
                    cells.end());
    }
    for (Item& item : items) {
        // The copied cell overwrites the destination cell; its formula field still indexes the
        // source sheet's table until the formula branch below sets it.
        Cell* c = d->cell(*dst, item.row, item.cell.col, true);
        *c = item.cell;
        if (item.cell.kind == CellKind::Formula) {
            Formula f = std::move(item.formula);
            // The formula text is translated by the same shift as the cell, and its row and column
            // are set to the new position.
            f.text = translateFormula(f.text, dr, dc);
            f.row = item.row;
            f.col = item.cell.col;
            f.live = true;
            if (!f.ref.empty()) {
                CellRange fr;
                // A formula's range text is moved by the same shift; a text that does not parse as
                // a range stays as it was.
                if (parseRangeText(f.ref, &fr))
                    f.ref = rangeName({fr.top + dr, fr.left + dc, fr.bottom + dr, fr.right + dc});
            }
            // The formula is appended to the destination table, and the cell takes its index
            // there.
            c->formula = int(dst->formulas.size());
            dst->formulas.push_back(std::move(f));
        }
    }
    for (auto& [rowNo, attrs] : rowAttrs)
        d->row(*dst, rowNo, true)->attrs = attrs;
    // A destination merge is removed when it overlaps the target at all (the test is the negation
    // of lying fully above, below, left or right of it); the shifted source merges then take their
    // place.
    dst->merges.erase(std::remove_if(dst->merges.begin(), dst->merges.end(),
                                     [&](const CellRange& m) {
                                         return !(m.bottom < target.top || m.top > target.bottom ||
                                                  m.right < target.left || m.left > target.right);
                                     }),
                      dst->merges.end());
    dst->merges.insert(dst->merges.end(), merges.begin(), merges.end());
    // The source block's rules are passed on last, with the same shift.
    d->pasteRules(*src, r, *dst, dr, dc);
    return Status::Ok;
}

}  // namespace sw::xl
