// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- text --------------------------------------------------------------------------------

namespace {

Operand str(std::string s)
{
    return ret(Value::str(std::move(s)));
}

}  // namespace

// Each argument is converted whole by text(). Unlike CONCAT, ranges are not read cell by cell
// here.
Operand fnConcatenate(Args& a)
{
    std::string out;
    for (int k = 0; k < a.count(); ++k)
        out += text(a, k);
    return str(std::move(out));
}
namespace {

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

}  // namespace

Operand fnConcat(Args& a)
{
    std::string out;
    Value error;
    if (!joinValues(
            a, 0, [&](const std::string& t) { out += t; }, &error))
        return ret(error);
    return str(std::move(out));
}

// The delimiter goes only between texts that are taken. For example, "-" over "a", "", "b" gives
// "a-b" when ignoring empty texts and "a--b" otherwise.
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
namespace {

// A count of characters; past any text's length it counts as "all".
size_t count(Args& a, int k, double fallback)
{
    const long long n = wholeArgument(numberOr(a, k, fallback));
    if (n < 0)
        throw ErrorResult{ErrorKind::Value};
    return size_t(n);
}

// A character position from 1; nothing below 1.
std::optional<size_t> position(double n)
{
    const long long p = wholeArgument(n);
    if (p < 1)
        return std::nullopt;
    return size_t(p);
}

}  // namespace

Operand fnLeft(Args& a)
{
    // Works on UTF-32, so counts are characters, not UTF-8 bytes. substr clamps a count longer
    // than the text.
    const std::u32string t = toUtf32(text(a, 0));
    const size_t n = count(a, 1, 1);
    return str(toUtf8(std::u32string_view(t).substr(0, size_t(n))));
}
Operand fnRight(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    const size_t n = count(a, 1, 1);
    return str(toUtf8(n >= t.size() ? t : t.substr(t.size() - n)));
}
// MID("abcdef", 3, 2) gives substr(2, 2) = "cd". A missing count defaults to 0, so the result is
// empty, and a start past the end gives empty text.
Operand fnMid(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    const auto start = position(number(a, 1));
    const size_t n = count(a, 2, 0);
    if (!start)
        return err(ErrorKind::Value);
    // past the longest text a cell holds one program reports an error, another an empty text
    if (*start > 32767 || n > 32767)
        throw NoValue{"MID beyond the longest text"};
    if (*start > t.size())
        return str({});
    return str(toUtf8(std::u32string_view(t).substr(*start - 1, size_t(n))));
}
Operand fnLen(Args& a)
{
    // Counts code points, not bytes.
    return num(double(toUtf32(text(a, 0)).size()));
}
namespace {

// Case mapping that programs agree on: not the sharp s, which some map to U+1E9E.
std::u32string caseText(Args& a)
{
    // Both forms of the sharp s leave the formula without a value, so UPPER, LOWER and PROPER
    // never map them.
    std::u32string t = toUtf32(text(a, 0));
    if (t.find(U'\u00DF') != std::u32string::npos || t.find(U'\u1E9E') != std::u32string::npos)
        throw NoValue{"a sharp s, which programs change case differently"};
    return t;
}

}  // namespace

Operand fnUpper(Args& a)
{
    return str(toUtf8(upperCase(caseText(a))));
}
Operand fnLower(Args& a)
{
    return str(toUtf8(foldCase(caseText(a))));
}
namespace {

bool isLetter32(char32_t c)
{
    // ASCII is decided here directly; other code points go to isLetter.
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return isLetter(c);
}

}  // namespace

