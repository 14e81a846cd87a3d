// SPDX-License-Identifier: MIT
// Server databases by alias, against a PostgreSQL cluster that the test starts for itself.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "core/ext2.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/pgdatabase_p.h"
#include "fill/generation.h"
#include "fillfixture.h"
#include "pgserver.h"

using sw::db::FieldType;
using sw::db::Query;
using sw::db::Session;
using sw::db::Table;

namespace {

// Runs the library's database layer against a PostgreSQL cluster that the test starts, reached by
// aliases with host, port and database keys and a libpq password file. initTestCase clears the
// caller's libpq environment, fixes the session time zone and loads kFixture into database shop.
// Before each test, init rewrites the aliases and the password file, so a test that changes them
// leaves nothing behind. statementEnd checks the statement splitter without a server. Every other
// test except aliasAmongDatabases calls requireServer first and checks table lists, field types,
// batched walks, read-only refusals, time limits or connection failures.
const QString kAlias = QStringLiteral("pgshop");
// Every error message about alias pgshop names this place, so expected messages are built from it.
const QString kWhere = QStringLiteral("PostgreSQL database \"shop\" of alias \"pgshop\"");

// Besides people, the fixture adds a second schema, a name that needs quotes, a view and a
// sequence for the table list, plus a row of common column types. The reporter role may write
// people and counter.
const char kFixture[] = R"(
CREATE TABLE people (NAME varchar(30), AGE integer, SALARY numeric, BORN date, MEMBER boolean);
INSERT INTO people VALUES
    ('Ann', 31, 1234.5, '1999-03-05', true),
    ('Bob "the" Builder', -4, 0.25, '2001-12-31', false),
    ('Cid', 0, -7, '1970-01-01', true),
    (NULL, 55, 100, NULL, false),
    ('Eve', 12, 3.14159, '2024-02-29', true);
CREATE SEQUENCE counter;
CREATE SCHEMA sales;
CREATE TABLE sales.orders (id integer, item text);
CREATE TABLE "Order Items" (id integer);
CREATE VIEW adults AS SELECT name, age FROM people WHERE age >= 18;
CREATE TABLE kinds (t text, v varchar(10), c char(5), s smallint, i integer, b bigint,
    big bigint, f real, d double precision, n numeric(8,2), m money, flag boolean, day date,
    tm time, ts timestamp, tz timestamptz, raw bytea, u uuid, j jsonb);
INSERT INTO kinds VALUES ('text', 'var', 'ab', -2, 7, 40, 5000000000, 1.5, 2.25, 1234.5,
    '-1234.56', true, '2000-02-29', '12:30:15', '2001-02-03 04:05:06.5',
    '2001-02-03 04:05:06+00', '\x0102', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{"a": 1}');
INSERT INTO kinds (t) VALUES (NULL);
CREATE ROLE reporter LOGIN PASSWORD 'secret';
GRANT USAGE ON SCHEMA sales TO reporter;
GRANT SELECT ON ALL TABLES IN SCHEMA public, sales TO reporter;
-- Rights that would let a statement write: only the read-only transaction stops it.
GRANT ALL ON people, counter TO reporter;
)";

// The people records as a columnar report shows them: name, age, salary, born.
const QStringList kPeopleRows = {
    "1,1=Ann",   "1,2=31",       "1,3=1234.50",  "1,4=05.03.99", "2,1=Bob 'the' Builder",
    "2,2=-4",    "2,3=0.25",     "2,4=31.12.01", "3,1=Cid",      "3,2=0",
    "3,3=-7.00", "3,4=01.01.70", "4,2=55",       "4,3=100.00",   "5,1=Eve",
    "5,2=12",    "5,3=3.14",     "5,4=29.02.24"};

}  // namespace

class TestPostgres : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void statementEnd_data();
    void statementEnd();

    void aliasAmongDatabases();
    void tablesAsSchemaAndName();
    void fieldsOfATable_data();
    void fieldsOfATable();
    void fieldTypesAndValues();
    void readingStatements_data();
    void readingStatements();
    void walkFetchesInBatches();
    void recordLimit();
    void lostConnectionEndsTheWalk();
    void refusedAndFailingStatements_data();
    void refusedAndFailingStatements();
    void timeLimit();
    void refusedConnection_data();
    void refusedConnection();
    void columnarReport();

