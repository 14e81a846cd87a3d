// SPDX-License-Identifier: MIT
// Server databases through ODBC, against a MariaDB server that the test starts for itself and
// reaches through unixODBC and Debian's MariaDB driver, by data sources of a private odbc.ini.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/ext2.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "db/database.h"
#include "fill/generation.h"
#include "fillfixture.h"
#include "mariadbserver.h"

using sw::db::FieldType;
using sw::db::Query;
using sw::db::Session;
using sw::db::Table;

namespace {

// Runs the library's database layer against a MariaDB server that the test starts and reaches
// through ODBC data sources listed in an odbc.ini it writes. initTestCase starts the server and
// loads kFixture. Before each test, init points XDG_CONFIG_HOME at the temporary folder and has
// writeSetup write odbc.ini and the alias file, so each test starts from the same aliases. Each
// server test calls requireServer first, which skips the test when the server did not start. The
// tests then open queries, tables or a whole report through the aliases and compare records,
// refusals and error messages with the fixture's known rows.
const QString kAlias = QStringLiteral("myshop");
// Every error message about alias myshop names this place, so expected messages are built from it
// and match word for word.
const QString kWhere = QStringLiteral("ODBC data source \"shop\" of alias \"myshop\"");

// The records of the PostgreSQL suite's people table; BIT(1) is the server's boolean that the
// driver reports as one.
const char kFixture[] = R"(
CREATE DATABASE shop CHARACTER SET utf8mb4;
USE shop;
CREATE TABLE people (NAME varchar(30), AGE integer, SALARY decimal(12,5), BORN date, MEMBER bit(1));
INSERT INTO people VALUES
    ('Ann', 31, 1234.5, '1999-03-05', 1),
    ('Bob "the" Builder', -4, 0.25, '2001-12-31', 0),
    ('Cid', 0, -7, '1970-01-01', 1),
    (NULL, 55, 100, NULL, 0),
    ('Eve', 12, 3.14159, '2024-02-29', 1);
CREATE TABLE `Order Items` (id integer);
CREATE TABLE kinds (t text, v varchar(10), c char(5), s smallint, i integer, b bigint,
    big bigint, f float, d double, n decimal(8,2), flag bit(1), day date, tm time, ts datetime,
    raw blob, u varchar(40));
INSERT INTO kinds VALUES ('téxt', 'var', 'ab', -2, 7, 40, 5000000000, 1.5, 2.25, 1234.5,
    1, '2000-02-29', '12:30:15', '2001-02-03 04:05:06', x'0102', 'Ärger');
INSERT INTO kinds (t) VALUES (NULL);
CREATE USER reporter@localhost IDENTIFIED BY 'secret';
GRANT SELECT ON shop.* TO reporter@localhost;
-- Rights that would let a statement write: only the statement check and the rollback stop it.
GRANT ALL ON shop.people TO reporter@localhost;
)";

// These are the cells the columnar report writes, as "row,column=text". Row 4's NULL name and
// birth date leave no cell, salaries show two decimals, dates show day, month and a two-digit
// year, and no MEMBER cell appears.
const QStringList kPeopleRows = {
    "1,1=Ann",   "1,2=31",       "1,3=1234.50",  "1,4=05.03.99", "2,1=Bob 'the' Builder",
    "2,2=-4",    "2,3=0.25",     "2,4=31.12.01", "3,1=Cid",      "3,2=0",
    "3,3=-7.00", "3,4=01.01.70", "4,2=55",       "4,3=100.00",   "5,1=Eve",
    "5,2=12",    "5,3=3.14",     "5,4=29.02.24"};

}  // namespace

// QtTest runs the private slots in the order they are declared. initTestCase and cleanupTestCase
// run around the whole run, init runs before each test, and each _data slot supplies the rows of
// the test that shares its name.
class TestOdbc : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void aliasAmongDatabases();
    void tablesAndFields();
    void fieldTypesAndValues();
    void refusedAndFailingStatements_data();
    void refusedAndFailingStatements();
    void recordLimitAndWalkAgain();
    void timeLimit();
    void refusedConnection_data();
    void refusedConnection();
    void columnarReport();

