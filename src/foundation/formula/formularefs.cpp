// SPDX-License-Identifier: MIT
#include "formula/formularefs.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace sw::formula {

namespace {

// Shorthand for string_view's "not found" marker, which every scanner below returns on failure.
constexpr std::size_t npos = std::string_view::npos;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char toUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
// Any byte of a multi-byte UTF-8 sequence.
bool isNonAscii(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// Characters of names, function names, unquoted sheet names and cell references. Bytes of
// UTF-8 sequences count as name characters, so non-ASCII names are read whole.
bool isWordChar(char c)
{
    // Unlike the parser's version, '$' counts here, so wordEnd runs over "$A$1" whole and the word
    // path of walk sees the reference.
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '$' || c == '?' || c == '\\' ||
           isNonAscii(c);
}
bool isWordStart(char c)
{
    return isLetter(c) || c == '_' || c == '\\' || c == '$' || isNonAscii(c);
}

// Returns i itself when no name character starts there.
std::size_t wordEnd(std::string_view s, std::size_t i)
{
    while (i < s.size() && isWordChar(s[i]))
        ++i;
    return i;
}

// Folds ASCII letters only; non-ASCII bytes must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toUpper(a[i]) != toUpper(b[i]))
            return false;
    return true;
}

// ---- references -----------------------------------------------------------------------------

enum class RefKind { Cell, Area, Rows, Columns };

// The corners as written, not sorted: "B3:A1" keeps B3 first. For a single cell, both corners are
// the same.
struct Ref {
    RefKind kind = RefKind::Cell;
    CellRef first;
    CellRef last;
};

enum class EndpointKind { Invalid, Cell, Row, Column };

// One corner of a reference: a cell, a column alone or a row alone.
inline EndpointKind parseEndpoint(std::string_view s, std::size_t pos, CellRef& out,
                                  std::size_t& end)
{
    const std::size_t after = readCellCorner(s, pos, &out);
    if (after == npos)
        return EndpointKind::Invalid;
    end = after;
    return out.row == 0      ? EndpointKind::Column
           : out.column == 0 ? EndpointKind::Row
                             : EndpointKind::Cell;
}

// What may follow a reference: anything that cannot continue a name, a function call, a
// structured reference or a sheet prefix.
bool endsReference(std::string_view s, std::size_t i)
{
    if (i >= s.size())
        return true;
    const char c = s[i];
    return !(isWordChar(c) || c == '(' || c == '[' || c == '!' || c == '\'');
}

// A reference starting at pos: a cell, an area, a row range or a column range. Returns the
// position after it, or npos when the text there is not a reference.
std::size_t parseRef(std::string_view s, std::size_t pos, Ref& ref)
{
    std::size_t end = 0;
    const EndpointKind first = parseEndpoint(s, pos, ref.first, end);
    if (first == EndpointKind::Invalid)
        return npos;
    if (end < s.size() && s[end] == ':') {
        std::size_t end2 = 0;
        if (parseEndpoint(s, end + 1, ref.last, end2) == first && endsReference(s, end2)) {
            ref.kind = first == EndpointKind::Cell  ? RefKind::Area
                       : first == EndpointKind::Row ? RefKind::Rows
                                                    : RefKind::Columns;
            return end2;
        }
    }
    if (first == EndpointKind::Cell && endsReference(s, end)) {
        ref.kind = RefKind::Cell;
        ref.last = ref.first;
        return end;
    }
    return npos;
}

// 16 bytes hold any int, which needs at most 11 characters with its sign.
void appendInt(std::string& out, int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The '$' marks are written back exactly as the corner carries them.
void appendCell(std::string& out, const CellRef& cell)
{
    if (cell.absColumn)
        out.push_back('$');
    appendColumnName(out, cell.column);
    if (cell.absRow)
        out.push_back('$');
    appendInt(out, cell.row);
}

// Row ranges are written as numbers only ("3:5") and column ranges as letters only ("A:C").
void appendRef(std::string& out, const Ref& ref)
{
    switch (ref.kind) {
    case RefKind::Cell: appendCell(out, ref.first); break;
    case RefKind::Area:
        appendCell(out, ref.first);
        out.push_back(':');
        appendCell(out, ref.last);
        break;
    case RefKind::Rows:
        for (const CellRef* cell : {&ref.first, &ref.last}) {
            if (cell != &ref.first)
                out.push_back(':');
            if (cell->absRow)
                out.push_back('$');
            appendInt(out, cell->row);
        }
        break;
    case RefKind::Columns:
        for (const CellRef* cell : {&ref.first, &ref.last}) {
            if (cell != &ref.first)
                out.push_back(':');
            if (cell->absColumn)
                out.push_back('$');
            appendColumnName(out, cell->column);
        }
        break;
    }
}

enum class Shift { Unchanged, Changed, Deleted };

// Column ranges do not move on a row insert. The '$' marks are not consulted: $A$5 moves like A5.
// For example, A2:A5 with 3 rows inserted at row 4 keeps the edge 2 and moves 5 to 8, giving
// A2:A8. A range is Deleted only when both edges pass kMaxRow; otherwise an edge past it is
// clamped.
Shift shiftRows(Ref& ref, int row, int count)
{
    if (ref.kind == RefKind::Columns)
        return Shift::Unchanged;
    // Each edge moves on its own: an edge at or below the insertion point moves, one above
    // stays, which is what makes a spanning range grow.
    int first = ref.first.row;
    int last = ref.last.row;
    if (first >= row)
        first += count;
    if (last >= row)
        last += count;
    if (first == ref.first.row && last == ref.last.row)
        return Shift::Unchanged;
    if (std::min(first, last) > kMaxRow)
        return Shift::Deleted;
    ref.first.row = std::min(first, kMaxRow);
    ref.last.row = std::min(last, kMaxRow);
    return Shift::Changed;
}

// Moves only the relative parts. It returns false as soon as a part leaves the sheet, possibly
// with the cell half-moved; callers then write "#REF!" instead.
bool moveCell(CellRef& cell, bool moveRow, bool moveColumn, int rowDelta, int columnDelta)
{
    if (moveRow && !cell.absRow) {
        cell.row += rowDelta;
        if (cell.row < 1 || cell.row > kMaxRow)
            return false;
    }
    if (moveColumn && !cell.absColumn) {
        cell.column += columnDelta;
        if (cell.column < 1 || cell.column > kMaxColumn)
            return false;
    }
    return true;
}

// ---- sheet prefixes -------------------------------------------------------------------------

struct Prefix {
    // None for a bare reference, Sheet for Name! or 'Name'!, ThreeD for Jan:Mar!, External for
    // anything with brackets.
    enum Kind { None, Sheet, ThreeD, External };
    Kind kind = None;
    std::string_view text;  // as written, with the closing '!'
    std::string_view name;  // between the quotes (with '' escapes) or the bare name
    // Whether '' escapes apply to name.
    bool quoted = false;
};

// Compares a sheet name as written in a prefix with a plain name.
bool sheetNameEquals(std::string_view written, bool quoted, std::string_view name)
{
    std::size_t j = 0;
    for (std::size_t i = 0; i < written.size(); ++i, ++j) {
        if (j >= name.size())
            return false;
        if (toUpper(written[i]) != toUpper(name[j]))
            return false;
        if (quoted && written[i] == '\'')
            ++i;  // '' stands for one quote
    }
    return j == name.size();
}

// Collapses each '' pair to one quote when quoted; otherwise copies the name as it is.
std::string decodeSheetName(std::string_view written, bool quoted)
{
    std::string name;
    name.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        name.push_back(written[i]);
        if (quoted && written[i] == '\'')
            ++i;
    }
    return name;
}

// True for "R", "C", "R1C1", "RC3" or "r2", and false for "" or "RX". needsQuoting uses it to
// quote such names.
bool looksLikeR1C1(std::string_view name)
{
    std::size_t i = 0;
    const auto digits = [&] {
        while (i < name.size() && isDigit(name[i]))
            ++i;
    };
    if (i < name.size() && toUpper(name[i]) == 'R') {
        ++i;
        digits();
    }
    if (i < name.size() && toUpper(name[i]) == 'C') {
        ++i;
        digits();
    }
    return i > 0 && i == name.size();
}

// Quoting is needed for an empty name, a leading digit, any character other than letters, digits,
// '_' or non-ASCII bytes (a blank, '.', '-', ':'), a name that reads as a reference such as "Q1",
// or an R1C1-like name.
bool needsQuoting(std::string_view name)
{
    if (name.empty() || isDigit(name[0]))
        return true;
    for (char c : name)
        if (!(isLetter(c) || isDigit(c) || c == '_' || isNonAscii(c)))
            return true;
    Ref ref;
    if (parseRef(name, 0, ref) == name.size())
        return true;
    return looksLikeR1C1(name);
}

// Doubles each quote inside the name: It's is written as 'It''s'.
void appendSheetName(std::string& out, std::string_view name)
{
    if (!needsQuoting(name)) {
        out.append(name);
        return;
    }
    out.push_back('\'');
    for (char c : name) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    out.push_back('\'');
}

// ---- the walk over a formula ----------------------------------------------------------------

std::size_t skipString(std::string_view s, std::size_t i)
{
    ++i;
    while (i < s.size()) {
        if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

// Past the ']' matching the '[' at i; inside, "'" escapes the next character.
std::size_t skipBrackets(std::string_view s, std::size_t i)
{
    // Called with i on a '['. The depth counts nested brackets, and an unbalanced text runs to the
    // end.
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i++];
        if (c == '\'') {
            if (i < s.size())
                ++i;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0)
                return i;
        }
    }
    return s.size();
}

