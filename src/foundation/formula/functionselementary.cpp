// SPDX-License-Identifier: MIT
#include <cmath>
#include <numbers>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- logarithms, powers of e, angles -----------------------------------------------------

namespace {

// Beyond 2^27 radians one program gives #NUM!, another a value: the sine of such a number
// says nothing.
double angle(Args& a, int k)
{
    const double x = number(a, k);
    if (std::fabs(x) >= 134217728.0)
        throw NoValue{"an angle too large for the programs to agree"};
    return x;
}

// A logarithm of a number it is not defined for: #NUM! in one program, #VALUE! in another.
[[noreturn]] void outOfDomain()
{
    throw NoValue{"a logarithm outside its domain, which programs report differently"};
}

}  // namespace

Operand fnPi(Args&)
{
    return num(std::numbers::pi);
}
Operand fnLn(Args& a)
{
    const double x = number(a, 0);
    if (x <= 0)
        outOfDomain();
    return num(std::log(x));
}
Operand fnLog(Args& a)
{
    const double x = number(a, 0), base = numberOr(a, 1, 10);
    if (x <= 0 || base <= 0 || base == 1)
        outOfDomain();
    if (base == 10)
        return num(std::log10(x));
    return num(std::log(x) / std::log(base));
}
Operand fnLog10(Args& a)
{
    const double x = number(a, 0);
    if (x <= 0)
        outOfDomain();
    return num(std::log10(x));
}
Operand fnExp(Args& a)
{
    return num(std::exp(number(a, 0)));
}
Operand fnRadians(Args& a)
{
    return num(number(a, 0) * (std::numbers::pi / 180));
}
Operand fnDegrees(Args& a)
{
    return num(number(a, 0) * (180 / std::numbers::pi));
}
Operand fnSin(Args& a)
{
    return num(std::sin(angle(a, 0)));
}
Operand fnCos(Args& a)
{
    return num(std::cos(angle(a, 0)));
}
Operand fnTan(Args& a)
{
    return num(std::tan(angle(a, 0)));
}

}  // namespace sw::formula::functions