// A letter after any non-letter starts a word and is uppercased, and every other character is
// folded. Only the first character of each mapping is kept. For example, "hello wORLD2x" becomes
// "Hello World2X", since the digit starts a new word.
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
    // Handles only ASCII spaces: leading ones are dropped, runs collapse to one, and a trailing
    // space is removed. For example, "  a   b " becomes "a b".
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
// Works on bytes and finds non-overlapping hits, resuming after each one. Instance 0 replaces
// every hit. For example, ("a-b-c", "-", "+", 2) gives "a-b+c". An empty search text leaves the
// text unchanged.
Operand fnSubstitute(Args& a)
{
    const std::string t = text(a, 0), from = text(a, 1), to = text(a, 2);
    if (from.empty())
        return str(t);
    int instance = 0;
    if (!a.missing(3)) {
        const auto i = position(number(a, 3));
        if (!i)
            return err(ErrorKind::Value);
        instance = int(*i);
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
    const auto start = position(number(a, 1));
    const size_t n = count(a, 2, 0);
    const std::u32string with = toUtf32(text(a, 3));
    if (!start)
        return err(ErrorKind::Value);
    // A start past the end is clamped, so the new text is appended. For example, REPLACE("abcdef",
    // 2, 3, "X") gives "aXef".
    const size_t s = std::min(*start - 1, t.size());
    std::u32string out = t.substr(0, s) + with;
    if (s + size_t(n) < t.size())
        out += t.substr(s + size_t(n));
    return str(toUtf8(out));
}
namespace {

// FIND is case-sensitive and takes no wildcards, while SEARCH folds both texts and honours
// wildcards. A start below 1 or past the end is #VALUE!, and hits are 1-based from the start of
// the whole text.
Operand findText(Args& a, bool search)
{
    std::u32string want = toUtf32(text(a, 0)), within = toUtf32(text(a, 1));
    // an empty text is found at the start in some programs and nowhere in others
    if (want.empty())
        throw NoValue{"looking for an empty text"};
    const auto start = position(numberOr(a, 2, 1));
    if (!start || *start > within.size())
        return err(ErrorKind::Value);
    if (!search) {
        const size_t hit = within.find(want, *start - 1);
        return hit == std::u32string::npos ? err(ErrorKind::Value) : num(double(hit + 1));
    }
    want = foldCase(want);
    within = foldCase(within);
    const bool wild = hasWildcards(toUtf8(want));
    if (wild)
        requirePlainTildes(toUtf8(want));
    // Each start position is tried in turn, and the first hit wins.
    for (size_t i = *start - 1; i < within.size(); ++i) {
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

}  // namespace

Operand fnFind(Args& a)
{
    return findText(a, false);
}
Operand fnSearch(Args& a)
{
    return findText(a, true);
}
namespace {

// "h:mm" or "h:mm:ss" within a day, read as a fraction of it: the one way of writing a time that
// does not depend on a locale.
bool timeOfDay(std::string_view t, double* out)
{
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        const size_t start = i;
        int v = 0;
        // The hour takes one or two digits; minutes and seconds must be exactly two, so "7:5" is
        // rejected.
        while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - start < 2)
            v = v * 10 + (t[i++] - '0');
        if (i == start || (count > 0 && i - start != 2))
            return false;
        parts[count++] = v;
        if (i == t.size())
            break;
        if (t[i++] != ':')
            return false;
    }
    // Also rejects text left after three parts, a lone hour, and out-of-range fields such as
    // "24:00".
    if (i != t.size() || count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return false;
    *out = (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
    return true;
}

}  // namespace

// Errors and numbers pass through unchanged, booleans give #VALUE!, and empty gives 0. A time of
// day is tried before the general text-to-number conversion.
Operand fnValue(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Error || v.kind == Kind::Number)
        return ret(v);
    if (v.kind == Kind::Boolean)
        return err(ErrorKind::Value);
    if (v.kind == Kind::Empty)
        return num(0);
    double time = 0;
    if (v.kind == Kind::Text && timeOfDay(v.text, &time))
        return num(time);
    return ret(Evaluator::toNumber(v));
}
Operand fnText(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Error)
        return ret(v);
    const std::string code = text(a, 1);
    double x = 0;
    // Text that does not read as a number is returned unchanged, whatever the format.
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
    // "General" as in a cell's text: 15 significant digits, not every digit of the double
    if (foldCase(toUtf32(code)) == U"general")
        return str(Evaluator::numberText(x));
    // Any of these letters is taken as a date or time code. The accepted serial range then depends
    // on the workbook's date1904 setting.
    if (code.find_first_of("dDmMyYhHsS") != std::string::npos) {
        if (!a.ev.src.date1904() && x < 61)
            throw NoValue{"a date before March 1900"};
        // no day to show: some programs fill the text with #, others report an error
        const double last = a.ev.src.date1904() ? kLastSerialDay - 1462 : kLastSerialDay;
        if (x < 0 || x >= last + 1)
            throw NoValue{"a date outside the calendar"};
    }
    return str(a.ev.src.formatNumber(x, code));
}

}  // namespace sw::formula::functions
