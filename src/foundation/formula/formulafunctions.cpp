// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "formulaeval_p.h"

namespace sw::formula {

namespace {

using Node = Expression::Node;
using Kind = Value::Kind;

// The arguments of one call, evaluated on demand (IF and IFERROR evaluate only what they need).
struct Args {
    Evaluator& ev;
    const Expression& e;
    const Node& n;

    int count() const { return n.count; }
    int node(int k) const { return Evaluator::arg(e, n, k); }
    bool missing(int k) const
    {
        return k >= n.count || Evaluator::node(e, node(k)).op == Op::Missing;
    }
    Operand op(int k) const { return ev.eval(e, node(k)); }
    Value val(int k) const { return ev.scalar(e, node(k)); }
};

using Fn = Operand (*)(Args&);

Operand ret(Value v)
{
    return Operand::scalar(std::move(v));
}
Operand err(ErrorKind k)
{
    return Operand::scalar(Value::err(k));
}
Operand num(double v)
{
    return Operand::scalar(Evaluator::finite(v));
}

// Stops a function with an error value: thrown inside, caught by callFunction.
struct ErrorResult {
    ErrorKind kind;
};

double number(Args& a, int k)
{
    const Value v = Evaluator::toNumber(a.val(k));
    if (v.kind == Kind::Error)
        throw ErrorResult{v.error};
    return v.number;
}
double numberOr(Args& a, int k, double fallback)
{
    return a.missing(k) ? fallback : number(a, k);
}
std::string text(Args& a, int k)
{
    const Value v = Evaluator::toText(a.val(k));
    if (v.kind == Kind::Error)
        throw ErrorResult{v.error};
    return v.text;
}
bool boolean(Args& a, int k)
{
    const Value v = Evaluator::toBool(a.val(k));
    if (v.kind == Kind::Error)
        throw ErrorResult{v.error};
    return v.number != 0;
}
Area reference(Args& a, int k)
{
    const Operand o = a.op(k);
    if (o.isError())
        throw ErrorResult{o.v.error};
    if (o.type != Operand::Type::Ref)
        throw NoValue{"a value where a reference is wanted"};
    return o.area;
}

// Rounds to 15 significant digits, as the programs do before they cut or round a number, so
// that 0.1 + 0.2 rounds up to 0.3 and not to 0.4.
double approx(double v)
{
    if (v == 0 || !std::isfinite(v))
        return v;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return std::strtod(buf, nullptr);
}

enum class Rounding { Nearest, Up, Down };

double roundTo(double v, double digits, Rounding mode)
{
    const int d = int(std::trunc(digits));
    if (d > 15 || d < -308)
        return d > 15 ? v : 0;
    const double scale = std::pow(10.0, std::abs(d));
    double x = d >= 0 ? v * scale : v / scale;
    x = approx(x);
    double r;
    switch (mode) {
    case Rounding::Nearest: r = std::round(x); break;  // halves away from zero
    case Rounding::Up: r = x < 0 ? std::floor(x) : std::ceil(x); break;
    default: r = std::trunc(x); break;
    }
    return d >= 0 ? r / scale : r * scale;
}

// ---- aggregates --------------------------------------------------------------------------

enum class Agg { Sum, Average, Count, CountA, Min, Max, Product, StDev, StDevP, Var, VarP };

struct Accumulator {
    Agg agg;
    double sum = 0, product = 1, min = INFINITY, max = -INFINITY;
    double count = 0;
    std::vector<double> values;  // for the deviations

