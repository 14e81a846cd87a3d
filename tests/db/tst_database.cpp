// SPDX-License-Identifier: MIT
// One suite over every backend: each row builds the same records with that backend's own writer.
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "db/database.h"
#include "db/dbfwriter.h"
#include "fixtures.h"

using sw::db::FieldType;
using sw::db::Query;
using sw::db::Session;
using sw::db::Table;

Q_DECLARE_METATYPE(fixtures::Backend)

class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fieldList_data() { backends(); }
    void fieldList();
    void recordsAndValues_data() { backends(); }
    void recordsAndValues();
    void typesSurviveConditions_data() { backends(); }
    void typesSurviveConditions();
    void tableNamesOfAlias_data() { backends(); }
    void tableNamesOfAlias();
    void statementErrors_data() { backends(); }
    void statementErrors();

    void originalEngineTableNames_data();
    void originalEngineTableNames();
    void awkwardTableNames_data();
    void awkwardTableNames();
    void directoryPathAsDatabase();
    void databaseNamesAndParameters();
    void unknownDatabase();
    void entriesThatAreNoTables_data();
    void entriesThatAreNoTables();
    void closeAndReopen();

private:
    void backends();
    fixtures::Backend build(const QString& kind);
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every test function and every data row, so each run gets its own empty temporary
// directory. Pointing XDG_CONFIG_HOME at a not-yet-created "config" folder inside it means every
// test starts with no alias file; databaseNamesAndParameters relies on that for its first empty
// list.
void TestDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
}

void TestDatabase::cleanup()
{
    // Resetting the pointer destroys the QTemporaryDir, which removes the directory and everything
    // the fixtures wrote into it, including any named pipe.
    m_dir.reset();
}

// Shared data function: one "kind" column, one row per backend, so each test that calls it runs
// once for every kind. The row tag is only the shown name; build() dispatches on the kind string.
void TestDatabase::backends()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("dBASE III") << QStringLiteral("dbase3");
    QTest::newRow("Visual FoxPro") << QStringLiteral("vfp");
    QTest::newRow("Paradox") << QStringLiteral("paradox");
    QTest::newRow("SQLite") << QStringLiteral("sqlite");
    QTest::newRow("CSV") << QStringLiteral("csv");
    QTest::newRow("python3-dbf dBASE III") << QStringLiteral("py-db3");
    QTest::newRow("python3-dbf Visual FoxPro") << QStringLiteral("py-vfp");
}

// Picks the fixture writer for a kind and lets it fill in the backend. Every kind not matched
// above goes to the python writer with its first three characters cut off: "py-db3" becomes "db3"
// and "py-vfp" becomes "vfp".
fixtures::Backend TestDatabase::build(const QString& kind)
{
    fixtures::Backend backend;
    QString error;
    bool skip = false;
    // Each kind writes into its own "data-<kind>" folder; statementErrors and
    // directoryPathAsDatabase rebuild this same path to reach the files.
    const QString dir = m_dir->filePath(QStringLiteral("data-") + kind);
    bool ok = false;
    if (kind == QLatin1String("dbase3"))
        ok = fixtures::makeDbase3(dir, &backend, &error);
    else if (kind == QLatin1String("vfp"))
        ok = fixtures::makeVisualFoxPro(dir, &backend, &error);
    else if (kind == QLatin1String("paradox"))
        ok = fixtures::makeParadox(dir, &backend, &error);
    else if (kind == QLatin1String("sqlite"))
        ok = fixtures::makeSqlite(dir, &backend, &error);
    else if (kind == QLatin1String("csv"))
        ok = fixtures::makeCsv(dir, &backend, &error);
    else
        ok = fixtures::makePythonDbf(dir, kind.mid(3), &backend, &error, &skip);
    // A writer that reports it cannot run leaves an empty database name, which BUILD turns into a
    // skip. A plain failure only warns and still returns the backend, so the test goes on and
    // fails on its own checks.
    if (skip)
        backend.database.clear();
    else if (!ok)
        qWarning("fixture %s: %s", qPrintable(kind), qPrintable(error));
    return backend;
}

