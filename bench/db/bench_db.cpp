// SPDX-License-Identifier: MIT
// The walk of a columnar report over a dBASE table of 10,000, 100,000 and 1,000,000 records x 8
// fields, each measured in a process of its own (time and peak memory), against reading the
// file's bytes; the same records as a CSV table (open and walk), and as a SQLite file walked
// through ODBC (unixODBC and the SQLite driver, stepping a row at a time). Prints a table; takes
// other record counts as arguments.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>

#include "childrun.h"
#include "db/database.h"
#include "db/dbfwriter.h"

namespace {

// The same records as CSV text and as a SQLite file of a data source "benchsource" of an
// odbc.ini beside it, with the alias "benchodbc" that names it.
bool writeCsvAndSqlite(const QString& dir, int records)
{
    // Writes the CSV file and the SQLite file in one pass over the records, so both hold the same
    // values row for row; returns false as soon as the CSV or SQLite file cannot be opened or a
    // row fails to insert.
    QFile csv(dir + QStringLiteral("/bench.csv"));
    if (!csv.open(QIODevice::WriteOnly))
        return false;
    const QString sqlitePath = dir + QStringLiteral("/bench.sqlite");
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(sqlitePath).constData(), &db) != SQLITE_OK)
        return false;
    // The trailing BEGIN opens one transaction that the COMMIT after the loop closes, so SQLite
    // commits every insert together instead of one transaction per row.
    sqlite3_exec(db,
                 "CREATE TABLE bench (NAME VARCHAR(24), CITY VARCHAR(16), QTY INTEGER, ID "
                 "INTEGER, PRICE DOUBLE, RATE DOUBLE, SOLD DATE, PAID BOOLEAN); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO bench VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert,
                       nullptr);
    const char* cities[] = {"Berlin", "K\xC3\xB6ln", "Paris", "Oslo"};
    // The CSV gets a header row naming the eight columns and CRLF line ends, like every record
    // below it.
    QByteArray text = "NAME,CITY,QTY,ID,PRICE,RATE,SOLD,PAID\r\n";
    for (int i = 0; i < records; ++i) {
        const QByteArray name = "Customer number " + QByteArray::number(i);
        const QByteArray sold = QDate(1990, 1, 1).addDays(i % 10000).toString(Qt::ISODate).toUtf8();
        text += name + ',' + cities[i % 4] + ',' + QByteArray::number(i % 1000) + ',' +
                QByteArray::number(i) + ',' + QByteArray::number((i % 10000) / 100.0, 'f', 2) +
                ',' + QByteArray::number(i / 7.0, 'f', 4) + ',' + sold + ',' +
                (i % 2 == 0 ? "true" : "false") + "\r\n";
        // Text is handed to the file whenever the buffer passes 1 << 20 = 1,048,576 bytes, so
        // memory stays bounded at a million records; the remainder is written after the loop.
        if (text.size() > (1 << 20)) {
            csv.write(text);
            text.clear();
        }
        // Resetting before binding lets the one prepared statement be reused for every row.
        sqlite3_reset(insert);
        // SQLITE_TRANSIENT makes SQLite copy the name and date because both QByteArrays die at the
        // end of the iteration; the city literals live for the whole program, so SQLITE_STATIC is
        // enough for them.
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, cities[i % 4], -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, i % 1000);
        sqlite3_bind_int(insert, 4, i);
        sqlite3_bind_double(insert, 5, (i % 10000) / 100.0);
        sqlite3_bind_double(insert, 6, i / 7.0);
        sqlite3_bind_text(insert, 7, sold.constData(), int(sold.size()), SQLITE_TRANSIENT);
        // PAID is stored as 1 or 0, matching the CSV's "true" for even i and "false" for odd i.
        sqlite3_bind_int(insert, 8, i % 2 == 0);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (csv.write(text) < 0 || !csv.flush())
        return false;
    QFile odbcIni(dir + QStringLiteral("/odbc.ini"));
    QFile aliases(dir + QStringLiteral("/sw_alias.ini"));
    // The data source "benchsource" reaches the SQLite file through the SQLite3 driver with
    // StepAPI=1, and the alias "benchodbc" names that source; runStep later points the environment
    // at both files.
    return odbcIni.open(QIODevice::WriteOnly) &&
           odbcIni.write("[benchsource]\nDriver=SQLite3\nStepAPI=1\nDatabase=" +
                         QFile::encodeName(sqlitePath) + "\n") > 0 &&
           aliases.open(QIODevice::WriteOnly) &&
           aliases.write("[benchodbc]\nDRIVER=ODBC\nDSN=benchsource\n") > 0;
}

