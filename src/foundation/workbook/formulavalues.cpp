// SPDX-License-Identifier: MIT
#include <algorithm>

#include "formula/formulaeval.h"
#include "workbook/numberformat.h"
#include "workbook/workbookdocument_p.h"

namespace sw::xl {

namespace fx = sw::formula;

namespace {

bool hiddenRow(std::string_view attrs)
{
    return attrs.find("hidden=\"1\"") != std::string_view::npos ||
           attrs.find("hidden=\"true\"") != std::string_view::npos;
}

// The first row of the sheet numbered r or more. Formulas are computed row by row, each
// reading its neighbours: the row read last, or the one after it, is the likely answer, and
// saves a search through a long sheet.
std::deque<Row>::const_iterator rowFrom(const Sheet& s, int r)
{
    const std::deque<Row>& rows = s.rows;
    const size_t n = rows.size();
    for (size_t h : {s.readHint, s.readHint + 1}) {
        if (h < n && rows[h].r >= r && (h == 0 || rows[h - 1].r < r)) {
            s.readHint = h;
            return rows.begin() + std::ptrdiff_t(h);
        }
    }
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), r, [](const Row& x, int v) { return x.r < v; });
    s.readHint = it == rows.end() ? 0 : size_t(it - rows.begin());
    return it;
}

const Cell* cellAt(const Sheet& s, int r, int c)
{
    const auto row = rowFrom(s, r);
    if (row == s.rows.end() || row->r != r)
        return nullptr;
    const auto it = std::lower_bound(row->cells.begin(), row->cells.end(), c,
                                     [](const Cell& x, int v) { return x.col < v; });
    return it != row->cells.end() && it->col == c ? &*it : nullptr;
}

// SUBTOTAL leaves out the cells of other subtotals; a text search is cheaper than a parse.
bool callsSubtotal(std::string_view formula)
{
    constexpr std::string_view name = "SUBTOTAL(";
    if (formula.size() < name.size())
        return false;
    for (size_t i = 0; i + name.size() <= formula.size(); ++i) {
        size_t k = 0;
        while (k < name.size() && (formula[i + k] & ~0x20) == (name[k] & ~0x20))
            ++k;
        if (k == name.size())
            return true;
    }
    return false;
}

// The document's cells as the evaluator reads them. Sheets are known by their id.
class DocumentCells final : public fx::CellSource {
public:
    explicit DocumentCells(WorkbookDocument::Private& d) : d(d) {}

    int sheetIndex(std::string_view name) const override { return d.sheetIdForFormula(name); }

    fx::CellView cell(int sheet, int row, int column) const override
    {
        const Sheet* s = d.sheet(sheet);
        const Cell* c = s ? cellAt(*s, row, column) : nullptr;
        return c ? view(*s, *c) : fx::CellView();
    }

    void cells(const fx::Area& area,
               const std::function<bool(int, int, const fx::CellView&)>& visit) const override
    {
        const Sheet* s = d.sheet(area.sheet);
        if (!s)
            return;
        for (auto row = rowFrom(*s, area.top); row != s->rows.end() && row->r <= area.bottom;
             ++row) {
            auto c = row->cells.begin();
            if (area.left > 1)
                c = std::lower_bound(row->cells.begin(), row->cells.end(), area.left,
                                     [](const Cell& x, int v) { return x.col < v; });
            for (; c != row->cells.end() && c->col <= area.right; ++c) {
                if (c->kind == CellKind::Blank)
                    continue;
                if (!visit(row->r, c->col, view(*s, *c)))
                    return;
            }
        }
    }