// Declares b in the caller's scope and skips when the fixture left no database. It expands to
// several statements without a wrapping block, so it is used only as a whole statement at the top
// of a test.
#define BUILD(kind)                          \
    const fixtures::Backend b = build(kind); \
    if (b.database.isEmpty())                \
        QSKIP("the fixture's writer is not available");

// The field order must be the same whether read through a Table or through a Query over the table
// name. The VFP kind adds a COUNT field, the extras follow in their listed order, and for Paradox
// an AUTO field sits directly before NOTE.
void TestDatabase::fieldList()
{
    QFETCH(QString, kind);
    BUILD(kind);
    QStringList expected = {QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("PRICE"),
                            QStringLiteral("SOLD")};
    if (kind == QLatin1String("vfp"))
        expected.append(QStringLiteral("COUNT"));
    for (const fixtures::Extra& e : b.extras)
        expected.append(e.field);
    if (kind == QLatin1String("paradox"))
        expected.insert(expected.indexOf(QStringLiteral("NOTE")), QStringLiteral("AUTO"));

    Table table;
    // Deactivating a table that was never opened still reports success.
    QVERIFY(table.setActive(false));
    // Database and table name are set while the table is inactive; setActive(true) then opens with
    // them.
    table.setDatabaseName(b.database);
    table.setTableName(b.fileName);
    QVERIFY2(table.setActive(true), qPrintable(table.errorString()));
    QVERIFY(table.active());
    QStringList names;
    for (int i = 0; i < table.fieldCount(); ++i)
        names.append(table.fieldName(i));
    QCOMPARE(names, expected);
    // Closing empties the field list, so fieldCount drops back to zero.
    QVERIFY(table.setActive(false));
    QVERIFY(!table.active());
    QCOMPARE(table.fieldCount(), 0);

    // The same Table object can be pointed at another name after closing; the failure message must
    // name the table that was asked for.
    table.setTableName(QStringLiteral("nosuchtable"));
    QVERIFY(!table.setActive(true));
    QVERIFY2(table.errorString().contains(QLatin1String("nosuchtable")),
             qPrintable(table.errorString()));

    Query query;
    query.setDatabaseName(b.database);
    // b.table is the name used in SQL, which may differ from b.fileName used for the Table above.
    query.sql().append(QStringLiteral("Select * from ") + b.table);
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    names.clear();
    for (int i = 0; i < query.fieldCount(); ++i)
        names.append(query.field(i).fieldName());
    QCOMPARE(names, expected);
}

