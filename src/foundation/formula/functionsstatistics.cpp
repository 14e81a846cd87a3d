// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "formula/formulacache_p.h"
#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- aggregates --------------------------------------------------------------------------

namespace {

// Gathers the running sum, product, minimum, maximum and count for one Agg kind. It keeps each
// value only for kinds at or past StDev in Agg's order, because a deviation needs a second pass
// over the values once the mean is known.
struct Accumulator {
    explicit Accumulator(Agg kind) : agg(kind) {}

    Agg agg;
    // min and max start at the infinities so that the first add replaces both; result reports 0
    // instead of them when nothing was added.
    double sum = 0, product = 1, min = INFINITY, max = -INFINITY;
    // collect may also set count directly from cached column totals, so count is not always the
    // number of add calls.
    double count = 0;
    std::vector<double> values;  // for the deviations

    void add(double v)
    {
        sum += v;
        product *= v;
        min = std::min(min, v);
        max = std::max(max, v);
        ++count;
        // numbersOf depends on this: it asks for VarP only so that every value lands in values.
        if (agg >= Agg::StDev)
            values.push_back(v);
    }
    // The first kinds map straight to a field; every other kind falls through to the variance. For
    // example, 2, 4, 6 as StDev: mean 4, squares 4 + 0 + 4 = 8, var = 8 / 2 = 4, result 2; as
    // VarP, var = 8 / 3.
    Value result() const
    {
        switch (agg) {
        case Agg::Sum: return Evaluator::finite(sum);
        case Agg::Average:
            // An average of no numbers is #DIV/0!, not 0.
            return count ? Evaluator::finite(sum / count) : Value::err(ErrorKind::Div0);
        case Agg::Count:
        case Agg::CountA: return Value::num(count);
        // Min, Max and Product of no numbers give 0, so the infinities and the starting product of
        // 1 never leak out.
        case Agg::Min: return Value::num(count ? min : 0);
        case Agg::Max: return Value::num(count ? max : 0);
        case Agg::Product: return Value::num(count ? product : 0);
        default: break;
        }
        // StDev and Var are sample kinds: they divide by n - 1 and need two values. Any other kind
        // reaching here is treated as a population kind: it divides by n and needs one value.
        const bool sample = agg == Agg::StDev || agg == Agg::Var;
        if (count < (sample ? 2 : 1))
            return Value::err(ErrorKind::Div0);
        const double mean = sum / count;
        double sq = 0;
        for (double v : values)
            sq += (v - mean) * (v - mean);
        const double var = sq / (sample ? count - 1 : count);
        return Evaluator::finite(agg == Agg::StDev || agg == Agg::StDevP ? std::sqrt(var) : var);
    }
};

// How SUBTOTAL reads its ranges: without other SUBTOTAL cells, and with or without hidden rows.
struct SubtotalRules {
    // active marks a SUBTOTAL call: its ranges must be references, and cells flagged as subtotals
    // are skipped. skipHidden is set for function codes above 100 and leaves hidden rows out.
    bool active = false;
    bool skipHidden = false;
};

// Adds the values of arguments [firstArg, end) to acc; an error value when they hold one, else
// Empty.
Value collect(Args& a, Accumulator& acc, int firstArg, int end, SubtotalRules rules = {})
{
    // Arguments are read in order, and the first error returned ends the call, so later arguments
    // are never read. A missing argument, as in SUM(1,,2), adds 0 for every kind except CountA,
    // which ignores it.
    const Agg agg = acc.agg;
    for (int k = firstArg; k < end; ++k) {
        if (a.missing(k)) {
            if (agg != Agg::CountA)
                acc.add(0);
            continue;
        }
        const Operand o = a.op(k);
        // Scalar rules: CountA counts anything that is not Empty. Count counts numbers, booleans
        // and text that reads as a number. Every other kind gives no value for text that reads as
        // a number (or may), and #VALUE! for any other text.
        if (o.type == Operand::Type::Scalar) {
            const Value& v = o.v;
            if (agg == Agg::CountA) {
                if (v.kind != Kind::Empty)
                    acc.add(0);
                continue;
            }
            if (agg == Agg::Count) {
                if (v.kind == Kind::Number || v.kind == Kind::Boolean)
                    acc.add(0);
                else if (v.kind == Kind::Text) {
                    double d;
                    if (textToNumber(v.text, &d) == TextNumber::Number)
                        acc.add(0);
                }
                continue;
            }
            if (v.kind == Kind::Text) {
                double d;
                if (textToNumber(v.text, &d) != TextNumber::NotNumber)
                    throw NoValue{
                        "a number as text in the arguments, which programs treat differently"};
                return Value::err(ErrorKind::Value);
            }
            // Remaining scalars, such as booleans and Empty, go through toNumber. An error from it
            // becomes the result at once.
            const Value x = Evaluator::toNumber(v);
            if (x.kind == Kind::Error)
                return x;
            acc.add(x.number);
            continue;
        }
        if (rules.active && o.type != Operand::Type::Ref)
            throw NoValue{"SUBTOTAL over a value"};
        // running totals down a column (SUM($A$1:A9) on every row) from the cache, when nothing
        // was added before, so that the sum is the one the walk below would give
        ColumnTotals t;
        // The cached column totals are used only outside SUBTOTAL, for kinds up to Max, for a
        // reference, and while count is still 0. They overwrite sum, min, max and count outright,
        // so anything added earlier would be lost.
        if (!rules.active && agg <= Agg::Max && acc.count == 0 && o.type == Operand::Type::Ref &&
            cachedColumnTotals(a.ev.src, o.area, &t)) {
            if (agg == Agg::CountA) {  // cells without a known value counted, as below
                acc.count = t.countA;
                continue;
            }
            if (t.unknown)
                throw NoValue{"a cell without a known value"};
            if (t.boolean)
                throw NoValue{"a boolean in a range, which some programs count as a number"};
            // Count ignores errors. For the other kinds, a single error kind in the range is the
            // result, and several kinds leave the formula without a value, as in the walk below.
            if (agg != Agg::Count && t.errorKinds > 1)
                throw NoValue{"a range with several errors"};
            if (agg != Agg::Count && t.errorKinds == 1)
                return Value::err(t.error);
            acc.sum = t.sum;
            acc.min = t.min;
            acc.max = t.max;
            acc.count = t.count;
            continue;
        }
        // error and failed keep the first error of this reference. The walk goes on, so that a
        // later, different error can still be detected.
        Value error;
        bool failed = false;
        const int sheet = o.area.sheet;
        a.ev.forEach(o, [&](int row, int, const CellView& v) {
            if (rules.active) {
                // Cells that are themselves subtotals are left out, so that totals of totals are
                // not added in.
                if (v.subtotal)
                    return true;
                if (a.ev.src.rowHidden(sheet, row)) {
                    if (rules.skipHidden)
                        return true;
                    // hidden by a filter or by hand: only the first is left out
                    throw NoValue{"SUBTOTAL over hidden rows"};
                }
            }
            // a cell without a known value still holds something: COUNTA counts it all the same
            if (agg == Agg::CountA) {
                acc.add(0);
                return true;
            }
            if (v.kind == Kind::Unknown)
                throw NoValue{"a cell without a known value"};
            // Only numbers are added. Text and Empty cells fall through the chain and are ignored,
            // and Count also ignores errors.
            if (v.kind == Kind::Number) {
                acc.add(v.number);
            } else if (v.kind == Kind::Boolean) {
                throw NoValue{"a boolean in a range, which some programs count as a number"};
            } else if (v.kind == Kind::Error && agg != Agg::Count) {
                // programs differ in which of several errors they report
                if (failed && error.error != v.error)
                    throw NoValue{"a range with several errors"};
                // A repeat of the same error kind keeps the recorded error and does not fail.
                error = Value::err(v.error);
                failed = true;
            }
            return true;
        });
        // An error in this reference ends collect before any later argument is read.
        if (failed)
            return error;
    }
    // An Empty Value tells callers that no error was met.
    return Value();
}

// Runs collect over every argument from firstArg on, then returns either the first error or the
// accumulator's result.
Value aggregate(Args& a, Agg agg, int firstArg, SubtotalRules rules = {})
{
    Accumulator acc{agg};
    const Value error = collect(a, acc, firstArg, a.count(), rules);
    return error.kind == Kind::Error ? error : acc.result();
}

}  // namespace

