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

#include "benchreport.h"
#include "childrun.h"

using bench::Layout;
using bench::writeReport;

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
