// SPDX-License-Identifier: MIT
#include <cmath>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- rounding to multiples ---------------------------------------------------------------

namespace {

// Signs the function does not take: #NUM! in one program, #VALUE! or a value in another.
[[noreturn]] void signsDisagree(const char* function)
{
    throw NoValue{std::string(function) +
                  " of a number and a step of other signs, which programs "
                  "report differently"};
}

// x rounded up (ceil) or down to a multiple of step; the quotient is taken to 15 digits first,
// so that CEILING(0.3,0.1) stays 0.3.
double toMultiple(double x, double step, bool up)
{
    const double q = approx(x / step);
    return (up ? std::ceil(q) : std::floor(q)) * step;
}

}  // namespace

Operand fnCeiling(Args& a)
{
    const double x = number(a, 0);
    if (a.missing(1))
        throw NoValue{"CEILING without a significance, which programs read differently"};
    const double step = number(a, 1);
    if (step == 0 || x == 0)
        return num(0);
    if (x > 0 && step < 0)
        signsDisagree("CEILING");
    // a negative number with a positive step goes towards zero, with a negative step away
    return num(toMultiple(x, step, true));
}

Operand fnCeilingMath(Args& a)
{
    const double x = number(a, 0);
    const double step = std::fabs(numberOr(a, 1, 1));
    const double mode = numberOr(a, 2, 0);
    if (step == 0 || x == 0)
        return num(0);
    if (x < 0 && mode != 0)
        return num(-toMultiple(-x, step, true));  // away from zero
    return num(toMultiple(x, step, true));
}

Operand fnFloor(Args& a)
{
    const double x = number(a, 0);
    if (a.missing(1))
        throw NoValue{"FLOOR without a significance, which programs read differently"};
    const double step = number(a, 1);
    if (x == 0)
        return num(0);
    if (step == 0)
        throw NoValue{"FLOOR to a multiple of 0, which programs report differently"};
    if (x > 0 && step < 0)
        signsDisagree("FLOOR");
    return num(toMultiple(x, step, false));
}

Operand fnFloorMath(Args& a)
{
    const double x = number(a, 0);
    const double step = std::fabs(numberOr(a, 1, 1));
    const double mode = numberOr(a, 2, 0);
    if (step == 0 || x == 0)
        return num(0);
    if (x < 0 && mode != 0)
        return num(-toMultiple(-x, step, false));  // towards zero
    return num(toMultiple(x, step, false));
}

Operand fnMRound(Args& a)
{
    const double x = number(a, 0), step = number(a, 1);
    if (step == 0 || x == 0)
        return num(0);
    if ((x < 0) != (step < 0))
        signsDisagree("MROUND");
    return num(std::round(approx(x / step)) * step);  // halves away from zero
}

Operand fnEven(Args& a)
{
    const double x = number(a, 0);
    const double m = std::ceil(approx(std::fabs(x)) / 2) * 2;
    return num(x < 0 ? -m : m);
}

Operand fnOdd(Args& a)
{
    const double x = number(a, 0);
    double m = std::ceil(approx(std::fabs(x)));
    if (std::fmod(m, 2) == 0)
        m += 1;
    return num(x < 0 ? -m : m);
}

}  // namespace sw::formula::functions
