// SPDX-License-Identifier: MIT
#include <QDate>
#include <cmath>
#include <cstdio>

#include "db/tablereader_p.h"

namespace sw::db {

namespace dates {

// Subtracts the Julian day of 30 December 1899 from QDate's, so that date gives 0 and 1 January
// 1900 gives 2; earlier dates come out negative.
qint64 dayCount(int year, int month, int day)
{
    return QDate(year, month, day).toJulianDay() - kJulianDayOfDayZero;
}

namespace {

// Writes exactly `digits` digits, filling the buffer from the right. For example, 7 with 2 digits
// gives "07", and 2024 with 2 digits keeps only "24". The value must be non-negative, and `digits`
// may be at most 12, the buffer's size.
void appendDigits(std::string& out, int value, int digits)
{
    char buffer[12];
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, size_t(digits));
}

// Reads exactly n digits at text[*pos]; false when there are not that many.
bool digitsAt(const QString& text, qsizetype* pos, int n, int* value)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // *pos has already moved past any digits read before a failure, so a caller that wants to
        // retry must work on a copy.
        if (*pos >= text.size() || !text.at(*pos).isDigit())
            return false;
        v = v * 10 + text.at(*pos).digitValue();
        ++*pos;
    }
    *value = v;
    return true;
}

// The character is consumed only when it matches, so a failed test leaves *pos in place for the
// next separator to be tried.
bool charAt(const QString& text, qsizetype* pos, char c)
{
    if (*pos < text.size() && text.at(*pos) == QLatin1Char(c)) {
        ++*pos;
        return true;
    }
    return false;
}

}  // namespace

void appendIsoDate(qint64 julianDay, std::string& out)
{
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(julianDay).getDate(&y, &m, &d);
    // The fixed four-digit path cannot write these years, because it would drop high digits or the
    // sign; snprintf keeps both.
    if (y < 0 || y > 9999) {
        char buffer[24];
        const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
        out.append(buffer, size_t(n));
        return;
    }
    appendDigits(out, y, 4);
    out.push_back('-');
    appendDigits(out, m, 2);
    out.push_back('-');
    appendDigits(out, d, 2);
}

// Hours are not wrapped at 24, and the milliseconds are written only when nonzero: 45296789 gives
// "12:34:56.789" and 45296000 gives "12:34:56".
void appendIsoTime(qint64 msecs, std::string& out)
{
    appendDigits(out, int(msecs / 3600000), 2);
    out.push_back(':');
    appendDigits(out, int(msecs / 60000 % 60), 2);
    out.push_back(':');
    appendDigits(out, int(msecs / 1000 % 60), 2);
    if (msecs % 1000) {
        out.push_back('.');
        appendDigits(out, int(msecs % 1000), 3);
    }
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T"), "HH:MM[:SS[.fff]]".
bool parseIso(const QString& input, double* days)
{
    const QString text = input.trimmed();
    qsizetype pos = 0;
    double result = 0;
    bool haveDate = false;
    int year = 0, month = 0, day = 0;
    {
        // The date is tried on a copy of the position. If the text does not start with a full
        // date, pos stays 0 and the same text is read as a time.
        qsizetype p = 0;
        if (digitsAt(text, &p, 4, &year) && charAt(text, &p, '-') &&
            digitsAt(text, &p, 2, &month) && charAt(text, &p, '-') && digitsAt(text, &p, 2, &day)) {
            if (!QDate::isValid(year, month, day))
                return false;
            result = double(dayCount(year, month, day));
            haveDate = true;
            pos = p;
            if (pos == text.size()) {
                *days = result;
                return true;
            }
            // After a date, only a space or 'T' may lead into the time.
            if (!charAt(text, &pos, ' ') && !charAt(text, &pos, 'T'))
                return false;
        }
    }
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!digitsAt(text, &pos, 2, &hour) || !charAt(text, &pos, ':') ||
        !digitsAt(text, &pos, 2, &minute))
        return false;
    if (charAt(text, &pos, ':')) {
        if (!digitsAt(text, &pos, 2, &second))
            return false;
        if (charAt(text, &pos, '.')) {
            // Fraction digits weigh 100, 10 and 1 ms. From the fourth digit on, scale is 0, so
            // those digits are read but add nothing: ".5" gives 500 and ".12345" gives 123.
            int scale = 100;
            while (pos < text.size() && text.at(pos).isDigit()) {
                msec += text.at(pos).digitValue() * scale;
                scale /= 10;
                ++pos;
            }
        }
    }
    // The whole text must be used, and "24:00" or a 60th second is rejected.
    if (pos != text.size() || hour > 23 || minute > 59 || second > 59)
        return false;
    // For example, "12:00" alone gives 0.5, and "1899-12-29 06:00" gives -1 - 0.25 = -1.25.
    const double fraction =
        (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    // Before day 0 the fraction counts away from it, as the day count's own sign does.
    result += haveDate && result < 0 ? -fraction : fraction;
    *days = result;
    return true;
}

}  // namespace dates

}  // namespace sw::db