// Returns the numbers in argument order, unsorted. out is filled even when an error is returned,
// so callers must check the error first, as sortedNumbers does.
Value numbersOf(Args& a, int first, int end, std::vector<double>* out)
{
    Accumulator acc{Agg::VarP};  // the kind that keeps every value
    const Value error = collect(a, acc, first, end);
    *out = std::move(acc.values);
    return error;
}

Operand aggregateCall(Args& a, Agg agg)
{
    return ret(aggregate(a, agg, 0));
}

// Function codes 1 to 11 include hidden rows, and 101 to 111 skip them. For example, 109 sets
// skipHidden and becomes code 9, which is kinds[8], Sum.
Operand fnSubtotal(Args& a)
{
    const auto f = integerWithin(number(a, 0), 1, 111);
    if (!f)
        return err(ErrorKind::Value);
    int code = int(*f);
    SubtotalRules rules;
    rules.active = true;
    if (code > 100) {
        rules.skipHidden = true;
        code -= 100;
    }
    // Indexed by code - 1: 1 Average, 2 Count, 3 CountA, 4 Max, 5 Min, 6 Product, 7 StDev, 8
    // StDevP, 9 Sum, 10 Var, 11 VarP.
    static constexpr Agg kinds[] = {Agg::Average, Agg::Count,   Agg::CountA, Agg::Max,
                                    Agg::Min,     Agg::Product, Agg::StDev,  Agg::StDevP,
                                    Agg::Sum,     Agg::Var,     Agg::VarP};
    // Catches codes 12 to 100, which pass the 1..111 check but name no function.
    if (code < 1 || code > 11)
        return err(ErrorKind::Value);
    // The ranges start at argument 1, after the function code.
    return ret(aggregate(a, kinds[code - 1], 1, rules));
}

