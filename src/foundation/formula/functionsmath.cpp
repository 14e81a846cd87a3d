// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// Rounds to 15 significant digits, as the programs do before they cut or round a number, so
// that 0.1 + 0.2 rounds up to 0.3 and not to 0.4.
double approx(double v)
{
    // Zero and non-finite values are returned unchanged. Other values are printed to 15
    // significant digits and read back: 2.675 * 100 is stored as 267.49999999999997, which comes
    // back as 267.5.
    if (v == 0 || !std::isfinite(v))
        return v;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return std::strtod(buf, nullptr);
}

namespace {

enum class Rounding { Nearest, Up, Down };

double roundTo(double v, double digits, Rounding mode)
{
    // Beyond 15 places the value is returned unchanged, and below -308 places the answer is 0. A
    // positive count scales up and a negative count scales down: ROUND(1234,-2) makes 12.34,
    // rounds it to 12, and gives 1200.
    const long long places = wholeArgument(digits);
    if (places > 15 || places < -308)
        return places > 15 ? v : 0;
    const int d = int(places);
    const double scale = std::pow(10.0, std::abs(d));
    double x = d >= 0 ? v * scale : v / scale;
    x = approx(x);
    double r;
    switch (mode) {
    case Rounding::Nearest: r = std::round(x); break;  // halves away from zero
    // Up moves away from zero and Down cuts towards zero, for either sign.
    case Rounding::Up: r = x < 0 ? std::floor(x) : std::ceil(x); break;
    default: r = std::trunc(x); break;
    }
    return d >= 0 ? r / scale : r * scale;
}

}  // namespace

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
    // TRUNC cuts exactly as ROUNDDOWN does.
    return num(roundTo(number(a, 0), numberOr(a, 1, 0), Rounding::Down));
}
Operand fnInt(Args& a)
{
    // The value is floored rather than cut, so -1.5 becomes -2.
    return num(std::floor(approx(number(a, 0))));
}
Operand fnAbs(Args& a)
{
    return num(std::fabs(number(a, 0)));
}
Operand fnMod(Args& a)
{
    // Flooring the quotient gives the result the divisor's sign: MOD(-3,2) floors -1.5 to -2 and
    // gives -3 + 4 = 1. A remainder within 4e-15 times the divisor is set to 0, so rounding noise
    // does not show.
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
    // 0^0 is left unanswered, 0 to a negative power gives #DIV/0!, and a negative base with a
    // fractional exponent is left unanswered.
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

}  // namespace sw::formula::functions
