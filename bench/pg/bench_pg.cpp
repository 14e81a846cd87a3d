// SPDX-License-Identifier: MIT
// Walks query results of 10,000, 100,000 and 1,000,000 records of eight fields from a PostgreSQL
// cluster that the program starts for itself, each run in a child process of its own, and prints
// the time per record and the peak memory beside those of libpq reading the same result whole.
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "core/inifile.h"
#include "core/settings.h"
#include "db/database.h"
#include "pgserver.h"

namespace {

// Alias that main writes to the alias file and that the walk child opens.
const char kAlias[] = "benchdb";

// Eight columns of different types: integers, text, a numeric from dividing by 100.0, a float8, a
// date and a boolean. All are computed from generate_series, so no table is needed.
QString statement(int records)
{
    return QStringLiteral(
               "select g as id, 'Customer number ' || g as name, 'City ' || g % 50 as city, "
               "g % 1000 as qty, (g % 10000) / 100.0 as price, g / 7.0::float8 as rate, "
               "date '1990-01-01' + g % 10000 as sold, g % 2 = 0 as paid "
               "from generate_series(1, %1) g")
        .arg(records);
}

// VmHWM is the peak resident set size in kB. E.g. "VmHWM:    51234 kB" gives mid(6) = "51234 kB"
// after trimming, then 51234. Returns -1 when the file cannot be opened or the line is absent.
long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// Child: the query through the data access layer, every field read as the generator reads it.
int walk(int records)
{
    // The timer starts before the query is opened, so connecting and opening count toward the walk
    // time.
    QElapsedTimer timer;
    timer.start();
    sw::db::Query query;
    query.setDatabaseName(QString::fromLatin1(kAlias));
    query.sql() << statement(records);
    if (!query.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(query.errorString()));
        return 1;
    }
    // Summing string lengths and numeric values makes every field actually be read. The sum is
    // printed, so the reads cannot be dropped.
    double sum = 0;
    qint64 walked = 0;
    for (query.first(); !query.eof(); query.next()) {
        for (int i = 0; i < query.fieldCount(); ++i)
            sum += query.field(i).dataType() == sw::db::FieldType::String
                       ? double(query.field(i).asString().size())
                       : query.field(i).asFloat();
        ++walked;
    }
    // A short walk is an error, so a timing never covers a partial result.
    if (walked != records) {
        std::fprintf(stderr, "walked %lld of %d records\n", walked, records);
        return 1;
    }
    // The parent reads the first two space-separated values: seconds and peak kB.
    std::printf("%f %ld %g\n", timer.nsecsElapsed() / 1e9, peakKilobytes(), sum);
    return 0;
}