// Counts blank cells as the area's size minus the cells that hold something. For example, A1:B3 is
// 6 cells; with two numbers and one empty text, 6 - 2 = 4.
Operand fnCountBlank(Args& a)
{
    Area area = reference(a, 0);
    // Computed in double so that a large area cannot overflow an int product.
    const double cells = double(area.bottom - area.top + 1) * (area.right - area.left + 1);
    double filled = 0;
    a.ev.src.cells(area, [&](int, int, const CellView& v) {
        if (v.kind == Kind::Unknown)
            throw NoValue{"a cell without a known value"};
        // Empty text counts as blank. Any other cell the walk hands over counts as filled,
        // whatever its kind.
        if (!(v.kind == Kind::Text && v.text.empty()))
            ++filled;
        return true;
    });
    return num(cells - filled);
}
// ---- criteria (SUMIF, COUNTIF ...) -----------------------------------------------------

namespace {

// A parsed criterion such as ">=10", "<>" or "a*b", applied to one cell at a time by operator().
struct Criterion {
    enum Cmp { Eq, Ne, Lt, Le, Gt, Ge } cmp = Eq;
    Value value;             // Number, Text, Boolean or Empty
    std::u32string pattern;  // folded text
    bool wildcard = false;
    // Set by makeCriterion. matching uses it to decide whether cells the sparse walk skips must be
    // visited too.
    bool matchesEmpty = false;  // whether an empty cell meets it