void TestDatabase::recordsAndValues()
{
    QFETCH(QString, kind);
    BUILD(kind);
    // A bare "Select *" reads the table directly; with a condition it goes through SQL. Both
    // must give the same.
    for (const QString& condition : {QString(), QStringLiteral(" where 1 = 1")}) {
        Query query;
        query.setDatabaseName(b.database);
        query.sql().clear();
        query.sql().append(QStringLiteral("Select * from ") + b.table + condition);
        QVERIFY2(query.open(), qPrintable(query.errorString()));
        QVERIFY(query.active());
        QCOMPARE(query.recordCount(), 3);  // the deleted record is not there

        // Lookups ignore case ("name", "Qty", "PRICE" all match) and each base field keeps its
        // declared type. Types are compared as int so QCOMPARE needs no printer for FieldType.
        QCOMPARE(int(query.fieldByName(QStringLiteral("name")).dataType()), int(FieldType::String));
        QCOMPARE(int(query.fieldByName(QStringLiteral("Qty")).dataType()), int(FieldType::Integer));
        QCOMPARE(int(query.fieldByName(QStringLiteral("PRICE")).dataType()), int(FieldType::Float));
        QCOMPARE(int(query.fieldByName(QStringLiteral("sold")).dataType()), int(FieldType::Date));
        for (const fixtures::Extra& e : b.extras)
            QCOMPARE(int(query.fieldByName(e.field).dataType()), e.type);

        // Asking for an unknown field does not fail; it gives an invalid Field whose conversions
        // return an empty string and zeros.
        const sw::db::Field missing = query.fieldByName(QStringLiteral("NOSUCHFIELD"));
        QVERIFY(!missing.isValid());
        QCOMPARE(missing.asString(), QString());
        QCOMPARE(missing.asInteger(), 0);
        QCOMPARE(missing.asFloat(), 0.0);

        // One expected record. null marks the record whose QTY and SOLD are both null; its qty and
        // price are then expected to read as 0.
        struct Row {
            QString name;
            bool null;
            qint64 qty;
            double price;
            QDate sold;
        };
        // The third name begins with a non-ASCII letter, checking that text comes back decoded,
        // and its quantity is negative.
        const QList<Row> rows = {
            {QStringLiteral("Bolt"), false, 12, 3.5, QDate(1999, 1, 2)},
            {QStringLiteral("Nut"), true, 0, 0, QDate()},
            {QStringLiteral("\u00C4rger"), false, -7, 1234567.25, QDate(2000, 2, 29)}};
        // Walk twice: First goes back to the start.
        for (int pass = 0; pass < 2; ++pass) {
            query.first();
            for (int r = 0; r < rows.size(); ++r) {
                QVERIFY(!query.eof());
                const Row& row = rows.at(r);
                QCOMPARE(query.fieldByName(QStringLiteral("NAME")).asString(), row.name);
                const sw::db::Field qty = query.fieldByName(QStringLiteral("QTY"));
                const sw::db::Field price = query.fieldByName(QStringLiteral("PRICE"));
                const sw::db::Field sold = query.fieldByName(QStringLiteral("SOLD"));
                QCOMPARE(qty.isNull(), row.null);
                QCOMPARE(qty.asInteger(), row.qty);
                // A null integer reads as an empty string, not "0".
                QCOMPARE(qty.asString(), row.null ? QString() : QString::number(row.qty));
                QCOMPARE(price.asFloat(), row.price);
                QCOMPARE(sold.isNull(), row.null);
                // A date's float value is the fixture's day count; a null date reads as 0.0 and as
                // an empty string.
                QCOMPARE(sold.asFloat(), row.null ? 0.0 : fixtures::dayCount(row.sold));
                QCOMPARE(sold.asString(), row.null ? QString() : row.sold.toString(Qt::ISODate));
                for (const fixtures::Extra& e : b.extras) {
                    const sw::db::Field f = query.fieldByName(e.field);
                    // Extras are checked in full only on the first record, where isNull must equal
                    // !e.read. On the second record only nullable extras are checked, and they
                    // must be null.
                    if (r == 0) {
                        QCOMPARE(f.isNull(), !e.read);
                        QCOMPARE(f.asString(), e.text);
                        QCOMPARE(f.asFloat(), e.number);
                    } else if (r == 1 && e.nullable) {
                        QVERIFY2(f.isNull(), qPrintable(e.field));
                        QCOMPARE(f.asString(), QString());
                        QCOMPARE(f.asFloat(), 0.0);
                    }
                }
                query.next();
            }
            QVERIFY(query.eof());
            query.next();  // past the end stays there
            QVERIFY(query.eof());
            // Once at the end, every field reads as empty.
            QCOMPARE(query.fieldByName(QStringLiteral("NAME")).asString(), QString());
        }
        // After close the query is inactive and still reports eof.
        query.close();
        QVERIFY(!query.active());
        QVERIFY(query.eof());
    }
}