    int lastRow(int sheet) const override
    {
        const Sheet* s = d.sheet(sheet);
        return s && !s->rows.empty() ? s->rows.back().r : 0;
    }
    int lastColumn(int sheet) const override
    {
        const Sheet* s = d.sheet(sheet);
        return s ? s->maxCol : 0;
    }
    bool rowHidden(int sheet, int row) const override
    {
        const Sheet* s = d.sheet(sheet);
        if (!s)
            return false;
        auto it = std::lower_bound(s->rows.begin(), s->rows.end(), row,
                                   [](const Row& r, int v) { return r.r < v; });
        return it != s->rows.end() && it->r == row && it->attrs &&
               hiddenRow(d.rowAttributes.text(it->attrs));
    }
    const fx::Expression* definedName(std::string_view name, int sheet) const override
    {
        const DefinedName* n = d.definedNameFor(name, sheet);
        return n ? &d.parsedFormula(n->formula) : nullptr;
    }
    bool date1904() const override { return d.date1904; }
    fx::EvaluationCache* cache() const override
    {
        // what the cache holds was read from the cells of one generation
        if (d.cacheGeneration != d.generation) {
            d.evaluationCache.clear();
            d.cacheGeneration = d.generation;
        }
        return &d.evaluationCache;
    }
    std::string formatNumber(double value, std::string_view code) const override
    {
        return sw::xl::formatNumber(value, code, d.date1904);
    }

private:
    fx::CellView view(const Sheet& s, const Cell& c) const
    {
        fx::CellView v;
        switch (c.kind) {
        case CellKind::Blank: break;
        case CellKind::Number:
            v.kind = fx::Value::Kind::Number;
            v.number = c.num;
            break;
        case CellKind::Boolean:
            v.kind = fx::Value::Kind::Boolean;
            v.number = c.num != 0;
            break;
        case CellKind::String:
            v.kind = fx::Value::Kind::Text;
            v.text = d.sst.text(c.str);
            break;
        case CellKind::Error:
            v.kind = fx::errorFromText(d.sst.text(c.str), &v.error) ? fx::Value::Kind::Error
                                                                    : fx::Value::Kind::Unknown;
            break;
        case CellKind::Formula: {
            const Formula& f = s.formulas[size_t(c.formula)];
            if (f.valueGeneration != d.generation) {
                v.kind = fx::Value::Kind::Unknown;
                break;
            }
            v.subtotal = callsSubtotal(f.text);
            switch (f.cachedKind) {
            case CellKind::Number:
                v.kind = fx::Value::Kind::Number;
                v.number = f.cachedNum;
                break;
            case CellKind::Boolean:
                v.kind = fx::Value::Kind::Boolean;
                v.number = f.cachedNum != 0;
                break;
            case CellKind::String:
                v.kind = fx::Value::Kind::Text;
                v.text = f.cachedText;
                break;
            case CellKind::Error:
                v.kind = fx::errorFromText(f.cachedText, &v.error) ? fx::Value::Kind::Error
                                                                   : fx::Value::Kind::Unknown;
                break;
            default: v.kind = fx::Value::Kind::Unknown; break;
            }
            break;
        }
        }
        return v;
    }

    WorkbookDocument::Private& d;
};

}  // namespace

namespace {

// What a formula cannot have a value for, whatever its text says.
bool computableShape(const Formula& f)
{
    // array and data table formulas fill several cells; dynamic arrays carry a cell attribute
    return f.type.empty() && f.cellAttrs.empty();
}

}  // namespace

