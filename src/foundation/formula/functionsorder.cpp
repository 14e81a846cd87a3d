// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- order statistics --------------------------------------------------------------------

namespace {

// The numbers of arguments [first, end), sorted; an error in them stops the function.
std::vector<double> sortedNumbers(Args& a, int first, int end)
{
    std::vector<double> v;
    const Value error = numbersOf(a, first, end, &v);
    if (error.kind == Kind::Error)
        throw ErrorResult{error.error};
    std::sort(v.begin(), v.end());
    return v;
}

// A position argument (LARGE's k, QUARTILE's quart) that must be a whole number: programs cut
// or round fractions differently.
double wholeNumber(Args& a, int k)
{
    const double x = number(a, k);
    if (x != std::floor(x))
        throw NoValue{"a fraction where programs cut or round a position differently"};
    return x;
}

// An argument outside what the function takes: #NUM! in one program, #VALUE! in another.
[[noreturn]] void outOfDomain(const char* function)
{
    throw NoValue{std::string(function) + " outside its domain, which programs report differently"};
}

// The value at 0-based fractional position pos of sorted values.
double interpolate(const std::vector<double>& v, double pos)
{
    const size_t lo = size_t(integerWithin(pos, 0, (long long)v.size() - 1).value_or(0));
    const double frac = pos - double(lo);
    if (lo + 1 >= v.size() || frac == 0)
        return v[std::min(lo, v.size() - 1)];
    return v[lo] + frac * (v[lo + 1] - v[lo]);
}

Operand percentile(const std::vector<double>& v, double k, bool exclusive)
{
    const double n = double(v.size());
    if (v.empty())
        outOfDomain("PERCENTILE");
    if (!exclusive) {
        if (k < 0 || k > 1)
            outOfDomain("PERCENTILE");
        return num(interpolate(v, k * (n - 1)));
    }
    // the exclusive kind reaches neither end: k within 1/(n+1) .. n/(n+1)
    const double pos = k * (n + 1) - 1;
    if (k <= 0 || k >= 1 || pos < 0 || pos > n - 1)
        outOfDomain("PERCENTILE");
    return num(interpolate(v, pos));
}

Operand nth(Args& a, bool largest)
{
    const std::vector<double> v = sortedNumbers(a, 0, 1);
    const auto k = integerWithin(wholeNumber(a, 1), 1, (long long)v.size());
    if (!k)
        outOfDomain(largest ? "LARGE" : "SMALL");
    const size_t i = size_t(*k - 1);
    return num(largest ? v[v.size() - 1 - i] : v[i]);
}

// RANK(number, ref, [order]): 1 + how many values of ref come before it.
Operand rank(Args& a, bool average)
{
    const double x = number(a, 0);
    if (a.op(1).type != Operand::Type::Ref)
        throw NoValue{"RANK over a value"};
    const std::vector<double> v = sortedNumbers(a, 1, 2);
    const bool ascending = !a.missing(2) && number(a, 2) != 0;
    size_t before = 0, equal = 0;
    for (double y : v) {
        if (y == x)
            ++equal;
        else if (ascending ? y < x : y > x)
            ++before;
    }
    // #N/A in one program, the place it would take in another
    if (equal == 0)
        throw NoValue{"RANK of a number not in the list, which programs report differently"};
    if (!average)
        return num(double(before) + 1);
    return num(double(before) + (double(equal) + 1) / 2);
}

}  // namespace

Operand fnMedian(Args& a)
{
    const std::vector<double> v = sortedNumbers(a, 0, a.count());
    if (v.empty())
        throw NoValue{"MEDIAN of no numbers, which programs report differently"};
    const size_t n = v.size();
    return num(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}
Operand fnLarge(Args& a)
{
    return nth(a, true);
}
Operand fnSmall(Args& a)
{
    return nth(a, false);
}
Operand fnRankEq(Args& a)
{
    return rank(a, false);
}
Operand fnRankAvg(Args& a)
{
    return rank(a, true);
}

Operand fnMode(Args& a)
{
    std::vector<double> v;
    const Value error = numbersOf(a, 0, a.count(), &v);
    if (error.kind == Kind::Error)
        return ret(error);
    std::map<double, int> counts;
    for (double x : v)
        ++counts[x];
    int best = 1;
    for (const auto& [x, c] : counts)
        best = std::max(best, c);
    if (best < 2)
        throw NoValue{"MODE without a value met twice, which programs report differently"};
    int tied = 0;
    for (const auto& [x, c] : counts)
        tied += c == best;
    // of several values equally frequent, one program takes the first met, another the least
    if (tied > 1)
        throw NoValue{"MODE of values equally frequent"};
    for (const auto& [x, c] : counts)
        if (c == best)
            return num(x);
    return num(0);  // not reached: one value has the count
}

Operand fnPercentileInc(Args& a)
{
    const std::vector<double> v = sortedNumbers(a, 0, 1);
    return percentile(v, number(a, 1), false);
}
Operand fnPercentileExc(Args& a)
{
    const std::vector<double> v = sortedNumbers(a, 0, 1);
    return percentile(v, number(a, 1), true);
}
Operand fnQuartileInc(Args& a)
{
    const std::vector<double> v = sortedNumbers(a, 0, 1);
    const double q = wholeNumber(a, 1);
    if (q < 0 || q > 4)
        outOfDomain("QUARTILE");
    return percentile(v, q / 4, false);
}
Operand fnQuartileExc(Args& a)
{
    const std::vector<double> v = sortedNumbers(a, 0, 1);
    const double q = wholeNumber(a, 1);
    if (q < 1 || q > 3)
        outOfDomain("QUARTILE");
    return percentile(v, q / 4, true);
}

}  // namespace sw::formula::functions
