// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/*
 * Computing the value of a formula as spreadsheet programs compute it. A formula is parsed once
 * (parseFormula) into an Expression that can be evaluated any number of times against the cells
 * of a workbook, which the caller offers through CellSource.
 *
 * What the evaluator cannot compute exactly (volatile functions, functions it does not know,
 * 3-D and structured references, a cell whose own value is unknown, what spreadsheet programs
 * compute differently) gives no value at all: evaluate() says `known == false`, never a guess.
 */
namespace sw::formula {

enum class ErrorKind : uint8_t { Null, Div0, Value, Ref, Name, Num, NA };

// "#DIV/0!" for Div0 ...
std::string_view errorText(ErrorKind kind);
// The kind of an error text; false when the text is none of the seven.
bool errorFromText(std::string_view text, ErrorKind* kind);

// A value as a cell holds it. `text` of a cell read is a view into the caller's storage, valid
// while the evaluation runs; `owned` holds the characters of computed texts.
struct Value {
    enum class Kind : uint8_t { Empty, Number, Text, Boolean, Error, Unknown };
    Kind kind = Kind::Empty;
    ErrorKind error = ErrorKind::Value;
    double number = 0;  // Number; Boolean as 0/1
    std::string text;   // Text

    static Value num(double v) { return {Kind::Number, ErrorKind::Value, v, {}}; }
    static Value boolean(bool v) { return {Kind::Boolean, ErrorKind::Value, v ? 1.0 : 0.0, {}}; }
    static Value err(ErrorKind e) { return {Kind::Error, e, 0, {}}; }
    static Value str(std::string s) { return {Kind::Text, ErrorKind::Value, 0, std::move(s)}; }
};

// A cell as the caller shows it to the evaluator: no copy of its text.
struct CellView {
    Value::Kind kind = Value::Kind::Empty;
    ErrorKind error = ErrorKind::Value;
    double number = 0;
    std::string_view text;
    bool subtotal = false;  // a formula that calls SUBTOTAL: SUBTOTAL ranges skip it
};

// A block of cells of one sheet, 1-based and inclusive.
struct Area {
    int sheet = -1;
    int top = 1, left = 1, bottom = 1, right = 1;
};

class Expression;

// What the evaluation of many formulas over the same cells shares: running totals of columns
// (SUM($A$1:A9) down a sheet) and indexes of the ranges exact lookups search (VLOOKUP(x,A:B,2,
// FALSE) on every row), each built the second time the same range is read, so that such sheets
// cost time in proportion to their formulas. The caller keeps one while the cells it offers stay
// as they are, and clears it when they change.
class EvaluationCache {
public:
    EvaluationCache();
    ~EvaluationCache();
    EvaluationCache(const EvaluationCache&) = delete;
    EvaluationCache& operator=(const EvaluationCache&) = delete;
    void clear();

    struct Data;
    Data& data() { return *m_data; }

private:
    std::unique_ptr<Data> m_data;
};

// The workbook as the evaluator reads it.
class CellSource {
public:
    virtual ~CellSource() = default;
    // The sheet of that name, without regard to case; -1 when there is none.
    virtual int sheetIndex(std::string_view name) const = 0;
    // A cell's value; a formula cell whose value is not known gives Kind::Unknown.
    virtual CellView cell(int sheet, int row, int column) const = 0;
    // Every non-empty cell of the area, row by row, left to right; stops when visit says false.
    virtual void cells(
        const Area& area,
        const std::function<bool(int row, int column, const CellView&)>& visit) const = 0;
    // The last row and column that hold a cell (0 for an empty sheet).
    virtual int lastRow(int sheet) const = 0;
    virtual int lastColumn(int sheet) const = 0;
    virtual bool rowHidden(int sheet, int row) const = 0;
    // The parsed formula of a defined name, the sheet's own name before the workbook's; null
    // when the name is not defined.
    virtual const Expression* definedName(std::string_view name, int sheet) const = 0;
    virtual bool date1904() const = 0;
    // TEXT(): the number as the format code shows it.
    virtual std::string formatNumber(double value, std::string_view code) const = 0;
    // The cache the evaluation may keep between formulas; null: none, every range is read anew.
    virtual EvaluationCache* cache() const { return nullptr; }
};

// A reference the formula reads: the sheet as written ("" for the formula's own sheet).
struct ReferenceUse {
    std::string sheet;
    int top = 1, left = 1, bottom = 1, right = 1;
};

class Expression {
public:
    ~Expression();
    // False when the formula holds something the evaluator does not compute: then evaluating
    // it gives no value, and why() says what.
    bool computable() const { return m_computable; }
    const std::string& why() const { return m_why; }
    // True when the text is no formula at all (a missing parenthesis, a malformed reference),
    // as opposed to one the evaluator merely does not compute; why() says what is wrong.
    bool malformed() const { return m_malformed; }
    bool callsSubtotal() const { return m_subtotal; }
    bool hasRelativeReference() const { return m_relative; }
    // What a value depends on: the references and the defined names the formula names.
    const std::vector<ReferenceUse>& references() const { return m_refs; }
    const std::vector<std::string>& names() const { return m_names; }

    struct Node;

private:
    friend std::shared_ptr<const Expression> parseFormula(std::string_view text);
    friend class Evaluator;
    std::vector<Node> m_nodes;
    std::vector<int> m_args;  // arguments of calls, each a node index
    std::vector<std::string> m_strings;
    std::vector<ReferenceUse> m_refs;
    std::vector<std::string> m_names;
    int m_root = -1;
    bool m_computable = true;
    bool m_malformed = false;
    bool m_subtotal = false;
    bool m_relative = false;
    std::string m_why;
};

// Formula text as a sheet's <f> stores it (no leading "="; one may be there). Never null.
std::shared_ptr<const Expression> parseFormula(std::string_view text);

struct Result {
    bool known = false;  // false: no value may be stored for the formula
    Value value;
};

// The value of the formula in cell (row, column) of `sheet`.
Result evaluate(const Expression& expression, const CellSource& cells, int sheet, int row,
                int column);

}  // namespace sw::formula