void WorkbookDocument::Private::computeFormula(Sheet& start, int startIndex)
{
    // A walk over the dependencies with a stack of its own: a chain of a million formulas, each
    // reading the one above, must not exhaust the call stack. A formula is computed once every
    // formula it reads is; one that is met again while its own dependencies are being walked
    // closes a circle, and every formula of the circle stays without a value.
    struct Entry {
        Sheet* sheet;
        int formula;
    };
    if (evaluationStopped())
        return;
    const uint32_t run = ++evalRun;
    int sinceCheck = 0;
    DocumentCells cells(*this);
    thread_local std::vector<Entry> stack;  // kept between calls: one allocation, not one a formula
    stack.clear();
    stack.push_back({&start, startIndex});

    const auto store = [&](Sheet& s, Formula& f) {
        f.valueGeneration = generation;
        f.cachedKind = CellKind::Blank;
        f.cachedText.clear();
        if (f.circular || !computableShape(f))
            return;
        const fx::Expression& e = parsedFormula(f.text);
        const fx::Result r = fx::evaluate(e, cells, s.id, f.row, f.col);
        if (!r.known)
            return;
        switch (r.value.kind) {
        case fx::Value::Kind::Number:
            f.cachedKind = CellKind::Number;
            f.cachedNum = r.value.number;
            break;
        case fx::Value::Kind::Boolean:
            f.cachedKind = CellKind::Boolean;
            f.cachedNum = r.value.number;
            break;
        case fx::Value::Kind::Text:
            f.cachedKind = CellKind::String;
            f.cachedText = r.value.text;
            break;
        case fx::Value::Kind::Error:
            f.cachedKind = CellKind::Error;
            f.cachedText = std::string(fx::errorText(r.value.error));
            break;
        default: break;
        }
    };

    // calls `use` for every formula cell in the area of sheet `s`; the area is first cut to
    // where the sheet has formulas at all, so that a total over a long list of values does not
    // walk the list twice
    const auto formulasIn = [&](Sheet& s, int top, int left, int bottom, int right,
                                const auto& use) {
        if (s.boxGeneration != generation) {
            CellRange box{kMaxRows + 1, kMaxColumns + 1, 0, 0};
            for (const Formula& g : s.formulas) {
                if (!g.live)
                    continue;
                box.top = std::min(box.top, g.row);
                box.bottom = std::max(box.bottom, g.row);
                box.left = std::min(box.left, g.col);
                box.right = std::max(box.right, g.col);
            }
            s.formulaBox = box;
            s.boxGeneration = generation;
        }
        top = std::max(top, s.formulaBox.top);
        bottom = std::min(bottom, s.formulaBox.bottom);
        left = std::max(left, s.formulaBox.left);
        right = std::min(right, s.formulaBox.right);
        if (top > bottom || left > right)
            return;
        if (right - left < 8) {
            // a narrow area column by column, from where every formula above is known to be
            // computed: SUM($A$1:A9) on every row of a list walks each cell once, not once a row
            if (s.computedGeneration != generation) {
                s.computedThrough.assign(size_t(s.formulaBox.right) + 1, 0);
                s.computedGeneration = generation;
            }
            for (int col = left; col <= right; ++col) {
                int& through = s.computedThrough[size_t(col)];
                bool allComputed = top <= through + 1;
                for (auto row = rowFrom(s, allComputed ? std::max(top, through + 1) : top);
                     row != s.rows.end() && row->r <= bottom; ++row) {
                    const auto c = std::lower_bound(row->cells.begin(), row->cells.end(), col,
                                                    [](const Cell& x, int v) { return x.col < v; });
                    if (c != row->cells.end() && c->col == col && c->kind == CellKind::Formula &&
                        s.formulas[size_t(c->formula)].valueGeneration != generation) {
                        if (allComputed)
                            through = row->r - 1;
                        allComputed = false;
                        use(s, c->formula);
                    }
                }
                if (allComputed)
                    through = std::max(through, bottom);
            }
            return;
        }
        for (auto row = rowFrom(s, top); row != s.rows.end() && row->r <= bottom; ++row) {
            auto c = row->cells.begin();
            if (left > 1)
                c = std::lower_bound(row->cells.begin(), row->cells.end(), left,
                                     [](const Cell& x, int v) { return x.col < v; });
            for (; c != row->cells.end() && c->col <= right; ++c)
                if (c->kind == CellKind::Formula)
                    use(s, c->formula);
        }
    };

    while (!stack.empty()) {
        // a long walk lets the caller stop it; what is not computed by then keeps no value
        if (++sinceCheck == 512) {
            sinceCheck = 0;
            if (evaluationStopped())
                break;
        }
        const Entry top = stack.back();
        Formula& f = top.sheet->formulas[size_t(top.formula)];
        if (f.valueGeneration == generation) {
            stack.pop_back();
            continue;
        }
        if (f.visitRun == run && f.stackPos >= 0) {
            // back after its dependencies
            stack.pop_back();
            f.stackPos = -1;
            store(*top.sheet, f);
            continue;
        }
        f.visitRun = run;
        f.stackPos = int32_t(stack.size() - 1);
        f.circular = false;
        const size_t before = stack.size();
        const auto visit = [&](Sheet& ds, int di) {
            Formula& g = ds.formulas[size_t(di)];
            if (g.valueGeneration == generation)
                return;
            if (g.visitRun == run && g.stackPos >= 0) {
                // a circle: every formula on the path from g to here
                for (size_t k = size_t(g.stackPos); k < stack.size(); ++k) {
                    Formula& h = stack[k].sheet->formulas[size_t(stack[k].formula)];
                    if (h.visitRun == run && h.stackPos >= 0)
                        h.circular = true;
                }
                return;
            }
            stack.push_back({&ds, di});
        };
        const fx::Expression& e = parsedFormula(f.text);
        if (e.computable() && computableShape(f)) {
            const auto walk = [&](const fx::Expression& x) {
                for (const fx::ReferenceUse& r : x.references()) {
                    Sheet* ds = r.sheet.empty() ? top.sheet : sheet(sheetIdForFormula(r.sheet));
                    if (ds && ds->worksheet)
                        formulasIn(*ds, r.top, r.left, r.bottom, r.right, visit);
                }
            };
            walk(e);
            if (!e.names().empty()) {
                // names that name names: the evaluation stops at 64 levels, and so does this
                std::vector<const fx::Expression*> pending;
                for (const std::string& name : e.names())
                    if (const DefinedName* n = definedNameFor(name, top.sheet->id))
                        pending.push_back(&parsedFormula(n->formula));
                for (int depth = 0; !pending.empty() && depth < 64 * 64; ++depth) {
                    const fx::Expression* x = pending.back();
                    pending.pop_back();
                    walk(*x);
                    for (const std::string& name : x->names())
                        if (const DefinedName* n = definedNameFor(name, top.sheet->id))
                            pending.push_back(&parsedFormula(n->formula));
                }
            }
        }
        if (stack.size() == before) {  // nothing to wait for
            stack.pop_back();
            f.stackPos = -1;
            store(*top.sheet, f);
        }
    }
    formulaIndex.trimParsed();
}

bool WorkbookDocument::Private::computeAllFormulas()
{
    if (completeGeneration == generation)
        return allFormulasHaveValues;
    bool all = true;
    for (const auto& s : index.sheets) {
        if (!s->worksheet)
            continue;
        for (size_t i = 0; i < s->formulas.size(); ++i) {
            Formula& f = s->formulas[i];
            if (!f.live)
                continue;
            if (f.valueGeneration != generation)
                computeFormula(*s, int(i));
            if (cachedKind(f) == CellKind::Blank)  // also when stopped before it
                all = false;
        }
    }
    completeGeneration = generation;
    allFormulasHaveValues = all;
    return all;
}

}  // namespace sw::xl