bool writeTable(const QString& path, int records)
{
    sw::db::DbfWriter writer;
    writer.addField(QStringLiteral("NAME"), 'C', 24);
    writer.addField(QStringLiteral("CITY"), 'C', 16);
    writer.addField(QStringLiteral("QTY"), 'N', 7);
    writer.addField(QStringLiteral("ID"), 'N', 9);
    writer.addField(QStringLiteral("PRICE"), 'N', 12, 2);
    writer.addField(QStringLiteral("RATE"), 'F', 14, 4);
    writer.addField(QStringLiteral("SOLD"), 'D');
    writer.addField(QStringLiteral("PAID"), 'L');
    if (!writer.open(path))
        return false;
    const QStringList cities = {QStringLiteral("Berlin"), QStringLiteral("K\u00F6ln"),
                                QStringLiteral("Paris"), QStringLiteral("Oslo")};
    for (int i = 0; i < records; ++i) {
        // The same formulas as the CSV, e.g. i = 12345 gives QTY 345, PRICE 2345 / 100 = 23.45,
        // RATE 12345 / 7 and SOLD 2345 days after 1990-01-01.
        if (!writer.append({QStringLiteral("Customer number %1").arg(i),
                            cities.at(i % cities.size()), i % 1000, i, (i % 10000) / 100.0, i / 7.0,
                            QDate(1990, 1, 1).addDays(i % 10000), i % 2 == 0}))
            return false;
    }
    // writer.errorString() is printed only for a failed close; a failed open or append returns
    // false silently.
    if (!writer.close()) {
        std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// The floor: the file's bytes read through a buffer, as any reader must at least.
int readBytes(const QString& path)
{
    QFile file(path);
    // Exit status 0 only when every byte up to the file's size was read, so a short read fails the
    // step.
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    char buffer[1 << 16];
    qint64 total = 0;
    qint64 n = 0;
    while ((n = file.read(buffer, sizeof buffer)) > 0)
        total += n;
    return total == file.size() ? 0 : 1;
}

// What the generator does: open, then read every marker field of every record by its type.
int walk(const QString& dir, const QString& statement, int expected)
{
    // For the ODBC step the alias name "benchodbc" is passed where the other steps pass the
    // table's folder.
    sw::db::Query query;
    query.setDatabaseName(dir);
    query.sql().append(statement);
    if (!query.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(query.errorString()));
        return 1;
    }
    // A negative expected count skips the check; the condition step expects records / 2, which
    // holds when the count is a multiple of 1000 (QTY is i % 1000), e.g. 10,000 records give
    // 5,000, while 1,500 give 1,000, not 750, and the step reports failure.
    if (expected >= 0 && query.recordCount() != expected)
        return 1;
    // Summing string lengths, integers and truncated floats makes every field read feed a result,
    // and a zero sum counts as a failed walk.
    qint64 checksum = 0;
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
    return checksum != 0 ? 0 : 1;
}

// Mode "none" runs nothing, giving the bare process's cost; an unknown mode returns 2.
int runStep(const QString& mode, const QString& dir, int records)
{
    if (mode == QLatin1String("bytes"))
        return readBytes(dir + QStringLiteral("/bench.dbf"));
    if (mode == QLatin1String("walk"))
        return walk(dir, QStringLiteral("Select * from bench.dbf"), records);
    if (mode == QLatin1String("condition"))
        return walk(dir, QStringLiteral("Select * from bench.dbf where QTY < 500"), records / 2);
    if (mode == QLatin1String("csv"))
        return walk(dir, QStringLiteral("Select * from bench.csv"), records);
    if (mode == QLatin1String("odbc")) {
        // The alias and the data source sit in the table's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir));
        qputenv("ODBCINI", QFile::encodeName(dir + QStringLiteral("/odbc.ini")));
        return walk(QStringLiteral("benchodbc"), QStringLiteral("Select * from bench"), records);
    }
    return mode == QLatin1String("none") ? 0 : 2;
}

// Runs one step and leaves its time, without the process's start, in the file "elapsed".
int child(const QStringList& args)
{
    // Arguments after "--child": mode, folder, record count.
    const QString dir = args.value(1);
    QElapsedTimer timer;
    timer.start();
    const int status = runStep(args.value(0), dir, args.value(2).toInt());
    // The clock stops before the file is written, so the time covers only the step, not the
    // process's start or Qt's set-up.
    const qint64 ns = timer.nsecsElapsed();
    QFile out(dir + QStringLiteral("/elapsed"));
    // The nanoseconds are stored as decimal text; an empty folder argument (the "none" run) writes
    // nothing.
    if (!dir.isEmpty() && out.open(QIODevice::WriteOnly))
        out.write(QByteArray::number(ns));
    return status;
}

// Returns 0 when the file is missing or cannot be opened.
double elapsedSeconds(const QTemporaryDir& dir)
{
    QFile in(dir.filePath(QStringLiteral("elapsed")));
    return in.open(QIODevice::ReadOnly) ? in.readAll().toLongLong() / 1e9 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Child mode hands runStep everything after "--child".
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return child(QCoreApplication::arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    // Each argument becomes one record count; non-numeric text becomes 0.
    for (const QString& a : QCoreApplication::arguments().mid(1))
        sizes.append(a.toInt());
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    std::printf(
        "dBASE table x 8 fields; each step in a process of its own, best of 3 runs;\n"
        "time without the process's start, peak memory of the whole process\n");
    // The peak of a child that does nothing, as a reference for the peak column.
    std::printf("(peak: the process's peak memory; the empty process takes %.1f MB)\n\n",
                bench::runChild({self, "--child", "none"}).peakMb);
    std::printf("%-10s %-34s %9s %12s %9s %9s\n", "records", "step", "MB file", "us/record",
                "x bytes", "peak MB");
    for (const int records : sizes) {
        // Each size gets its own folder, removed with all its files when dir goes out of scope at
        // the end of the iteration.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bench.dbf"));
        if (!writeTable(path, records) || !writeCsvAndSqlite(dir.path(), records))
            return 1;
        // File size in MiB (1,048,576 bytes).
        const double fileMb = QFile(path).size() / 1048576.0;
        const struct {
            const char* mode;
            const char* caption;
        } steps[] = {
            {"bytes", "read the file's bytes"},
            {"walk", "Select * from: open + walk"},
            {"condition", "... where QTY < 500 (SQL)"},
            {"csv", "CSV: Select * from: open + walk"},
            {"odbc", "SQLite through ODBC: open + walk"},
        };
        double bytesSeconds = 0;
        for (const auto& step : steps) {
            bench::ChildResult best;
            // Starts far above any real time, so the first run always becomes the best.
            best.seconds = 1e300;
            for (int run = 0; run < 3; ++run) {
                const bench::ChildResult r =
                    bench::runChild({self, "--child", step.mode, dir.path().toStdString(),
                                     std::to_string(records)});
                if (r.status != 0) {
                    std::fprintf(stderr, "%s failed for %d records\n", step.mode, records);
                    return 1;
                }
                // Peak memory and CPU time come from the child's rusage, but the wall time is
                // replaced by the step time the child just wrote, since each run overwrites
                // "elapsed".
                bench::ChildResult measured = r;
                measured.seconds = elapsedSeconds(dir);
                if (measured.seconds < best.seconds)
                    best = measured;
            }
            // "bytes" comes first in steps, so bytesSeconds is set before any other step divides
            // by it; its own ratio prints as 1.0.
            if (std::strcmp(step.mode, "bytes") == 0)
                bytesSeconds = best.seconds;
            // For example 0.5 s over 100,000 records prints 5.000 us/record.
            std::printf("%-10d %-34s %9.1f %12.3f %9.1f %9.1f\n", records, step.caption, fileMb,
                        best.seconds * 1e6 / records, best.seconds / bytesSeconds, best.peakMb);
        }
    }
    return 0;
}
