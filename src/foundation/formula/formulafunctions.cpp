// SPDX-License-Identifier: MIT
#include <iterator>
#include <unordered_map>

#include "formula/formulafunctions_p.h"

namespace sw::formula {

namespace functions {

// An error argument, including the #VALUE! from "abc", is thrown as ErrorResult, and callFunction
// returns it as the call's value. This lets a function body stop at its first bad argument; for
// example, SQRT("abc") gives #VALUE!.
double number(Args& a, int k)
{
    const Value v = Evaluator::toNumber(a.val(k));
    if (v.kind == Kind::Error)
        throw ErrorResult{v.error};
    return v.number;
}
double numberOr(Args& a, int k, double fallback)
{
    // fallback is used only when Args reports argument k as missing; otherwise the argument goes
    // through number().
    return a.missing(k) ? fallback : number(a, k);
}
// Numbers become text through numberText, so this can throw NoValue for exponent-range numbers.
std::string text(Args& a, int k)
{
    const Value v = Evaluator::toText(a.val(k));
    if (v.kind == Kind::Error)
        throw ErrorResult{v.error};
    return v.text;
}
bool boolean(Args& a, int k)
{
    // Text "TRUE" or "false" in any case is accepted, and other text makes the function return
    // #VALUE!.
    const Value v = Evaluator::toBool(a.val(k));
    if (v.kind == Kind::Error)
        throw ErrorResult{v.error};
    return v.number != 0;
}
// An error operand, such as #REF! from an unknown sheet, becomes the function's value. A plain
// value where a reference is required throws NoValue instead.
Area reference(Args& a, int k)
{
    const Operand o = a.op(k);
    if (o.isError())
        throw ErrorResult{o.v.error};
    if (o.type != Operand::Type::Ref)
        throw NoValue{"a value where a reference is wanted"};
    return o.area;
}

// This compares raw UTF-8 text with an already-folded pattern, but only when the text is pure
// ASCII, so that bytes and code points line up. A false *ascii tells the caller to take the full
// folding path. Example: "Apple" against U"apple" is true; "Äpfel" sets *ascii to false and
// returns false.
bool asciiEqualFolded(std::string_view text, std::u32string_view folded, bool* ascii)
{
    *ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            *ascii = false;
            return false;
        }
    if (text.size() != folded.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (char32_t(static_cast<unsigned char>(c)) != folded[i])
            return false;
    }
    return true;
}

}  // namespace functions