    bool operator()(const CellView& cv) const
    {
        if (cv.kind == Kind::Unknown)
            throw NoValue{"a cell without a known value"};
        if (cv.kind == Kind::Empty)
            return matchesEmpty;
        // An error cell meets "=" only for the same error. It meets "<>" for any error except that
        // one, and never meets an ordering criterion.
        if (cv.kind == Kind::Error)
            return value.kind == Kind::Error && cmp == Eq && cv.error == value.error
                       ? true
                       : cmp == Ne && !(value.kind == Kind::Error && cv.error == value.error);
        // Text equality ignores case. The fast ASCII comparison is tried first, and full Unicode
        // folding is done only for wildcards or when asciiEqualFolded reports non-ASCII text. A
        // cell that is not text is unequal, so "<>abc" meets numbers.
        if (value.kind == Kind::Text && (cmp == Eq || cmp == Ne)) {
            bool eq = false;
            if (cv.kind == Kind::Text) {
                bool ascii = false;
                if (!wildcard)
                    eq = asciiEqualFolded(cv.text, pattern, &ascii);
                if (wildcard || !ascii) {
                    const std::u32string t = foldCase(toUtf32(cv.text));
                    eq = wildcard ? wildcardMatch(pattern, t) : t == pattern;
                }
            }
            return cmp == Eq ? eq : !eq;
        }
        const Kind want = value.kind;
        if (want == Kind::Number && cv.kind == Kind::Text && (cmp == Eq || cmp == Ne)) {
            // some programs take a number written as text for the number, others do not
            double d;
            if (textToNumber(cv.text, &d) != TextNumber::NotNumber)
                throw NoValue{"a number as text met by a number criterion"};
        }
        // A cell of another kind meets only "<>": ">5" never meets the text "abc", while "<>5"
        // does.
        const bool sameKind = cv.kind == want;
        if (!sameKind)
            return cmp == Ne;
        // Copies the cell into a Value so that Evaluator::compare can order it against the
        // criterion's value.
        Value cell;
        cell.kind = cv.kind;
        cell.number = cv.number;
        cell.text = std::string(cv.text);
        const int c = Evaluator::compare(cell, value);
        switch (cmp) {
        case Eq: return c == 0;
        case Ne: return c != 0;
        case Lt: return c < 0;
        case Le: return c <= 0;
        case Gt: return c > 0;
        case Ge: return c >= 0;
        }
        return false;
    }
};

// Numbers and booleans are taken as they are, with "=". Text loses any leading operator, and the
// rest is read as a number, nothing, TRUE or FALSE, an error text, or else a text pattern.
Criterion makeCriterion(const Value& v)
{
    Criterion c;
    if (v.kind == Kind::Number || v.kind == Kind::Boolean) {
        c.value = v;
        return c;
    }
    if (v.kind == Kind::Error) {
        // one program's result is the error itself, another's the count of cells holding it
        throw NoValue{"a criterion that is an error"};
    }
    if (v.kind == Kind::Empty) {
        // an empty criterion cell means 0 ... in some programs and "" in others
        throw NoValue{"an empty criterion"};
    }
    std::string_view t = v.text;
    // Two-character operators are tested before one-character ones, so "<=5" becomes Le with 5
    // rather than Lt with "=5".
    if (t.substr(0, 2) == "<=")
        c.cmp = Criterion::Le, t.remove_prefix(2);
    else if (t.substr(0, 2) == ">=")
        c.cmp = Criterion::Ge, t.remove_prefix(2);
    else if (t.substr(0, 2) == "<>")
        c.cmp = Criterion::Ne, t.remove_prefix(2);
    else if (t.substr(0, 1) == "<")
        c.cmp = Criterion::Lt, t.remove_prefix(1);
    else if (t.substr(0, 1) == ">")
        c.cmp = Criterion::Gt, t.remove_prefix(1);
    else if (t.substr(0, 1) == "=")
        c.cmp = Criterion::Eq, t.remove_prefix(1);
    double d;
    const TextNumber tn = textToNumber(t, &d);
    // Text with a % sign or an exponent is not taken as a number. Unless it reads ambiguously, it
    // falls through to the text branch and is matched as text.
    if (tn == TextNumber::Number && t.find('%') == std::string_view::npos &&
        t.find_first_of("eE") == std::string_view::npos) {
        c.value = Value::num(d);
    } else if (tn == TextNumber::Ambiguous) {
        throw NoValue{"a criterion that may be a date or a number"};
    } else if (t.empty()) {
        c.value = Value::str({});
        // "=" or an empty criterion meets empty cells and empty text. "<>" alone meets any cell
        // that is not empty, and "<" or ">" alone has no value.
        c.matchesEmpty = c.cmp == Criterion::Eq;
        if (c.cmp == Criterion::Ne) {
            c.matchesEmpty = false;
            return c;  // "<>": any cell that is not empty
        }
        if (c.cmp != Criterion::Eq)
            throw NoValue{"an ordering criterion without a value"};
        return c;
    } else {
        const std::u32string f = foldCase(toUtf32(t));
        // The words are compared after case folding, so "True" and "FALSE" become boolean
        // criteria.
        if (f == U"true" || f == U"false") {
            c.value = Value::boolean(f == U"true");
        } else {
            ErrorKind ek;
            if (errorFromText(std::string(t), &ek)) {
                c.value = Value::err(ek);
            } else {
                c.value = Value::str(std::string(t));
                c.pattern = f;
                c.wildcard = hasWildcards(t);
                if (c.wildcard)
                    requirePlainTildes(t);
                if (c.cmp != Criterion::Eq && c.cmp != Criterion::Ne)
                    throw NoValue{"texts ordered by a program's collation"};
            }
        }
    }
    // For every other criterion, empty cells meet only "<>": "<>5" counts blanks, and "5" does
    // not.
    c.matchesEmpty = c.cmp == Criterion::Ne;
    return c;
}

// The cells of `area` that meet the criterion, as offsets from its corner.
void matching(Args& a, Area area, const Criterion& crit,
              const std::function<void(int dr, int dc)>& hit)
{
    // When empty cells can match, every cell of the clipped area is read and tested. Otherwise
    // only the cells that src.cells hands over are tested. Offsets are reported either way, so
    // callers can find the same place in a second range.
    if (crit.matchesEmpty) {
        if (!a.ev.clip(area))
            return;
        for (int r = area.top; r <= area.bottom; ++r)
            for (int c = area.left; c <= area.right; ++c)
                if (crit(a.ev.src.cell(area.sheet, r, c)))
                    hit(r - area.top, c - area.left);
        return;
    }
    a.ev.src.cells(area, [&](int r, int c, const CellView& v) {
        if (crit(v))
            hit(r - area.top, c - area.left);
        return true;
    });
}

// The cells a conditional aggregate takes: numbers are added, the first error is the result, and a
// cell without a known value or a boolean (counted by some programs, not by others) leaves the
// formula without a value.
struct MatchedCells {
    // Only the first error is kept; later errors are ignored, and text cells are skipped.
    Accumulator acc;
    Value error;
    bool failed = false;

