// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <algorithm>

namespace sw::xl {

/*
 * The name of a sheet's copy, as spreadsheet programs name copies: "REPORT" -> "REPORT (2)",
 * "REPORT (2)" -> "REPORT (3)", the lowest free number, within 31 characters. `next` remembers,
 * per case-folded base name, where the last search ended; `isTaken(name)` says whether a name is
 * in use. Shared by the engine and the LibreOffice plugin, so that both name copies alike.
 */
template <typename IsTaken>
QString sheetCopyName(const QString& name, QHash<QString, int>& next, IsTaken isTaken)
{
    QString base = name;
    const int open = base.lastIndexOf(QLatin1String(" ("));
    if (open > 0 && base.endsWith(QLatin1Char(')'))) {
        bool ok = false;
        base.mid(open + 2, base.size() - open - 3).toInt(&ok);
        if (ok)
            base.truncate(open);
    }
    int& from = next[base.toCaseFolded()];
    for (int n = std::max(from, 2);; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        QString candidate = base.left(31 - suffix.size()) + suffix;
        if (!isTaken(candidate)) {
            from = n + 1;
            return candidate;
        }
    }
}

}  // namespace sw::xl
