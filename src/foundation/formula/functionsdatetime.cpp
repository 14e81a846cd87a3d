// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <set>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- times of day, working days, weeks, fractions of years ---------------------------------

namespace {

// The day number of argument k, a whole day within the calendar (and from March 1900 on in the
// 1900 system, before which programs count days differently).
double dayArg(Args& a, int k)
{
    (void)dateArg(a, k);
    return std::floor(number(a, k));
}

// 0 for Monday ... 6 for Sunday. In the 1900 system the day numbers from March 1900 on are
// those of the calendar; 1904-01-01 was a Friday.
int weekdayFromMonday(double serial, bool date1904)
{
    const long long s = integerWithin(serial, 0, 2958465).value_or(0);
    return int((date1904 ? s + 4 : s + 5) % 7);
}

// Days counted without the 1900 system's extra day: for arithmetic on calendar dates.
long long civilDay(const Ymd& d)
{
    return (long long)dateToSerial(d.y, d.m, d.d, true);
}

int dayOfYear(const Ymd& d)
{
    return int(civilDay(d) - civilDay({d.y, 1, 1})) + 1;
}

int civilWeekdayFromMonday(const Ymd& d)
{
    return int(((civilDay(d) + 4) % 7 + 7) % 7);
}

// The holidays of argument k as day numbers: numbers only, since programs read a text in that
// list differently.
std::set<double> holidays(Args& a, int k)
{
    std::set<double> out;
    if (a.missing(k))
        return out;
    const Operand o = a.op(k);
    if (o.isError())
        throw ErrorResult{o.v.error};
    a.ev.forEach(o, [&](int, int, const CellView& v) {
        if (v.kind == Kind::Error)
            throw ErrorResult{v.error};
        if (v.kind != Kind::Number)
            throw NoValue{"a holiday that is not a day number"};
        if (v.number < 0 || v.number > lastDay(a))
            throw NoValue{"a holiday outside the calendar"};
        out.insert(std::floor(v.number));
        return true;
    });
    return out;
}

// The time of day of argument k in whole seconds, 0 .. 86399.
int secondOfDay(Args& a, int k)
{
    const double x = number(a, k);
    if (x < 0 || x >= lastDay(a) + 1)
        throw NoValue{"a time outside the calendar"};
    const double s = (x - std::floor(x)) * 86400;
    // half a second and the last half second of a day are rounded differently
    if (std::fabs(s - std::floor(s) - 0.5) < 1e-6 || s >= 86399.5)
        throw NoValue{"a time on the edge of a second"};
    return int(integerWithin(std::round(s), 0, 86399).value_or(0));
}

}  // namespace

Operand fnTime(Args& a)
{
    const double h = std::trunc(number(a, 0)), m = std::trunc(number(a, 1)),
                 s = std::trunc(number(a, 2));
    if (std::fabs(h) > 32767 || std::fabs(m) > 32767 || std::fabs(s) > 32767)
        throw NoValue{"a part of a time beyond 32767, which programs report differently"};
    const double total = h * 3600 + m * 60 + s;
    if (total < 0)
        throw NoValue{"a time before midnight, which programs report differently"};
    return num(std::fmod(total, 86400) / 86400);  // past midnight the day starts again
}
Operand fnHour(Args& a)
{
    return num(secondOfDay(a, 0) / 3600);
}
Operand fnMinute(Args& a)
{
    return num(secondOfDay(a, 0) / 60 % 60);
}
Operand fnSecond(Args& a)
{
    return num(secondOfDay(a, 0) % 60);
}

Operand fnDays(Args& a)
{
    const double end = number(a, 0), start = number(a, 1);
    if (end != std::floor(end) || start != std::floor(start))
        throw NoValue{"DAYS of times of day, which programs cut differently"};
    return num(end - start);
}