private:
    void writeSetup() const;
    void requireServer() const;

    mariadbtest::Server m_server;
    // Holds the reason the server did not start; requireServer uses it as the skip message.
    QString m_serverError;
    // False when start failed. initTestCase has already failed the run unless the server was only
    // unavailable, so false here means the server tests skip.
    bool m_serverUp = false;
    // Holds odbc.ini and serves as XDG_CONFIG_HOME, so the alias file lives here too. The folder
    // is deleted with the test object.
    QTemporaryDir m_dir;
};

void TestOdbc::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_serverUp = m_server.start(&m_serverError);
    // If the server is reported unavailable, the suite still runs and requireServer skips each
    // server test; any other start failure fails the run.
    if (!m_serverUp && !m_server.unavailable())
        QFAIL(qPrintable(m_serverError));
    if (m_serverUp) {
        QString error;
        // The fixture creates the database, the tables and the reporter account that every alias
        // logs in as. A failure here stops initTestCase.
        QVERIFY2(m_server.exec(QString::fromUtf8(kFixture), &error), qPrintable(error));
    }
}

void TestOdbc::cleanupTestCase()
{
    m_server.stop();
}

void TestOdbc::init()
{
    // Reset before each test because columnarReport's fixture moves XDG_CONFIG_HOME to its own
    // folder. The alias file that writeSetup removes and rewrites lies in this folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    writeSetup();
}

void TestOdbc::requireServer() const
{
    if (!m_serverUp)
        QSKIP(qPrintable(m_serverError));
}

// The data sources (the password in odbc.ini only) and the aliases that name them.
void TestOdbc::writeSetup() const
{
    const QString odbcIni = m_dir.filePath(QStringLiteral("odbc.ini"));
    QFile file(odbcIni);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(odbcIni));
    // The three data sources reach the server through its socket and the shop database. They
    // differ only in the PASSWORD line, which is right, missing or wrong.
    const QString source =
        QStringLiteral("Driver=MariaDB Unicode\nSOCKET=%1\nDATABASE=shop\n").arg(m_server.socket());
    file.write((QStringLiteral("[shop]\n") + source + QStringLiteral("PASSWORD=secret\n") +
                QStringLiteral("[nopassword]\n") + source + QStringLiteral("[wrongpassword]\n") +
                source + QStringLiteral("PASSWORD=wrong\n"))
                   .toUtf8());
    file.close();
    // ODBCINI makes unixODBC read this file as the user's data sources.
    qputenv("ODBCINI", QFile::encodeName(odbcIni));

    // Removed first so each test sees only the aliases written below.
    QFile::remove(m_dir.filePath(QStringLiteral("sw_alias.ini")));
    sw::IniFile ini(sw::aliasFilePath());
    const auto write = [&](const QString& alias, const QString& key, const QString& value) {
        if (!ini.writeString(alias, key, value))
            qFatal("%s", qPrintable(ini.errorString()));
    };
    // Every alias logs in as reporter with DRIVER=ODBC and names a data source in DSN.
    // "nosuchsource" is absent from odbc.ini. "shop;PWD=x" holds a semicolon that, in an ODBC
    // connection string, would start another key.
    const QList<QPair<QString, QString>> aliases = {
        {kAlias, QStringLiteral("shop")},          {QStringLiteral("myslow"), "shop"},
        {QStringLiteral("nopw"), "nopassword"},    {QStringLiteral("wrongpw"), "wrongpassword"},
        {QStringLiteral("nodsn"), "nosuchsource"}, {QStringLiteral("braces"), "shop;PWD=x"}};
    for (const auto& [alias, dsn] : aliases) {
        write(alias, QStringLiteral("DRIVER"), QStringLiteral("ODBC"));
        write(alias, QStringLiteral("DSN"), dsn);
        write(alias, QStringLiteral("USER"), QStringLiteral("reporter"));
    }
    // myslow is shop with a one-second query time limit, for timeLimit.
    write(QStringLiteral("myslow"), QStringLiteral("TIMEOUT"), QStringLiteral("1"));
    // nokey has a driver but no DSN key, for the no-DSN row of refusedConnection.
    write(QStringLiteral("nokey"), QStringLiteral("DRIVER"), QStringLiteral("odbc"));
}

