// SPDX-License-Identifier: MIT
#pragma once

// The report the SHEETFILL benchmarks time: a dBASE table of eight fields, its template and its
// definition, in one of the three layouts. Shared by bench_fill and bench_calc, so that both time
// the same report.

#include <QDate>
#include <QString>
#include <QVariantList>

#include "core/inifile.h"
#include "db/dbfwriter.h"
#include "workbook/xlapplication.h"

namespace bench {

inline const char* const kFields[] = {"NAME",  "AMOUNT", "HIRED", "CITY",
                                      "PRICE", "COUNT",  "NOTE",  "DUE"};

// The same values the floor program writes, record i from 0.
inline QVariantList recordValues(int i)
{
    return {QStringLiteral("Customer %1").arg(i + 1),
            1234.5 + i,
            QDate(1899, 12, 30).addDays(36224 + (i % 3650)),
            (i % 2) ? QStringLiteral("Berlin") : QStringLiteral("Hamburg"),
            10.25 * (i % 100),
            i % 1000,
            QStringLiteral("Note %1").arg(i * 7),
            QDate(1899, 12, 30).addDays(40000 + (i % 3650))};
}

inline bool writeTable(const QString& path, int records)
{
    sw::db::DbfWriter writer;
    writer.addField(QStringLiteral("NAME"), 'C', 30);
    writer.addField(QStringLiteral("AMOUNT"), 'N', 12, 2);
    writer.addField(QStringLiteral("HIRED"), 'D');
    writer.addField(QStringLiteral("CITY"), 'C', 12);
    writer.addField(QStringLiteral("PRICE"), 'N', 10, 2);
    writer.addField(QStringLiteral("COUNT"), 'N', 6);
    writer.addField(QStringLiteral("NOTE"), 'C', 20);
    writer.addField(QStringLiteral("DUE"), 'D');
    if (!writer.open(path))
        return false;
    for (int i = 0; i < records; ++i)
        if (!writer.append(recordValues(i)))
            return false;
    return writer.close();
}

enum class Layout { Columnar, Sheets, Blocks };

// A template and a definition for one layout; returns the definition's path.
inline QString writeReport(const QString& dir, const QString& name, Layout layout, int records)
{
    const QString workbookPath = dir + QLatin1Char('/') + name + QStringLiteral(".xls");
    auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
    sw::xl::Workbook* book = excel->addWorkbook();
    sw::xl::Worksheet* sheet = book->sheet(1);
    sheet->setName(QStringLiteral("REPORT"));
    int rows = 2;
    int cols = 8;
    if (layout == Layout::Blocks) {
        // A ten-row card: a caption and a marker on each of the first eight rows.
        for (int f = 0; f < 8; ++f) {
            sheet->setCell(f + 1, 1, QString::fromLatin1(kFields[f]) + QLatin1Char(':'));
            sheet->setCell(f + 1, 2, QLatin1Char('~') + QString::fromLatin1(kFields[f]));
        }
        rows = 10;
        cols = 2;
    } else {
        for (int f = 0; f < 8; ++f) {
            sheet->setCell(1, f + 1, QString::fromLatin1(kFields[f]));
            sheet->setCell(2, f + 1, QLatin1Char('~') + QString::fromLatin1(kFields[f]));
        }
    }
    book->saveAs(workbookPath);
    excel->quit();

    const QString definition = dir + QLatin1Char('/') + name + QStringLiteral(".pr");
    sw::IniFile ini(definition);
    const bool ok =
        ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Excel"), workbookPath) &&
        ini.writeString(QStringLiteral("REPORT"), QStringLiteral("Path"), dir + QLatin1Char('/')) &&
        ini.writeString(QStringLiteral("REPORT"), QStringLiteral("DB"),
                        name + QStringLiteral(".dbf")) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("View"),
                         layout == Layout::Columnar) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("List"),
                         layout == Layout::Sheets) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("From"), 1) &&
        ini.writeInteger(QStringLiteral("REPORT"), QStringLiteral("To"), records) &&
        ini.writeInteger(QStringLiteral("FormSize"), QStringLiteral("ROW"), rows) &&
        ini.writeInteger(QStringLiteral("FormSize"), QStringLiteral("COL"), cols);
    if (!ok || !writeTable(dir + QLatin1Char('/') + name + QStringLiteral(".dbf"), records))
        return QString();
    return definition;
}

}  // namespace bench