// YEARFRAC(start, end, [basis]): bases 2, 3 and 4 are counted alike everywhere; basis 0 unless a
// date is the end of February; basis 1 differs between programs.
Operand fnYearFrac(Args& a)
{
    Ymd x = dateArg(a, 0), y = dateArg(a, 1);
    const auto basis = integerWithin(numberOr(a, 2, 0), 0, 4);
    if (!basis)
        throw NoValue{"a YEARFRAC basis outside 0..4, which programs report differently"};
    if (civilDay(x) > civilDay(y))
        std::swap(x, y);
    const double days = double(civilDay(y) - civilDay(x));
    switch (*basis) {
    case 2: return num(days / 360);
    case 3: return num(days / 365);
    case 1: throw NoValue{"YEARFRAC on basis 1, which programs count differently"};
    default: break;
    }
    if (*basis == 0) {
        const auto endOfFebruary = [](const Ymd& d) {
            return d.m == 2 && d.d == daysInMonth(d.y, 2);
        };
        if (endOfFebruary(x) || endOfFebruary(y))
            throw NoValue{
                "YEARFRAC from or to the end of February, which programs count differently"};
        if (x.d == 31)
            x.d = 30;
        if (y.d == 31 && x.d >= 30)
            y.d = 30;
    } else {
        x.d = std::min(x.d, 30);
        y.d = std::min(y.d, 30);
    }
    return num(((y.y - x.y) * 360.0 + (y.m - x.m) * 30.0 + (y.d - x.d)) / 360);
}

Operand fnNetworkDays(Args& a)
{
    const bool d1904 = a.ev.src.date1904();
    double start = dayArg(a, 0), end = dayArg(a, 1);
    const std::set<double> off = holidays(a, 2);
    const double sign = start > end ? -1 : 1;
    if (start > end)
        std::swap(start, end);
    // whole weeks at once, the rest day by day
    const double weeks = std::floor((end - start + 1) / 7);
    double count = weeks * 5;
    for (double d = start + weeks * 7; d <= end; ++d)
        if (weekdayFromMonday(d, d1904) < 5)
            ++count;
    for (double h : off)
        if (h >= start && h <= end && weekdayFromMonday(h, d1904) < 5)
            --count;
    return num(sign * count);
}

Operand fnWorkday(Args& a)
{
    const bool d1904 = a.ev.src.date1904();
    double day = dayArg(a, 0);
    const double n = double(wholeArgument(number(a, 1)));
    const std::set<double> off = holidays(a, 2);
    if (std::fabs(n) > 2600000)  // more working days than the calendar holds
        throw NoValue{"a date outside the calendar"};
    const double step = n < 0 ? -1 : 1;
    for (double left = std::fabs(n); left > 0;) {
        day += step;
        if (day < 0 || day > lastDay(a))
            throw NoValue{"a date outside the calendar"};
        if (weekdayFromMonday(day, d1904) < 5 && !off.count(day))
            --left;
    }
    if (!d1904 && day < 61)
        throw NoValue{"a date before March 1900"};
    return num(day);
}

Operand fnWeekNum(Args& a)
{
    const Ymd d = dateArg(a, 0);
    const double type = numberOr(a, 1, 1);
    if (type == 21)
        return fnIsoWeekNum(a);
    // the week that holds 1 January is week 1; the other systems differ between programs
    if (type != 1 && type != 2)
        throw NoValue{"a week numbering that programs count differently"};
    const int jan1 = civilWeekdayFromMonday({d.y, 1, 1});  // 0 = Monday
    const int offset = type == 1 ? (jan1 + 1) % 7 : jan1;  // days of week 1 before 1 January
    return num((dayOfYear(d) - 1 + offset) / 7 + 1);
}

Operand fnIsoWeekNum(Args& a)
{
    const Ymd d = dateArg(a, 0);
    const int wd = civilWeekdayFromMonday(d) + 1;  // 1 = Monday
    const int week = (dayOfYear(d) - wd + 10) / 7;
    const auto weeksIn = [](int year) {
        const int jan1 = civilWeekdayFromMonday({year, 1, 1});
        const bool leap = daysInMonth(year, 2) == 29;
        return jan1 == 3 || (leap && jan1 == 2) ? 53 : 52;
    };
    if (week < 1)
        return num(weeksIn(d.y - 1));
    if (week > weeksIn(d.y))
        return num(1);
    return num(week);
}

}  // namespace sw::formula::functions
