// SPDX-License-Identifier: MIT
// What ends a query early: the time limit, the temporary storage limit, Stop, and the last
// record a report needs; and the walk of a table read as it goes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "db/database.h"
#include "db/dbfwriter.h"
#include "fixtures.h"

using sw::db::Query;

namespace {

const QString kEndless = QStringLiteral(
    "with recursive r(n) as (select 1 union all select n + 1 from r) select n from r");

}  // namespace

class TestQueryLimits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void limitsEndWithTheirMessage_data();
    void limitsEndWithTheirMessage();
    void limitsHoldForAFewExpensiveRows_data();
    void limitsHoldForAFewExpensiveRows();
    void stopFromAnotherThread();
    void closeWhileRunning();
    void openFromInsideOpen();
    void recordLimit_data();
    void recordLimit();
    void walkReadAsItGoes();

private:
    void writeSettings(const QByteArray& lines);
    QString writeTable(int records);
    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_tmp;
};

// SQLite reads its temporary folder once per process.
void TestQueryLimits::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    qputenv("SQLITE_TMPDIR", QFile::encodeName(m_tmp.path()));
}

void TestQueryLimits::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
}

void TestQueryLimits::cleanup()
{
    m_dir.reset();
}

void TestQueryLimits::writeSettings(const QByteArray& lines)
{
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("config"))));
    QFile file(m_dir->filePath(QStringLiteral("config/sw_desk.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[DATABASE]\n" + lines);
}

// A table "items.dbf" of QTY 0 to records - 1.
QString TestQueryLimits::writeTable(int records)
{
    const QString path = m_dir->filePath(QStringLiteral("items.dbf"));
    sw::db::DbfWriter writer;
    writer.addField(QStringLiteral("QTY"), 'N', 9);
    writer.addField(QStringLiteral("NAME"), 'C', 12);
    if (!writer.open(path))
        return writer.errorString();
    for (int i = 0; i < records; ++i) {
        if (!writer.append({i, QStringLiteral("item %1").arg(i)}))
            return writer.errorString();
    }
    return writer.close() ? QString() : writer.errorString();
}

void TestQueryLimits::limitsEndWithTheirMessage_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("stopInCallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("endless recursion, time limit")
        << QByteArray("QueryTimeLimit=1\n")
        << QStringLiteral("select count(*) from (%1)").arg(kEndless) << false
        << "time limit of 1 seconds (QueryTimeLimit, section DATABASE of";
    QTest::newRow("endless sort, temporary storage")
        << QByteArray("TempStorageLimit=16\nQueryTimeLimit=60\n")
        << kEndless + QStringLiteral(" order by n desc") << false
        << "temporary storage than its limit of 16 MB (TempStorageLimit";
    QTest::newRow("self-join of a table, temporary storage")
        << QByteArray("TempStorageLimit=16\nQueryTimeLimit=60\n")
        << QStringLiteral(
               "select distinct a.NAME || b.NAME || c.NAME from items a, items b, "
               "items.dbf c")
        << false << "limit of 16 MB";
    QTest::newRow("Stop from the window's callback")
        << QByteArray() << kEndless + QStringLiteral(" order by n desc") << true << "was stopped";
}

// Each limit ends the statement with a message naming the limit and where to change it; the
// temporary storage stays in memory (no file in SQLite's temporary folder is ever opened).
void TestQueryLimits::limitsEndWithTheirMessage()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, sql);
    QFETCH(bool, stopInCallback);
    QFETCH(QString, expected);
    writeSettings(settings);
    QCOMPARE(writeTable(200), QString());
    const QString tmp = QFileInfo(m_tmp.path()).canonicalFilePath();

    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(sql);
    int calls = 0;
    QStringList tempFiles;
    query.setWhileRunning([&] {
        ++calls;
        for (const QFileInfo& fd :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
            if (fd.symLinkTarget().startsWith(tmp))
                tempFiles.append(fd.symLinkTarget());
        }
        if (stopInCallback && calls == 3)
            query.stop();
    });
    QVERIFY(!query.open());
    QVERIFY2(query.errorString().contains(expected), qPrintable(query.errorString()));
    QVERIFY2(query.errorString().contains(m_dir->path()), qPrintable(query.errorString()));
    QVERIFY(calls > 0);
    QCOMPARE(tempFiles, QStringList());
    QVERIFY(!query.active());

    // The query is usable again afterwards.
    query.setWhileRunning({});
    query.sql().clear();
    query.sql().append(QStringLiteral("select * from items where QTY < 10"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.recordCount(), 10);
}