namespace {

using namespace functions;

// ---- the table ---------------------------------------------------------------------------

struct FunctionDef {
    // The upper-case name that functionIndex matches.
    const char* name;
    // callFunction checks the argument count against these bounds before calling fn.
    int minArgs, maxArgs;
    Fn fn;
};

constexpr int kMany = 255;

// A table position is the function's index: functionIndex returns it, a node's fn stores it, and
// callFunction indexes by it. Inserting an entry renumbers every later function. Some aliases,
// such as RANK and RANK.EQ, share one implementation.
const FunctionDef kFunctions[] = {
    {"SUM", 1, kMany, aggregateFn<Agg::Sum>},
    {"AVERAGE", 1, kMany, aggregateFn<Agg::Average>},
    {"COUNT", 1, kMany, aggregateFn<Agg::Count>},
    {"COUNTA", 1, kMany, aggregateFn<Agg::CountA>},
    {"COUNTBLANK", 1, 1, fnCountBlank},
    {"MIN", 1, kMany, aggregateFn<Agg::Min>},
    {"MAX", 1, kMany, aggregateFn<Agg::Max>},
    {"PRODUCT", 1, kMany, aggregateFn<Agg::Product>},
    {"STDEV", 1, kMany, aggregateFn<Agg::StDev>},
    {"STDEVP", 1, kMany, aggregateFn<Agg::StDevP>},
    {"VAR", 1, kMany, aggregateFn<Agg::Var>},
    {"VARP", 1, kMany, aggregateFn<Agg::VarP>},
    {"ROUND", 1, 2, fnRound},
    {"ROUNDUP", 1, 2, fnRoundUp},
    {"ROUNDDOWN", 1, 2, fnRoundDown},
    {"INT", 1, 1, fnInt},
    {"TRUNC", 1, 2, fnTrunc},
    {"ABS", 1, 1, fnAbs},
    {"MOD", 2, 2, fnMod},
    {"POWER", 2, 2, fnPower},
    {"SQRT", 1, 1, fnSqrt},
    {"SIGN", 1, 1, fnSign},
    {"IF", 1, 3, fnIf},
    {"IFERROR", 2, 2, fnIfError},
    {"IFNA", 2, 2, fnIfNa},
    {"AND", 1, kMany, fnAnd},
    {"OR", 1, kMany, fnOr},
    {"NOT", 1, 1, fnNot},
    {"TRUE", 0, 0, fnTrue},
    {"FALSE", 0, 0, fnFalse},
    {"SUMIF", 2, 3, fnSumIf},
    {"SUMIFS", 3, kMany, fnSumIfs},
    {"COUNTIF", 2, 2, fnCountIf},
    {"COUNTIFS", 2, kMany, fnCountIfs},
    {"AVERAGEIF", 2, 3, fnAverageIf},
    {"SUMPRODUCT", 1, kMany, fnSumProduct},
    {"SUBTOTAL", 2, kMany, fnSubtotal},
    {"VLOOKUP", 3, 4, fnVLookup},
    {"HLOOKUP", 3, 4, fnHLookup},
    {"INDEX", 1, 4, fnIndex},
    {"MATCH", 2, 3, fnMatch},
    {"CHOOSE", 2, kMany, fnChoose},
    {"CONCATENATE", 1, kMany, fnConcatenate},
    {"CONCAT", 1, kMany, fnConcat},
    {"TEXTJOIN", 3, kMany, fnTextJoin},
    {"LEFT", 1, 2, fnLeft},
    {"RIGHT", 1, 2, fnRight},
    {"MID", 3, 3, fnMid},
    {"LEN", 1, 1, fnLen},
    {"UPPER", 1, 1, fnUpper},
    {"LOWER", 1, 1, fnLower},
    {"PROPER", 1, 1, fnProper},
    {"TRIM", 1, 1, fnTrim},
    {"SUBSTITUTE", 3, 4, fnSubstitute},
    {"REPLACE", 4, 4, fnReplace},
    {"FIND", 2, 3, fnFind},
    {"SEARCH", 2, 3, fnSearch},
    {"VALUE", 1, 1, fnValue},
    {"TEXT", 2, 2, fnText},
    {"DATE", 3, 3, fnDate},
    {"YEAR", 1, 1, fnYear},
    {"MONTH", 1, 1, fnMonth},
    {"DAY", 1, 1, fnDay},
    {"WEEKDAY", 1, 2, fnWeekday},
    {"EDATE", 2, 2, fnEDate},
    {"EOMONTH", 2, 2, fnEOMonth},
    {"DATEDIF", 3, 3, fnDatedif},
    {"ISBLANK", 1, 1, fnIsBlank},
    {"ISNUMBER", 1, 1, fnIsNumber},
    {"ISTEXT", 1, 1, fnIsText},
    {"ISERROR", 1, 1, fnIsError},
    {"ISNA", 1, 1, fnIsNa},
    {"NA", 0, 0, fnNa},
    {"ROW", 0, 1, fnRow},
    {"ROWS", 1, 1, fnRows},
    {"COLUMN", 0, 1, fnColumn},
    {"COLUMNS", 1, 1, fnColumns},
    // statistics and order statistics
    {"STDEV.S", 1, kMany, aggregateFn<Agg::StDev>},
    {"STDEV.P", 1, kMany, aggregateFn<Agg::StDevP>},
    {"VAR.S", 1, kMany, aggregateFn<Agg::Var>},
    {"VAR.P", 1, kMany, aggregateFn<Agg::VarP>},
    {"AVERAGEIFS", 3, kMany, fnAverageIfs},
    {"MAXIFS", 3, kMany, fnMaxIfs},
    {"MINIFS", 3, kMany, fnMinIfs},
    {"MEDIAN", 1, kMany, fnMedian},
    {"LARGE", 2, 2, fnLarge},
    {"SMALL", 2, 2, fnSmall},
    {"RANK", 2, 3, fnRankEq},
    {"RANK.EQ", 2, 3, fnRankEq},
    {"RANK.AVG", 2, 3, fnRankAvg},
    {"MODE", 1, kMany, fnMode},
    {"MODE.SNGL", 1, kMany, fnMode},
    {"PERCENTILE", 2, 2, fnPercentileInc},
    {"PERCENTILE.INC", 2, 2, fnPercentileInc},
    {"PERCENTILE.EXC", 2, 2, fnPercentileExc},
    {"QUARTILE", 2, 2, fnQuartileInc},
    {"QUARTILE.INC", 2, 2, fnQuartileInc},
    {"QUARTILE.EXC", 2, 2, fnQuartileExc},
    // rounding to multiples, logarithms, angles
    {"CEILING", 2, 2, fnCeiling},
    {"CEILING.MATH", 1, 3, fnCeilingMath},
    {"FLOOR", 2, 2, fnFloor},
    {"FLOOR.MATH", 1, 3, fnFloorMath},
    {"MROUND", 2, 2, fnMRound},
    {"EVEN", 1, 1, fnEven},
    {"ODD", 1, 1, fnOdd},
    {"PI", 0, 0, fnPi},
    {"LN", 1, 1, fnLn},
    {"LOG", 1, 2, fnLog},
    {"LOG10", 1, 1, fnLog10},
    {"EXP", 1, 1, fnExp},
    {"RADIANS", 1, 1, fnRadians},
    {"DEGREES", 1, 1, fnDegrees},
    {"SIN", 1, 1, fnSin},
    {"COS", 1, 1, fnCos},
    {"TAN", 1, 1, fnTan},
    // text
    {"EXACT", 2, 2, fnExact},
    {"REPT", 2, 2, fnRept},
    {"CHAR", 1, 1, fnChar},
    {"CODE", 1, 1, fnCode},
    {"CLEAN", 1, 1, fnClean},
    {"T", 1, 1, fnT},
    {"FIXED", 1, 3, fnFixed},
    // information
    {"ISERR", 1, 1, fnIsErr},
    {"ISLOGICAL", 1, 1, fnIsLogical},
    {"ISNONTEXT", 1, 1, fnIsNonText},
    {"ISEVEN", 1, 1, fnIsEven},
    {"ISODD", 1, 1, fnIsOdd},
    {"ERROR.TYPE", 1, 1, fnErrorType},
    {"N", 1, 1, fnN},
    // times and working days
    {"TIME", 3, 3, fnTime},
    {"HOUR", 1, 1, fnHour},
    {"MINUTE", 1, 1, fnMinute},
    {"SECOND", 1, 1, fnSecond},
    {"DAYS", 2, 2, fnDays},
    {"YEARFRAC", 2, 3, fnYearFrac},
    {"NETWORKDAYS", 2, 3, fnNetworkDays},
    {"WORKDAY", 2, 3, fnWorkday},
    {"WEEKNUM", 1, 2, fnWeekNum},
    {"ISOWEEKNUM", 1, 1, fnIsoWeekNum},
    // choices
    {"IFS", 2, kMany, fnIfs},
    {"SWITCH", 3, kMany, fnSwitch},
    {"XOR", 1, kMany, fnXor},
    {"LOOKUP", 2, 3, fnLookup},
};

}  // namespace