// The position after '!' when an unquoted sheet name ("Data!" or "Jan:Mar!") starts at i.
std::size_t unquotedPrefixEnd(std::string_view s, std::size_t i, bool* threeD)
{
    // threeD is written only when a prefix is found. Because wordEnd accepts '.' and '$',
    // "Q1.2024!" is read as one name.
    if (i >= s.size() || !isWordStart(s[i]))
        return npos;
    std::size_t w = wordEnd(s, i);
    if (w < s.size() && s[w] == '!') {
        *threeD = false;
        return w + 1;
    }
    if (w + 1 < s.size() && s[w] == ':' && isWordStart(s[w + 1])) {
        const std::size_t w2 = wordEnd(s, w + 1);
        if (w2 < s.size() && s[w2] == '!') {
            *threeD = true;
            return w2 + 1;
        }
    }
    return npos;
}

// Copying a known error whole keeps "#REF!" from being read as the name REF followed by a sheet
// '!'. An unknown '#' is copied alone (length 1), so the scan always advances. Matching ignores
// case.
std::size_t errorLiteralLength(std::string_view s, std::size_t i)
{
    static constexpr std::string_view errors[] = {
        "#NULL!", "#DIV/0!",   "#VALUE!",   "#REF!",     "#NAME?",
        "#NUM!",  "#N/A",      "#SPILL!",   "#CALC!",    "#FIELD!",
        "#BUSY!", "#BLOCKED!", "#CONNECT!", "#UNKNOWN!", "#GETTING_DATA"};
    const std::string_view rest = s.substr(i);
    for (std::string_view error : errors)
        if (rest.size() >= error.size() && equalsIgnoreCase(rest.substr(0, error.size()), error))
            return error.size();
    return 1;
}