private:
    void writeAliases() const;
    void writePassword(const QString& password) const;
    void requireServer() const;

    pgtest::Server m_server;
    // Holds the reason the cluster did not start; requireServer uses it as the skip message.
    QString m_serverError;
    // False when start failed. The run has already failed unless the cluster was only unavailable.
    bool m_serverUp = false;
    QTemporaryDir m_dir;
};

void TestPostgres::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Left set, these could let the caller's libpq environment supply a password or service and
    // change which connections succeed.
    qunsetenv("PGPASSWORD");
    qunsetenv("PGSERVICE");
    // With the session in UTC, the timestamptz written as 04:05:06+00 reads back as 04:05:06.
    qputenv("PGTZ", "UTC");
    m_serverUp = m_server.start(&m_serverError);
    if (!m_serverUp && !m_server.unavailable())
        QFAIL(qPrintable(m_serverError));
    if (m_serverUp) {
        QString error;
        // The database is created through the postgres database, and the fixture then runs inside
        // shop.
        QVERIFY2(m_server.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE shop"),
                               &error),
                 qPrintable(error));
        QVERIFY2(m_server.exec(QStringLiteral("shop"), QString::fromUtf8(kFixture), &error),
                 qPrintable(error));
    }
}

void TestPostgres::cleanupTestCase()
{
    m_server.stop();
}

void TestPostgres::init()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    // Removed so each test sees only the two aliases below. refusedConnection rewrites PORT, and
    // this keeps that change out of later tests.
    QFile::remove(m_dir.filePath(QStringLiteral("sw_alias.ini")));
    writeAliases();
    // Restores the right password, because refusedConnection writes a wrong or empty one.
    writePassword(QStringLiteral("secret"));
}

void TestPostgres::requireServer() const
{
    if (!m_serverUp)
        QSKIP(qPrintable(m_serverError));
}