// A few rows, each of them expensive: too few steps for the progress handler ever to run. The
// time limit still interrupts the statement, SQLite's own heap limit and the cap on one value's
// length still hold the temporary storage, and the process's peak memory stays near the limit.
void TestQueryLimits::limitsHoldForAFewExpensiveRows_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("peakMegabytes");
    QTest::newRow("slow values, time limit")
        << QByteArray("QueryTimeLimit=1\nTempStorageLimit=64\n")
        << "select count(*) from items a, items b where length(randomblob(10000000 + a.rowid + "
           "b.rowid)) > 0"
        << "time limit of 1 seconds (QueryTimeLimit" << 64;
    QTest::newRow("one value over the storage limit")
        << QByteArray("QueryTimeLimit=60\nTempStorageLimit=16\n")
        << "select count(*) from items where length(randomblob(20000000)) > 0"
        << "temporary storage than its limit of 16 MB (TempStorageLimit" << 16;
    QTest::newRow("values under the cap, sorted together over the storage limit")
        << QByteArray("QueryTimeLimit=60\nTempStorageLimit=16\n")
        << "select randomblob(2000000) from items order by 1"
        << "temporary storage than its limit of 16 MB (TempStorageLimit" << 16;
}

namespace {

// The process's peak resident memory in kilobytes since the last resetPeakMemory(), or -1.
qint64 peakMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

}  // namespace

void TestQueryLimits::limitsHoldForAFewExpensiveRows()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(int, peakMegabytes);
    writeSettings(settings);
    QCOMPARE(writeTable(40), QString());

    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(sql);
    const bool measured = resetPeakMemory();
    const qint64 before = peakMemoryKb();
    QVERIFY(!query.open());
    QVERIFY2(query.errorString().contains(expected), qPrintable(query.errorString()));
    if (!measured || before < 0)
        QSKIP("the peak memory of the process cannot be measured here");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in quarantine, so the peak says nothing about the limit.
    QSKIP("the peak memory is not the query's under AddressSanitizer");
#endif
    // The limit, what the values in flight take beside it, and some slack for the allocator.
    const qint64 grownMb = (peakMemoryKb() - before) / 1024;
    QVERIFY2(grownMb <= peakMegabytes + 24, qPrintable(QString::number(grownMb)));
}

void TestQueryLimits::stopFromAnotherThread()
{
    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(QStringLiteral("select count(*) from (%1)").arg(kEndless));
    std::atomic<bool> running{false};
    query.setWhileRunning([&] { running = true; });
    std::thread stopper([&] {
        while (!running)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        query.stop();
    });
    const bool opened = query.open();
    stopper.join();
    QVERIFY(!opened);
    QVERIFY2(query.errorString().contains(QLatin1String("was stopped")),
             qPrintable(query.errorString()));
}

// A window closed while the statement runs closes the query from inside open().
void TestQueryLimits::closeWhileRunning()
{
    QCOMPARE(writeTable(50), QString());
    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(kEndless + QStringLiteral(" order by n"));
    query.setWhileRunning([&] { query.close(); });
    QVERIFY(!query.open());
    QVERIFY2(query.errorString().contains(QLatin1String("was stopped")),
             qPrintable(query.errorString()));
    QCOMPARE(query.recordCount(), 0);
    QVERIFY(query.eof());
}