// A condition sends the statement through SQL, yet SOLD must still come back as a Date with the
// same values as a direct read.
void TestDatabase::typesSurviveConditions()
{
    QFETCH(QString, kind);
    BUILD(kind);
    Query query;
    query.setDatabaseName(b.database);
    query.sql().append(QStringLiteral("Select * from ") + b.table);
    // Appended as a second line with no leading blank, so the statement only parses if the lines
    // of sql() are joined with a separator.
    query.sql().append(QStringLiteral("where SOLD >= '2000-01-01' order by name"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    // Only the third fixture record passes the bound; the second record's date is null and matches
    // no comparison.
    QCOMPARE(query.recordCount(), 1);
    const sw::db::Field sold = query.fieldByName(QStringLiteral("SOLD"));
    QCOMPARE(int(sold.dataType()), int(FieldType::Date));
    QCOMPARE(sold.asFloat(), fixtures::dayCount(QDate(2000, 2, 29)));
    QCOMPARE(sold.asInteger(), 36585);

    // An expression has no declared type: its values' storage class decides.
    Query sum;
    sum.setDatabaseName(b.database);
    sum.sql().append(
        QStringLiteral("select count(*) as N, sum(PRICE) as TOTAL, max(NAME) as LAST from ") +
        b.table);
    QVERIFY2(sum.open(), qPrintable(sum.errorString()));
    QCOMPARE(sum.recordCount(), 1);
    QCOMPARE(int(sum.fieldByName(QStringLiteral("n")).dataType()), int(FieldType::Integer));
    // count(*) counts all three records, including the one with nulls.
    QCOMPARE(sum.fieldByName(QStringLiteral("n")).asInteger(), 3);
    QCOMPARE(int(sum.fieldByName(QStringLiteral("total")).dataType()), int(FieldType::Float));
    // 3.5 + 1234567.25 = 1234570.75; the second record adds nothing to the sum.
    QCOMPARE(sum.fieldByName(QStringLiteral("total")).asFloat(), 1234570.75);
    QCOMPARE(int(sum.fieldByName(QStringLiteral("last")).dataType()), int(FieldType::String));
}

// An SQLite database lists every table it holds. A file-based backend's folder holds only the
// fixture file, so its list is exactly b.fileName.
void TestDatabase::tableNamesOfAlias()
{
    QFETCH(QString, kind);
    BUILD(kind);
    QStringList names;
    QString error;
    QVERIFY2(Session::tableNames(b.database, &names, &error), qPrintable(error));
    if (kind == QLatin1String("sqlite"))
        QCOMPARE(names, QStringList({QStringLiteral("big"), QStringLiteral("customer"),
                                     QStringLiteral("orders")}));
    else
        QCOMPARE(names, QStringList{b.fileName});
    // An unknown alias fails, names itself in the error, and leaves the output list empty rather
    // than keeping the previous result.
    QVERIFY(!Session::tableNames(QStringLiteral("NOALIAS"), &names, &error));
    QVERIFY(error.contains(QLatin1String("NOALIAS")));
    QVERIFY(names.isEmpty());
}

// Each rejected statement is matched by a part of its error text: typos, unknown tables or
// columns, several statements, anything that is not a read (including writes hidden behind a
// WITH), and blank input.
void TestDatabase::statementErrors()
{
    QFETCH(QString, kind);
    BUILD(kind);
    struct Case {
        QString sql;
        QString expected;  // part of the error text
    };
    const QList<Case> cases = {
        {QStringLiteral("Selct * from ") + b.table, QStringLiteral("syntax error")},
        {QStringLiteral("select * from nosuchtable"),
         QStringLiteral("Table \"nosuchtable\" not found")},
        {QStringLiteral("select * from ") + b.table + QStringLiteral("; select 1"),
         QStringLiteral("more than one statement")},
        {QStringLiteral("delete from ") + b.table, QStringLiteral("Only a reading statement")},
        {QStringLiteral("update ") + b.table + QStringLiteral(" set QTY = 1"),
         QStringLiteral("Only a reading statement")},
        {QStringLiteral("attach database 'x.db' as x"), QStringLiteral("Only a reading statement")},
        {QStringLiteral("with t as (select 1) delete from ") + b.table,
         QStringLiteral("Only a reading statement")},
        {QStringLiteral("with t as (select 1) insert into ") + b.table +
             QStringLiteral(" (NAME) values ('x')"),
         QStringLiteral("Only a reading statement")},
        {QStringLiteral("select * from ") + b.table + QStringLiteral(" where NOSUCH = 1"),
         QStringLiteral("no such column")},
        {QStringLiteral("  "), QStringLiteral("No SQL statement")},
    };
    // The files stay as they were.
    QHash<QString, QByteArray> before;
    // Hashes every regular file of this backend's folder before the bad statements run, so the
    // checks after the loop can show that none of them wrote anything.
    const QString dir = m_dir->filePath(QStringLiteral("data-") + kind);
    for (const QString& f : QDir(dir).entryList(QDir::Files)) {
        QFile file(dir + QLatin1Char('/') + f);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before.insert(f, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    for (const Case& c : cases) {
        Query query;
        query.setDatabaseName(b.database);
        query.sql().append(c.sql);
        // Every case must fail and leave the query inactive, with no records and at eof.
        QVERIFY2(!query.open(), qPrintable(c.sql));
        QVERIFY(!query.active());
        QVERIFY2(query.errorString().contains(c.expected), qPrintable(query.errorString()));
        QCOMPARE(query.recordCount(), 0);
        QVERIFY(query.eof());
    }
    // The same number of files means no file was added or removed, for example by the attach
    // statement; the hashes then show that none changed.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), before.size());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile file(dir + QLatin1Char('/') + it.key());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), it.value());
    }

    // A trailing semicolon, blanks and a comment are one statement still.
    Query query;
    query.setDatabaseName(b.database);
    query.sql().append(QStringLiteral("select * from ") + b.table +
                       QStringLiteral(" ; \n  -- done"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    // The trailing part is accepted, and the statement still returns all three records.
    QCOMPARE(query.recordCount(), 3);
}

// An entry named as a table that is not a regular file (a named pipe, a folder) is said to be
// that, not "not found", whether a field list, the default query or a condition asks for it;
// the pipe is never opened (it would wait for a writer).
void TestDatabase::entriesThatAreNoTables_data()
{
    // "written" is the name used in SQL or passed as the table name; "entry" is the directory
    // entry it must resolve to, which the error message names.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("entry");
    QTest::newRow("named pipe") << "pipe.dbf"
                                << "pipe.dbf";
    // A bare upper-case name still resolves to pipe.dbf, so the check happens after the name is
    // matched to its file.
    QTest::newRow("named pipe, bare name") << "PIPE"
                                           << "pipe.dbf";
    QTest::newRow("folder") << "folder.db"
                            << "folder.db";
}

void TestDatabase::entriesThatAreNoTables()
{
    QFETCH(QString, written);
    QFETCH(QString, entry);
    const QString dir = m_dir->filePath(QStringLiteral("odd"));
    // mkpath creates both the "odd" folder and the folder.db entry inside it.
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/folder.db")));
    // Creates a real FIFO through POSIX mkfifo, declared in sys/stat.h; 0 means it was made.
    // Opening it for reading would block, so the code under test must look at the entry type
    // first.
    QCOMPARE(::mkfifo(QFile::encodeName(dir + QStringLiteral("/pipe.dbf")).constData(), 0600), 0);
    // %2 appears twice: once as the database with a trailing slash, once as the prefix of the
    // entry path. For PIPE the text reads: Table "PIPE" in database <dir>/ is not a regular file:
    // <dir>/pipe.dbf.
    const QString expected =
        QStringLiteral("Table \"%1\" in database %2/ is not a regular file: %2/%3")
            .arg(written, dir, entry);

    Table table;
    table.setDatabaseName(dir);
    table.setTableName(written);
    // The Table and both query paths, the direct read and the SQL one, must give the identical
    // message.
    QVERIFY(!table.setActive(true));
    QCOMPARE(table.errorString(), expected);
    for (const QString& sql :
         {QStringLiteral("Select * from %1"), QStringLiteral("select * from %1 where 1 = 1")}) {
        Query query;
        query.setDatabaseName(dir);
        query.sql().append(sql.arg(written));
        QVERIFY(!query.open());
        QCOMPARE(query.errorString(), expected);
    }
}

void TestDatabase::originalEngineTableNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("records");
    const QString dbf = QStringLiteral("dbase3");  // its file is CUSTOMER.DBF
    QTest::newRow("lower case with extension") << dbf << "Select * from customer.dbf" << 3;
    QTest::newRow("upper case with extension") << dbf << "Select * from CUSTOMER.DBF" << 3;
    QTest::newRow("double quotes") << dbf << "Select * from \"customer.dbf\"" << 3;
    QTest::newRow("single quotes") << dbf << "Select * from 'Customer.Dbf'" << 3;
    QTest::newRow("no extension") << dbf << "Select * from customer" << 3;
    // Only the first record has QTY > 0: the second is null and the third is negative, hence 1.
    QTest::newRow("qualified columns")
        << dbf << "select customer.NAME from customer where customer.QTY > 0" << 1;
    // The same file under two aliases and two spellings; a.QTY = 12 keeps only the first record.
    QTest::newRow("alias and self join")
        << dbf
        << "select a.NAME from customer.dbf a, CUSTOMER.DBF b where a.NAME = b.NAME and a.QTY = 12"
        << 1;
    // Names are unique, so joining the table with itself on NAME gives one row per record, 3.
    QTest::newRow("join keyword")
        << dbf << "select a.NAME from customer a inner join \"CUSTOMER.DBF\" b on a.NAME = b.NAME"
        << 3;
    // The inner query returns the largest QTY, 12, which only the first record has.
    QTest::newRow("subquery")
        << dbf << "select NAME from customer where QTY = (select max(QTY) from customer.dbf)" << 1;
    // The table name inside a string literal must be left as text. No record has that name, so all
    // 3 pass.
    QTest::newRow("name in a string stays")
        << dbf << "select * from customer.dbf where NAME <> 'from customer.dbf'" << 3;
    QTest::newRow("Paradox with extension") << "paradox"
                                            << "select * from CUSTOMER.db" << 3;
    QTest::newRow("Paradox bare name") << "paradox"
                                       << "select * from Customer order by QTY" << 3;
}

void TestDatabase::originalEngineTableNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, sql);
    QFETCH(int, records);
    BUILD(kind);
    Query query;
    query.setDatabaseName(b.database);
    query.sql().append(sql);
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.recordCount(), records);
}

// Each file name is tried in six spellings: as is, without its last extension, upper case,
// lower-case base, double-quoted, and single-quoted upper-case base. For "sales.2024.q1.dbf" the
// base is "sales.2024.q1".
void TestDatabase::awkwardTableNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("written");
    const QStringList files = {
        QStringLiteral("my-table.dbf"),
        QStringLiteral("two  words.dbf"),
        QStringLiteral("2024-sales.DBF"),
        QStringLiteral("sales.2024.q1.dbf"),
        QStringLiteral("\u00c4rger \u00d6l.dbf"),
        QStringLiteral("order.dbf"),
        QStringLiteral("select.DB"),
        QStringLiteral("from where.dbf"),
    };
    for (const QString& file : files) {
        const QString base = file.left(file.lastIndexOf(QLatin1Char('.')));
        const QStringList forms = {file,
                                   base,
                                   file.toUpper(),
                                   base.toLower(),
                                   QLatin1Char('"') + file + QLatin1Char('"'),
                                   QLatin1Char('\'') + base.toUpper() + QLatin1Char('\'')};
        for (const QString& written : forms)
            QTest::newRow(qPrintable(written)) << file << written;
    }
}