void TestPostgres::writeAliases() const
{
    sw::IniFile ini(sw::aliasFilePath());
    const auto write = [&](const QString& alias, const QString& key, const QString& value) {
        if (!ini.writeString(alias, key, value))
            qFatal("%s", qPrintable(ini.errorString()));
    };
    // pgshop and pgslow differ only in pgslow's one-second TIMEOUT.
    for (const QString& alias : {kAlias, QStringLiteral("pgslow")}) {
        write(alias, QStringLiteral("DRIVER"), QStringLiteral("POSTGRESQL"));
        write(alias, QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
        write(alias, QStringLiteral("PORT"), QString::number(m_server.port()));
        write(alias, QStringLiteral("DATABASE"), QStringLiteral("shop"));
        write(alias, QStringLiteral("USER"), QStringLiteral("reporter"));
        write(alias, QStringLiteral("SSLMODE"), QStringLiteral("disable"));
    }
    write(QStringLiteral("pgslow"), QStringLiteral("TIMEOUT"), QStringLiteral("1"));
}

// The password file libpq reads; empty password: a file without an entry.
void TestPostgres::writePassword(const QString& password) const
{
    const QString path = m_dir.filePath(QStringLiteral("pgpass"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);  // libpq ignores a readable one
    // An empty password writes no line, so libpq finds no entry and the connection reports that no
    // password was supplied.
    if (!password.isEmpty())
        file.write(QStringLiteral("127.0.0.1:%1:shop:reporter:%2\n")
                       .arg(m_server.port())
                       .arg(password)
                       .toUtf8());
    file.close();
    // PGPASSFILE makes libpq read this file.
    qputenv("PGPASSFILE", QFile::encodeName(path));
}

void TestPostgres::statementEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("more");
    QTest::newRow("plain") << "select 1"
                           << "select 1" << false;
    // Trailing semicolons, blanks and comments are dropped and do not count as a further
    // statement.
    QTest::newRow("trailing semicolons, blanks, comments") << "select 1 ; ;\n -- done\n /* end */"
                                                           << "select 1" << false;
    QTest::newRow("second statement") << "select 1; delete from t"
                                      << "select 1" << true;
    QTest::newRow("semicolon in a string") << "select 'a;b' ; x"
                                           << "select 'a;b'" << true;
    // A doubled quote stays inside the string, so the semicolon in it does not split.
    QTest::newRow("doubled quote") << "select 'it''s;' from t"
                                   << "select 'it''s;' from t" << false;
    // In an E'' string a backslash escapes the quote, so the string runs past the semicolon to the
    // next quote.
    QTest::newRow("escape string") << "select E'\\';' x; y"
                                   << "select E'\\';' x" << true;
    // In a standard string the backslash is an ordinary character, so the quote after it ends the
    // string.
    QTest::newRow("backslash ends a standard string") << "select '\\'; select 2"
                                                      << "select '\\'" << true;
    QTest::newRow("quoted name") << "select \"a;\"\"b\" from t"
                                 << "select \"a;\"\"b\" from t" << false;
    // $q$ encloses $$ and a semicolon, and only the tag that opened it closes it.
    QTest::newRow("dollar quote") << "select $$;$$, $q$ $$; $q$; z"
                                  << "select $$;$$, $q$ $$; $q$" << true;
    // $1 is a parameter and not the start of a dollar quote, so the semicolon after it splits.
    QTest::newRow("parameter is no dollar quote") << "select $1; x"
                                                  << "select $1" << true;
    // The line comment ends at the newline, which is dropped as a trailing blank.
    QTest::newRow("line comment") << "select 1 -- ; x\n"
                                  << "select 1 -- ; x" << false;
    QTest::newRow("nested block comment") << "select /* a /* ; */ ; */ 1; x"
                                          << "select /* a /* ; */ ; */ 1" << true;
    // An unterminated string runs to the end of the text and takes the semicolon with it.
    QTest::newRow("unterminated string") << "select ';"
                                         << "select ';" << false;
}

void TestPostgres::statementEnd()
{
    QFETCH(QString, text);
    QFETCH(QString, statement);
    QFETCH(bool, more);
    // The flag starts as the opposite of the expected value, so the comparison proves that
    // firstStatement writes it.
    bool followed = !more;
    QCOMPARE(sw::db::firstStatement(text, &followed), statement);
    QCOMPARE(followed, more);
}

void TestPostgres::aliasAmongDatabases()
{
    QVERIFY(Session::databaseNames().contains(kAlias));
    QStringList lines;
    QString error;
    // The lookup by "PGSHOP" finds the alias regardless of case, and PATH reports the DATABASE
    // key.
    QVERIFY(Session::aliasParams(QStringLiteral("PGSHOP"), &lines, &error));
    QCOMPARE(lines.value(0), QStringLiteral("PATH=shop"));
    QVERIFY(lines.contains(QStringLiteral("DRIVER=POSTGRESQL")));
}

void TestPostgres::tablesAsSchemaAndName()
{
    requireServer();
    QStringList names;
    QString error;
    QVERIFY2(Session::tableNames(kAlias, &names, &error), qPrintable(error));
    // Public tables and views appear bare, other schemas as schema.name, and a name with a blank
    // or capitals in double quotes. The sequence is not listed.
    QCOMPARE(names, (QStringList{"adults", "kinds", "\"Order Items\"", "people", "sales.orders"}));
}

void TestPostgres::fieldsOfATable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("public table") << "people"
                                  << QStringList{"name", "age", "salary", "born", "member"};
    // Unquoted names fold to lower case, so PEOPLE finds people.
    QTest::newRow("written in capitals")
        << "PEOPLE" << QStringList{"name", "age", "salary", "born", "member"};
    QTest::newRow("schema") << "sales.orders" << QStringList{"id", "item"};
    QTest::newRow("quoted") << "\"Order Items\"" << QStringList{"id"};
    QTest::newRow("view") << "adults" << QStringList{"name", "age"};
    QTest::newRow("unknown") << "nosuch" << QStringList();
    // SQL in a table name is looked up as a name and fails. The count below shows the drop never
    // ran.
    QTest::newRow("SQL is no name") << "people; drop table people" << QStringList();
}