// Child: libpq reading the whole result at once, each value looked at once.
int whole(int records, const char* port)
{
    QElapsedTimer timer;
    timer.start();
    // No password is passed here, so libpq takes it from the file named by PGPASSFILE.
    const char* keys[] = {"host", "port", "dbname", "user", nullptr};
    const char* values[] = {"127.0.0.1", port, "bench", "reporter", nullptr};
    PGconn* connection = PQconnectdbParams(keys, values, 0);
    // PQexec holds the whole result in client memory before returning, which is what the walk's
    // peak is compared against.
    PGresult* result = PQexec(connection, statement(records).toUtf8().constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQerrorMessage(connection));
        return 1;
    }
    size_t bytes = 0;
    // Taking strlen of each value touches every field once.
    for (int r = 0; r < PQntuples(result); ++r)
        for (int c = 0; c < PQnfields(result); ++c)
            bytes += std::strlen(PQgetvalue(result, r, c));
    PQclear(result);
    PQfinish(connection);
    std::printf("%f %ld %zu\n", timer.nsecsElapsed() / 1e9, peakKilobytes(), bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child modes need exactly mode, record count and port, which is what runChild passes.
    // Walk ignores the port and connects through the alias.
    if (argc == 4 && std::strcmp(argv[1], "--walk") == 0)
        return walk(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--whole") == 0)
        return whole(std::atoi(argv[2]), argv[3]);

    pgtest::Server server;
    QString error;
    // The calls short-circuit, so error holds the message of the first step that failed.
    if (!server.start(&error) ||
        !server.exec(QStringLiteral("postgres"),
                     QStringLiteral("CREATE ROLE reporter LOGIN PASSWORD 'secret'"), &error) ||
        !server.exec(QStringLiteral("postgres"),
                     QStringLiteral("CREATE DATABASE bench OWNER reporter"), &error)) {
        std::fprintf(stderr, "cannot start the PostgreSQL cluster: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir config;
    // These variables are set before any child starts. QProcess children inherit the current
    // environment, so they see the same config folder and password file.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // With PGPASSWORD cleared, the password can only come from the pgpass file written below.
    qunsetenv("PGPASSWORD");
    const QString port = QString::number(server.port());
    sw::IniFile aliases(sw::aliasFilePath());
    const QString alias = QString::fromLatin1(kAlias);
    if (!aliases.writeString(alias, QStringLiteral("DRIVER"), QStringLiteral("POSTGRESQL")) ||
        !aliases.writeString(alias, QStringLiteral("HOST"), QStringLiteral("127.0.0.1")) ||
        !aliases.writeString(alias, QStringLiteral("PORT"), port) ||
        !aliases.writeString(alias, QStringLiteral("DATABASE"), QStringLiteral("bench")) ||
        !aliases.writeString(alias, QStringLiteral("USER"), QStringLiteral("reporter"))) {
        std::fprintf(stderr, "%s\n", qPrintable(aliases.errorString()));
        return 1;
    }
    QFile pgpass(config.filePath(QStringLiteral("pgpass")));
    if (!pgpass.open(QIODevice::WriteOnly))
        return 1;
    // libpq ignores a password file that group or others can read, so access is limited to the
    // owner.
    pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Format host:port:database:user:password, matching the role and database created above.
    pgpass.write(QStringLiteral("127.0.0.1:%1:bench:reporter:secret\n").arg(port).toUtf8());
    pgpass.close();
    qputenv("PGPASSFILE", QFile::encodeName(pgpass.fileName()));

    const auto runChild = [&](const char* mode, int records, double* seconds, double* peakMb) {
        QProcess child;
        // The child's stderr goes straight to this process's stderr, while stdout is kept for
        // parsing.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(mode), QString::number(records), port});
        // There is no timeout. A crash or a nonzero exit fails the whole size.
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return false;
        // Missing fields read as 0; the peak is converted from kB to MB.
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        *seconds = parts.value(0).toDouble();
        *peakMb = parts.value(1).toDouble() / 1024.0;
        return true;
    };

    std::printf(
        "PostgreSQL query, 8 fields: open (count) and walk through the cursor, against "
        "libpq reading the whole result\n");
    std::printf("%10s | %10s %12s %10s | %10s %12s %10s\n", "records", "walk s", "us/record",
                "peak MB", "whole s", "us/record", "peak MB");
    // Both modes run once per size, one after the other, each with its own peak memory.
    for (const int records : {10000, 100000, 1000000}) {
        double walkSeconds = 0, walkPeak = 0, wholeSeconds = 0, wholePeak = 0;
        if (!runChild("--walk", records, &walkSeconds, &walkPeak) ||
            !runChild("--whole", records, &wholeSeconds, &wholePeak)) {
            std::fprintf(stderr, "the run of %d records failed\n", records);
            return 1;
        }
        // us/record is seconds * 1e6 / records, e.g. 2.5 s over 1,000,000 records gives 2.500.
        std::printf("%10d | %10.3f %12.3f %10.1f | %10.3f %12.3f %10.1f\n", records, walkSeconds,
                    walkSeconds * 1e6 / records, walkPeak, wholeSeconds,
                    wholeSeconds * 1e6 / records, wholePeak);
    }
    return 0;
}