// The same scan as the parser's number(): "1E5" is read whole, and "1E" stops before the 'E'.
std::size_t numberEnd(std::string_view s, std::size_t i)
{
    const std::size_t n = s.size();
    while (i < n && (isDigit(s[i]) || s[i] == '.'))
        ++i;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

/*
 * Copies `s` to `out`, handing every reference and every sheet prefix to `visit`:
 *   visit(prefix, ref, refText)
 * where ref is null for a prefix not followed by a reference (Sheet1!Total, Sheet1!#REF!).
 * The visitor appends the prefix and the reference, changed or not, to `out`.
 */
template <typename Visitor>
void walk(std::string_view s, std::string& out, Visitor&& visit)
{
    const std::size_t n = s.size();
    std::size_t i = 0;
    // One Ref is reused for every reference; the visitor's pointer is valid only during its call.
    Ref ref;

    // When no reference follows the '!', only the prefix is visited and scanning resumes after the
    // '!', so the name or error that follows is copied on the next turns.
    const auto prefixed = [&](Prefix::Kind kind, std::size_t start, std::size_t afterBang,
                              std::string_view name, bool quoted) {
        const Prefix prefix{kind, s.substr(start, afterBang - start), name, quoted};
        const std::size_t end = parseRef(s, afterBang, ref);
        if (end == npos) {
            visit(prefix, static_cast<const Ref*>(nullptr), std::string_view());
            i = afterBang;
        } else {
            visit(prefix, &ref, s.substr(afterBang, end - afterBang));
            i = end;
        }
    };

    while (i < n) {
        const char c = s[i];
        // Texts are copied verbatim, so "A1" inside quotes never shifts or moves.
        if (c == '"') {
            const std::size_t end = skipString(s, i);
            out.append(s.substr(i, end - i));
            i = end;
        } else if (c == '\'') {
            std::size_t k = i + 1;
            while (k < n) {
                if (s[k] == '\'') {
                    if (k + 1 < n && s[k + 1] == '\'') {
                        k += 2;
                        continue;
                    }
                    break;
                }
                ++k;
            }
            // Only a quote followed by '!' makes a prefix. Any other quoted run is copied as is,
            // up to the end of the text if it is unterminated.
            if (k + 1 < n && s[k + 1] == '!') {
                const std::string_view name = s.substr(i + 1, k - i - 1);
                // Sheet names cannot hold brackets or colons, so these mark a reference into
                // another workbook or across sheets.
                const Prefix::Kind kind = name.find_first_of("[]") != npos ? Prefix::External
                                          : name.find(':') != npos         ? Prefix::ThreeD
                                                                           : Prefix::Sheet;
                prefixed(kind, i, k + 2, name, true);
            } else {
                const std::size_t end = std::min(k + 1, n);
                out.append(s.substr(i, end - i));
                i = end;
            }
        } else if (c == '[') {
            const std::size_t end = skipBrackets(s, i);
            bool threeD = false;
            std::size_t afterBang = npos;
            if (end < n && s[end] == '!')
                afterBang = end + 1;  // [1]!Name: a name in another workbook
            else
                afterBang = unquotedPrefixEnd(s, end, &threeD);
            if (afterBang != npos) {
                prefixed(Prefix::External, i, afterBang, s.substr(end, afterBang - 1 - end), false);
            } else {
                // A structured reference without a table name: [@Amount], [[#This Row],[X]].
                out.append(s.substr(i, end - i));
                i = end;
            }
        } else if (c == '#') {
            const std::size_t length = errorLiteralLength(s, i);
            out.append(s.substr(i, length));
            i += length;
        } else if (isDigit(c) || c == '.') {
            // A digit may start a row range such as "1:3". Otherwise, as with a leading '.', the
            // number is copied whole, at least one character, so the scan advances.
            const std::size_t end = isDigit(c) ? parseRef(s, i, ref) : npos;
            if (end != npos) {
                visit(Prefix{}, &ref, s.substr(i, end - i));
                i = end;
            } else {
                const std::size_t numEnd = std::max(numberEnd(s, i), i + 1);
                out.append(s.substr(i, numEnd - i));
                i = numEnd;
            }
        } else if (isWordStart(c)) {
            const std::size_t w = wordEnd(s, i);
            // The order of these checks matters. Function calls come first, so LOG10( is not taken
            // as a cell; then tables, sheet prefixes, references and 3D prefixes.
            if (w < n && s[w] == '(') {  // a function: LOG10(, ATAN2(, _xlfn.STDEV.S(
                out.append(s.substr(i, w - i));
                i = w;
                continue;
            }
            if (w < n && s[w] == '[') {  // a table: Sales[Amount], Sales[[#Totals],[Amount]]
                const std::size_t end = skipBrackets(s, w);
                out.append(s.substr(i, end - i));
                i = end;
                continue;
            }
            if (w < n && s[w] == '!') {
                prefixed(Prefix::Sheet, i, w + 1, s.substr(i, w - i), false);
                continue;
            }
            const std::size_t end = parseRef(s, i, ref);
            if (end != npos) {
                visit(Prefix{}, &ref, s.substr(i, end - i));
                i = end;
                continue;
            }
            bool threeD = false;
            const std::size_t afterBang = unquotedPrefixEnd(s, i, &threeD);
            if (afterBang != npos && threeD) {
                prefixed(Prefix::ThreeD, i, afterBang, s.substr(i, afterBang - 1 - i), false);
                continue;
            }
            // A plain name is copied as one word, so its tail is never read as a reference on a
            // later turn.
            out.append(s.substr(i, w - i));
            i = w;
        } else {
            // Operators, commas, parentheses and blanks are copied one character at a time.
            out.push_back(c);
            ++i;
        }
    }
}

// A cheap pre-check: without a digit, the formula holds no reference that a row insert can move.
bool containsDigit(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), isDigit);
}

}  // namespace

