// SPDX-License-Identifier: MIT
#include <cmath>

#include "formula/formulaeval_p.h"

namespace sw::formula {

// ---------------------------------------------------------------------------------------------
// dates: days from 0001-01-01 style civil algorithm (proleptic Gregorian)

namespace {

long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls last; doy is then the day within that March-based year.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 day 0.
    return era * 146097 + (long long)doe - 719468;
}

void civilFromDays(long long z, int* y, int* m, int* d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yy + (*m <= 2));
}

// In the 1900 system, serials below 60 count from 1899-12-31, so 1 is 1900-01-01. Later serials
// count from 1899-12-30, so 61 is 1900-03-01, because 60 stands for 1900-02-29, which never
// existed.
const long long kDay18991230 = daysFromCivil(1899, 12, 30);
const long long kDay18991231 = daysFromCivil(1899, 12, 31);
const long long kDay19000301 = daysFromCivil(1900, 3, 1);
const long long kDay19040101 = daysFromCivil(1904, 1, 1);

}  // namespace

bool serialToDate(double serial, bool date1904, int* y, int* m, int* d)
{
    // up to 9999-12-31 in either system
    const auto day = integerWithin(std::floor(serial), 0,
                                   (long long)(date1904 ? kLastSerialDay - 1462 : kLastSerialDay));
    if (!day)
        return false;
    const long long s = *day;
    if (date1904) {
        civilFromDays(kDay19040101 + s, y, m, d);
        return true;
    }
    if (s == 60) {  // the day that never was
        *y = 1900;
        *m = 2;
        *d = 29;
        return true;
    }
    // Serial 0 reads as 1900-01-00.
    if (s == 0) {
        *y = 1900;
        *m = 1;
        *d = 0;
        return true;
    }
    civilFromDays(s < 60 ? kDay18991231 + s : kDay18991230 + s, y, m, d);
    return true;
}

double dateToSerial(int y, int m, int d, bool date1904)
{
    // months roll into years, days into months
    long long yy = y + (long long)std::floor((m - 1) / 12.0);
    // Worked example: m = 0 gives year y - 1 and month 12, and m = 14 gives year y + 1 and month
    // 2; d = 0 then lands on the month's eve.
    int mm = ((m - 1) % 12 + 12) % 12 + 1;
    const long long days = daysFromCivil(yy, unsigned(mm), 1) + d - 1;
    if (date1904)
        return double(days - kDay19040101);
    // The inverse of serialToDate's split, so no real date maps to 60.
    return double(days >= kDay19000301 ? days - kDay18991230 : days - kDay18991231);
}

}  // namespace sw::formula
