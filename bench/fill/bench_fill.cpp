// SPDX-License-Identifier: MIT
// Runs the whole SHEETFILL process without windows on three reports made from dBASE tables and
// prints each beside the libxlsxwriter floor writing the same cells, in one table.
//
//   bench_fill [divisor=1]   (divides every size, for a quick look)
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "childrun.h"
#include "core/inifile.h"
#include "db/dbfwriter.h"
#include "workbook/xlapplication.h"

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
    // Each case runs three sizes ten times apart; a divisor makes a quick run (bench_fill 10).
    const int divisor = args.size() > 1 ? std::max(1, args[1].toInt()) : 1;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    qputenv("SHEETWISE_BATCH", "1");

    struct Case {
        const char* title;
        Layout layout;
        const char* floorLayout;
        int sizes[3];
    };
    const Case cases[] = {
        {"columnar, 8 fields", Layout::Columnar, "columnar", {10000, 100000, 1000000}},
        {"one sheet per record", Layout::Sheets, "sheets", {100, 1000, 10000}},
        {"form on one sheet, 10-row block", Layout::Blocks, "blocks", {1000, 10000, 100000}},
    };

    // Per-record costs are net of a one-record run, so the start-up of the process (Qt, the
    // database, the template) does not hide how the cost per record grows.
    std::printf("%-32s %8s %-10s %8s %8s %9s %11s %8s %9s %5s\n", "report", "records", "program",
                "wall s", "cpu s", "cpu/floor", "us/record", "peak MB", "out MB", "exit");
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.floorLayout);
        const QString baseDefinition =
            writeReport(dir.path(), name + QStringLiteral("1"), c.layout, 1);
        if (baseDefinition.isEmpty()) {
            std::fprintf(stderr, "cannot write the %s report's files\n", c.floorLayout);
            return 1;
        }
        const bench::ChildResult base =
            bench::runChild({SHEETFILL_PROGRAM, baseDefinition.toStdString()});
        const bench::ChildResult floorBase = bench::runChild(
            {SW_FLOOR_PROGRAM, dir.path().toStdString() + "/floor-base.xlsx", "1", c.floorLayout});
        for (int size : c.sizes) {
            const int records = std::max(1, size / divisor);
            const QString stem = name + QString::number(records);
            const QString definition = writeReport(dir.path(), stem, c.layout, records);
            if (definition.isEmpty()) {
                std::fprintf(stderr, "cannot write the %s report's files\n", c.floorLayout);
                return 1;
            }
            // The floor's constant-memory mode writes a temporary file per sheet and takes
            // minutes for 10,000 sheets: it is left out there.
            const bool withFloor = c.layout != Layout::Sheets || records <= 1000;
            const std::string floorOut =
                dir.path().toStdString() + "/floor-" + stem.toStdString() + ".xlsx";
            bench::ChildResult floor;
            if (withFloor)
                floor = bench::runChild(
                    {SW_FLOOR_PROGRAM, floorOut, std::to_string(records), c.floorLayout});
            const bench::ChildResult fill =
                bench::runChild({SHEETFILL_PROGRAM, definition.toStdString()});
            const QString report = dir.path() + QLatin1Char('/') + stem + QStringLiteral(".xls");
            const double fillMb = double(QFileInfo(report).size()) / 1e6;
            const double floorMb = double(QFileInfo(QString::fromStdString(floorOut)).size()) / 1e6;
            if (withFloor)
                std::printf("%-32s %8d %-10s %8.3f %8.3f %9.2f %11.2f %8.1f %9.2f %5d\n", c.title,
                            records, "floor", floor.seconds, floor.cpuSeconds, 1.0,
                            1e6 * (floor.cpuSeconds - floorBase.cpuSeconds) / records, floor.peakMb,
                            floorMb, floor.status);
            std::printf(
                "%-32s %8d %-10s %8.3f %8.3f %9s %11.2f %8.1f %9.2f %5d\n", c.title, records,
                "SHEETFILL", fill.seconds, fill.cpuSeconds,
                withFloor
                    ? QByteArray::number(fill.cpuSeconds / floor.cpuSeconds, 'f', 2).constData()
                    : "-",
                1e6 * (fill.cpuSeconds - base.cpuSeconds) / records, fill.peakMb, fillMb,
                fill.status);
            std::fflush(stdout);
        }
    }
    return 0;
}