    void add(double v)
    {
        sum += v;
        product *= v;
        min = std::min(min, v);
        max = std::max(max, v);
        ++count;
        if (agg >= Agg::StDev)
            values.push_back(v);
    }
    Value result() const
    {
        switch (agg) {
        case Agg::Sum: return Evaluator::finite(sum);
        case Agg::Average:
            return count ? Evaluator::finite(sum / count) : Value::err(ErrorKind::Div0);
        case Agg::Count:
        case Agg::CountA: return Value::num(count);
        case Agg::Min: return Value::num(count ? min : 0);
        case Agg::Max: return Value::num(count ? max : 0);
        case Agg::Product: return Value::num(count ? product : 0);
        default: break;
        }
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
    bool active = false;
    bool skipHidden = false;
};

Value aggregate(Args& a, Agg agg, int firstArg, SubtotalRules rules = {})
{
    Accumulator acc{agg};
    for (int k = firstArg; k < a.count(); ++k) {
        if (a.missing(k)) {
            if (agg != Agg::CountA)
                acc.add(0);
            continue;
        }
        const Operand o = a.op(k);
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
            const Value x = Evaluator::toNumber(v);
            if (x.kind == Kind::Error)
                return x;
            acc.add(x.number);
            continue;
        }
        if (rules.active && o.type != Operand::Type::Ref)
            throw NoValue{"SUBTOTAL over a value"};
        Value error;
        bool failed = false;
        const int sheet = o.area.sheet;
        a.ev.forEach(o, [&](int row, int, const CellView& v) {
            if (v.kind == Kind::Unknown)
                throw NoValue{"a cell without a known value"};
            if (rules.active) {
                if (v.subtotal)
                    return true;
                if (a.ev.src.rowHidden(sheet, row)) {
                    if (rules.skipHidden)
                        return true;
                    // hidden by a filter or by hand: only the first is left out
                    throw NoValue{"SUBTOTAL over hidden rows"};
                }
            }
            if (agg == Agg::CountA) {
                acc.add(0);
                return true;
            }
            if (v.kind == Kind::Number) {
                acc.add(v.number);
            } else if (v.kind == Kind::Boolean) {
                throw NoValue{"a boolean in a range, which some programs count as a number"};
            } else if (v.kind == Kind::Error && agg != Agg::Count) {
                // programs differ in which of several errors they report
                if (failed && error.error != v.error)
                    throw NoValue{"a range with several errors"};
                error = Value::err(v.error);
                failed = true;
            }
            return true;
        });
        if (failed)
            return error;
    }
    return acc.result();
}

template <Agg agg>
Operand aggregateFn(Args& a)
{
    return ret(aggregate(a, agg, 0));
}

Operand fnSubtotal(Args& a)
{
    const double f = number(a, 0);
    int code = int(f);
    SubtotalRules rules;
    rules.active = true;
    if (code > 100) {
        rules.skipHidden = true;
        code -= 100;
    }
    static constexpr Agg kinds[] = {Agg::Average, Agg::Count,   Agg::CountA, Agg::Max,
                                    Agg::Min,     Agg::Product, Agg::StDev,  Agg::StDevP,
                                    Agg::Sum,     Agg::Var,     Agg::VarP};
    if (code < 1 || code > 11)
        return err(ErrorKind::Value);
    return ret(aggregate(a, kinds[code - 1], 1, rules));
}

Operand fnCountBlank(Args& a)
{
    Area area = reference(a, 0);
    const double cells = double(area.bottom - area.top + 1) * (area.right - area.left + 1);
    double filled = 0;
    a.ev.src.cells(area, [&](int, int, const CellView& v) {
        if (v.kind == Kind::Unknown)
            throw NoValue{"a cell without a known value"};
        if (!(v.kind == Kind::Text && v.text.empty()))
            ++filled;
        return true;
    });
    return num(cells - filled);
}

// ---- criteria (SUMIF, COUNTIF ...) -----------------------------------------------------

// Equal without regard to case, for ASCII texts without a copy; false when either is not ASCII.
bool asciiEqualFolded(std::string_view text, std::u32string_view folded, bool* ascii)
{
    *ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            *ascii = false;
            return false;
        }
    if (text.size() != folded.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (char32_t(static_cast<unsigned char>(c)) != folded[i])
            return false;
    }
    return true;
}

struct Criterion {
    enum Cmp { Eq, Ne, Lt, Le, Gt, Ge } cmp = Eq;
    Value value;             // Number, Text, Boolean or Empty
    std::u32string pattern;  // folded text
    bool wildcard = false;
    bool matchesEmpty = false;  // whether an empty cell meets it