// ---- public API -------------------------------------------------------------------------------

bool parseCellRef(std::string_view text, CellRef* out)
{
    // The whole text must be one cell: "$B$7" passes, while "B7 " and "A:A" fail. out may be null
    // to test only.
    CellRef cell;
    std::size_t end = 0;
    if (parseEndpoint(text, 0, cell, end) != EndpointKind::Cell || end != text.size())
        return false;
    if (out)
        *out = cell;
    return true;
}

bool parseRangeRef(std::string_view text, RangeRef* out)
{
    // Only cells and areas pass; "A:C" and "1:3" are refused. The corners keep their written
    // order.
    Ref ref;
    if (parseRef(text, 0, ref) != text.size())
        return false;
    if (ref.kind != RefKind::Cell && ref.kind != RefKind::Area)
        return false;
    if (out)
        *out = RangeRef{ref.first, ref.last};
    return true;
}

std::string shiftForRowInsert(std::string_view formula, std::string_view formulaSheet,
                              std::string_view targetSheet, int row, int count)
{
    // Unqualified references point to the formula's own sheet, so they shift only when that sheet
    // is the target; an empty formulaSheet never matches. ASCII case is ignored in the comparison.
    const bool unqualifiedOnTarget =
        !formulaSheet.empty() && equalsIgnoreCase(formulaSheet, targetSheet);
    // Every reference that can move holds a digit; most formulas on other sheets hold no '!'.
    if (count <= 0 || row < 1 || row > kMaxRow || !containsDigit(formula) ||
        (!unqualifiedOnTarget && formula.find('!') == npos))
        return std::string(formula);

    std::string out;
    out.reserve(formula.size() + 8);
    walk(formula, out, [&](const Prefix& prefix, const Ref* ref, std::string_view refText) {
        out.append(prefix.text);
        if (!ref)
            return;
        // Quoted or bare sheet prefixes shift when their name matches the target; 3D and external
        // references never shift. With 2 rows inserted at row 3 on Data, a formula on Data
        // "SUM(A2:A5)+Other!B9" becomes "SUM(A2:A7)+Other!B9".
        const bool onTarget = prefix.kind == Prefix::None
                                  ? unqualifiedOnTarget
                                  : prefix.kind == Prefix::Sheet &&
                                        sheetNameEquals(prefix.name, prefix.quoted, targetSheet);
        Ref moved = *ref;
        const Shift shift = onTarget ? shiftRows(moved, row, count) : Shift::Unchanged;
        // An unchanged reference keeps its original text. A deleted one follows its prefix, giving
        // for example Data!#REF!.
        if (shift == Shift::Unchanged)
            out.append(refText);
        else if (shift == Shift::Deleted)
            out.append("#REF!");
        else
            appendRef(out, moved);
    });
    return out;
}

