// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "formula/formulaeval_p.h"

namespace sw::formula {

namespace {

// A table position is the ErrorKind's underlying value. errorText indexes the table by the kind,
// and errorFromText turns a found position back into a kind, so the two functions stay inverse
// only while the entries follow the enum's order.
constexpr std::string_view kErrorTexts[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                            "#NAME?", "#NUM!",   "#N/A"};

// Two numbers this close, relative to their size, are equal (2^-48, what the programs use).
constexpr double kApproxEqual = 3.552713678800501e-15;

// Formulas nest names in names; a name that names itself would never end.
constexpr int kMaxDepth = 64;

}  // namespace

std::string_view errorText(ErrorKind kind)
{
    // There is no range check here, so kind must be one of the seven kinds in the table.
    return kErrorTexts[size_t(kind)];
}

// A linear, exact, case-sensitive search: "#n/a" is not recognised, and on a miss *kind is left
// untouched and the function returns false.
bool errorFromText(std::string_view text, ErrorKind* kind)
{
    for (size_t k = 0; k < std::size(kErrorTexts); ++k)
        if (text == kErrorTexts[k]) {
            *kind = ErrorKind(k);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// conversions

Value Evaluator::finite(double v)
{
    // NaN and both infinities become #NUM!, the same rule eval applies to every node's result.
    if (!std::isfinite(v))
        return Value::err(ErrorKind::Num);
    // -0.0 compares equal to 0, so it is replaced by +0.0 here.
    return Value::num(v == 0 ? 0.0 : v);  // no negative zero
}

// Whole numbers of up to 15 digits are printed exactly. Other numbers from 1e-5 up to 1e15 get 15
// significant digits with trailing zeros trimmed, and anything else throws NoValue. Example:
// 0.1+0.2 is 0.30000000000000004, which %.15G turns into "0.3".
std::string Evaluator::numberText(double v)
{
    // up to 15 significant digits, as a cell in General format would be typed in
    if (v == 0)
        return "0";
    char buf[64];
    // The equality check rejects fractions: 2.5 truncates to 2, which differs from v, so it takes
    // the decimal path.
    if (const auto whole = integerWithin(v, -999999999999999, 999999999999999);
        whole && double(*whole) == v) {
        // to_chars writes the digits and any minus sign with no terminator, and r.ptr marks where
        // they end.
        auto r = std::to_chars(buf, buf + sizeof buf, *whole);
        return std::string(buf, r.ptr);
    }
    // The exponent form differs between programs (1E+20, 1E+020); down to 0.00001 they agree on
    // plain digits.
    const double size = std::fabs(v);
    // Zero never reaches this test, because it returned "0" above.
    if (size >= 1e15 || size < 1e-5)
        throw NoValue{"a number as text in exponent form, which programs write differently"};
    // %G already drops trailing zeros, and it switches to exponent form for magnitudes below 1e-4.
    // Example: 123.456 gives "123.456".
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s(buf);
    if (s.find('E') != std::string::npos) {  // 0.00001 ... 0.0001: %G chose the exponent
        // This wide fixed form only serves to find the first non-zero digit.
        std::snprintf(buf, sizeof buf, "%.19f", v);
        s = buf;
        // 15 significant digits: the first is the fifth after the point
        const size_t point = s.find('.');
        size_t first = point + 1;
        while (first < s.size() && s[first] == '0')
            ++first;
        // Example: v = 0.00005 has its first digit at the fifth place after the point, so the
        // precision is 4 + 15 = 19. The zeros after the 5 are trimmed below, leaving "0.00005".
        std::snprintf(buf, sizeof buf, "%.*f", int(first - point - 1 + 15), v);
        s = buf;
    }
    // The guard keeps the zeros of an integer-looking result such as "100" intact.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

// Empty becomes 0 and a boolean becomes 1 or 0. Text goes through textToNumber: "abc" gives
// #VALUE!, while text some programs would read as a number stops the whole evaluation.
Value Evaluator::toNumber(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Empty: return Value::num(0);
    case Value::Kind::Number: return v;
    case Value::Kind::Boolean: return Value::num(v.number);
    case Value::Kind::Error: return v;
    case Value::Kind::Text: {
        double d = 0;
        switch (textToNumber(v.text, &d)) {
        case TextNumber::Number: return Value::num(d);
        case TextNumber::NotNumber: return Value::err(ErrorKind::Value);
        case TextNumber::Ambiguous:
            throw NoValue{"text that some programs read as a number: " + v.text};
        }
        break;
    }
    case Value::Kind::Unknown: throw NoValue{"a cell without a known value"};
    }
    return Value::err(ErrorKind::Value);
}

// A number becomes text through numberText, so 1E+20&"" throws NoValue instead of producing text.
Value Evaluator::toText(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Empty: return Value::str({});
    case Value::Kind::Number: return Value::str(numberText(v.number));
    case Value::Kind::Boolean:
        // "TRUE" in some programs, "1" in others
        throw NoValue{"a boolean as text"};
    case Value::Kind::Text:
    case Value::Kind::Error: return v;
    case Value::Kind::Unknown: throw NoValue{"a cell without a known value"};
    }
    return v;
}

// Text is accepted only if it folds to "true" or "false", so "True" works but "yes" or "1" give
// #VALUE!.
Value Evaluator::toBool(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Empty: return Value::boolean(false);
    case Value::Kind::Number:
    case Value::Kind::Boolean: return Value::boolean(v.number != 0);
    case Value::Kind::Error: return v;
    case Value::Kind::Text: {
        const std::u32string f = foldCase(toUtf32(v.text));
        if (f == U"true")
            return Value::boolean(true);
        if (f == U"false")
            return Value::boolean(false);
        return Value::err(ErrorKind::Value);
    }
    case Value::Kind::Unknown: throw NoValue{"a cell without a known value"};
    }
    return Value::err(ErrorKind::Value);
}

namespace {

// Numbers rank 0, text 1 and booleans 2; errors and any other kind also fall to 0.
int typeRank(Value::Kind k)
{
    switch (k) {
    case Value::Kind::Text: return 1;
    case Value::Kind::Boolean: return 2;
    default: return 0;
    }
}

// The input is already folded, so upper-case ASCII is lowered by this point. For lower-case ASCII
// letters, digits and space, compare trusts plain code-point order; any other character makes it
// throw.
bool plainText(std::u32string_view s)
{
    for (char32_t c : s)
        if (!((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U' '))
            return false;
    return true;
}

}  // namespace

// The checks run in order: empties, boolean mixing, type rank, folded text, then numbers with a
// relative tolerance. Example: Empty against "a" turns the empty side into "", giving -1; Empty
// against TRUE turns it into FALSE, also giving -1.
int Evaluator::compare(const Value& a0, const Value& b0)
{
    Value a = a0, b = b0;
    // an empty cell takes the type of the other side
    if (a.kind == Value::Kind::Empty && b.kind == Value::Kind::Empty)
        return 0;
    if (a.kind == Value::Kind::Empty)
        a = b.kind == Value::Kind::Text      ? Value::str({})
            : b.kind == Value::Kind::Boolean ? Value::boolean(false)
                                             : Value::num(0);
    if (b.kind == Value::Kind::Empty)
        b = a.kind == Value::Kind::Text      ? Value::str({})
            : a.kind == Value::Kind::Boolean ? Value::boolean(false)
                                             : Value::num(0);
    // An empty compared with a boolean has already become FALSE, so only a genuine mix of types
    // reaches the throw.
    if ((a.kind == Value::Kind::Boolean) != (b.kind == Value::Kind::Boolean))
        throw NoValue{"a boolean compared with another type, which programs order differently"};
    const int ra = typeRank(a.kind), rb = typeRank(b.kind);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (a.kind == Value::Kind::Text) {
        const std::u32string fa = foldCase(toUtf32(a.text)), fb = foldCase(toUtf32(b.text));
        if (fa == fb)
            return 0;
        // programs order other characters by their collation, which differs between them
        if (!plainText(fa) || !plainText(fb))
            throw NoValue{"texts ordered by a program's collation"};
        // u32string ordering is lexicographic by code point, so "a" < "ab" < "b".
        return fa < fb ? -1 : 1;
    }
    // numbers equal to 15 digits compare equal, as in the programs
    if (a.number == b.number)
        return 0;
    const double diff = std::fabs(a.number - b.number);
    // Example: 1 and 1 + 1e-15 differ by at most 1 × 3.55e-15, so they compare equal. 1 and
    // 1.00000000000001 differ by 1e-14, so the result is -1.
    if (diff <= std::max(std::fabs(a.number), std::fabs(b.number)) * kApproxEqual)
        return 0;
    return a.number < b.number ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// cells

Value Evaluator::fromView(const CellView& v)
{
    switch (v.kind) {
    case Value::Kind::Empty: return Value();
    case Value::Kind::Number: return Value::num(v.number);
    // Booleans arrive as a number, and any non-zero value becomes TRUE.
    case Value::Kind::Boolean: return Value::boolean(v.number != 0);
    case Value::Kind::Text: return Value::str(std::string(v.text));
    case Value::Kind::Error: return Value::err(v.error);
    // An unknown cell makes the whole formula unknown, not an error value.
    case Value::Kind::Unknown: throw NoValue{"a cell without a known value"};
    }
    return Value();
}

Value Evaluator::cellValue(int sheet, int row, int col) const
{
    return fromView(src.cell(sheet, row, col));
}

// Only bottom and right are clipped, to the last used row and column. Example: A:A on a sheet used
// down to row 120 becomes A1:A120. A range that starts below the used rows returns false.
bool Evaluator::clip(Area& a) const
{
    a.bottom = std::min(a.bottom, src.lastRow(a.sheet));
    a.right = std::min(a.right, src.lastColumn(a.sheet));
    return a.top <= a.bottom && a.left <= a.right;
}

// For arrays, the row and column passed to visit are 1-based positions inside the array, not sheet
// coordinates. Empty elements are skipped, and a non-empty scalar is visited once at (1,1).
void Evaluator::forEach(const Operand& o,
                        const std::function<bool(int, int, const CellView&)>& visit) const
{
    if (o.type == Operand::Type::Ref) {
        src.cells(o.area, visit);
        return;
    }
    if (o.type == Operand::Type::Array) {
        for (int r = 0; r < o.rows; ++r)
            for (int c = 0; c < o.cols; ++c) {
                const Value& v = (*o.array)[size_t(r * o.cols + c)];
                CellView cv;
                cv.kind = v.kind;
                cv.error = v.error;
                cv.number = v.number;
                cv.text = v.text;
                if (cv.kind != Value::Kind::Empty && !visit(r + 1, c + 1, cv))
                    return;
            }
        return;
    }
    CellView cv;
    cv.kind = o.v.kind;
    cv.error = o.v.error;
    cv.number = o.v.number;
    cv.text = o.v.text;
    if (cv.kind != Value::Kind::Empty)
        visit(1, 1, cv);
}

// A 1x1 array yields its element, and a larger one throws. A reference is read directly when it is
// a single cell, otherwise by implicit intersection. Example: a formula in row 5 reading A1:A10
// gets A5; from row 12 it gets #VALUE!, and so does any range spanning both several rows and
// several columns.
Value Evaluator::scalar(const Operand& o)
{
    switch (o.type) {
    case Operand::Type::Scalar: return o.v;
    case Operand::Type::Array:
        if (o.rows == 1 && o.cols == 1)
            return (*o.array)[0];
        throw NoValue{"an array where one value is wanted"};
    case Operand::Type::Ref: {
        const Area& a = o.area;
        if (a.top == a.bottom && a.left == a.right)
            return cellValue(a.sheet, a.top, a.left);
        if (m_arrayMode)
            throw NoValue{"a range where one value is wanted in an array"};
        // implicit intersection with the formula's row or column
        if (a.left == a.right && m_row >= a.top && m_row <= a.bottom)
            return cellValue(a.sheet, m_row, a.left);
        if (a.top == a.bottom && m_col >= a.left && m_col <= a.right)
            return cellValue(a.sheet, a.top, m_col);
        return Value::err(ErrorKind::Value);
    }
    }
    return Value();
}

// ---------------------------------------------------------------------------------------------
// operators

Value Evaluator::unaryOp(Op op, const Value& a)
{
    // The conversion runs first, so -"abc" and +"abc" both give #VALUE!. Plus then returns the
    // original operand, which means +"5" stays the text "5".
    const Value n = toNumber(a);
    if (n.kind == Value::Kind::Error)
        return n;
    switch (op) {
    case Op::Neg: return finite(-n.number);
    case Op::Plus: return a.kind == Value::Kind::Empty ? Value::num(0) : a;
    // Example: 50% gives 0.5.
    case Op::Percent: return finite(n.number / 100);
    default: break;
    }
    return Value::err(ErrorKind::Value);
}

// The left operand's error wins: #DIV/0!+#N/A gives #DIV/0!. Concatenation and comparisons are
// handled before any number conversion, so "a"="A" is TRUE.
Value Evaluator::scalarOp(Op op, const Value& a, const Value& b)
{
    if (a.kind == Value::Kind::Error)
        return a;
    if (b.kind == Value::Kind::Error)
        return b;
    switch (op) {
    case Op::Concat: {
        const Value ta = toText(a), tb = toText(b);
        return Value::str(ta.text + tb.text);
    }
    case Op::Eq: return Value::boolean(compare(a, b) == 0);
    case Op::Ne: return Value::boolean(compare(a, b) != 0);
    case Op::Lt: return Value::boolean(compare(a, b) < 0);
    case Op::Le: return Value::boolean(compare(a, b) <= 0);
    case Op::Gt: return Value::boolean(compare(a, b) > 0);
    case Op::Ge: return Value::boolean(compare(a, b) >= 0);
    default: break;
    }
    const Value x = toNumber(a);
    if (x.kind == Value::Kind::Error)
        return x;
    const Value y = toNumber(b);
    if (y.kind == Value::Kind::Error)
        return y;
    switch (op) {
    case Op::Add: {
        // a sum that cancels to within rounding noise is zero, as the programs show it
        const double r = x.number + y.number;
        if (std::fabs(r) < std::max(std::fabs(x.number), std::fabs(y.number)) * kApproxEqual)
            return Value::num(0);
        return finite(r);
    }
    // Example: 0.1+0.2-0.3 leaves about 5.6e-17, which is below 0.3 × 3.55e-15, so the result is
    // exactly 0.
    case Op::Sub: {
        const double r = x.number - y.number;
        if (std::fabs(r) < std::max(std::fabs(x.number), std::fabs(y.number)) * kApproxEqual)
            return Value::num(0);
        return finite(r);
    }
    case Op::Mul: return finite(x.number * y.number);
    case Op::Div:
        // This also covers an empty cell or FALSE as the divisor, because both convert to 0.
        if (y.number == 0)
            return Value::err(ErrorKind::Div0);
        return finite(x.number / y.number);
    case Op::Pow:
        if (x.number == 0 && y.number == 0)
            throw NoValue{"0^0, on which the programs disagree"};
        if (x.number == 0 && y.number < 0)
            return Value::err(ErrorKind::Div0);
        // (-2)^3 passes this test because the exponent is whole, but (-8)^(1/3) throws.
        if (x.number < 0 && y.number != std::floor(y.number))
            throw NoValue{"a root of a negative number, which some programs take"};
        return finite(std::pow(x.number, y.number));
    default: break;
    }
    return Value::err(ErrorKind::Value);
}

// Outside array mode, or with two scalars, the operation runs once on the scalar values. Otherwise
// each side becomes an array and is combined element by element. Example: A1:A3*2 gives a 3x1
// array of each cell doubled.
Operand Evaluator::binaryOp(Op op, const Operand& a, const Operand& b)
{
    if (!m_arrayMode || (a.type == Operand::Type::Scalar && b.type == Operand::Type::Scalar))
        return Operand::scalar(scalarOp(op, scalar(a), scalar(b)));
    // element by element, a single value standing for every element
    auto materialise = [this](const Operand& o, Operand& out) {
        if (o.type == Operand::Type::Array) {
            out = o;
            return;
        }
        out.type = Operand::Type::Array;
        if (o.type == Operand::Type::Scalar) {
            out.rows = out.cols = 1;
            out.array = std::make_shared<std::vector<Value>>(1, o.v);
            return;
        }
        // The reference is not clipped, so every cell of the area becomes an element. Cells that
        // cells() does not visit stay Empty.
        out.rows = o.area.bottom - o.area.top + 1;
        out.cols = o.area.right - o.area.left + 1;
        // Multiplying in double means a whole-sheet range cannot overflow int before the limit
        // check.
        if (double(out.rows) * out.cols > 4e6)
            throw NoValue{"an array too large"};
        out.array = std::make_shared<std::vector<Value>>(size_t(out.rows) * size_t(out.cols));
        src.cells(o.area, [&](int r, int c, const CellView& v) {
            (*out.array)[size_t((r - o.area.top) * out.cols + (c - o.area.left))] = fromView(v);
            return true;
        });
    };
    Operand x, y;
    materialise(a, x);
    materialise(b, y);
    // A 1x1 side is broadcast against the other side, so a 1x1 combined with a 3x2 gives a 3x2
    // result.
    const bool xs = x.rows == 1 && x.cols == 1, ys = y.rows == 1 && y.cols == 1;
    if (!xs && !ys && (x.rows != y.rows || x.cols != y.cols))
        throw NoValue{"arrays of different sizes"};
    Operand out;
    out.type = Operand::Type::Array;
    out.rows = xs ? y.rows : x.rows;
    out.cols = xs ? y.cols : x.cols;
    out.array = std::make_shared<std::vector<Value>>(size_t(out.rows) * size_t(out.cols));
    for (size_t i = 0; i < out.array->size(); ++i)
        (*out.array)[i] = scalarOp(op, (*x.array)[xs ? 0 : i], (*y.array)[ys ? 0 : i]);
    return out;
}

Operand Evaluator::evalArray(const Expression& e, int nodeIndex)
{
    // The previous flag is restored afterwards, so a nested evalArray inside an array argument
    // leaves the outer mode as it was.
    const bool was = m_arrayMode;
    m_arrayMode = true;
    Operand o = eval(e, nodeIndex);
    m_arrayMode = was;
    return o;
}

// Every node result passes through here. Non-finite numbers in a scalar or in any array element
// become #NUM!, and references pass through unchanged.
Operand Evaluator::eval(const Expression& e, int i)
{
    Operand o = evalNode(e, i);
    const auto bad = [](const Value& v) {
        return v.kind == Value::Kind::Number && !std::isfinite(v.number);
    };
    if (o.type == Operand::Type::Scalar) {
        if (bad(o.v))
            o.v = Value::err(ErrorKind::Num);
    } else if (o.type == Operand::Type::Array &&
               std::any_of(o.array->begin(), o.array->end(), bad)) {
        auto copy = std::make_shared<std::vector<Value>>(*o.array);  // the array may be shared
        for (Value& v : *copy)
            if (bad(v))
                v = Value::err(ErrorKind::Num);
        o.array = std::move(copy);
    }
    return o;
}

Operand Evaluator::evalNode(const Expression& e, int i)
{
    const Expression::Node& n = e.m_nodes[size_t(i)];
    switch (n.op) {
    case Op::Number: return Operand::scalar(Value::num(n.num));
    case Op::String: return Operand::scalar(Value::str(e.m_strings[size_t(n.str)]));
    case Op::Boolean: return Operand::scalar(Value::boolean(n.num != 0));
    case Op::Error: return Operand::scalar(Value::err(n.error));
    case Op::Missing: return Operand::scalar(Value());
    case Op::Ref: {
        const ReferenceUse& r = e.m_refs[size_t(n.ref)];
        Area a;
        // An empty sheet name means the formula's own sheet, and a sheet that cannot be found
        // gives #REF!.
        a.sheet = r.sheet.empty() ? m_sheet : src.sheetIndex(r.sheet);
        if (a.sheet < 0)
            return Operand::scalar(Value::err(ErrorKind::Ref));
        a.top = r.top;
        a.left = r.left;
        a.bottom = r.bottom;
        a.right = r.right;
        return Operand::reference(a);
    }
    case Op::Name: {
        // The name is looked up for the formula's sheet and evaluated with this same Evaluator.
        // Its references without a sheet therefore resolve to the formula's sheet, and it shares
        // the depth count and the array mode.
        const Expression* def = src.definedName(e.m_strings[size_t(n.str)], m_sheet);
        if (!def)
            return Operand::scalar(Value::err(ErrorKind::Name));
        if (!def->computable())
            throw NoValue{"a defined name holding " + def->why()};
        if (def->hasRelativeReference())
            throw NoValue{"a defined name with relative references"};
        // Example: a name defined as itself recurses until the depth passes 64, then throws.
        if (++m_depth > kMaxDepth)
            throw NoValue{"defined names nested too deep"};
        Operand o = eval(*def, def->m_root);
        --m_depth;
        return o;
    }
    case Op::Neg:
    case Op::Plus:
    case Op::Percent: {
        const Operand a = eval(e, n.a);
        // In array mode a unary operator on a range or array becomes a broadcast binary one:
        // -A1:A3 is 0 minus each cell, and A1:A3% is each cell divided by 100.
        if (m_arrayMode && a.type != Operand::Type::Scalar) {
            Operand z = Operand::scalar(Value::num(0));
            if (n.op == Op::Neg)
                return binaryOp(Op::Sub, z, a);
            if (n.op == Op::Percent)
                return binaryOp(Op::Div, a, Operand::scalar(Value::num(100)));
            return binaryOp(Op::Add, z, a);
        }
        return Operand::scalar(unaryOp(n.op, scalar(a)));
    }
    case Op::Call:
        // Function calls and defined names share one depth counter.
        if (++m_depth > kMaxDepth)
            throw NoValue{"functions nested too deep"};
        {
            Operand o = callFunction(*this, e, n);
            --m_depth;
            return o;
        }
    default: {
        // Every remaining op is binary. Both operands are evaluated, left first, before either is
        // checked for errors.
        const Operand a = eval(e, n.a);
        const Operand b = eval(e, n.b);
        return binaryOp(n.op, a, b);
    }
    }
}

// This is the entry point: evaluate from the root, reduce to one value, and turn any NoValue into
// an unknown result.
Result evaluate(const Expression& expression, const CellSource& cells, int sheet, int row,
                int column)
{
    Result result;
    // A formula that is not computable returns the Result as it was constructed, without
    // evaluating anything.
    if (!expression.computable())
        return result;
    try {
        Evaluator ev(cells, sheet, row, column);
        Operand o = ev.eval(expression, Evaluator::root(expression));
        Value v = ev.scalar(o);
        // Example: =A1 with A1 empty gives 0.
        if (v.kind == Value::Kind::Empty)
            v = Value::num(0);  // a formula that points at an empty cell shows 0
        result.value = std::move(v);
        result.known = true;
    } catch (const NoValue&) {
        result.known = false;
    }
    return result;
}

}  // namespace sw::formula