void TestPostgres::fieldsOfATable()
{
    requireServer();
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName(table);
    // setActive succeeds exactly for the rows that expect fields.
    QCOMPARE(t.setActive(true), !fields.isEmpty());
    QStringList names;
    for (int i = 0; i < t.fieldCount(); ++i)
        names << t.fieldName(i);
    QCOMPARE(names, fields);
    if (fields.isEmpty())
        QVERIFY2(t.errorString().startsWith(
                     QStringLiteral("Table \"%1\" not found in %2").arg(table, kWhere)),
                 qPrintable(t.errorString()));
    // people still has five rows after every row, including the one that carries a drop.
    QCOMPARE(m_server.value("shop", "SELECT count(*) FROM people"), QStringLiteral("5"));
}

void TestPostgres::fieldTypesAndValues()
{
    requireServer();
    Query q;
    q.setDatabaseName(kAlias);
    q.sql() << QStringLiteral("Select * from kinds");
    QVERIFY2(q.open(), qPrintable(q.errorString()));
    QCOMPARE(q.recordCount(), 2);
    // Per column, in table order: the name, the data type as its number, and the text.
    struct Expected {
        const char* field;
        int type;
        const char* text;
    };
    // The texts show padding gone, money as a plain number, booleans as True, timestamps with
    // their fraction but no trailing zeros, and uuid and jsonb as text.
    const Expected expected[] = {
        {"t", 1, "text"},
        {"v", 1, "var"},
        {"c", 1, "ab"},  // padding removed, as for dBASE character fields
        {"s", 2, "-2"},
        {"i", 3, "7"},
        {"b", 3, "40"},
        {"big", 6, "5000000000"},
        {"f", 6, "1.5"},
        {"d", 6, "2.25"},
        {"n", 6, "1234.5"},
        {"m", 7, "-1234.56"},
        {"flag", 5, "True"},
        {"day", 9, "2000-02-29"},
        {"tm", 10, "12:30:15"},
        {"ts", 11, "2001-02-03 04:05:06.5"},
        {"tz", 11, "2001-02-03 04:05:06"},
        {"raw", 15, ""},
        {"u", 1, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        {"j", 1, "{\"a\": 1}"},
    };
    // The count and order of fields must match the table's columns.
    QCOMPARE(q.fieldCount(), int(std::size(expected)));
    for (int i = 0; i < q.fieldCount(); ++i) {
        const sw::db::Field f = q.field(i);
        QCOMPARE(f.fieldName(), QString::fromLatin1(expected[i].field));
        QCOMPARE(int(f.dataType()), expected[i].type);
        QCOMPARE(f.asString(), QString::fromUtf8(expected[i].text));
    }
    // Field lookup ignores case: "N" finds column n, and its 1234.5 reads as a float.
    QCOMPARE(q.fieldByName("N").asFloat(), 1234.5);
    // The bigint beyond 32 bits keeps its value as a 64-bit integer.
    QCOMPARE(q.fieldByName("big").asInteger(), Q_INT64_C(5000000000));
    QCOMPARE(q.fieldByName("day").asFloat(), 36585.0);  // 29 February 2000
    // A timestamp reads as a day count plus the fraction of a day: 36925 + (14400+300+6.5)/86400 =
    // 36925 + 14706.5/86400 ≈ 36925.1702.
    QCOMPARE(q.fieldByName("ts").asFloat(), 36925.0 + (4 * 3600 + 5 * 60 + 6.5) / 86400.0);
    QVERIFY(q.fieldByName("raw").isNull());
    // The second record is NULL in every column, reading as empty text and 0.0.
    q.next();
    QVERIFY(!q.eof());
    for (int i = 0; i < q.fieldCount(); ++i) {
        QVERIFY(q.field(i).isNull());
        QCOMPARE(q.field(i).asString(), QString());
        QCOMPARE(q.field(i).asFloat(), 0.0);
    }
    q.next();
    QVERIFY(q.eof());
}

void TestPostgres::readingStatements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("firstValue");
    QTest::newRow("select head") << "Select * from people" << 5 << "Ann";
    QTest::newRow("condition") << "Select * from people where age > 20 order by age" << 2 << "Ann";
    // This is a product of two empty tables: no records, and the first field reads as empty text.
    QTest::newRow("schema and quotes") << "select * from sales.orders, \"Order Items\"" << 0 << "";
    // The semicolon and the comment after it are dropped, so the statement still runs.
    QTest::newRow("trailing semicolon and comment")
        << "select name from people where name like 'C%'; -- C only" << 1 << "Cid";
    QTest::newRow("comment at the end") << "select name from people -- all" << 5 << "Ann";
    QTest::newRow("semicolon in a literal") << "select 'a;b' as name" << 1 << "a;b";
    QTest::newRow("with") << "with x as (select 'w' as name) select * from x" << 1 << "w";
    QTest::newRow("values") << "values ('v')" << 1 << "v";
    // Columns without a name or with a repeated name still open, and the first is read by
    // position.
    QTest::newRow("unnamed and repeated fields") << "select 'x', 'y' as a, 'z' as a" << 1 << "x";
    QTest::newRow("view") << "select * from adults" << 2 << "Ann";
}