    explicit MatchedCells(Agg agg) : acc{agg} {}
    void add(const CellView& v)
    {
        if (v.kind == Kind::Unknown)
            throw NoValue{"a cell without a known value"};
        if (v.kind == Kind::Number)
            acc.add(v.number);
        else if (v.kind == Kind::Boolean)
            throw NoValue{"a boolean to add up, which some programs count as a number"};
        else if (v.kind == Kind::Error && !failed) {
            failed = true;
            error = Value::err(v.error);
        }
    }
    // Any error met wins over the numbers added.
    Value result() const { return failed ? error : acc.result(); }
};

// SUMIF(range, criterion, [sum range]), AVERAGEIF, COUNTIF
Operand conditional(Args& a, Agg agg)
{
    const Area range = reference(a, 0);
    const Criterion crit = makeCriterion(a.val(1));
    Area sumArea = range;
    // COUNTIF ignores a third argument, and a missing sum range means the criterion range itself
    // is summed.
    if (agg != Agg::Count && !a.missing(2)) {
        const Area s = reference(a, 2);
        // the sum range takes the shape of the criterion range from its own corner
        sumArea = {s.sheet, s.top, s.left, s.top + (range.bottom - range.top),
                   s.left + (range.right - range.left)};
    }
    MatchedCells matched{agg};
    matching(a, range, crit, [&](int dr, int dc) {
        // COUNTIF adds 0 for each hit, so the count is the result, and the cells' contents never
        // matter.
        if (agg == Agg::Count)
            matched.acc.add(0);
        else
            matched.add(a.ev.src.cell(sumArea.sheet, sumArea.top + dr, sumArea.left + dc));
    });
    return ret(matched.result());
}

}  // namespace

Operand fnSumIf(Args& a)
{
    return conditional(a, Agg::Sum);
}
Operand fnCountIf(Args& a)
{
    return conditional(a, Agg::Count);
}
Operand fnAverageIf(Args& a)
{
    return conditional(a, Agg::Average);
}
namespace {

// SUMIFS(sum range, range1, criterion1, ...), COUNTIFS(range1, criterion1, ...)
Operand multiConditional(Args& a, Agg agg)
{
    // Non-Count kinds have the target range first. The rest must be at least one range and
    // criterion pair: SUMIFS(C1:C5, A1:A5, ">0") has 3 arguments, leaving 2 after the first.
    const int first = agg == Agg::Count ? 0 : 1;
    if ((a.count() - first) % 2 != 0 || a.count() - first < 2)
        return err(ErrorKind::Value);
    std::vector<std::pair<Area, Criterion>> conds;
    for (int k = first; k < a.count(); k += 2)
        conds.emplace_back(reference(a, k), makeCriterion(a.val(k + 1)));
    const Area shape = conds[0].first;
    // Unlike SUMIF, no range is reshaped: every criterion range and the target must have the same
    // height and width, or the result is #VALUE!.
    const int h = shape.bottom - shape.top + 1, w = shape.right - shape.left + 1;
    for (const auto& [area, c] : conds)
        if (area.bottom - area.top + 1 != h || area.right - area.left + 1 != w)
            return err(ErrorKind::Value);
    Area target = shape;
    if (agg != Agg::Count) {
        target = reference(a, 0);
        if (target.bottom - target.top + 1 != h || target.right - target.left + 1 != w)
            return err(ErrorKind::Value);
    }
    MatchedCells matched{agg};
    // Walks the matches of the first condition only. Each hit is checked against the other
    // conditions at the same offset, reading those cells one by one.
    matching(a, conds[0].first, conds[0].second, [&](int dr, int dc) {
        for (size_t k = 1; k < conds.size(); ++k) {
            const Area& ar = conds[k].first;
            if (!conds[k].second(a.ev.src.cell(ar.sheet, ar.top + dr, ar.left + dc)))
                return;
        }
        if (agg == Agg::Count)
            matched.acc.add(0);
        else
            matched.add(a.ev.src.cell(target.sheet, target.top + dr, target.left + dc));
    });
    return ret(matched.result());
}

}  // namespace

