// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- dates -------------------------------------------------------------------------------

Ymd dateArg(Args& a, int k)
{
    // Fractional parts are passed to serialToDate as they are. Only day numbers that serialToDate
    // accepts, and, in the 1900 system, serials of 61 and up, give a date.
    const double s = number(a, k);
    Ymd out{};
    // negative day numbers and years past 9999 are dates in some programs, errors in others
    if (!serialToDate(s, a.ev.src.date1904(), &out.y, &out.m, &out.d))
        throw NoValue{"a day number outside the calendar"};
    // before March 1900 programs count the days of the 1900 system differently
    if (!a.ev.src.date1904() && s < 61)
        throw NoValue{"a date before March 1900"};
    return out;
}
double lastDay(const Args& a)
{
    // The 1904 system counts 1462 fewer days to the same last calendar day.
    return a.ev.src.date1904() ? kLastSerialDay - 1462 : kLastSerialDay;
}
int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 has 29 February days, 1900 and 2100 have 28.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

Operand fnDate(Args& a)
{
    long long y = wholeArgument(number(a, 0));
    const long long m = wholeArgument(number(a, 1)), d = wholeArgument(number(a, 2));
    if (y < 0 || y >= 10000)
        throw NoValue{"a year outside 0..9999, which programs treat differently"};
    // Years below 1900 are offsets from 1900, so DATE(99,1,1) means 1999.
    if (y < 1900)
        y += 1900;
    // Months or days this far out give #NUM! before any date is built.
    if (std::llabs(m) > 1000000 || std::llabs(d) > 100000000)
        return err(ErrorKind::Num);
    const double s = dateToSerial(int(y), int(m), int(d), a.ev.src.date1904());
    if (s < 0 || s > lastDay(a))
        throw NoValue{"a date outside the calendar, which programs treat differently"};
    if (!a.ev.src.date1904() && s < 61)
        throw NoValue{"a date before March 1900, which the programs count differently"};
    return num(s);
}
Operand fnYear(Args& a)
{
    return num(dateArg(a, 0).y);
}
Operand fnMonth(Args& a)
{
    return num(dateArg(a, 0).m);
}
Operand fnDay(Args& a)
{
    return num(dateArg(a, 0).d);
}
Operand fnWeekday(Args& a)
{
    const double s = number(a, 0);
    // Only the whole day counts; the time of day is dropped before the range check.
    const auto serial = integerWithin(std::floor(s), 0, (long long)lastDay(a));
    if (!serial)
        throw NoValue{"a day number outside the calendar"};
    if (!a.ev.src.date1904() && s < 61)
        throw NoValue{"a date before March 1900"};
    const long long type = wholeArgument(numberOr(a, 1, 1));
    // serial 1 (1900) was a Sunday as the programs count; 1904-01-01 a Friday
    const long long day = *serial + (a.ev.src.date1904() ? 1462 : 0);
    const int sun0 = int(((day - 1) % 7 + 7) % 7);  // 0 = Sunday
    const int mon0 = (sun0 + 6) % 7;                // 0 = Monday
    switch (type) {
    case 1:
    case 17: return num(sun0 + 1);
    case 2:
    case 11: return num(mon0 + 1);
    case 3: return num(mon0);
    // Types 12 to 16 start the week on Tuesday through Saturday. For example, a Wednesday under
    // type 13 has mon0 = 2, and (2 + 5) % 7 + 1 = 1.
    case 12: return num((mon0 + 6) % 7 + 1);  // Tuesday = 1
    case 13: return num((mon0 + 5) % 7 + 1);
    case 14: return num((mon0 + 4) % 7 + 1);
    case 15: return num((mon0 + 3) % 7 + 1);
    case 16: return num((mon0 + 2) % 7 + 1);
    default:
        // #NUM! in some programs, #VALUE! in others
        throw NoValue{"a WEEKDAY type that is none"};
    }
}
namespace {

Operand addMonths(Args& a, bool endOfMonth)
{
    const Ymd s = dateArg(a, 0);
    const long long months = wholeArgument(number(a, 1));
    if (std::llabs(months) > 120000)
        return err(ErrorKind::Num);
    if (!a.ev.src.date1904() && number(a, 0) < 61)
        throw NoValue{"a date before March 1900"};
    // Months are counted from year 0. For example, 2023-01-31 plus one month gives February 2023,
    // and the day becomes min(31, 28) = 28.
    const int total = s.y * 12 + (s.m - 1) + int(months);
    const int y = total / 12, m = total % 12 + 1;
    const int d = endOfMonth ? daysInMonth(y, m) : std::min(s.d, daysInMonth(y, m));
    const double serial = dateToSerial(y, m, d, a.ev.src.date1904());
    if (serial < 0 || serial > lastDay(a))
        throw NoValue{"a date outside the calendar"};
    return num(serial);
}

}  // namespace

Operand fnEDate(Args& a)
{
    return addMonths(a, false);
}
Operand fnEOMonth(Args& a)
{
    return addMonths(a, true);
}
Operand fnDatedif(Args& a)
{
    // Both ends are floored first. The whole-month count below drops one month when the end day is
    // before the start day: 2020-01-31 to 2020-03-30 gives 1 month.
    const double s0 = std::floor(number(a, 0)), s1 = std::floor(number(a, 1));
    if (s0 > s1)
        throw NoValue{"DATEDIF backwards, which programs report differently"};
    if (!a.ev.src.date1904() && s0 < 61)
        throw NoValue{"a date before March 1900"};
    const Ymd x = dateArg(a, 0), y = dateArg(a, 1);
    // Folding the unit's case lets "YM" and "ym" select the same branch.
    std::u32string unit = foldCase(toUtf32(text(a, 2)));
    int months = (y.y - x.y) * 12 + (y.m - x.m);
    if (y.d < x.d)
        --months;
    if (unit == U"d")
        return num(s1 - s0);
    if (unit == U"m")
        return num(months);
    if (unit == U"y")
        return num(months / 12);
    if (unit == U"ym")
        return num(months % 12);
    if (unit == U"md") {
        if (y.d >= x.d)
            return num(y.d - x.d);
        throw NoValue{"DATEDIF \"MD\" across a month end, which the programs count differently"};
    }
    if (unit == U"yd")
        throw NoValue{"DATEDIF \"YD\", which the programs count differently"};
    // Any other unit string gives #NUM!.
    return err(ErrorKind::Num);
}

}  // namespace sw::formula::functions