void TestPostgres::readingStatements()
{
    requireServer();
    QFETCH(QString, statement);
    QFETCH(int, records);
    QFETCH(QString, firstValue);
    Query q;
    q.setDatabaseName(kAlias);
    q.sql() << statement;
    QVERIFY2(q.open(), qPrintable(q.errorString()));
    // recordCount must agree with a full walk from first().
    QCOMPARE(q.recordCount(), records);
    QCOMPARE(q.field(0).asString(), firstValue);
    int walked = 0;
    for (q.first(); !q.eof(); q.next())
        ++walked;
    QCOMPARE(walked, records);
}

void TestPostgres::walkFetchesInBatches()
{
    requireServer();
    Query q;
    q.setDatabaseName(kAlias);
    // The two lines join into one statement. The walk checks that all 2500 records keep their
    // order and values across the fetches.
    q.sql() << QStringLiteral("select g as n, g * 0.5 as half, 'r' || g as label")
            << QStringLiteral("from generate_series(1, 2500) g order by g");
    QVERIFY2(q.open(), qPrintable(q.errorString()));
    QCOMPARE(q.recordCount(), 2500);
    // These handles are taken once and follow the current record, so each step reads them anew.
    const sw::db::Field n = q.fieldByName(QStringLiteral("N"));
    const sw::db::Field label = q.fieldByName(QStringLiteral("label"));
    qint64 expected = 0;
    for (q.first(); !q.eof(); q.next()) {
        ++expected;
        // QFAIL stops at the first wrong record and names it, instead of making 2500 comparisons.
        if (n.asInteger() != expected || label.asString() != QStringLiteral("r%1").arg(expected))
            QFAIL(qPrintable(QStringLiteral("record %1 reads %2").arg(expected).arg(n.asString())));
    }
    QCOMPARE(expected, Q_INT64_C(2500));
    QVERIFY(n.asString().isEmpty());  // past the end
    // First starts the walk again.
    q.first();
    // After first() the handles show record 1 again, and on record 2 half is 2*0.5 = 1.0.
    QCOMPARE(n.asInteger(), Q_INT64_C(1));
    q.next();
    QCOMPARE(q.fieldByName(QStringLiteral("half")).asFloat(), 1.0);
    // close empties the result, giving eof and a count of zero.
    q.close();
    QVERIFY(q.eof());
    QCOMPARE(q.recordCount(), 0);
}

// A record limit counts and walks no further than the limit, as with the table files and SQLite.
void TestPostgres::recordLimit()
{
    requireServer();
    Query q;
    q.setDatabaseName(kAlias);
    q.setRecordLimit(1200);
    q.sql() << QStringLiteral("select g from generate_series(1, 2500) g order by g");
    QVERIFY2(q.open(), qPrintable(q.errorString()));
    QCOMPARE(q.recordCount(), 1200);
    int walked = 0;
    for (q.first(); !q.eof(); q.next())
        ++walked;
    QCOMPARE(walked, 1200);
    // Reaching the limit is not an error.
    QCOMPARE(q.errorString(), QString());
}