void TestOdbc::aliasAmongDatabases()
{
    // No server is needed here: the alias list and parameters come from the alias file. The lookup
    // by "MYSHOP" shows alias names match regardless of case, and PATH reports the alias's data
    // source.
    QVERIFY(Session::databaseNames().contains(kAlias));
    QStringList lines;
    QString error;
    QVERIFY2(Session::aliasParams(QStringLiteral("MYSHOP"), &lines, &error), qPrintable(error));
    QCOMPARE(lines.value(0), QStringLiteral("PATH=shop"));
    QVERIFY(lines.contains(QStringLiteral("DRIVER=ODBC")));
}

void TestOdbc::tablesAndFields()
{
    requireServer();
    QStringList names;
    QString error;
    QVERIFY2(Session::tableNames(kAlias, &names, &error), qPrintable(error));
    // The name holding a blank comes back in backquotes. The loop below proves that each listed
    // name opens as written.
    QCOMPARE(names, (QStringList{"`Order Items`", "kinds", "people"}));
    // Each listed name is what a query names the table by.
    for (const QString& name : names) {
        Query query;
        query.setDatabaseName(kAlias);
        query.sql() << QStringLiteral("Select * from ") + name;
        QVERIFY2(query.open(), qPrintable(query.errorString()));
    }

    Table table;
    table.setDatabaseName(kAlias);
    table.setTableName(QStringLiteral("people"));
    QVERIFY2(table.setActive(true), qPrintable(table.errorString()));
    QStringList fields;
    for (int i = 0; i < table.fieldCount(); ++i)
        fields << table.fieldName(i);
    QCOMPARE(fields, (QStringList{"NAME", "AGE", "SALARY", "BORN", "MEMBER"}));
    // setTableName accepts the quoted form that tableNames returned.
    table.setTableName(QStringLiteral("`Order Items`"));
    QVERIFY2(table.setActive(true), qPrintable(table.errorString()));
    QCOMPARE(table.fieldCount(), 1);
    // The name is a value, not a pattern: "_" matches only itself.
    table.setTableName(QStringLiteral("peopl_"));
    QVERIFY(!table.setActive(true));
    QCOMPARE(table.errorString(), QStringLiteral("Table \"peopl_\" not found in ") + kWhere);
}

void TestOdbc::fieldTypesAndValues()
{
    requireServer();
    Query query;
    query.setDatabaseName(kAlias);
    query.sql() << QStringLiteral("select * from kinds");
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    // There are two records: the full row, and the row that inserted only t, as NULL.
    QCOMPARE(query.recordCount(), 2);
    // One column of the first kinds record: its name, the field type the result reports, and its
    // text.
    struct Expect {
        const char* field;
        FieldType type;
        QString text;
    };
    // The texts show that char padding is gone ("ab"), that decimal(8,2) 1234.50 reads "1234.5",
    // that the bit reads True, that a blob has no text, and that non-ASCII text survives the
    // utf8mb4 round trip.
    const QList<Expect> expected = {
        {"t", FieldType::String, QStringLiteral("t\u00e9xt")},
        {"v", FieldType::String, "var"},
        {"c", FieldType::String, "ab"},
        {"s", FieldType::Smallint, "-2"},
        {"i", FieldType::Integer, "7"},
        {"b", FieldType::Integer, "40"},
        {"big", FieldType::Float, "5000000000"},
        {"f", FieldType::Float, "1.5"},
        {"d", FieldType::Float, "2.25"},
        {"n", FieldType::Float, "1234.5"},
        {"flag", FieldType::Boolean, "True"},
        {"day", FieldType::Date, "2000-02-29"},
        {"tm", FieldType::Time, "12:30:15"},
        {"ts", FieldType::DateTime, "2001-02-03 04:05:06"},
        {"raw", FieldType::Blob, ""},
        {"u", FieldType::String, QStringLiteral("\u00c4rger")},
    };
    for (const Expect& e : expected) {
        // isValid fails for a name the result lacks, and the field name becomes the failure
        // message.
        const sw::db::Field f = query.fieldByName(QLatin1String(e.field));
        QVERIFY2(f.isValid(), e.field);
        QCOMPARE(int(f.dataType()), int(e.type));
        QCOMPARE(f.asString(), e.text);
    }
    // A date also reads as a day count. The PostgreSQL suite gives the same value for the same
    // date.
    QCOMPARE(query.fieldByName(QStringLiteral("day")).asFloat(), 36585.0);
    // The second record left every column except t at its NULL default. The loop checks t, and the
    // line after it checks day.
    query.next();
    for (const Expect& e : expected) {
        if (QByteArray(e.field) != "t")
            continue;
        QVERIFY(query.fieldByName(QLatin1String(e.field)).isNull());
    }
    QVERIFY(query.fieldByName(QStringLiteral("day")).isNull());
    // Stepping past the second record reaches the end.
    query.next();
    QVERIFY(query.eof());
}

