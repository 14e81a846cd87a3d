// SPDX-License-Identifier: MIT
// Runs the whole SHEETFILL process without windows on three reports made from dBASE tables and
// prints each beside the libxlsxwriter floor writing the same cells, in one table.
//
//   bench_fill [records=100000] [sheets=200] [blocks=10000]
#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <cstdio>

#include "../common/childrun.h"
#include "dbfwriter.h"
#include "inifile.h"
#include "xlapplication.h"

namespace {

const char* const kFields[] = {"NAME", "AMOUNT", "HIRED", "CITY", "PRICE", "COUNT", "NOTE", "DUE"};

// The same values the floor program writes, record i from 0.
QVariantList recordValues(int i)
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

bool writeTable(const QString& path, int records)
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
QString writeReport(const QString& dir, const QString& name, Layout layout, int records)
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int records = args.size() > 1 ? args[1].toInt() : 100000;
    const int sheets = args.size() > 2 ? args[2].toInt() : 200;
    const int blocks = args.size() > 3 ? args[3].toInt() : 10000;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    qputenv("SHEETWISE_BATCH", "1");

    struct Scenario {
        std::string name;
        Layout layout;
        const char* floorLayout;
        int records;
    };
    const Scenario scenarios[] = {
        {"columnar, " + std::to_string(records) + " records x 8 fields", Layout::Columnar,
         "columnar", records},
        {"one sheet per record, " + std::to_string(sheets) + " records", Layout::Sheets, "sheets",
         sheets},
        {"form on one sheet, " + std::to_string(blocks) + " records x 10-row block", Layout::Blocks,
         "blocks", blocks},
    };

    std::printf("%-48s %-10s %8s %8s %9s %8s %5s\n", "report", "program", "wall s", "cpu s",
                "cpu/floor", "peak MB", "exit");
    for (const Scenario& s : scenarios) {
        const QString name = QString::fromLatin1(s.floorLayout);
        const QString definition = writeReport(dir.path(), name, s.layout, s.records);
        if (definition.isEmpty()) {
            std::fprintf(stderr, "cannot write the %s report's files\n", s.floorLayout);
            return 1;
        }
        const std::string floorOut = dir.path().toStdString() + "/floor-" + s.floorLayout + ".xlsx";
        const bench::ChildResult floor =
            bench::runChild({SW_FLOOR_PROGRAM, floorOut, std::to_string(s.records), s.floorLayout});
        const bench::ChildResult fill =
            bench::runChild({SHEETFILL_PROGRAM, definition.toStdString()});
        for (const auto& [program, r] : {std::pair{"floor", floor}, std::pair{"SHEETFILL", fill}})
            std::printf("%-48s %-10s %8.3f %8.3f %9.2f %8.1f %5d\n", s.name.c_str(), program,
                        r.seconds, r.cpuSeconds, r.cpuSeconds / floor.cpuSeconds, r.peakMb,
                        r.status);
    }
    return 0;
}