void TestPostgres::lostConnectionEndsTheWalk()
{
    requireServer();
    Query q;
    q.setDatabaseName(kAlias);
    // 5000 rows, so the walk still has records to fetch from the server when the connection ends.
    q.sql() << QStringLiteral("select g from generate_series(1, 5000) g");
    QVERIFY2(q.open(), qPrintable(q.errorString()));
    QCOMPARE(q.recordCount(), 5000);
    QString error;
    // Ends, from the postgres database, every server process with this application name, which the
    // test expects to include the query's own connection.
    QVERIFY2(m_server.exec("postgres",
                           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                           "WHERE application_name = 'sheetwise'",
                           &error),
             qPrintable(error));
    int walked = 0;
    // The bound of 10000 stops the loop if eof never comes.
    for (q.first(); !q.eof() && walked < 10000; q.next())
        ++walked;
    // The first batch was already here; the walk ends where the server went away.
    QVERIFY2(walked >= 1 && walked < 5000, qPrintable(QString::number(walked)));
    // The lost connection shows as an SQL error at the step that needed the server.
    QVERIFY2(q.errorString().startsWith("SQL error on " + kWhere + ": "),
             qPrintable(q.errorString()));
    // Once the walk has ended, the current field reads empty.
    QCOMPARE(q.field(0).asString(), QString());
}

void TestPostgres::refusedAndFailingStatements_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    const QString refused =
        QStringLiteral("Only a reading statement (SELECT) may run on ") + kWhere;
    QTest::newRow("unknown table")
        << "Select * from nosuch"
        << "Table not found in " + kWhere + ": relation \"nosuch\" does not exist";
    QTest::newRow("syntax") << "select from from people"
                            << "SQL error on " + kWhere + ": syntax error at or near \"from\"";
    QTest::newRow("empty") << " ; "
                           << "No SQL statement given for database pgshop";
    QTest::newRow("two statements") << "select 1; delete from people"
                                    << "The SQL text holds more than one statement; a query "
                                       "runs one only (" +
                                           kWhere + ")";
    QTest::newRow("delete") << "delete from people" << refused;
    // A writing statement in parentheses or behind a comment is still refused.
    QTest::newRow("update in parentheses") << "(update people set age = 0)" << refused;
    QTest::newRow("delete through a comment") << "/* x */ DELETE FROM people" << refused;
    // When the server itself refuses, the refused message is kept and the server's reason follows
    // after ": ".
    QTest::newRow("writing in WITH")
        << "with gone as (delete from people returning *) select * from gone"
        << refused + ": WITH clause containing a data-modifying statement must be at the top level";
    QTest::newRow("sequence") << "select nextval('counter')"
                              << refused + ": cannot execute nextval() in a read-only transaction";
    QTest::newRow("row locks")
        << "select * from people for update"
        << refused + ": cannot execute SELECT FOR UPDATE in a read-only transaction";
    // Switching the transaction to read-write from inside the query fails as a plain SQL error, so
    // the transaction stays read-only.
    QTest::newRow("writing function")
        << "select set_config('transaction_read_only', 'off', true)"
        << "SQL error on " + kWhere + ": transaction read-write mode must be set before any query";
}

void TestPostgres::refusedAndFailingStatements()
{
    requireServer();
    QFETCH(QString, statement);
    QFETCH(QString, message);
    Query q;
    q.setDatabaseName(kAlias);
    q.sql() << statement;
    QVERIFY(!q.open());
    // Messages are compared whole, server reason included.
    QCOMPARE(q.errorString(), message);
    QVERIFY(!q.active());
    QVERIFY(q.eof());
    // Nothing changed on the server.
    QCOMPARE(m_server.value("shop", "SELECT count(*) FROM people WHERE age <> 0 OR age IS NULL"),
             QStringLiteral("4"));
    // A delete would lower the five.
    QCOMPARE(m_server.value("shop", "SELECT count(*) FROM people"), QStringLiteral("5"));
    // is_called stays f until nextval first runs on counter.
    QCOMPARE(m_server.value("shop", "SELECT is_called FROM counter"), QStringLiteral("f"));
}

void TestPostgres::timeLimit()
{
    requireServer();
    Query q;
    q.setDatabaseName(QStringLiteral("pgslow"));
    // pg_sleep(30) runs against pgslow's one-second TIMEOUT.
    q.sql() << QStringLiteral("select pg_sleep(30)");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!q.open());
    QVERIFY2(q.errorString().startsWith(
                 QStringLiteral("The query on PostgreSQL database \"shop\" of alias \"pgslow\" ran "
                                "longer than its time limit of 1 s (key TIMEOUT of the alias)")),
             qPrintable(q.errorString()));
    // Under 25 s shows that the query was cancelled before the sleep ended.
    QVERIFY(timer.elapsed() < 25000);
}