    bool operator()(const CellView& cv) const
    {
        if (cv.kind == Kind::Unknown)
            throw NoValue{"a cell without a known value"};
        if (cv.kind == Kind::Empty)
            return matchesEmpty;
        if (cv.kind == Kind::Error)
            return value.kind == Kind::Error && cmp == Eq && cv.error == value.error
                       ? true
                       : cmp == Ne && !(value.kind == Kind::Error && cv.error == value.error);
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
        const bool sameKind = cv.kind == want;
        if (!sameKind)
            return cmp == Ne;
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

Criterion makeCriterion(const Value& v)
{
    Criterion c;
    if (v.kind == Kind::Number || v.kind == Kind::Boolean) {
        c.value = v;
        return c;
    }
    if (v.kind == Kind::Error) {
        c.value = v;
        return c;
    }
    if (v.kind == Kind::Empty) {
        // an empty criterion cell means 0 ... in some programs and "" in others
        throw NoValue{"an empty criterion"};
    }
    std::string_view t = v.text;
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
    if (tn == TextNumber::Number && t.find('%') == std::string_view::npos &&
        t.find_first_of("eE") == std::string_view::npos) {
        c.value = Value::num(d);
    } else if (tn == TextNumber::Ambiguous) {
        throw NoValue{"a criterion that may be a date or a number"};
    } else if (t.empty()) {
        c.value = Value::str({});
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
                if (c.cmp != Criterion::Eq && c.cmp != Criterion::Ne)
                    throw NoValue{"texts ordered by a program's collation"};
            }
        }
    }
    c.matchesEmpty = c.cmp == Criterion::Ne;
    return c;
}

// The cells of `area` that meet the criterion, as offsets from its corner.
void matching(Args& a, Area area, const Criterion& crit,
              const std::function<void(int dr, int dc)>& hit)
{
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
    Value result() const { return failed ? error : acc.result(); }
};

// SUMIF(range, criterion, [sum range]), AVERAGEIF, COUNTIF
Operand conditional(Args& a, Agg agg)
{
    const Area range = reference(a, 0);
    const Criterion crit = makeCriterion(a.val(1));
    Area sumArea = range;
    if (agg != Agg::Count && !a.missing(2)) {
        const Area s = reference(a, 2);
        // the sum range takes the shape of the criterion range from its own corner
        sumArea = {s.sheet, s.top, s.left, s.top + (range.bottom - range.top),
                   s.left + (range.right - range.left)};
    }
    MatchedCells matched{agg};
    matching(a, range, crit, [&](int dr, int dc) {
        if (agg == Agg::Count)
            matched.acc.add(0);
        else
            matched.add(a.ev.src.cell(sumArea.sheet, sumArea.top + dr, sumArea.left + dc));
    });
    return ret(matched.result());
}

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

// SUMIFS(sum range, range1, criterion1, ...), COUNTIFS(range1, criterion1, ...)
Operand multiConditional(Args& a, Agg agg)
{
    const int first = agg == Agg::Count ? 0 : 1;
    if ((a.count() - first) % 2 != 0 || a.count() - first < 2)
        return err(ErrorKind::Value);
    std::vector<std::pair<Area, Criterion>> conds;
    for (int k = first; k < a.count(); k += 2)
        conds.emplace_back(reference(a, k), makeCriterion(a.val(k + 1)));
    const Area shape = conds[0].first;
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

Operand fnSumIfs(Args& a)
{
    return multiConditional(a, Agg::Sum);
}
Operand fnCountIfs(Args& a)
{
    return multiConditional(a, Agg::Count);
}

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
    if (double(rows) * cols > 4e6)
        throw NoValue{"SUMPRODUCT over too many cells"};
    std::vector<double> prod(size_t(rows) * size_t(cols), 1.0);
    for (const Operand& o : arrays) {
        std::vector<char> seen(prod.size(), 0);
        bool failed = false;
        ErrorKind ek = ErrorKind::Value;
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
                return take(size_t((r - o.area.top) * cols + (c - o.area.left)), v);
            });
        } else if (o.type == Operand::Type::Array) {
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

// ---- maths -------------------------------------------------------------------------------

Operand fnRound(Args& a)
{
    return num(roundTo(number(a, 0), numberOr(a, 1, 0), Rounding::Nearest));
}
Operand fnRoundUp(Args& a)
{
    return num(roundTo(number(a, 0), numberOr(a, 1, 0), Rounding::Up));
}
Operand fnRoundDown(Args& a)
{
    return num(roundTo(number(a, 0), numberOr(a, 1, 0), Rounding::Down));
}
Operand fnTrunc(Args& a)
{
    return num(roundTo(number(a, 0), numberOr(a, 1, 0), Rounding::Down));
}
Operand fnInt(Args& a)
{
    return num(std::floor(approx(number(a, 0))));
}
Operand fnAbs(Args& a)
{
    return num(std::fabs(number(a, 0)));
}
Operand fnMod(Args& a)
{
    const double x = number(a, 0), y = number(a, 1);
    if (y == 0)
        return err(ErrorKind::Div0);
    const double q = approx(x / y);
    double r = x - y * std::floor(q);
    if (std::fabs(r) < std::fabs(y) * 1e-15 * 4)
        r = 0;
    return num(r);
}
Operand fnPower(Args& a)
{
    const Value x = Value::num(number(a, 0)), y = Value::num(number(a, 1));
    if (x.number == 0 && y.number == 0)
        throw NoValue{"0^0, on which the programs disagree"};
    if (x.number == 0 && y.number < 0)
        return err(ErrorKind::Div0);
    if (x.number < 0 && y.number != std::floor(y.number))
        throw NoValue{"a root of a negative number, which some programs take"};
    return num(std::pow(x.number, y.number));
}
Operand fnSqrt(Args& a)
{
    const double x = number(a, 0);
    if (x < 0)
        throw NoValue{"the root of a negative number, which programs report differently"};
    return num(std::sqrt(x));
}
Operand fnSign(Args& a)
{
    const double x = number(a, 0);
    return num(x > 0 ? 1 : x < 0 ? -1 : 0);
}

// ---- logic -------------------------------------------------------------------------------

Operand fnIf(Args& a)
{
    const Value c = a.val(0);
    if (c.kind == Kind::Error)
        return ret(c);
    const Value b = Evaluator::toBool(c);
    if (b.kind == Kind::Error || (c.kind == Kind::Text))
        return err(ErrorKind::Value);
    const int k = b.number != 0 ? 1 : 2;
    if (k >= a.count())
        return ret(Value::boolean(false));
    if (a.missing(k))
        return num(0);
    return a.op(k);
}

Operand fnIfError(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Error)
        return a.missing(1) ? num(0) : a.op(1);
    return ret(v.kind == Kind::Empty ? Value::num(0) : v);
}

