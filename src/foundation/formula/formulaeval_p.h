// SPDX-License-Identifier: MIT
#pragma once

// The parsed form of a formula: nodes in one vector, children by index.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "formula/formulaeval.h"

namespace sw::formula {

enum class Op : uint8_t {
    Number,   // num
    String,   // str
    Boolean,  // num 0/1
    Error,    // error
    Ref,      // ref: index into m_refs
    Name,     // str: a defined name
    Missing,  // an empty argument: IF(A1,,1)
    Neg,
    Plus,     // unary +
    Percent,  // postfix %
    Add,
    Sub,
    Mul,
    Div,
    Pow,
    Concat,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Call,  // fn, args: m_args[first .. first + count)
};

struct Expression::Node {
    Op op = Op::Number;
    ErrorKind error = ErrorKind::Value;
    uint16_t fn = 0;
    int a = -1, b = -1;  // operands
    int first = 0, count = 0;
    double num = 0;
    int str = -1;  // index into m_strings
    int ref = -1;  // index into m_refs
};

// The functions the evaluator knows, by upper-case name without the "_xlfn." prefix: their
// index, or -1.
int functionIndex(std::string_view upperName);
// True for the functions whose value changes without a change of cells (NOW, RAND, OFFSET ...).
bool isVolatileFunction(std::string_view upperName);

// What an expression evaluates to before it becomes a cell's value: a value, a reference (the
// functions that take ranges read it cell by cell) or an array of values (inside SUMPRODUCT).
struct Operand {
    enum class Type : uint8_t { Scalar, Ref, Array };
    Type type = Type::Scalar;
    Value v;
    Area area;
    std::shared_ptr<std::vector<Value>> array;  // rows x columns, row by row
    int rows = 0, cols = 0;

    static Operand scalar(Value value)
    {
        Operand o;
        o.v = std::move(value);
        return o;
    }
    static Operand reference(const Area& a)
    {
        Operand o;
        o.type = Type::Ref;
        o.area = a;
        return o;
    }
    bool isError() const { return type == Type::Scalar && v.kind == Value::Kind::Error; }
};

// Thrown when the value cannot be computed exactly: the formula gets no stored value.
struct NoValue {
    std::string why;
};

class Evaluator {
public:
    Evaluator(const CellSource& cells, int sheet, int row, int column)
        : src(cells), m_sheet(sheet), m_row(row), m_col(column)
    {}

    // The node's value. Every number an operator or a function computes comes back through
    // here, and one that is not finite (an overflow, as in PRODUCT(1E+150,1E+160)) becomes #NUM!.
    Operand eval(const Expression& e, int node);
    // The operand as one value: a reference by implicit intersection with the formula's cell.
    Value scalar(const Operand& o);
    Value scalar(const Expression& e, int node) { return scalar(eval(e, node)); }
    Operand evalArray(const Expression& e, int node);  // as SUMPRODUCT sees its arguments

    Value cellValue(int sheet, int row, int col) const;
    static Value fromView(const CellView& v);
    // Every value of a reference's non-empty cells, or of an array; `visit` says false to stop.
    void forEach(const Operand& o,
                 const std::function<bool(int row, int col, const CellView& v)>& visit) const;
    // The area clipped to the sheet's used cells, so that whole columns cost what they hold;
    // false when nothing is left.
    bool clip(Area& a) const;

    const CellSource& src;
    int m_sheet, m_row, m_col;
    int m_depth = 0;
    bool m_arrayMode = false;

    // helpers shared by operators and functions; an error Value comes back as is
    static Value toNumber(const Value& v);  // Number, or an Error
    static Value toText(const Value& v);    // Text, or an Error
    static Value toBool(const Value& v);    // Boolean, or an Error
    static std::string numberText(double v);
    // -1, 0, 1 as spreadsheet comparisons order the two (numbers < text < booleans; text
    // without regard to case); throws NoValue where the collation of the programs differs
    static int compare(const Value& a, const Value& b);
    static Value finite(double v);

    // the parts of an expression, for the functions
    static const Expression::Node& node(const Expression& e, int i) { return e.m_nodes[size_t(i)]; }
    static int arg(const Expression& e, const Expression::Node& n, int k)
    {
        return e.m_args[size_t(n.first + k)];
    }
    static const std::string& string(const Expression& e, int i) { return e.m_strings[size_t(i)]; }
    static const ReferenceUse& referenceUse(const Expression& e, int i)
    {
        return e.m_refs[size_t(i)];
    }
    static int root(const Expression& e) { return e.m_root; }

private:
    Operand evalNode(const Expression& e, int node);
    Operand binaryOp(Op op, const Operand& a, const Operand& b);
    Value scalarOp(Op op, const Value& a, const Value& b);
    Value unaryOp(Op op, const Value& a);
};

// A formula number cut toward zero, when the integer lies within lo..hi (bounds of at most 2^53 in
// size); nothing for any other number, NaN and the infinities included. Every conversion of a
// formula number to an integer goes through here: casting a double outside the integer type's
// range is undefined behaviour.
inline std::optional<long long> integerWithin(double v, long long lo, long long hi)
{
    const double t = std::trunc(v);
    if (!(t >= double(lo) && t <= double(hi)))
        return std::nullopt;
    return static_cast<long long>(t);
}

// The last day of the calendar (9999-12-31) as a day number of the 1900 system.
inline constexpr double kLastSerialDay = 2958465;

// Text helpers on UTF-8.
std::u32string toUtf32(std::string_view s);
std::string toUtf8(std::u32string_view s);
std::u32string foldCase(std::u32string s);  // lower case, for comparing without regard to case
std::u32string upperCase(std::u32string s);
bool isLetter(char32_t c);
// Whole-text match with * ? and ~ escapes, both already folded.
bool wildcardMatch(std::u32string_view pattern, std::u32string_view text);
bool hasWildcards(std::string_view s);
// Throws NoValue for a pattern with a "~" that escapes no wildcard ("a~b", "x~"): some programs
// drop such a tilde, others match it as itself.
void requirePlainTildes(std::string_view pattern);

enum class TextNumber { Number, NotNumber, Ambiguous };
TextNumber textToNumber(std::string_view text, double* out);

// Day serials (1900 system with its 29 February 1900, or 1904) and calendar dates.
bool serialToDate(double serial, bool date1904, int* y, int* m, int* d);
double dateToSerial(int y, int m, int d, bool date1904);  // any m, d: they roll over

Operand callFunction(Evaluator& ev, const Expression& e, const Expression::Node& n);

}  // namespace sw::formula