void TestOdbc::refusedAndFailingStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("error");
    // Writing statements are refused on their text, even behind a leading comment. The reporter
    // account may write people, so only the count below proves that nothing ran.
    const QString refused =
        QStringLiteral("Only a reading statement (SELECT) may run on ") + kWhere;
    QTest::newRow("delete") << "delete from people" << refused;
    QTest::newRow("update after a comment") << "/* x */ update people set AGE = 1" << refused;
    QTest::newRow("insert") << "insert into people (NAME) values ('x')" << refused;
    QTest::newRow("two statements")
        << "select 1; delete from people"
        << QStringLiteral("The SQL text holds more than one statement; a query runs one only (") +
               kWhere + ")";
    // Only separators and blanks count as no statement, and this message names the alias, not the
    // data source.
    QTest::newRow("no statement") << " ; "
                                  << "No SQL statement given for database myshop";
    // Server errors keep a fixed prefix followed by the server's own reason after ": ", so only
    // the prefix is expected.
    QTest::newRow("no table") << "select * from nosuch"
                              << QStringLiteral("Table not found in ") + kWhere + ": ";
    QTest::newRow("syntax") << "select * frm people"
                            << QStringLiteral("SQL error on ") + kWhere + ": ";
}

void TestOdbc::refusedAndFailingStatements()
{
    requireServer();
    QFETCH(QString, sql);
    QFETCH(QString, error);
    Query query;
    query.setDatabaseName(kAlias);
    query.sql() << sql;
    QVERIFY(!query.open());
    // startsWith lets the rows with server reasons pass whatever wording the driver uses.
    QVERIFY2(query.errorString().startsWith(error), qPrintable(query.errorString()));
    QVERIFY(!query.active());

    // Nothing was written.
    Query count;
    count.setDatabaseName(kAlias);
    count.sql() << QStringLiteral("select count(*) as N, sum(AGE) as S from people");
    QVERIFY2(count.open(), qPrintable(count.errorString()));
    // Five records and an age sum of 31-4+0+55+12 = 94, as the fixture inserted. The insert would
    // raise the count, the delete would lower it, and the update would change the sum to 5.
    QCOMPARE(count.fieldByName(QStringLiteral("N")).asInteger(), 5);
    QCOMPARE(count.fieldByName(QStringLiteral("S")).asInteger(), 94);
}

// The walk reads row by row; the record limit holds the count and the walk; First starts over.
void TestOdbc::recordLimitAndWalkAgain()
{
    requireServer();
    Query query;
    query.setDatabaseName(kAlias);
    // Only the first 1000 of the 2500 ordered numbers count.
    query.setRecordLimit(1000);
    query.sql() << QStringLiteral("select seq from seq_1_to_2500 order by seq");
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.recordCount(), 1000);
    for (int pass = 0; pass < 2; ++pass) {
        query.first();
        qint64 sum = 0;
        int seen = 0;
        for (; !query.eof(); query.next(), ++seen)
            sum += query.fieldByName(QStringLiteral("seq")).asInteger();
        QCOMPARE(seen, 1000);
        // 1+2+...+1000 = 1000*1001/2 = 500500 on both passes, so the pass after first() sees the
        // same records from the start.
        QCOMPARE(sum, 500500);
    }
    // Reaching the record limit sets no error.
    QCOMPARE(query.errorString(), QString());
}

