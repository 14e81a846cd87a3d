// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "formula/formulaeval_p.h"
#include "formula/sheetgeometry.h"

namespace sw::formula {

// Defaulted here in the source file rather than in the header.
Expression::~Expression() = default;

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
// Characters that may continue a name: letters, digits, '_', '.', '\\', '?' and any byte of 0x80
// or more, so a UTF-8 name is read whole. '$' is not among them. Because readEndpoint rejects a
// corner followed by one of these, "A1B" or "A1." is never taken as a cell.
bool isWordChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' ||
           static_cast<unsigned char>(c) >= 0x80;
}
// A name may not begin with a digit, '.' or '?'; a leading digit or '.' goes to number() or to a
// row range instead.
bool isWordStart(char c)
{
    return isLetter(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// Folds ASCII letters only; bytes of 0x80 and above pass unchanged, so non-ASCII names keep their
// case.
std::string upperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = upper(c);
    return out;
}

// Thrown while parsing: the formula is one the evaluator does not compute. `malformed`: it is no
// formula at all, which spreadsheet programs refuse when it is typed.
struct NotComputable {
    // The reason given, copied into the Expression's m_why when parsing stops.
    std::string why;
    // Defaults to true, so fail() passes only the reason and unsupported() is the one that sets
    // false.
    bool malformed = true;
};

// One corner as readEndpoint reads it. A row of 0 means a column alone, and a column of 0 means a
// row alone.
struct Endpoint {
    int row = 0, col = 0;  // 0: that part is absent
    bool absRow = false, absCol = false;
};

// [$]letters[$]digits, [$]letters or [$]digits starting at i; the end in *end, false if none.
bool readEndpoint(std::string_view s, size_t i, Endpoint& e, size_t* end)
{
    // Reset first, so a failed read leaves an empty endpoint behind.
    e = {};
    CellRef corner;
    const size_t p = readCellCorner(s, i, &corner);
    if (p == std::string_view::npos)
        return false;
    // a reference ends where a name could not go on
    if (p < s.size() && (isWordChar(s[p]) || s[p] == '('))
        return false;
    e = Endpoint{corner.row, corner.column, corner.absRow, corner.absColumn};
    *end = p;
    return true;
}

// A recursive-descent parser with one method per precedence level, from comparison (loosest) down
// to primary. It appends nodes, argument lists, strings, references and names to vectors owned by
// the Expression and returns node indices. Each child is added before its parent, so a node refers
// to its operands only by index.
class Parser {
public:
    Parser(std::string_view text, std::vector<Expression::Node>& nodes, std::vector<int>& args,
           std::vector<std::string>& strings, std::vector<ReferenceUse>& refs,
           std::vector<std::string>& names, bool& subtotal, bool& relative)
        : s(text),
          m_nodes(nodes),
          m_args(args),
          m_strings(strings),
          m_refs(refs),
          m_names(names),
          m_subtotal(subtotal),
          m_relative(relative)
    {}

    // The whole text must be consumed: "1)" parses the 1, and the stray ')' then fails as
    // unexpected text.
    int parse()
    {
        skipBlanks();
        int root = comparison();
        skipBlanks();
        if (i < s.size())
            fail("unexpected text after the formula");
        return root;
    }

private:
    // [[noreturn]] lets paths such as the end of primary() or errorLiteral() finish without a
    // return value.
    [[noreturn]] void fail(std::string why) { throw NotComputable{std::move(why)}; }
    // A formula spreadsheet programs take, but the evaluator does not compute.
    [[noreturn]] void unsupported(std::string why) { throw NotComputable{std::move(why), false}; }

    // Skips only space, LF, CR and tab.
    void skipBlanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
            ++i;
    }
    // Skips blanks as a side effect but leaves i on the character it found; the caller advances
    // past it.
    bool peek(char c)
    {
        skipBlanks();
        return i < s.size() && s[i] == c;
    }

    // Returns the new node's index. Indices stay valid as the vector grows, while pointers into it
    // would not.
    int add(Expression::Node n)
    {
        m_nodes.push_back(n);
        return int(m_nodes.size() - 1);
    }
    // Unary operators pass -1 as b.
    int binary(Op op, int a, int b)
    {
        Expression::Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        return add(n);
    }

    // The loosest level, and the entry point for each parenthesised expression and each function
    // argument, so m_depth counts how deeply those nest. Two-character operators are tested first,
    // so "<=" is not read as '<' then '='. Comparisons chain to the left: "1<2=TRUE" becomes
    // Eq(Lt(1,2),TRUE).
    int comparison()
    {
        // spreadsheet programs allow 64 levels; a formula of a damaged file may hold thousands
        if (++m_depth > kMaxNesting)
            fail("parentheses or functions nested too deep");
        int left = concat();
        for (;;) {
            skipBlanks();
            Op op;
            if (s.substr(i, 2) == "<=") {
                op = Op::Le;
                i += 2;
            } else if (s.substr(i, 2) == ">=") {
                op = Op::Ge;
                i += 2;
            } else if (s.substr(i, 2) == "<>") {
                op = Op::Ne;
                i += 2;
            } else if (peek('<')) {
                op = Op::Lt;
                ++i;
            } else if (peek('>')) {
                op = Op::Gt;
                ++i;
            } else if (peek('=')) {
                op = Op::Eq;
                ++i;
            } else {
                // The depth is given back only on a normal return; after a throw, parsing is over
                // anyway.
                --m_depth;
                return left;
            }
            left = binary(op, left, concat());
        }
    }
    // '&' binds looser than + and -: "1+2&3" becomes Concat(Add(1,2),3), which gives "33".
    int concat()
    {
        int left = additive();
        while (peek('&')) {
            ++i;
            left = binary(Op::Concat, left, additive());
        }
        return left;
    }
    // Left-associative: "5-2-1" becomes Sub(Sub(5,2),1), which is 2.
    int additive()
    {
        int left = multiplicative();
        for (;;) {
            if (peek('+')) {
                ++i;
                left = binary(Op::Add, left, multiplicative());
            } else if (peek('-')) {
                ++i;
                left = binary(Op::Sub, left, multiplicative());
            } else {
                return left;
            }
        }
    }
    int multiplicative()
    {
        int left = power();
        for (;;) {
            if (peek('*')) {
                ++i;
                left = binary(Op::Mul, left, power());
            } else if (peek('/')) {
                ++i;
                left = binary(Op::Div, left, power());
            } else {
                return left;
            }
        }
    }
    // Operands come from postfix(), which reaches unary(), so a sign binds tighter than '^'.
    // "-2^2" becomes Pow(Neg(2),2), which is 4, and 2^3^2 is (2^3)^2, which is 64.
    int power()
    {
        // left-associative, as spreadsheet programs read 2^3^2
        int left = postfix();
        while (peek('^')) {
            ++i;
            left = binary(Op::Pow, left, postfix());
        }
        return left;
    }
    // '%' applies after any sign and may repeat: "50%%" becomes Percent(Percent(50)).
    int postfix()
    {
        int operand = unary();
        while (peek('%')) {
            ++i;
            operand = binary(Op::Percent, operand, -1);
        }
        return operand;
    }
    // m_unary counts consecutive signs and is reset once an operand is reached, so "--1" becomes
    // Neg(Neg(1)) and only a run of more than kMaxNesting signs fails.
    int unary()
    {
        if (++m_unary > kMaxNesting)
            fail("too many signs");
        if (peek('-')) {
            ++i;
            return binary(Op::Neg, unary(), -1);
        }
        if (peek('+')) {
            ++i;
            return binary(Op::Plus, unary(), -1);
        }
        m_unary = 0;
        const int p = primary();
        // a blank between two operands is the intersection operator
        const size_t at = i;
        skipBlanks();
        if (i > at && i < s.size() &&
            (isWordStart(s[i]) || isDigit(s[i]) || s[i] == '$' || s[i] == '(' || s[i] == '\''))
            unsupported("the intersection operator");
        return p;
    }

    // Chooses the kind of operand from its first character. A parenthesised group re-enters
    // comparison(), and that is where m_depth is counted.
    int primary()
    {
        skipBlanks();
        if (i >= s.size())
            fail("a formula that ends too early");
        const char c = s[i];
        if (c == '(') {
            ++i;
            const int inner = comparison();
            if (!peek(')'))
                peek(',') ? unsupported("the union operator") : fail("a missing parenthesis");
            ++i;
            return inner;
        }
        if (c == '"')
            return stringLiteral();
        if (c == '#')
            return errorLiteral();
        if (c == '{')
            unsupported("an array constant");
        if (c == '[')
            unsupported("a reference into another workbook or table");
        if (c == '\'')
            return sheetReference();
        if (isDigit(c) || c == '.') {
            // "1:3" is whole rows, anything else a number
            if (rangeAt(i))
                return reference(std::string(), false);
            return number();
        }
        // A leading '$' can only begin an absolute reference such as $A$1 or $1:$3.
        if (c == '$')
            return reference(std::string(), false);
        if (isWordStart(c))
            return word();
        fail(std::string("the character '") + c + "'");
    }

    // True only when a corner is followed directly by ':', with no blank between, as in "1:3" or
    // "A:C".
    bool rangeAt(size_t p)
    {
        Endpoint a;
        size_t end;
        return readEndpoint(s, p, a, &end) && end < s.size() && s[end] == ':';
    }

    // Reads digits and dots greedily, then an exponent only when a digit follows the 'E' and its
    // optional sign; "1E" stops before the 'E', which then fails as unexpected text. "1.2.3"
    // leaves from_chars short of the end, and "1E999" is out of range; both fail as a malformed
    // number.
    int number()
    {
        const size_t start = i;
        while (i < s.size() && (isDigit(s[i]) || s[i] == '.'))
            ++i;
        if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
            size_t p = i + 1;
            if (p < s.size() && (s[p] == '+' || s[p] == '-'))
                ++p;
            if (p < s.size() && isDigit(s[p])) {
                while (p < s.size() && isDigit(s[p]))
                    ++p;
                i = p;
            }
        }
        double v = 0;
        const auto r = std::from_chars(s.data() + start, s.data() + i, v);
        if (r.ec != std::errc() || r.ptr != s.data() + i)
            fail("a malformed number");
        Expression::Node n;
        n.op = Op::Number;
        n.num = v;
        return add(n);
    }

    // A doubled quote inside the text stands for one quote: "a""b" gives a"b.
    int stringLiteral()
    {
        std::string text;
        ++i;
        for (;;) {
            if (i >= s.size())
                fail("an unterminated string");
            if (s[i] == '"') {
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    text += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text += s[i++];
        }
        // the programs' limit for a text in a formula, which they enforce differently
        if (std::count_if(text.begin(), text.end(), [](char c) {
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }) > 255)
            fail("a text literal longer than 255 characters");
        Expression::Node n;
        n.op = Op::String;
        n.str = int(m_strings.size());
        m_strings.push_back(std::move(text));
        return add(n);
    }

    // The matched position k is cast to ErrorKind, so the order of this array must follow the
    // order of ErrorKind. Matching ignores case, and substr clamps at the end of the text, so a
    // short remainder simply does not match.
    int errorLiteral()
    {
        static constexpr std::string_view kinds[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                     "#NAME?", "#NUM!",   "#N/A"};
        for (size_t k = 0; k < std::size(kinds); ++k) {
            if (upperCase(s.substr(i, kinds[k].size())) == kinds[k]) {
                i += kinds[k].size();
                Expression::Node n;
                n.op = Op::Error;
                n.error = ErrorKind(k);
                return add(n);
            }
        }
        fail("an unknown error literal");
    }

    // 'Sheet name'!ref
    int sheetReference()
    {
        std::string name;
        ++i;
        for (;;) {
            if (i >= s.size())
                fail("an unterminated sheet name");
            if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    name += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            name += s[i++];
        }
        if (i >= s.size() || s[i] != '!')
            fail("a quoted name without a reference");
        ++i;
        if (name.find(':') != std::string::npos)
            unsupported("a reference over several sheets");
        if (!name.empty() && name[0] == '[')
            unsupported("a reference into another workbook");
        return reference(name, true);
    }

    // A reference after an optional sheet prefix (already read when `qualified`).
    int reference(const std::string& sheet, bool qualified)
    {
        if (qualified && s.substr(i, 5) == "#REF!") {
            i += 5;
            Expression::Node n;
            n.op = Op::Error;
            n.error = ErrorKind::Ref;
            return add(n);
        }
        Endpoint a, b;
        size_t end;
        if (!readEndpoint(s, i, a, &end)) {
            if (qualified && i < s.size() && isWordStart(s[i])) {
                // a sheet-scoped name: Sheet1!Total
                const size_t start = i;
                while (i < s.size() && isWordChar(s[i]))
                    ++i;
                unsupported("a defined name of another sheet (" +
                            std::string(s.substr(start, i - start)) + ")");
            }
            fail("a malformed reference");
        }
        i = end;
        bool range = false;
        if (i < s.size() && s[i] == ':') {
            if (!readEndpoint(s, i + 1, b, &end))
                fail("a range whose end is no reference");
            i = end;
            range = true;
        } else {
            b = a;
        }
        // Both corners must have the same parts: "A1:B" and "A:B1" fail.
        if ((a.row == 0) != (b.row == 0) || (a.col == 0) != (b.col == 0))
            fail("a malformed range");
        // A single corner reaches this point only through the '$' or digit paths of primary(), as
        // in "$A" or "$3".
        if ((a.row == 0 || a.col == 0) && !range)
            fail("a malformed reference");  // a lone column letter or row number
        ReferenceUse ref;
        ref.sheet = sheet;
        // Corners are sorted, so "B3:A1" is stored with top 1, bottom 3, left 1 and right 2.
        if (a.row && a.col) {
            ref.top = std::min(a.row, b.row);
            ref.bottom = std::max(a.row, b.row);
            ref.left = std::min(a.col, b.col);
            ref.right = std::max(a.col, b.col);
            // Set when any row or column of either corner lacks '$'; a fully absolute $A$1:$B$2
            // leaves the flag as it was.
            if (!a.absRow || !a.absCol || !b.absRow || !b.absCol)
                m_relative = true;
        } else if (a.col) {  // whole columns
            // Whole columns span every row, 1 to kMaxRow. For whole rows below, only the columns'
            // '$' flags are not consulted, and for whole columns only the rows' are not.
            ref.top = 1;
            ref.bottom = kMaxRow;
            ref.left = std::min(a.col, b.col);
            ref.right = std::max(a.col, b.col);
            if (!a.absCol || !b.absCol)
                m_relative = true;
        } else {  // whole rows
            ref.left = 1;
            ref.right = kMaxColumn;
            ref.top = std::min(a.row, b.row);
            ref.bottom = std::max(a.row, b.row);
            if (!a.absRow || !b.absRow)
                m_relative = true;
        }
        Expression::Node n;
        n.op = Op::Ref;
        n.ref = int(m_refs.size());
        m_refs.push_back(std::move(ref));
        skipBlanks();
        // A ':' after a finished reference, as in "A1:B2:C3" or "A1 :B2", chains ranges.
        if (i < s.size() && s[i] == ':')
            unsupported("the range operator between expressions");
        return add(n);
    }

    // A reference is tried first. Otherwise the word is read as a sheet prefix, a function name,
    // TRUE or FALSE, or a defined name, in that order.
    int word()
    {
        const size_t start = i;
        // a cell reference, whole columns (A:C) or a name: decided by what the word is
        if (rangeAt(i) || [&] {
                Endpoint e;
                size_t end;
                // LOG10( is a call, not the cell LOG10
                return readEndpoint(s, i, e, &end) && e.row && e.col &&
                       !(end < s.size() && (s[end] == '!' || s[end] == '('));
            }())
            return reference(std::string(), false);
        size_t p = i;
        while (p < s.size() && isWordChar(s[p]))
            ++p;
        const std::string_view w = s.substr(start, p - start);
        if (p < s.size() && s[p] == '!') {
            i = p + 1;
            return reference(std::string(w), true);
        }
        // After a word that is not a reference, a ':' followed by something other than a digit
        // means a 3D prefix such as Jan:Mar or a range of names.
        if (p < s.size() && s[p] == ':' && p + 1 < s.size() && !isDigit(s[p + 1]))
            unsupported("a reference over several sheets or a range of names");
        i = p;
        // Blanks may stand between a function name and '(', as in "SUM (A1)".
        skipBlanks();
        if (i < s.size() && s[i] == '(') {
            ++i;
            return call(w);
        }
        const std::string up = upperCase(w);
        // TRUE and FALSE are recognised in any case and stored as 1 or 0 in num.
        if (up == "TRUE" || up == "FALSE") {
            Expression::Node n;
            n.op = Op::Boolean;
            n.num = up == "TRUE";
            return add(n);
        }
        Expression::Node n;
        n.op = Op::Name;
        n.str = int(m_strings.size());
        // A name is stored upper-cased twice: in the string table, where the node's str index
        // points, and in the list of names the formula uses.
        m_strings.push_back(up);
        m_names.push_back(up);
        return add(n);
    }

    // Each listed prefix is stripped at most once: "_xlfn.STDEV.S" becomes "STDEV.S" before the
    // lookup. Volatile and unknown functions are refused as not computable, not as malformed.
    int call(std::string_view written)
    {
        std::string up = upperCase(written);
        for (std::string_view prefix : {"_XLFN._XLWS.", "_XLFN.", "_XLWS."})
            if (up.compare(0, prefix.size(), prefix) == 0)
                up.erase(0, prefix.size());
        if (isVolatileFunction(up))
            unsupported("the volatile function " + up);
        const int fn = functionIndex(up);
        if (fn < 0)
            unsupported("the function " + up + ", which the evaluator does not know");
        if (up == "SUBTOTAL")
            m_subtotal = true;
        // Arguments are first collected in a local list because nested calls append their own
        // arguments to m_args while this one is being read. Inserting afterwards keeps this call's
        // arguments contiguous from first to first+count.
        std::vector<int> list;
        if (peek(')')) {
            ++i;
        } else {
            for (;;) {
                skipBlanks();
                // An empty slot becomes a Missing node: "IF(A1,,2)" has three arguments, "F(1,)"
                // has two, and "F( )" has none.
                if (peek(',') || peek(')')) {
                    Expression::Node n;
                    n.op = Op::Missing;
                    list.push_back(add(n));
                } else {
                    list.push_back(comparison());
                }
                if (peek(',')) {
                    ++i;
                    continue;
                }
                if (peek(')')) {
                    ++i;
                    break;
                }
                fail("a malformed argument list");
            }
        }
        Expression::Node n;
        n.op = Op::Call;
        n.fn = uint16_t(fn);
        n.first = int(m_args.size());
        n.count = int(list.size());
        m_args.insert(m_args.end(), list.begin(), list.end());
        return add(n);
    }

    // One bound serves both m_depth and m_unary.
    static constexpr int kMaxNesting = 200;
    std::string_view s;
    // The read position; each method leaves it just past what it consumed.
    size_t i = 0;
    int m_depth = 0;
    int m_unary = 0;  // signs in a row
    std::vector<Expression::Node>& m_nodes;
    std::vector<int>& m_args;
    std::vector<std::string>& m_strings;
    std::vector<ReferenceUse>& m_refs;
    std::vector<std::string>& m_names;
    // Only ever set to true here; the starting values come from the Expression.
    bool& m_subtotal;
    bool& m_relative;
};

}  // namespace