// A callback that opens the query again (the Run button pressed twice) is told the query is
// running already and leaves the running statement and its result alone.
void TestQueryLimits::openFromInsideOpen()
{
    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(QStringLiteral(
        "with recursive c(n) as (select 1 union all select n + 1 from c where n < 3000000) "
        "select n, n * 0.5 from c where n % 1000000 = 0"));
    int calls = 0;
    bool innerOpened = true;
    QString innerError;
    query.setWhileRunning([&] {
        if (calls++ == 0) {
            innerOpened = query.open();
            innerError = query.errorString();
        }
    });
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QVERIFY(calls > 0);
    QVERIFY(!innerOpened);
    QVERIFY2(innerError.contains(QLatin1String("is running already")), qPrintable(innerError));
    QCOMPARE(query.fieldCount(), 2);
    QCOMPARE(query.field(0).dataType(), sw::db::FieldType::Integer);
    QCOMPARE(query.field(1).dataType(), sw::db::FieldType::Float);
    QStringList rows;
    for (query.first(); !query.eof(); query.next())
        rows << query.field(0).asString() + QLatin1Char('|') + query.field(1).asString();
    QCOMPARE(rows, (QStringList{QStringLiteral("1000000|500000"), QStringLiteral("2000000|1000000"),
                                QStringLiteral("3000000|1500000")}));
}

void TestQueryLimits::recordLimit_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("first");  // the records count up from this value; -1: not checked
    QTest::newRow("table read as it goes") << "Select * from items.dbf" << 40 << 40 << 0;
    QTest::newRow("limit above the records") << "Select * from items.dbf" << 1000 << 200 << 0;
    QTest::newRow("no record wanted") << "Select * from items.dbf" << 0 << 0 << 0;
    QTest::newRow("endless recursion") << kEndless << 40 << 40 << 1;
    QTest::newRow("4-way self-join")
        << "select a.QTY from items a, items b, items c, items d where a.QTY >= 0" << 40 << 40
        << -1;
    QTest::newRow("condition, fewer records than the limit")
        << "select * from items where QTY < 5" << 40 << 5 << 0;
}

// The walk stops after the last record the report needs instead of reading the whole result.
void TestQueryLimits::recordLimit()
{
    QFETCH(QString, sql);
    QFETCH(int, limit);
    QFETCH(int, records);
    QFETCH(int, first);
    QCOMPARE(writeTable(200), QString());
    Query query;
    query.setDatabaseName(m_dir->path());
    query.setRecordLimit(limit);
    query.sql().append(sql);
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.recordCount(), records);
    int walked = 0;
    for (query.first(); !query.eof(); query.next(), ++walked) {
        if (first >= 0)
            QCOMPARE(query.field(0).asInteger(), qint64(first + walked));
    }
    QCOMPARE(walked, records);
}

// "Select * from" alone reads records from the file as the walk goes: the same records and
// values as SQLite gives for the table, fields looked up once before the walk, deleted records
// left out of the count and the walk, and First starting the walk over.
void TestQueryLimits::walkReadAsItGoes()
{
    fixtures::Backend b;
    QString error;
    QVERIFY2(fixtures::makeDbase3(m_dir->filePath(QStringLiteral("data")), &b, &error),
             qPrintable(error));
    const auto walk = [&](const QString& sql, QStringList* rows) {
        Query query;
        query.setDatabaseName(b.database);
        query.sql().append(sql);
        QVERIFY2(query.open(), qPrintable(query.errorString()));
        QList<sw::db::Field> fields;
        for (int i = 0; i < query.fieldCount(); ++i)
            fields.append(query.field(i));
        for (int pass = 0; pass < 2; ++pass) {
            int walked = 0;
            for (query.first(); !query.eof(); query.next(), ++walked) {
                QString row;
                for (const sw::db::Field& f : fields)
                    row += f.asString() + QLatin1Char('|') + QString::number(f.asFloat()) +
                           QLatin1Char('|') + QString::number(int(f.dataType())) +
                           (f.isNull() ? QStringLiteral("null;") : QStringLiteral(";"));
                if (pass == 0)
                    rows->append(row);
                else
                    QCOMPARE(row, rows->at(walked));
            }
            QCOMPARE(walked, query.recordCount());
        }
        query.next();  // past the end stays at the end
        QVERIFY(query.eof());
    };
    QStringList streamed, viaSql;
    walk(QStringLiteral("Select * from ") + b.table, &streamed);
    walk(QStringLiteral("Select * from ") + b.table + QStringLiteral(" where 1 = 1"), &viaSql);
    QCOMPARE(streamed.size(), 3);
    QCOMPARE(streamed, viaSql);
}

QTEST_GUILESS_MAIN(TestQueryLimits)
#include "tst_querylimits.moc"
