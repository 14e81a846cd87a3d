// SPDX-License-Identifier: MIT
#include "tablereader_p.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace sw::db {

std::unique_ptr<TableReader> openTableFile(const QString& path, QString* error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("dbf"))
        return openDbfFile(path, error);
    if (suffix == QLatin1String("db"))
        return openParadoxFile(path, error);
    if (error)
        *error = QStringLiteral("%1: not a Paradox (.DB) or dBASE (.DBF) table").arg(path);
    return nullptr;
}

namespace dates {

qint64 dayCount(int year, int month, int day)
{
    return QDate(year, month, day).toJulianDay() - kJulianDayOfDayZero;
}

void appendIsoDate(qint64 julianDay, std::string& out)
{
    int y = 0, m = 0, d = 0;
    QDate::fromJulianDay(julianDay).getDate(&y, &m, &d);
    char buffer[16];
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    out.append(buffer, size_t(n));
}

void appendIsoTime(qint64 msecs, std::string& out)
{
    const int h = int(msecs / 3600000);
    const int m = int(msecs / 60000 % 60);
    const int s = int(msecs / 1000 % 60);
    const int ms = int(msecs % 1000);
    char buffer[16];
    const int n = ms ? std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", h, m, s, ms)
                     : std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, s);
    out.append(buffer, size_t(n));
}

bool parseIso(const QString& text, double* days)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(-?\d{1,4})-(\d{1,2})-(\d{1,2}))?(?:(?:^|[T ])\s*(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(4) == 0))
        return false;
    double result = 0;
    if (m.capturedLength(1)) {
        const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
        if (!QDate::isValid(y, mo, d))
            return false;
        result = double(dayCount(y, mo, d));
    }
    if (m.capturedLength(4)) {
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
        const QString msText = m.captured(7);
        const int ms = msText.isEmpty() ? 0 : QString(msText + QStringLiteral("00")).left(3).toInt();
        if (h > 23 || mi > 59 || s > 59)
            return false;
        const double fraction = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / 86400000.0;
        // Before day 0 the fraction counts away from it, as the day count's own sign does.
        result += result < 0 ? -fraction : fraction;
    }
    *days = result;
    return true;
}

}  // namespace dates

}  // namespace sw::db