Operand fnIfNa(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Error && v.error == ErrorKind::NA)
        return a.missing(1) ? num(0) : a.op(1);
    return ret(v.kind == Kind::Empty ? Value::num(0) : v);
}

Operand logical(Args& a, bool isAnd)
{
    bool any = false, result = isAnd;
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
            const bool b = v.number != 0;
            result = isAnd ? (result && b) : (result || b);
            continue;
        }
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
                const bool b = v.number != 0;
                result = isAnd ? (result && b) : (result || b);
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
    return logical(a, true);
}
Operand fnOr(Args& a)
{
    return logical(a, false);
}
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

// Whether the lookup value meets the cell for an exact match.
bool exactMatch(const Value& want, const std::u32string& folded, bool wildcard, const CellView& cv)
{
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
    if (want.kind == Kind::Empty)
        throw NoValue{"looking up an empty value"};
    const std::u32string folded =
        want.kind == Kind::Text ? foldCase(toUtf32(want.text)) : std::u32string();
    const bool wildcard = want.kind == Kind::Text && hasWildcards(want.text);
    int found = -1;
    ev.src.cells(line, [&](int r, int c, const CellView& cv) {
        const int pos = vertical ? r - line.top : c - line.left;
        if (approximate == 0) {
            if (exactMatch(want, folded, wildcard, cv)) {
                found = pos;
                return false;
            }
            return true;
        }
        if (cv.kind == Kind::Unknown)
            throw NoValue{"a cell without a known value"};
        if (cv.kind != want.kind)
            return true;  // values of another type are passed over
        Value cell;
        cell.kind = cv.kind;
        cell.number = cv.number;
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

Operand tableLookup(Args& a, bool vertical)
{
    const Value want = a.val(0);
    if (want.kind == Kind::Error)
        return ret(want);
    const Area table = reference(a, 1);
    const double index = std::trunc(number(a, 2));
    const bool approximate = a.missing(3) ? a.count() < 4 : boolean(a, 3);
    const int width = vertical ? table.right - table.left + 1 : table.bottom - table.top + 1;
    if (index < 1)
        return err(ErrorKind::Value);
    if (index > width)
        throw NoValue{"a column beyond the table, which programs report differently"};
    Area line = table;
    if (vertical)
        line.right = line.left;
    else
        line.bottom = line.top;
    const int pos = lookupPosition(a.ev, line, vertical, want, approximate ? 1 : 0);
    if (pos < 0)
        return err(ErrorKind::NA);
    const int row = vertical ? table.top + pos : table.top + int(index) - 1;
    const int col = vertical ? table.left + int(index) - 1 : table.left + pos;
    Value v = a.ev.cellValue(table.sheet, row, col);
    return ret(v.kind == Kind::Empty ? Value::num(0) : v);
}
Operand fnVLookup(Args& a)
{
    return tableLookup(a, true);
}
Operand fnHLookup(Args& a)
{
    return tableLookup(a, false);
}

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
    if (a.count() <= 2 && h == 1 && w > 1) {  // one row: the single index counts columns
        c = r;
        r = 0;
    }
    r = std::trunc(r);
    c = std::trunc(c);
    if (r < 0 || c < 0)
        return err(ErrorKind::Value);
    if (r > h || c > w)
        throw NoValue{"a position beyond the range, which programs report differently"};
    Area out = t;
    if (r > 0)
        out.top = out.bottom = t.top + int(r) - 1;
    if (c > 0)
        out.left = out.right = t.left + int(c) - 1;
    if (a.count() <= 2 && w > 1 && h > 1 && r > 0)
        return err(ErrorKind::Ref);  // a two-dimensional range needs both
    return Operand::reference(out);
}

Operand fnChoose(Args& a)
{
    const double i = std::trunc(number(a, 0));
    if (i < 1 || i >= a.count())
        return err(ErrorKind::Value);
    if (a.missing(int(i)))
        return num(0);
    return a.op(int(i));
}

Operand fnRow(Args& a)
{
    if (a.missing(0))
        return num(a.ev.m_row);
    return num(reference(a, 0).top);
}
Operand fnColumn(Args& a)
{
    if (a.missing(0))
        return num(a.ev.m_col);
    return num(reference(a, 0).left);
}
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
    const Operand o = a.op(0);
    if (o.type == Operand::Type::Ref)
        return ret(Value::boolean(a.ev.scalar(o).kind == Kind::Empty));
    return ret(Value::boolean(false));
}
Operand isKind(Args& a, Kind k)
{
    const Value v = a.val(0);
    return ret(Value::boolean(v.kind == k));
}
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

// ---- text --------------------------------------------------------------------------------

Operand str(std::string s)
{
    return ret(Value::str(std::move(s)));
}

Operand fnConcatenate(Args& a)
{
    std::string out;
    for (int k = 0; k < a.count(); ++k)
        out += text(a, k);
    return str(std::move(out));
}

// Every value of the arguments as text, ranges cell by cell (CONCAT, TEXTJOIN).
bool joinValues(Args& a, int first, const std::function<void(const std::string&)>& take,
                Value* error)
{
    for (int k = first; k < a.count(); ++k) {
        const Operand o = a.op(k);
        if (o.type == Operand::Type::Scalar) {
            const Value t = Evaluator::toText(o.v);
            if (t.kind == Kind::Error) {
                *error = t;
                return false;
            }
            take(t.text);
            continue;
        }
        bool failed = false;
        Area area = o.area;
        if (!a.ev.clip(area))
            continue;
        for (int r = area.top; r <= area.bottom && !failed; ++r)
            for (int c = area.left; c <= area.right && !failed; ++c) {
                const Value t = Evaluator::toText(a.ev.cellValue(area.sheet, r, c));
                if (t.kind == Kind::Error) {
                    *error = t;
                    failed = true;
                } else {
                    take(t.text);
                }
            }
        if (failed)
            return false;
    }
    return true;
}

Operand fnConcat(Args& a)
{
    std::string out;
    Value error;
    if (!joinValues(
            a, 0, [&](const std::string& t) { out += t; }, &error))
        return ret(error);
    return str(std::move(out));
}

Operand fnTextJoin(Args& a)
{
    const std::string delimiter = text(a, 0);
    const bool ignoreEmpty = boolean(a, 1);
    std::string out;
    bool first = true;
    Value error;
    if (!joinValues(
            a, 2,
            [&](const std::string& t) {
                if (ignoreEmpty && t.empty())
                    return;
                if (!first)
                    out += delimiter;
                first = false;
                out += t;
            },
            &error))
        return ret(error);
    return str(std::move(out));
}

int count(Args& a, int k, double fallback)
{
    const double n = std::trunc(numberOr(a, k, fallback));
    if (n < 0)
        throw ErrorResult{ErrorKind::Value};
    return int(std::min(n, 1e9));
}

Operand fnLeft(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    const int n = count(a, 1, 1);
    return str(toUtf8(std::u32string_view(t).substr(0, size_t(n))));
}
Operand fnRight(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    const size_t n = size_t(count(a, 1, 1));
    return str(toUtf8(n >= t.size() ? t : t.substr(t.size() - n)));
}
Operand fnMid(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    const double start = std::trunc(number(a, 1));
    const int n = count(a, 2, 0);
    if (start < 1)
        return err(ErrorKind::Value);
    if (start > double(t.size()))
        return str({});
    return str(toUtf8(std::u32string_view(t).substr(size_t(start) - 1, size_t(n))));
}
Operand fnLen(Args& a)
{
    return num(double(toUtf32(text(a, 0)).size()));
}
// Case mapping that programs agree on: not the sharp s, which some map to U+1E9E.
std::u32string caseText(Args& a)
{
    std::u32string t = toUtf32(text(a, 0));
    if (t.find(U'\u00DF') != std::u32string::npos || t.find(U'\u1E9E') != std::u32string::npos)
        throw NoValue{"a sharp s, which programs change case differently"};
    return t;
}
Operand fnUpper(Args& a)
{
    return str(toUtf8(upperCase(caseText(a))));
}
Operand fnLower(Args& a)
{
    return str(toUtf8(foldCase(caseText(a))));
}
bool isLetter32(char32_t c)
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return isLetter(c);
}
Operand fnProper(Args& a)
{
    std::u32string t = caseText(a);
    bool start = true;
    for (char32_t& c : t) {
        const bool letter = isLetter32(c);
        c = (start ? upperCase(std::u32string(1, c)) : foldCase(std::u32string(1, c)))[0];
        start = !letter;
    }
    return str(toUtf8(t));
}
Operand fnTrim(Args& a)
{
    const std::string t = text(a, 0);
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += t[i];
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return str(std::move(out));
}
Operand fnSubstitute(Args& a)
{
    const std::string t = text(a, 0), from = text(a, 1), to = text(a, 2);
    if (from.empty())
        return str(t);
    int instance = 0;
    if (!a.missing(3)) {
        const double i = std::trunc(number(a, 3));
        if (i < 1)
            return err(ErrorKind::Value);
        instance = int(std::min(i, 1e9));
    }
    std::string out;
    size_t pos = 0;
    int seen = 0;
    for (;;) {
        const size_t hit = t.find(from, pos);
        if (hit == std::string::npos)
            break;
        ++seen;
        out.append(t, pos, hit - pos);
        out += (instance == 0 || seen == instance) ? to : from;
        pos = hit + from.size();
    }
    out.append(t, pos, std::string::npos);
    return str(std::move(out));
}
Operand fnReplace(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    const double start = std::trunc(number(a, 1));
    const int n = count(a, 2, 0);
    const std::u32string with = toUtf32(text(a, 3));
    if (start < 1)
        return err(ErrorKind::Value);
    const size_t s = std::min(size_t(std::min(start, 1e9)) - 1, t.size());
    std::u32string out = t.substr(0, s) + with;
    if (s + size_t(n) < t.size())
        out += t.substr(s + size_t(n));
    return str(toUtf8(out));
}
Operand findText(Args& a, bool search)
{
    std::u32string want = toUtf32(text(a, 0)), within = toUtf32(text(a, 1));
    const double start = std::trunc(numberOr(a, 2, 1));
    if (start < 1 || start > double(within.size()) + (want.empty() ? 1 : 0))
        return err(ErrorKind::Value);
    if (want.empty())
        return num(start);
    if (!search) {
        const size_t hit = within.find(want, size_t(start) - 1);
        return hit == std::u32string::npos ? err(ErrorKind::Value) : num(double(hit + 1));
    }
    want = foldCase(want);
    within = foldCase(within);
    const bool wild = hasWildcards(toUtf8(want));
    for (size_t i = size_t(start) - 1; i < within.size(); ++i) {
        if (!wild) {
            if (within.compare(i, want.size(), want) == 0)
                return num(double(i + 1));
            continue;
        }
        // the shortest prefix of the rest that matches: the pattern followed by "*"
        if (wildcardMatch(want + U"*", std::u32string_view(within).substr(i)))
            return num(double(i + 1));
    }
    return err(ErrorKind::Value);
}
Operand fnFind(Args& a)
{
    return findText(a, false);
}
Operand fnSearch(Args& a)
{
    return findText(a, true);
}
Operand fnValue(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Error || v.kind == Kind::Number)
        return ret(v);
    if (v.kind == Kind::Boolean)
        return err(ErrorKind::Value);
    if (v.kind == Kind::Empty)
        return num(0);
    return ret(Evaluator::toNumber(v));
}
Operand fnText(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Error)
        return ret(v);
    const std::string code = text(a, 1);
    double x = 0;
    if (v.kind == Kind::Text) {
        const TextNumber tn = textToNumber(v.text, &x);
        if (tn == TextNumber::NotNumber)
            return str(v.text);
        if (tn == TextNumber::Ambiguous)
            throw NoValue{"text that some programs read as a number"};
    } else if (v.kind == Kind::Boolean) {
        return str(v.number ? "TRUE" : "FALSE");
    } else {
        x = v.number;
    }
    if (code.find_first_of("@?/[") != std::string::npos)
        throw NoValue{"a format the programs show differently"};
    if (!a.ev.src.date1904() && x < 61 && code.find_first_of("dDmMyYhHsS") != std::string::npos)
        throw NoValue{"a date before March 1900"};
    return str(a.ev.src.formatNumber(x, code));
}