void TestPostgres::refusedConnection_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("noServer");
    QTest::addColumn<QString>("serverText");
    QTest::newRow("wrong password")
        << "guess" << false << "password authentication failed for user \"reporter\"";
    // An empty password writes a pgpass file with no entry.
    QTest::newRow("none in the password file") << "" << false << "no password supplied";
    // The right password, but on a free port where nothing listens.
    QTest::newRow("no server on the port") << "secret" << true << "Connection refused";
}

void TestPostgres::refusedConnection()
{
    requireServer();
    QFETCH(QString, password);
    QFETCH(bool, noServer);
    QFETCH(QString, serverText);
    // Replaces the password file that init wrote.
    writePassword(password);
    if (noServer) {
        sw::IniFile ini(sw::aliasFilePath());
        // Points pgshop at a port where nothing listens. init rewrites the alias before the next
        // test.
        QVERIFY(ini.writeString(kAlias, "PORT", QString::number(pgtest::freePort())));
    }
    // A query, a table and the table list must each fail with the server's reason.
    const QString start = QStringLiteral("Cannot connect to the ") + kWhere + QStringLiteral(": ");

    Query q;
    q.setDatabaseName(kAlias);
    q.sql() << QStringLiteral("Select * from people");
    QVERIFY(!q.open());
    QVERIFY2(q.errorString().startsWith(start) && q.errorString().contains(serverText),
             qPrintable(q.errorString()));

    Table t;
    t.setDatabaseName(kAlias);
    t.setTableName(QStringLiteral("people"));
    QVERIFY(!t.setActive(true));
    QVERIFY2(t.errorString().contains(serverText), qPrintable(t.errorString()));

    // The list starts non-empty to show that a failed listing clears it.
    QStringList names{QStringLiteral("stale")};
    QString error;
    QVERIFY(!Session::tableNames(kAlias, &names, &error));
    QVERIFY(names.isEmpty());
    QVERIFY2(error.contains(serverText), qPrintable(error));
}

void TestPostgres::columnarReport()
{
    requireServer();
    filltest::Fixture fx;  // points XDG_CONFIG_HOME at its own folder
    // Writes the aliases again, now into the fixture's folder. PGPASSFILE still names the file
    // init wrote.
    writeAliases();
    fx.writeTemplate(
        QStringLiteral("people.xls"),
        {{1, 1, "~NAME"}, {1, 2, "~AGE"}, {1, 3, "~SALARY"}, {1, 4, "~BORN"}, {1, 5, "~MEMBER"}});
    // The definition reads table people through alias pgshop into a form of one row by five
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
    QCOMPARE(generation.run({definition}), fill::Generation::Outcome::Close);
    QCOMPARE(host.messages, QStringList());
    QVERIFY(generation.reportSaved());
    generation.close();
    // The filled sheet "REPORT (2)" is read back over six rows and five columns and must equal
    // kPeopleRows.
    QCOMPARE(filltest::sheetTexts(fx.path("people.xls"), "REPORT (2)", 6, 5), kPeopleRows);

    // A table the server does not have: the message of a query that cannot be opened.
    const QString broken = fx.writeDefinition(QStringLiteral("broken.pr"),
                                              {{"REPORT/Path", kAlias}, {"REPORT/DB", "nosuch"}});
    filltest::RecordingHost brokenHost;
    fill::Generation failing(brokenHost);
    // A definition whose table cannot be opened still ends with Close, but gives the host exactly
    // one message.
    QCOMPARE(failing.run({broken}), fill::Generation::Outcome::Close);
    failing.close();
    // the Parts' caption and text, then the server's own reason on a second line
    QCOMPARE(brokenHost.messages.size(), 1);
    const QString message = brokenHost.messages.first();
    QVERIFY2(
        message.startsWith(sw::catalogue(sw::kMsgDatabaseNotDefined) + "|Select * from nosuch\n"),
        qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("\"nosuch\" does not exist")), qPrintable(message));
}

QTEST_MAIN(TestPostgres)
#include "tst_postgres.moc"