Operand fnSumIfs(Args& a)
{
    return multiConditional(a, Agg::Sum);
}
Operand fnCountIfs(Args& a)
{
    return multiConditional(a, Agg::Count);
}
Operand fnAverageIfs(Args& a)
{
    return multiConditional(a, Agg::Average);
}
Operand fnMaxIfs(Args& a)
{
    return multiConditional(a, Agg::Max);
}
Operand fnMinIfs(Args& a)
{
    return multiConditional(a, Agg::Min);
}

// Each argument is evaluated as an array, and all must share one shape, a scalar counting as 1×1.
// Products are taken element by element and then summed. For example, {1,2} and {3,4} give 1*3 +
// 2*4 = 11.
Operand fnSumProduct(Args& a)
{
    std::vector<Operand> arrays;
    int rows = -1, cols = -1;
    for (int k = 0; k < a.count(); ++k) {
        Operand o = a.ev.evalArray(a.e, a.node(k));
        if (o.isError())
            return o;
        int r = 1, c = 1;
        if (o.type == Operand::Type::Ref) {
            r = o.area.bottom - o.area.top + 1;
            c = o.area.right - o.area.left + 1;
        } else if (o.type == Operand::Type::Array) {
            r = o.rows;
            c = o.cols;
        }
        if (rows >= 0 && (r != rows || c != cols))
            return err(ErrorKind::Value);
        rows = r;
        cols = c;
        arrays.push_back(std::move(o));
    }
    if (arrays.empty())
        return err(ErrorKind::Value);
    // A limit on the product buffer, which holds rows * cols doubles.
    if (double(rows) * cols > 4e6)
        throw NoValue{"SUMPRODUCT over too many cells"};
    // Every element starts at 1, the identity for the products multiplied in below.
    std::vector<double> prod(size_t(rows) * size_t(cols), 1.0);
    for (const Operand& o : arrays) {
        // A position this argument never reached, such as a cell the walk skips or an Empty array
        // element, sets that product to 0 after the argument is done.
        std::vector<char> seen(prod.size(), 0);
        bool failed = false;
        ErrorKind ek = ErrorKind::Value;
        // Text counts as 0, booleans and unknown cells leave no value, and an error ends the walk
        // and is reported once the argument is done.
        auto take = [&](size_t i, const CellView& v) {
            seen[i] = 1;
            if (v.kind == Kind::Unknown)
                throw NoValue{"a cell without a known value"};
            if (v.kind == Kind::Error) {
                failed = true;
                ek = v.error;
                return false;
            }
            if (v.kind == Kind::Boolean)
                throw NoValue{"a boolean in SUMPRODUCT, which some programs count as a number"};
            prod[i] *= v.kind == Kind::Number ? v.number : 0.0;
            return true;
        };
        if (o.type == Operand::Type::Ref) {
            a.ev.src.cells(o.area, [&](int r, int c, const CellView& v) {
                // Row-major index: in a 2-column area, the cell one row down in the first column
                // is 1 * 2 + 0 = 2.
                return take(size_t((r - o.area.top) * cols + (c - o.area.left)), v);
            });
        } else if (o.type == Operand::Type::Array) {
            // The loop stops at the first error. Empty elements are not passed to take, so their
            // positions stay unseen.
            for (size_t i = 0; i < o.array->size() && !failed; ++i) {
                const Value& v = (*o.array)[i];
                CellView cv;
                cv.kind = v.kind;
                cv.number = v.number;
                cv.error = v.error;
                if (v.kind != Kind::Empty)
                    take(i, cv);
            }
        } else {
            CellView cv;
            cv.kind = o.v.kind;
            cv.number = o.v.number;
            cv.error = o.v.error;
            if (o.v.kind != Kind::Empty)
                take(0, cv);
        }
        // The first argument holding an error gives that error, and later arguments are not read.
        if (failed)
            return err(ek);
        for (size_t i = 0; i < prod.size(); ++i)
            if (!seen[i])
                prod[i] = 0;
    }
    double sum = 0;
    for (double p : prod)
        sum += p;
    return num(sum);
}

}  // namespace sw::formula::functions