// ---- dates -------------------------------------------------------------------------------

struct Ymd {
    int y, m, d;
};
Ymd date(Args& a, int k)
{
    const double s = number(a, k);
    Ymd out{};
    // negative day numbers and years past 9999 are dates in some programs, errors in others
    if (!serialToDate(s, a.ev.src.date1904(), &out.y, &out.m, &out.d))
        throw NoValue{"a day number outside the calendar"};
    // before March 1900 programs count the days of the 1900 system differently
    if (!a.ev.src.date1904() && s < 61)
        throw NoValue{"a date before March 1900"};
    return out;
}
int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}
Operand fnDate(Args& a)
{
    double y = std::trunc(number(a, 0));
    const double m = std::trunc(number(a, 1)), d = std::trunc(number(a, 2));
    if (y < 0 || y >= 10000)
        throw NoValue{"a year outside 0..9999, which programs treat differently"};
    if (y < 1900)
        y += 1900;
    if (std::fabs(m) > 1e6 || std::fabs(d) > 1e8)
        return err(ErrorKind::Num);
    const double s = dateToSerial(int(y), int(m), int(d), a.ev.src.date1904());
    if (s < 0 || s > 2958465)
        throw NoValue{"a date outside the calendar, which programs treat differently"};
    if (!a.ev.src.date1904() && s < 61)
        throw NoValue{"a date before March 1900, which the programs count differently"};
    return num(s);
}
Operand fnYear(Args& a)
{
    return num(date(a, 0).y);
}
Operand fnMonth(Args& a)
{
    return num(date(a, 0).m);
}
Operand fnDay(Args& a)
{
    return num(date(a, 0).d);
}
Operand fnWeekday(Args& a)
{
    const double s = number(a, 0);
    if (s < 0)
        throw NoValue{"a day number outside the calendar"};
    if (!a.ev.src.date1904() && s < 61)
        throw NoValue{"a date before March 1900"};
    const double type = std::trunc(numberOr(a, 1, 1));
    // serial 1 (1900) was a Sunday as the programs count; 1904-01-01 a Friday
    const long long day = (long long)std::floor(s) + (a.ev.src.date1904() ? 1462 : 0);
    const int sun0 = int(((day - 1) % 7 + 7) % 7);  // 0 = Sunday
    const int mon0 = (sun0 + 6) % 7;                // 0 = Monday
    switch (int(type)) {
    case 1:
    case 17: return num(sun0 + 1);
    case 2:
    case 11: return num(mon0 + 1);
    case 3: return num(mon0);
    case 12: return num((mon0 + 6) % 7 + 1);  // Tuesday = 1
    case 13: return num((mon0 + 5) % 7 + 1);
    case 14: return num((mon0 + 4) % 7 + 1);
    case 15: return num((mon0 + 3) % 7 + 1);
    case 16: return num((mon0 + 2) % 7 + 1);
    default: return err(ErrorKind::Num);
    }
}
Operand addMonths(Args& a, bool endOfMonth)
{
    const Ymd s = date(a, 0);
    const double months = std::trunc(number(a, 1));
    if (std::fabs(months) > 120000)
        return err(ErrorKind::Num);
    if (!a.ev.src.date1904() && number(a, 0) < 61)
        throw NoValue{"a date before March 1900"};
    const int total = s.y * 12 + (s.m - 1) + int(months);
    const int y = total / 12, m = total % 12 + 1;
    const int d = endOfMonth ? daysInMonth(y, m) : std::min(s.d, daysInMonth(y, m));
    const double serial = dateToSerial(y, m, d, a.ev.src.date1904());
    if (serial < 0 || serial > 2958465)
        throw NoValue{"a date outside the calendar"};
    return num(serial);
}
Operand fnEDate(Args& a)
{
    return addMonths(a, false);
}
Operand fnEOMonth(Args& a)
{
    return addMonths(a, true);
}
Operand fnDatedif(Args& a)
{
    const double s0 = std::floor(number(a, 0)), s1 = std::floor(number(a, 1));
    if (s0 > s1)
        throw NoValue{"DATEDIF backwards, which programs report differently"};
    if (!a.ev.src.date1904() && s0 < 61)
        throw NoValue{"a date before March 1900"};
    const Ymd x = date(a, 0), y = date(a, 1);
    std::u32string unit = foldCase(toUtf32(text(a, 2)));
    int months = (y.y - x.y) * 12 + (y.m - x.m);
    if (y.d < x.d)
        --months;
    if (unit == U"d")
        return num(s1 - s0);
    if (unit == U"m")
        return num(months);
    if (unit == U"y")
        return num(months / 12);
    if (unit == U"ym")
        return num(months % 12);
    if (unit == U"md") {
        if (y.d >= x.d)
            return num(y.d - x.d);
        throw NoValue{"DATEDIF \"MD\" across a month end, which the programs count differently"};
    }
    if (unit == U"yd")
        throw NoValue{"DATEDIF \"YD\", which the programs count differently"};
    return err(ErrorKind::Num);
}

