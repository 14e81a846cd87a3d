// SPDX-License-Identifier: MIT
#pragma once

// What the files of the formula functions share: the arguments of a call, the ways to read
// them, and each function the table in formulafunctions.cpp names. One file per group:
// functionsstatistics.cpp, functionsorder.cpp (order statistics), functionsmath.cpp,
// functionsmultiples.cpp (rounding to multiples), functionselementary.cpp (logarithms, angles),
// functionslookup.cpp (with AND, OR, NOT), functionslogical.cpp, functionsinformation.cpp,
// functionstext.cpp, functionstextmore.cpp, functionsdate.cpp, functionsdatetime.cpp.

#include <string>
#include <string_view>
#include <vector>

#include "formula/formulaeval_p.h"

namespace sw::formula::functions {

using Node = Expression::Node;
using Kind = Value::Kind;

// The arguments of one call, evaluated on demand (IF and IFERROR evaluate only what they need).
struct Args {
    Evaluator& ev;
    const Expression& e;
    const Node& n;

    int count() const { return n.count; }
    int node(int k) const { return Evaluator::arg(e, n, k); }
    bool missing(int k) const
    {
        return k >= n.count || Evaluator::node(e, node(k)).op == Op::Missing;
    }
    Operand op(int k) const { return ev.eval(e, node(k)); }
    Value val(int k) const { return ev.scalar(e, node(k)); }
};

using Fn = Operand (*)(Args&);

inline Operand ret(Value v)
{
    return Operand::scalar(std::move(v));
}
inline Operand err(ErrorKind k)
{
    return Operand::scalar(Value::err(k));
}
inline Operand num(double v)
{
    return Operand::scalar(Evaluator::finite(v));
}

// Stops a function with an error value: thrown inside, caught by callFunction.
struct ErrorResult {
    ErrorKind kind;
};

// A number argument that stands for an integer (a count, a position, a number of places, a type),
// cut toward zero. Beyond the 32-bit integers programs part ways (one reports #VALUE!, another
// works on to a limit of its own): no value.
inline long long wholeArgument(double v)
{
    const auto i = integerWithin(v, -2147483648LL, 2147483647LL);
    if (!i)
        throw NoValue{"an integer argument beyond 32 bits, which programs treat differently"};
    return *i;
}

// Argument k as a number, text, boolean or reference; an error value in it throws ErrorResult.
double number(Args& a, int k);
double numberOr(Args& a, int k, double fallback);
std::string text(Args& a, int k);
bool boolean(Args& a, int k);
Area reference(Args& a, int k);

// Equal without regard to case, for ASCII texts without a copy; false when either is not ASCII.
bool asciiEqualFolded(std::string_view text, std::u32string_view folded, bool* ascii);

// ---- statistics: aggregates, SUBTOTAL, criteria, SUMPRODUCT -------------------------------

enum class Agg { Sum, Average, Count, CountA, Min, Max, Product, StDev, StDevP, Var, VarP };

Operand aggregateCall(Args& a, Agg agg);  // SUM, AVERAGE ... over every argument
template <Agg agg>
Operand aggregateFn(Args& a)
{
    return aggregateCall(a, agg);
}
Operand fnSubtotal(Args& a);
Operand fnCountBlank(Args& a);
Operand fnSumIf(Args& a);
Operand fnCountIf(Args& a);
Operand fnAverageIf(Args& a);
Operand fnSumIfs(Args& a);
Operand fnCountIfs(Args& a);
Operand fnAverageIfs(Args& a);
Operand fnMaxIfs(Args& a);
Operand fnMinIfs(Args& a);
Operand fnSumProduct(Args& a);
// The numbers of arguments [first, end) as SUM reads them (errors, booleans and unknown cells
// alike); an error value when the arguments hold one, else Empty.
Value numbersOf(Args& a, int first, int end, std::vector<double>* out);

// ---- order statistics ---------------------------------------------------------------------

Operand fnMedian(Args& a);
Operand fnLarge(Args& a);
Operand fnSmall(Args& a);
Operand fnRankEq(Args& a);
Operand fnRankAvg(Args& a);
Operand fnMode(Args& a);
Operand fnPercentileInc(Args& a);
Operand fnPercentileExc(Args& a);
Operand fnQuartileInc(Args& a);
Operand fnQuartileExc(Args& a);

// ---- maths --------------------------------------------------------------------------------

Operand fnRound(Args& a);
Operand fnRoundUp(Args& a);
Operand fnRoundDown(Args& a);
Operand fnTrunc(Args& a);
Operand fnInt(Args& a);
Operand fnAbs(Args& a);
Operand fnMod(Args& a);
Operand fnPower(Args& a);
Operand fnSqrt(Args& a);
Operand fnSign(Args& a);
// The number rounded to 15 significant digits, as the programs take it before they cut or round.
double approx(double v);

Operand fnCeiling(Args& a);
Operand fnCeilingMath(Args& a);
Operand fnFloor(Args& a);
Operand fnFloorMath(Args& a);
Operand fnMRound(Args& a);
Operand fnEven(Args& a);
Operand fnOdd(Args& a);

Operand fnPi(Args& a);
Operand fnLn(Args& a);
Operand fnLog(Args& a);
Operand fnLog10(Args& a);
Operand fnExp(Args& a);
Operand fnRadians(Args& a);
Operand fnDegrees(Args& a);
Operand fnSin(Args& a);
Operand fnCos(Args& a);
Operand fnTan(Args& a);

// ---- logic, lookup, information -----------------------------------------------------------

Operand fnIf(Args& a);
Operand fnIfError(Args& a);
Operand fnIfNa(Args& a);
enum class Logic { And, Or, Xor };
Operand logicalCall(Args& a, Logic logic);
Operand fnAnd(Args& a);
Operand fnOr(Args& a);
Operand fnXor(Args& a);
Operand fnIfs(Args& a);
Operand fnSwitch(Args& a);
Operand fnNot(Args& a);
Operand fnTrue(Args& a);
Operand fnFalse(Args& a);
Operand fnVLookup(Args& a);
Operand fnHLookup(Args& a);
Operand fnMatch(Args& a);
Operand fnLookup(Args& a);
Operand fnIndex(Args& a);
Operand fnChoose(Args& a);
Operand fnRow(Args& a);
Operand fnColumn(Args& a);
Operand fnRows(Args& a);
Operand fnColumns(Args& a);
Operand fnIsBlank(Args& a);
Operand fnIsNumber(Args& a);
Operand fnIsText(Args& a);
Operand fnIsError(Args& a);
Operand fnIsNa(Args& a);
Operand fnNa(Args& a);
Operand fnIsErr(Args& a);
Operand fnIsLogical(Args& a);
Operand fnIsNonText(Args& a);
Operand fnIsEven(Args& a);
Operand fnIsOdd(Args& a);
Operand fnErrorType(Args& a);
Operand fnN(Args& a);

// ---- text ---------------------------------------------------------------------------------

Operand fnConcatenate(Args& a);
Operand fnConcat(Args& a);
Operand fnTextJoin(Args& a);
Operand fnLeft(Args& a);
Operand fnRight(Args& a);
Operand fnMid(Args& a);
Operand fnLen(Args& a);
Operand fnUpper(Args& a);
Operand fnLower(Args& a);
Operand fnProper(Args& a);
Operand fnTrim(Args& a);
Operand fnSubstitute(Args& a);
Operand fnReplace(Args& a);
Operand fnFind(Args& a);
Operand fnSearch(Args& a);
Operand fnValue(Args& a);
Operand fnText(Args& a);
Operand fnExact(Args& a);
Operand fnRept(Args& a);
Operand fnChar(Args& a);
Operand fnCode(Args& a);
Operand fnClean(Args& a);
Operand fnT(Args& a);
Operand fnFixed(Args& a);

// ---- dates --------------------------------------------------------------------------------

Operand fnDate(Args& a);
Operand fnYear(Args& a);
Operand fnMonth(Args& a);
Operand fnDay(Args& a);
Operand fnWeekday(Args& a);
Operand fnEDate(Args& a);
Operand fnEOMonth(Args& a);
Operand fnDatedif(Args& a);

struct Ymd {
    int y, m, d;
};
// Argument k as a calendar date; no value outside the calendar and before March 1900.
Ymd dateArg(Args& a, int k);
int daysInMonth(int y, int m);
// 9999-12-31 in the workbook's date system
double lastDay(const Args& a);

Operand fnTime(Args& a);
Operand fnHour(Args& a);
Operand fnMinute(Args& a);
Operand fnSecond(Args& a);
Operand fnDays(Args& a);
Operand fnYearFrac(Args& a);
Operand fnNetworkDays(Args& a);
Operand fnWorkday(Args& a);
Operand fnWeekNum(Args& a);
Operand fnIsoWeekNum(Args& a);

}  // namespace sw::formula::functions
