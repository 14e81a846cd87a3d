// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

WorkbookDocument::Status WorkbookDocument::insertRows(int id, int row, int count)
{
    SW_SHEET_OR_FAIL(s, id)
    if (row < 1 || row > kMaxRows || count < 1) {
        d->error = QStringLiteral("cannot insert %1 rows at row %2").arg(count).arg(row);
        return Status::BadArgument;
    }
    // Rows are sorted by r, so the last row is the only one that can be pushed past kMaxRows. When
    // it lies above `row` it does not move at all, and the insert is allowed.
    if (!s->rows.empty() && s->rows.back().r >= row && s->rows.back().r + count > kMaxRows) {
        d->error = QStringLiteral("rows would move off the end of sheet %1").arg(fromUtf8(s->name));
        return Status::BadArgument;
    }
    // The first stored row numbered `row` or more. It and every row after it move down by `count`,
    // which keeps the order sorted.
    auto it = std::lower_bound(s->rows.begin(), s->rows.end(), row,
                               [](const Row& a, int v) { return a.r < v; });
    const size_t at = size_t(it - s->rows.begin());
    for (auto jt = it; jt != s->rows.end(); ++jt)
        jt->r += count;
    // the new rows take the format of the row above, as in a spreadsheet program
    if (at > 0 && s->rows[at - 1].r == row - 1) {
        const Row& above = s->rows[at - 1];
        std::vector<Row> fresh;
        for (int k = 0; k < count; ++k) {
            Row r;
            r.r = row + k;
            r.attrs = above.attrs;
            for (const Cell& c : above.cells) {
                if (!c.style)
                    continue;
                Cell n{};
                n.col = c.col;
                n.style = c.style;
                n.kind = CellKind::Blank;
                r.cells.push_back(n);
            }
            if (!r.cells.empty() || r.attrs)
                fresh.push_back(std::move(r));
        }
        if (!fresh
                 .empty())  // libstdc++ self-moves rows on an empty mid-deque insert, emptying them
            s->rows.insert(s->rows.begin() + std::ptrdiff_t(at),
                           std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
    }
    d->cellsChanged();
    // Only the row position of each live formula at or below the insert point moves here.
    for (Formula& f : s->formulas)
        if (f.live && f.row >= row)
            f.row += count;
    d->rowsInserted(*s, row, count);
    return Status::Ok;
}

}  // namespace sw::xl
