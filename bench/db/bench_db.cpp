// SPDX-License-Identifier: MIT
// Reads a 100,000-record dBASE table through a query and compares the time with merely reading
// the file's bytes. Prints a table; takes an optional record count.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "database.h"
#include "dbfwriter.h"

namespace {

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double bestOf(int runs, const std::function<bool()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.dbf"));

    sw::db::DbfWriter writer;
    writer.addField(QStringLiteral("NAME"), 'C', 24);
    writer.addField(QStringLiteral("CITY"), 'C', 16);
    writer.addField(QStringLiteral("QTY"), 'N', 7);
    writer.addField(QStringLiteral("ID"), 'N', 9);
    writer.addField(QStringLiteral("PRICE"), 'N', 12, 2);
    writer.addField(QStringLiteral("RATE"), 'F', 14, 4);
    writer.addField(QStringLiteral("SOLD"), 'D');
    writer.addField(QStringLiteral("PAID"), 'L');
    if (!writer.open(path)) {
        std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
        return 1;
    }
    const QStringList cities = {QStringLiteral("Berlin"), QStringLiteral("K\u00F6ln"),
                                QStringLiteral("Paris"), QStringLiteral("Oslo")};
    for (int i = 0; i < records; ++i) {
        if (!writer.append({QStringLiteral("Customer number %1").arg(i),
                            cities.at(i % cities.size()), i % 1000, i, (i % 10000) / 100.0, i / 7.0,
                            QDate(1990, 1, 1).addDays(i % 10000), i % 2 == 0})) {
            std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
            return 1;
        }
    }
    if (!writer.close()) {
        std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
        return 1;
    }
    const qint64 fileSize = QFile(path).size();
    const long peakBefore = peakKilobytes();

    const double floorMs = bestOf(5, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        volatile qint64 sum = 0;
        const QByteArray bytes = file.readAll();
        sum = sum + bytes.size();
        return bytes.size() == fileSize;
    });

    qint64 checksum = 0;
    double openMs = 0;
    const double queryMs = bestOf(3, [&] {
        QElapsedTimer timer;
        timer.start();
        sw::db::Query query;
        query.setDatabaseName(dir.path());
        query.sql().append(QStringLiteral("Select * from bench.dbf"));
        if (!query.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(query.errorString()));
            return false;
        }
        openMs = timer.nsecsElapsed() / 1e6;
        if (query.recordCount() != records)
            return false;
        const int fields = query.fieldCount();
        for (query.first(); !query.eof(); query.next()) {
            for (int f = 0; f < fields; ++f) {
                const sw::db::Field field = query.field(f);
                switch (field.dataType()) {
                case sw::db::FieldType::String: checksum += field.asString().size(); break;
                case sw::db::FieldType::Integer: checksum += field.asInteger(); break;
                default: checksum += qint64(field.asFloat()); break;
                }
            }
        }
        return true;
    });
    // With a condition the statement runs in SQLite over a copy of the table.
    int selected = 0;
    const double conditionMs = bestOf(3, [&] {
        sw::db::Query query;
        query.setDatabaseName(dir.path());
        query.sql().append(QStringLiteral("Select * from bench.dbf where QTY < 500"));
        if (!query.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(query.errorString()));
            return false;
        }
        selected = query.recordCount();
        for (query.first(); !query.eof(); query.next())
            checksum += query.field(0).asString().size();
        return true;
    });
    if (queryMs < 0 || floorMs < 0 || conditionMs < 0)
        return 1;
    const long peakAfter = peakKilobytes();

    std::printf("dBASE table: %d records x 8 fields, %.1f MB\n\n", records, fileSize / 1048576.0);
    std::printf("%-40s %12s %10s\n", "step", "time (ms)", "x floor");
    std::printf("%-40s %12.1f %10.1f\n", "read the file's bytes (floor)", floorMs, 1.0);
    std::printf("%-40s %12.1f %10.1f\n", "Select * from: open (load + run)", openMs,
                openMs / floorMs);
    std::printf("%-40s %12.1f %10.1f\n", "Select * from: open + walk every field", queryMs,
                queryMs / floorMs);
    std::printf("%-40s %12.1f %10.1f\n",
                qPrintable(QStringLiteral("... where QTY < 500 (%1 records, SQL)").arg(selected)),
                conditionMs, conditionMs / floorMs);
    std::printf("\n%-40s %12.1f MB\n", "peak memory before the query", peakBefore / 1024.0);
    std::printf("%-40s %12.1f MB\n", "peak memory after the query", peakAfter / 1024.0);
    std::printf("%-40s %12.1f MB\n", "growth", (peakAfter - peakBefore) / 1024.0);
    std::printf("(checksum %lld)\n", static_cast<long long>(checksum));
    return 0;
}
