// SPDX-License-Identifier: MIT
#include <cmath>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- comparing, repeating and cleaning texts, character codes, FIXED ------------------------

namespace {

Operand str(std::string s)
{
    return ret(Value::str(std::move(s)));
}

// The longest text a cell holds in the programs; longer results are errors in one, texts in
// another.
constexpr double kMaxTextLength = 32767;

}  // namespace

Operand fnExact(Args& a)
{
    return ret(Value::boolean(text(a, 0) == text(a, 1)));
}

Operand fnRept(Args& a)
{
    const std::string t = text(a, 0);
    const double n = double(wholeArgument(number(a, 1)));
    if (n < 0)
        return err(ErrorKind::Value);
    if (t.empty() || n == 0)
        return str({});
    const auto times = integerWithin(n, 0, (long long)kMaxTextLength);
    if (!times || double(toUtf32(t).size()) * double(*times) > kMaxTextLength)
        throw NoValue{"a text longer than a cell holds"};
    std::string out;
    out.reserve(t.size() * size_t(*times));
    for (long long i = 0; i < *times; ++i)
        out += t;
    return str(std::move(out));
}

Operand fnChar(Args& a)
{
    const double x = double(wholeArgument(number(a, 0)));
    if (x < 1)
        throw NoValue{"CHAR below 1, an error in one program and a character in another"};
    const auto n = integerWithin(x, 1, 255);
    if (!n)
        return err(ErrorKind::Value);
    // above 127 each program takes a code page of its own
    if (*n > 127)
        throw NoValue{"a character code beyond ASCII"};
    return str(std::string(1, char(*n)));
}

Operand fnCode(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    if (t.empty())
        throw NoValue{"CODE of an empty text, an error in one program and 0 in another"};
    if (t[0] > 127)
        throw NoValue{"the code of a character beyond ASCII"};
    return num(double(t[0]));
}

Operand fnClean(Args& a)
{
    const std::u32string t = toUtf32(text(a, 0));
    std::u32string out;
    out.reserve(t.size());
    for (char32_t c : t) {
        // the controls 0-31 go in every program; which other characters count as unprintable
        // differs
        if ((c >= 0x7F && c < 0xA0) || (c >= 0x2000 && c < 0x2070) || c == 0xFEFF || c >= 0xFFF0)
            throw NoValue{"a character that programs clean differently"};
        if (c >= 32)
            out += c;
    }
    return str(toUtf8(out));
}

Operand fnT(Args& a)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Text || v.kind == Kind::Error)
        return ret(v);
    return str({});
}

// FIXED(number, [decimals], [no_commas]): the number rounded and shown with a point and, unless
// told otherwise, a comma between thousands, as TEXT() shows it with such a format.
Operand fnFixed(Args& a)
{
    const double x = number(a, 0);
    const double digits = double(wholeArgument(numberOr(a, 1, 2)));
    const bool noCommas = !a.missing(2) && boolean(a, 2);
    if (digits >= 128)
        return err(ErrorKind::Value);
    const auto d = integerWithin(digits, -15, 15);
    if (!d || std::fabs(x) >= 1e15)
        throw NoValue{"FIXED beyond 15 digits"};
    const double scale = std::pow(10.0, double(std::abs(*d)));
    const double r =
        *d >= 0 ? std::round(approx(x * scale)) / scale : std::round(approx(x / scale)) * scale;
    std::string code = noCommas ? "0" : "#,##0";
    if (*d > 0) {
        code += '.';
        code.append(size_t(*d), '0');
    }
    return str(a.ev.src.formatNumber(r == 0 ? 0.0 : r, code));
}

}  // namespace sw::formula::functions