int functionIndex(std::string_view upperName)
{
    // The map is built once, on first use. Its keys view the table's string literals, which live
    // as long as the program, and emplace keeps the first entry for any name.
    static const std::unordered_map<std::string_view, int> index = [] {
        std::unordered_map<std::string_view, int> m;
        for (size_t i = 0; i < std::size(kFunctions); ++i)
            m.emplace(kFunctions[i].name, int(i));
        return m;
    }();
    const auto it = index.find(upperName);
    // The lookup is exact, so the caller must upper-case the name and strip the prefix first.
    return it == index.end() ? -1 : it->second;
}

// This list is independent of the table: NOW is volatile even though it has no entry here. The
// match is exact and case-sensitive.
bool isVolatileFunction(std::string_view n)
{
    for (std::string_view v :
         {"NOW", "TODAY", "RAND", "RANDBETWEEN", "RANDARRAY", "OFFSET", "INDIRECT", "CELL", "INFO"})
        if (n == v)
            return true;
    return false;
}

Operand callFunction(Evaluator& ev, const Expression& e, const Expression::Node& n)
{
    // n.fn is used without a range check, so it must be an index that came from functionIndex.
    const FunctionDef& f = kFunctions[n.fn];
    if (n.count < f.minArgs || n.count > f.maxArgs)
        throw NoValue{std::string("a call of ") + f.name + " with a wrong number of arguments"};
    Args args{ev, e, n};
    try {
        // ErrorResult becomes the call's error value, while NoValue passes through to evaluate.
        return f.fn(args);
    } catch (const ErrorResult& r) {
        return err(r.kind);
    }
}

}  // namespace sw::formula