void TestOdbc::timeLimit()
{
    requireServer();
    Query query;
    query.setDatabaseName(QStringLiteral("myslow"));
    // A cross join of two tables of 100000 numbers makes 10^10 pairs to test, far beyond myslow's
    // 1 s limit.
    query.sql() << QStringLiteral(
        "select count(*) from seq_1_to_100000 a, seq_1_to_100000 b where a.seq + b.seq = 3");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!query.open());
    QVERIFY2(query.errorString().startsWith(
                 QStringLiteral("The query on ODBC data source \"shop\" of alias \"myslow\" ran "
                                "longer than its time limit of 1 s (key TIMEOUT of the alias)")),
             qPrintable(query.errorString()));
    // Under a minute shows that the limit cut the query short.
    QVERIFY(clock.elapsed() < 60000);
}

void TestOdbc::refusedConnection_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("error");
    QTest::newRow("no password in odbc.ini")
        << "nopw"
        << "Cannot connect to the ODBC data source \"nopassword\" of alias \"nopw\": ";
    QTest::newRow("wrong password")
        << "wrongpw"
        << "Cannot connect to the ODBC data source \"wrongpassword\" of alias \"wrongpw\": ";
    QTest::newRow("no such data source")
        << "nodsn"
        << "Cannot connect to the ODBC data source \"nosuchsource\" of alias \"nodsn\": ";
    // The value with a semicolon and the alias without DSN fail with messages about the alias
    // itself, not with the connection message of the rows above.
    QTest::newRow("a value that would add keys of its own") << "braces"
                                                            << "Database alias \"braces\" in ";
    QTest::newRow("no DSN") << "nokey"
                            << "Database alias \"nokey\" has no DSN in ";
}

void TestOdbc::refusedConnection()
{
    requireServer();
    QFETCH(QString, alias);
    QFETCH(QString, error);
    Query query;
    query.setDatabaseName(alias);
    query.sql() << QStringLiteral("select * from people");
    QVERIFY(!query.open());
    QVERIFY2(query.errorString().startsWith(error), qPrintable(query.errorString()));
    QStringList names;
    QString listError;
    // Listing tables must fail the same way as opening a query.
    QVERIFY(!Session::tableNames(alias, &names, &listError));
    QVERIFY2(listError.startsWith(error), qPrintable(listError));
}

// The same report as over every other backend, cell for cell.
void TestOdbc::columnarReport()
{
    requireServer();
    filltest::Fixture fx;  // points XDG_CONFIG_HOME at its own folder
    // Writes the aliases again, now into the fixture's folder, and writes odbc.ini in m_dir anew.
    writeSetup();
    // Row 1 of the template holds one ~field marker per column of people.
    fx.writeTemplate(
        QStringLiteral("people.xls"),
        {{1, 1, "~NAME"}, {1, 2, "~AGE"}, {1, 3, "~SALARY"}, {1, 4, "~BORN"}, {1, 5, "~MEMBER"}});
    // The definition reads table people through alias myshop into a form of one row by five
    // columns.
    const QString definition =
        fx.writeDefinition(QStringLiteral("people.pr"), {{"REPORT/Path", kAlias},
                                                         {"REPORT/DB", "people"},
                                                         {"REPORT/View", "1"},
                                                         {"FormSize/ROW", "1"},
                                                         {"FormSize/COL", "5"},
                                                         {"REPORT/To", "100"}});
    filltest::RecordingHost host;
    fill::Generation generation(host);
    // Close with no host messages means the run ended without reporting any problem.
    QCOMPARE(generation.run({definition}), fill::Generation::Outcome::Close);
    QCOMPARE(host.messages, QStringList());
    QVERIFY(generation.reportSaved());
    generation.close();
    // The filled sheet "REPORT (2)" is read back over six rows and five columns and must equal
    // kPeopleRows.
    QCOMPARE(filltest::sheetTexts(fx.path("people.xls"), "REPORT (2)", 6, 5), kPeopleRows);
}

QTEST_MAIN(TestOdbc)
#include "tst_odbc.moc"
