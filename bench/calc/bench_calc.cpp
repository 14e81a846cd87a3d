// SPDX-License-Identifier: MIT
// Runs the SHEETFILL process without windows on one columnar report of eight fields, once with
// the built-in engine and once with LibreOffice Calc ([EXCEL] Program=), at three sizes, and
// prints both in one table. LibreOffice's time includes its start (one record shows it).
//
//   bench_calc [divisor=1]   (divides every size, for a quick look)
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "benchreport.h"
#include "childrun.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int divisor = args.size() > 1 ? std::max(1, args[1].toInt()) : 1;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    qputenv("SHEETWISE_BATCH", "1");
    const QString settings = dir.path() + QStringLiteral("/sw_desk.ini");

    std::printf("%-12s %8s %9s %9s %11s %5s\n", "program", "records", "wall s", "cpu s",
                "us/record", "exit");
    std::map<int, std::pair<double, double>> perRecord;  // records: builtin, libreoffice
    // The cost of the records a size adds to the one before: LibreOffice's start varies by
    // seconds on a busy machine, and this difference leaves it out.
    std::map<int, std::pair<double, double>> added;
    for (const char* program : {"builtin", "libreoffice"}) {
        const bool calc = std::string(program) == "libreoffice";
        if (!sw::IniFile(settings).writeString(QStringLiteral("EXCEL"), QStringLiteral("Program"),
                                               QString::fromLatin1(program))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(settings));
            return 1;
        }
        // Per-record costs are net of a one-record run: the start-up (LibreOffice's above
        // all) does not hide how the cost per record grows.
        const QString baseDefinition =
            bench::writeReport(dir.path(), QStringLiteral("base"), bench::Layout::Columnar, 1);
        const bench::ChildResult base =
            bench::runChild({SHEETFILL_PROGRAM, baseDefinition.toStdString()});
        std::printf("%-12s %8d %9.3f %9.3f %11s %5d\n", program, 1, base.seconds, base.cpuSeconds,
                    "-", base.status);
        double previousSeconds = base.seconds;
        int previousRecords = 1;
        for (int size : {1000, 10000, 100000}) {
            const int records = std::max(1, size / divisor);
            const QString definition =
                bench::writeReport(dir.path(), QStringLiteral("report%1").arg(records),
                                   bench::Layout::Columnar, records);
            if (definition.isEmpty()) {
                std::fprintf(stderr, "cannot write the report's files\n");
                return 1;
            }
            const bench::ChildResult run =
                bench::runChild({SHEETFILL_PROGRAM, definition.toStdString()});
            const double cost = 1e6 * (run.seconds - base.seconds) / records;
            std::printf("%-12s %8d %9.3f %9.3f %11.1f %5d\n", program, records, run.seconds,
                        run.cpuSeconds, cost, run.status);
            std::fflush(stdout);
            (calc ? perRecord[records].second : perRecord[records].first) = cost;
            const double addedCost =
                records > previousRecords
                    ? 1e6 * (run.seconds - previousSeconds) / (records - previousRecords)
                    : 0.0;
            (calc ? added[records].second : added[records].first) = addedCost;
            previousSeconds = run.seconds;
            previousRecords = records;
        }
    }
    std::printf("\n%8s %18s %22s %8s %26s %26s\n", "records", "engine us/record",
                "LibreOffice us/record", "ratio", "engine us/added record",
                "LibreOffice us/added record");
    for (const auto& [records, cost] : perRecord)
        std::printf("%8d %18.1f %22.1f %8.1f %26.1f %26.1f\n", records, cost.first, cost.second,
                    cost.first > 0 ? cost.second / cost.first : 0.0, added[records].first,
                    added[records].second);
    return 0;
}