// Whatever a file dialog offers as a table name works in the default query, in a condition and
// in a join, bare or quoted, with or without its extension, in any case.
void TestDatabase::awkwardTableNames()
{
    QFETCH(QString, file);
    QFETCH(QString, written);
    const QString dir = m_dir->filePath(QStringLiteral("awkward"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QLatin1Char('/') + file;
    QString message;
    // Only a name ending in upper-case ".DB" goes to the Paradox writer. Both writers are expected
    // to give three records whose NAME starts with "row" and whose QTY runs 0 to 2.
    if (file.endsWith(QLatin1String(".DB"))) {
        QVERIFY2(fixtures::writeSmallParadox(path, 3, &message), qPrintable(message));
    } else {
        // A character NAME field of width 10 and a numeric QTY field of width 9, filled with
        // row0..row2 and quantities 0..2.
        sw::db::DbfWriter writer;
        writer.addField(QStringLiteral("NAME"), 'C', 10);
        writer.addField(QStringLiteral("QTY"), 'N', 9);
        QVERIFY2(writer.open(path), qPrintable(writer.errorString()));
        for (int i = 0; i < 3; ++i)
            QVERIFY(writer.append({QStringLiteral("row%1").arg(i), i}));
        QVERIFY2(writer.close(), qPrintable(writer.errorString()));
    }
    // The other side of the join, itself a name that cannot stand bare in SQL.
    {
        sw::db::DbfWriter writer;
        writer.addField(QStringLiteral("QTY"), 'N', 9);
        writer.addField(QStringLiteral("LABEL"), 'C', 10);
        // Its QTY also runs 0 to 2, so joins on QTY pair each record with exactly one partner.
        QVERIFY(writer.open(dir + QStringLiteral("/other side-2.dbf")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(writer.append({i, QStringLiteral("label%1").arg(i)}));
        QVERIFY(writer.close());
    }

    // Expected counts: all 3; QTY > 0 leaves 1 and 2; the join pairs equal QTYs and drops 1,
    // leaving 0 and 2; the cross join keeps all three partner rows against the single t row with
    // QTY 2.
    const struct {
        QString sql;
        int records;
    } statements[] = {
        {QStringLiteral("Select * from ") + written, 3},
        {QStringLiteral("Select * from ") + written + QStringLiteral(" where QTY > 0"), 2},
        {QStringLiteral("select a.NAME, b.LABEL from ") + written +
             QStringLiteral(" a join other side-2.dbf b on a.QTY = b.QTY where b.QTY <> 1"),
         2},
        {QStringLiteral("select NAME from other side-2, ") + written +
             QStringLiteral(" t where t.QTY = 2"),
         3},
    };
    for (const auto& s : statements) {
        Query query;
        query.setDatabaseName(dir);
        query.sql().append(s.sql);
        QVERIFY2(query.open(), qPrintable(s.sql + QStringLiteral(": ") + query.errorString()));
        QCOMPARE(query.recordCount(), s.records);
        // Checked on the current record after open: each statement must return NAME from the
        // awkwardly named file, never from the other side.
        QCOMPARE(query.fieldByName(QStringLiteral("NAME")).asString().left(3),
                 QStringLiteral("row"));
    }
}

// A plain directory path works as a database, with or without a trailing slash, both for queries
// and for tables; the dBASE fixture's table has six fields.
void TestDatabase::directoryPathAsDatabase()
{
    BUILD(QStringLiteral("dbase3"));
    const QString dir = m_dir->filePath(QStringLiteral("data-dbase3"));
    for (const QString& database : {dir, dir + QLatin1Char('/')}) {
        Query query;
        query.setDatabaseName(database);
        query.sql().append(QStringLiteral("Select * from customer.dbf"));
        QVERIFY2(query.open(), qPrintable(query.errorString()));
        QCOMPARE(query.recordCount(), 3);
        Table table;
        table.setDatabaseName(database);
        table.setTableName(QStringLiteral("customer.DBF"));
        QVERIFY2(table.setActive(true), qPrintable(table.errorString()));
        QCOMPARE(table.fieldCount(), 6);
    }
}

void TestDatabase::databaseNamesAndParameters()
{
    // Aliases come back sorted, not in the order they were added. The third argument marks SHOP as
    // an SQLite alias, which is why its parameters carry a DRIVER line.
    QCOMPARE(Session::databaseNames(), QStringList());  // no alias file
    fixtures::addAlias(QStringLiteral("zeta"), QStringLiteral("/srv/z"));
    fixtures::addAlias(QStringLiteral("Alpha"), QStringLiteral("/srv/a/"));
    fixtures::addAlias(QStringLiteral("SHOP"), QStringLiteral("/srv/shop.sqlite"), true);
    QCOMPARE(Session::databaseNames(), QStringList({QStringLiteral("Alpha"), QStringLiteral("SHOP"),
                                                    QStringLiteral("zeta")}));

    QStringList lines;
    QString error;
    // Alias lookup ignores case ("shop" finds SHOP, "ALPHA" finds Alpha) and returns the stored
    // PATH unchanged, trailing slash included.
    QVERIFY(Session::aliasParams(QStringLiteral("shop"), &lines, &error));
    QCOMPARE(lines, QStringList({QStringLiteral("PATH=/srv/shop.sqlite"),
                                 QStringLiteral("DRIVER=SQLITE")}));
    QVERIFY(Session::aliasParams(QStringLiteral("ALPHA"), &lines, &error));
    QCOMPARE(lines, QStringList{QStringLiteral("PATH=/srv/a/")});
    QVERIFY(!Session::aliasParams(QStringLiteral("beta"), &lines, &error));
    QVERIFY(error.contains(QLatin1String("beta")));
    // A missing alias error names both the alias and the alias file it was looked up in.
    QVERIFY(error.contains(QLatin1String("sw_alias.ini")));
}

void TestDatabase::unknownDatabase()
{
    // An unknown alias and a missing directory given with a trailing slash. For the path, the
    // error only has to contain the path without that slash.
    const QStringList names = {QStringLiteral("NOALIAS"),
                               m_dir->filePath(QStringLiteral("missing")) + QLatin1Char('/')};
    for (const QString& name : names) {
        Query query;
        query.setDatabaseName(name);
        query.sql().append(QStringLiteral("select * from x"));
        QVERIFY(!query.open());
        QVERIFY2(query.errorString().contains(name.startsWith(QLatin1Char('/'))
                                                  ? m_dir->filePath(QStringLiteral("missing"))
                                                  : name),
                 qPrintable(query.errorString()));
        Table table;
        table.setDatabaseName(name);
        table.setTableName(QStringLiteral("x"));
        QVERIFY(!table.setActive(true));
        QVERIFY(!table.errorString().isEmpty());
    }
    // An alias whose SQLite file is missing, and a file that is not a database.
    fixtures::addAlias(QStringLiteral("GONE"), m_dir->filePath(QStringLiteral("gone.sqlite")),
                       true);
    QFile junk(m_dir->filePath(QStringLiteral("junk.sqlite")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    fixtures::addAlias(QStringLiteral("JUNK"), junk.fileName(), true);
    for (const QString& alias : {QStringLiteral("GONE"), QStringLiteral("JUNK")}) {
        Query query;
        query.setDatabaseName(alias);
        query.sql().append(QStringLiteral("select 1"));
        QVERIFY(!query.open());
        QVERIFY2(query.errorString().contains(QLatin1String(".sqlite")),
                 qPrintable(query.errorString()));
    }
}

// After close, recordCount reads 0; clearing sql() lets the same object open a new statement, and
// the database name survives the close.
void TestDatabase::closeAndReopen()
{
    BUILD(QStringLiteral("sqlite"));
    Query query;
    query.setDatabaseName(b.database);
    query.sql().append(QStringLiteral("select NAME from customer where QTY = 12"));
    QVERIFY(query.open());
    QCOMPARE(query.recordCount(), 1);
    query.close();
    QCOMPARE(query.recordCount(), 0);
    query.sql().clear();
    query.sql().append(QStringLiteral("select NAME from customer"));
    QVERIFY(query.open());
    QCOMPARE(query.recordCount(), 3);
    QCOMPARE(query.databaseName(), b.database);
}

// Builds main() with a QCoreApplication only, so the suite runs without a display.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