std::string shiftRangeListForRowInsert(std::string_view rangeList, int row, int count)
{
    std::string out;
    out.reserve(rangeList.size() + 8);
    std::size_t i = 0;
    while (i < rangeList.size()) {
        if (rangeList[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = rangeList.find(' ', i);
        if (end == npos)
            end = rangeList.size();
        const std::string_view item = rangeList.substr(i, end - i);
        i = end;

        Ref ref;
        Shift shift = Shift::Unchanged;
        if (parseRef(item, 0, ref) == item.size() && count > 0 && row >= 1 && row <= kMaxRow)
            shift = shiftRows(ref, row, count);
        if (shift == Shift::Deleted)
            continue;
        if (!out.empty())
            out.push_back(' ');
        if (shift == Shift::Changed)
            appendRef(out, ref);
        else
            out.append(item);
    }
    return out;
}

std::string translateForCopy(std::string_view formula, int rowDelta, int columnDelta)
{
    // Every reference moves, whatever its prefix, and only its relative parts move. Copying
    // "A1+$B$2" 1 row down and 2 columns right gives "C2+$B$2"; row ranges move rows only and
    // column ranges columns only.
    if ((rowDelta == 0 && columnDelta == 0))
        return std::string(formula);

    std::string out;
    out.reserve(formula.size() + 8);
    walk(formula, out, [&](const Prefix& prefix, const Ref* ref, std::string_view refText) {
        out.append(prefix.text);
        if (!ref)
            return;
        Ref moved = *ref;
        const bool rows = moved.kind != RefKind::Columns;
        const bool columns = moved.kind != RefKind::Rows;
        const bool onSheet = moveCell(moved.first, rows, columns, rowDelta, columnDelta) &&
                             moveCell(moved.last, rows, columns, rowDelta, columnDelta);
        // A reference pushed off the sheet becomes "#REF!" after its prefix, as in Sheet1!#REF!.
        if (!onSheet)
            out.append("#REF!");
        else if (moved.first == ref->first && moved.last == ref->last)
            out.append(refText);
        else
            appendRef(out, moved);
    });
    return out;
}

std::string renameSheetInFormula(std::string_view formula, std::string_view oldName,
                                 std::string_view newName)
{
    // Without a '!', the formula holds no sheet prefix to rename.
    if (formula.find('!') == npos)
        return std::string(formula);

    std::string out;
    out.reserve(formula.size() + newName.size() + 2);
    // refText is appended after each prefix, whether or not the prefix was rewritten. It is empty
    // when no reference follows, so names after a prefix are copied by the walk itself.
    walk(formula, out, [&](const Prefix& prefix, const Ref*, std::string_view refText) {
        if (prefix.kind == Prefix::Sheet && sheetNameEquals(prefix.name, prefix.quoted, oldName)) {
            appendSheetName(out, newName);
            out.push_back('!');
        } else if (prefix.kind == Prefix::ThreeD) {
            // The 3D pair is decoded and split at its first colon, and each end is compared with
            // ASCII case ignored. Renaming Jan to "Q 1" turns Jan:Mar!A1 into 'Q 1:Mar'!A1.
            // External prefixes are left as written.
            const std::string names = decodeSheetName(prefix.name, prefix.quoted);
            const std::size_t colon = names.find(':');
            std::string_view first = std::string_view(names).substr(0, colon);
            std::string_view last = std::string_view(names).substr(colon + 1);
            const bool renameFirst = equalsIgnoreCase(first, oldName);
            const bool renameLast = equalsIgnoreCase(last, oldName);
            if (renameFirst || renameLast) {
                if (renameFirst)
                    first = newName;
                if (renameLast)
                    last = newName;
                std::string joined(first);
                joined.push_back(':');
                joined.append(last);
                if (needsQuoting(first) || needsQuoting(last)) {
                    appendSheetName(out, joined);  // the colon forces the quotes
                } else {
                    out.append(joined);
                }
                out.push_back('!');
            } else {
                out.append(prefix.text);
            }
        } else {
            out.append(prefix.text);
        }
        out.append(refText);
    });
    return out;
}

std::string quoteSheetName(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    appendSheetName(out, name);
    return out;
}

}  // namespace sw::formula
