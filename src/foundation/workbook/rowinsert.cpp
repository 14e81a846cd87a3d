// SPDX-License-Identifier: MIT
#include "workbookdocument_p.h"

#include <algorithm>

#include "formulabridge_p.h"
#include "xmlutil_p.h"

namespace sw::xl {

namespace {

void shiftRange(CellRange& r, int row, int count)
{
    if (r.top >= row) {
        r.top = std::min(r.top + count, kMaxRows);
        r.bottom = std::min(r.bottom + count, kMaxRows);
    } else if (r.bottom >= row) {
        r.bottom = std::min(r.bottom + count, kMaxRows);
    }
}

}  // namespace

WorkbookDocument::Status WorkbookDocument::insertRows(int id, int row, int count)
{
    SW_SHEET_OR_FAIL(s, id)
    if (row < 1 || row > kMaxRows || count < 1) {
        d->error = QStringLiteral("cannot insert %1 rows at row %2").arg(count).arg(row);
        return Status::BadArgument;
    }
    if (!s->rows.empty() && s->rows.back().r >= row && s->rows.back().r + count > kMaxRows) {
        d->error = QStringLiteral("rows would move off the end of sheet %1").arg(fromUtf8(s->name));
        return Status::BadArgument;
    }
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
    d->recalc = true;
    for (Formula& f : s->formulas)
        if (f.live && f.row >= row)
            f.row += count;
    std::erase_if(s->merges,
                  [&](const CellRange& m) { return m.top >= row && m.top + count > kMaxRows; });
    for (CellRange& m : s->merges)
        shiftRange(m, row, count);
    // the selection keeps its address: after an insert it holds the new rows
    for (const auto& t : d->sheets) {
        const bool same = t.get() == s;
        for (Formula& f : t->formulas) {
            if (!f.live || (!same && !containsNoCase(f.text, s->name)))
                continue;
            std::string shifted = shiftFormula(f.text, t->name, s->name, row, count);
            if (shifted != f.text)
                f.text = std::move(shifted);
            if (same && !f.ref.empty())
                f.ref = shiftRangeList(f.ref, row, count);
        }
    }
    for (DefinedName& n : d->names) {
        if (!containsNoCase(n.formula, s->name))
            continue;
        const Sheet* scope = d->sheet(n.sheetId);
        n.formula =
            shiftFormula(n.formula, scope ? scope->name : std::string(), s->name, row, count);
    }
    d->shiftSheetXml(*s, row, count);
    d->shiftAnchors(*s, row, count);
    return Status::Ok;
}

}  // namespace sw::xl