// ---- the table ---------------------------------------------------------------------------

struct FunctionDef {
    const char* name;
    int minArgs, maxArgs;
    Fn fn;
};

constexpr int kMany = 255;

const FunctionDef kFunctions[] = {
    {"SUM", 1, kMany, aggregateFn<Agg::Sum>},
    {"AVERAGE", 1, kMany, aggregateFn<Agg::Average>},
    {"COUNT", 1, kMany, aggregateFn<Agg::Count>},
    {"COUNTA", 1, kMany, aggregateFn<Agg::CountA>},
    {"COUNTBLANK", 1, 1, fnCountBlank},
    {"MIN", 1, kMany, aggregateFn<Agg::Min>},
    {"MAX", 1, kMany, aggregateFn<Agg::Max>},
    {"PRODUCT", 1, kMany, aggregateFn<Agg::Product>},
    {"STDEV", 1, kMany, aggregateFn<Agg::StDev>},
    {"STDEVP", 1, kMany, aggregateFn<Agg::StDevP>},
    {"VAR", 1, kMany, aggregateFn<Agg::Var>},
    {"VARP", 1, kMany, aggregateFn<Agg::VarP>},
    {"ROUND", 1, 2, fnRound},
    {"ROUNDUP", 1, 2, fnRoundUp},
    {"ROUNDDOWN", 1, 2, fnRoundDown},
    {"INT", 1, 1, fnInt},
    {"TRUNC", 1, 2, fnTrunc},
    {"ABS", 1, 1, fnAbs},
    {"MOD", 2, 2, fnMod},
    {"POWER", 2, 2, fnPower},
    {"SQRT", 1, 1, fnSqrt},
    {"SIGN", 1, 1, fnSign},
    {"IF", 1, 3, fnIf},
    {"IFERROR", 2, 2, fnIfError},
    {"IFNA", 2, 2, fnIfNa},
    {"AND", 1, kMany, fnAnd},
    {"OR", 1, kMany, fnOr},
    {"NOT", 1, 1, fnNot},
    {"TRUE", 0, 0, fnTrue},
    {"FALSE", 0, 0, fnFalse},
    {"SUMIF", 2, 3, fnSumIf},
    {"SUMIFS", 3, kMany, fnSumIfs},
    {"COUNTIF", 2, 2, fnCountIf},
    {"COUNTIFS", 2, kMany, fnCountIfs},
    {"AVERAGEIF", 2, 3, fnAverageIf},
    {"SUMPRODUCT", 1, kMany, fnSumProduct},
    {"SUBTOTAL", 2, kMany, fnSubtotal},
    {"VLOOKUP", 3, 4, fnVLookup},
    {"HLOOKUP", 3, 4, fnHLookup},
    {"INDEX", 1, 4, fnIndex},
    {"MATCH", 2, 3, fnMatch},
    {"CHOOSE", 2, kMany, fnChoose},
    {"CONCATENATE", 1, kMany, fnConcatenate},
    {"CONCAT", 1, kMany, fnConcat},
    {"TEXTJOIN", 3, kMany, fnTextJoin},
    {"LEFT", 1, 2, fnLeft},
    {"RIGHT", 1, 2, fnRight},
    {"MID", 3, 3, fnMid},
    {"LEN", 1, 1, fnLen},
    {"UPPER", 1, 1, fnUpper},
    {"LOWER", 1, 1, fnLower},
    {"PROPER", 1, 1, fnProper},
    {"TRIM", 1, 1, fnTrim},
    {"SUBSTITUTE", 3, 4, fnSubstitute},
    {"REPLACE", 4, 4, fnReplace},
    {"FIND", 2, 3, fnFind},
    {"SEARCH", 2, 3, fnSearch},
    {"VALUE", 1, 1, fnValue},
    {"TEXT", 2, 2, fnText},
    {"DATE", 3, 3, fnDate},
    {"YEAR", 1, 1, fnYear},
    {"MONTH", 1, 1, fnMonth},
    {"DAY", 1, 1, fnDay},
    {"WEEKDAY", 1, 2, fnWeekday},
    {"EDATE", 2, 2, fnEDate},
    {"EOMONTH", 2, 2, fnEOMonth},
    {"DATEDIF", 3, 3, fnDatedif},
    {"ISBLANK", 1, 1, fnIsBlank},
    {"ISNUMBER", 1, 1, fnIsNumber},
    {"ISTEXT", 1, 1, fnIsText},
    {"ISERROR", 1, 1, fnIsError},
    {"ISNA", 1, 1, fnIsNa},
    {"NA", 0, 0, fnNa},
    {"ROW", 0, 1, fnRow},
    {"ROWS", 1, 1, fnRows},
    {"COLUMN", 0, 1, fnColumn},
    {"COLUMNS", 1, 1, fnColumns},
};

}  // namespace

int functionIndex(std::string_view upperName)
{
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> m;
        for (size_t i = 0; i < std::size(kFunctions); ++i)
            m.emplace(kFunctions[i].name, int(i));
        return m;
    }();
    const auto it = index.find(upperName);
    return it == index.end() ? -1 : it->second;
}

bool isVolatileFunction(std::string_view n)
{
    for (std::string_view v :
         {"NOW", "TODAY", "RAND", "RANDBETWEEN", "RANDARRAY", "OFFSET", "INDIRECT", "CELL", "INFO"})
        if (n == v)
            return true;
    return false;
}

Operand callFunction(Evaluator& ev, const Expression& e, const Expression::Node& n)
{
    const FunctionDef& f = kFunctions[n.fn];
    if (n.count < f.minArgs || n.count > f.maxArgs)
        throw NoValue{std::string("a call of ") + f.name + " with a wrong number of arguments"};
    Args args{ev, e, n};
    try {
        return f.fn(args);
    } catch (const ErrorResult& r) {
        return err(r.kind);
    }
}

}  // namespace sw::formula