// Always returns an Expression. A failure is recorded in its fields rather than thrown, and a
// leading '=' is optional.
std::shared_ptr<const Expression> parseFormula(std::string_view text)
{
    auto e = std::make_shared<Expression>();
    if (!text.empty() && text[0] == '=')
        text.remove_prefix(1);
    // the programs' own limit; it bounds how deep an evaluation goes
    if (text.size() > 8192) {
        e->m_computable = false;
        e->m_malformed = true;
        e->m_why = "a formula longer than 8192 characters";
        return e;
    }
    // one allocation each for the usual formula, not one per node as the vectors grow
    e->m_nodes.reserve(text.size() / 3 + 2);
    e->m_refs.reserve(2);
    try {
        Parser p(text, e->m_nodes, e->m_args, e->m_strings, e->m_refs, e->m_names, e->m_subtotal,
                 e->m_relative);
        e->m_root = p.parse();
    } catch (const NotComputable& nc) {
        e->m_computable = false;
        e->m_why = nc.why;
        e->m_malformed = nc.malformed;
        // With the nodes and arguments cleared and the root set to -1, a non-computable Expression
        // has no tree to evaluate.
        e->m_nodes.clear();
        e->m_args.clear();
        e->m_root = -1;
    }
    return e;
}

}  // namespace sw::formula
