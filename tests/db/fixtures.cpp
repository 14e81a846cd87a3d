// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "db/dbfwriter.h"

namespace fixtures {

namespace {

// Shared by the dBASE and Visual FoxPro writers so both tables hold the same fourth name.
const QString kUmlaut = QStringLiteral("\u00C4rger");

// Stores the text in *error and returns false, so a caller can end with return failWith(...);
// error must not be null.
bool failWith(QString* error, const QString& text)
{
    *error = text;
    return false;
}

}  // namespace

// Appends a [name] section with PATH to sw_alias.ini in XDG_CONFIG_HOME, plus DRIVER=SQLITE when
// sqlite is true; the folder is created first, and when the file cannot be opened nothing is
// written and nothing is reported, so the caller must have set XDG_CONFIG_HOME.
void addAlias(const QString& name, const QString& path, bool sqlite)
{
    const QString configDir = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(configDir);
    QFile file(configDir + QStringLiteral("/sw_alias.ini"));
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QString text = QStringLiteral("[%1]\nPATH=%2\n").arg(name, path);
    if (sqlite)
        text += QStringLiteral("DRIVER=SQLITE\n");
    file.write(text.toUtf8());
}

// Days since 30 December 1899, so 1 January 1900 gives 2 and an earlier date gives a negative
// count.
double dayCount(const QDate& date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

double dayCount(const QDateTime& when)
{
    // The time of day is added as a fraction: 04:05:06 is 14706000 ms, so about 0.1702 is added.
    return dayCount(when.date()) + when.time().msecsSinceStartOfDay() / 86400000.0;
}

bool makeDbase3(const QString& dir, Backend* backend, QString* error)
{
    QDir().mkpath(dir);
    // Fields are added before open; the Nut record passes only its name with every other value
    // default-constructed, and Gone, the third record, is the one appended with the extra true
    // argument.
    sw::db::DbfWriter w(sw::db::DbfWriter::Format::DBase3, 1252);
    w.addField(QStringLiteral("NAME"), 'C', 20);
    w.addField(QStringLiteral("QTY"), 'N', 6);
    w.addField(QStringLiteral("PRICE"), 'N', 12, 2);
    w.addField(QStringLiteral("SOLD"), 'D');
    w.addField(QStringLiteral("OK"), 'L');
    w.addField(QStringLiteral("NOTE"), 'M');
    // Upper-case file name: users still write customer.dbf.
    const bool ok =
        w.open(dir + QStringLiteral("/CUSTOMER.DBF")) &&
        w.append({QStringLiteral("Bolt"), 12, 3.5, QDate(1999, 1, 2), true, {}}) &&
        w.append({QStringLiteral("Nut"), {}, {}, {}, {}, {}}) &&
        w.append({QStringLiteral("Gone"), 1, 1.0, QDate(2001, 1, 1), false, {}}, true) &&
        w.append({kUmlaut, -7, 1234567.25, QDate(2000, 2, 29), false, {}}) && w.close();
    // The && chain stops at the first call that returns false, and w.errorString() is passed on as
    // the error.
    if (!ok)
        return failWith(error, w.errorString());
    // The alias points at the folder; the table name customer.dbf differs from the file
    // CUSTOMER.DBF only in case.
    addAlias(QStringLiteral("DBASE3"), dir);
    backend->database = QStringLiteral("DBASE3");
    backend->table = QStringLiteral("customer.dbf");
    backend->fileName = QStringLiteral("CUSTOMER.DBF");
    backend->extras = {{QStringLiteral("OK"), 5, QStringLiteral("True"), 1, true},
                       {QStringLiteral("NOTE"), 16, QString(), 0, false}};
    return true;
}

bool makeVisualFoxPro(const QString& dir, Backend* backend, QString* error)
{
    QDir().mkpath(dir);
    // Visual FoxPro adds double, integer, currency and datetime fields, types B, I, Y and T, to
    // the dBASE set.
    sw::db::DbfWriter w(sw::db::DbfWriter::Format::VisualFoxPro, 1252);
    w.addField(QStringLiteral("NAME"), 'C', 20);
    w.addField(QStringLiteral("QTY"), 'N', 9);
    w.addField(QStringLiteral("PRICE"), 'B');
    w.addField(QStringLiteral("SOLD"), 'D');
    w.addField(QStringLiteral("COUNT"), 'I');
    w.addField(QStringLiteral("COST"), 'Y');
    w.addField(QStringLiteral("STAMP"), 'T');
    w.addField(QStringLiteral("OK"), 'L');
    w.addField(QStringLiteral("NOTE"), 'M');
    const QDateTime stamp(QDate(2001, 2, 3), QTime(4, 5, 6));
    const bool ok =
        w.open(dir + QStringLiteral("/customer.dbf")) &&
        w.append(
            {QStringLiteral("Bolt"), 12, 3.5, QDate(1999, 1, 2), 40000, 1.25, stamp, true, {}}) &&
        w.append({QStringLiteral("Nut"), {}, {}, {}, {}, {}, {}, {}, {}}) &&
        w.append({QStringLiteral("Gone"), 1, 1.0, QDate(2001, 1, 1), 1, 1, stamp, false, {}},
                 true) &&
        w.append({kUmlaut, -7, 1234567.25, QDate(2000, 2, 29), -5, 2, stamp, false, {}}) &&
        w.close();
    if (!ok)
        return failWith(error, w.errorString());
    addAlias(QStringLiteral("FOX"), dir);
    backend->database = QStringLiteral("FOX");
    // The table is named without extension and in upper case, while the file is customer.dbf.
    backend->table = QStringLiteral("CUSTOMER");
    backend->fileName = QStringLiteral("customer.dbf");
    // Visual FoxPro's B, I and Y fields have no blank state: record 2 reads 0 there.
    backend->extras = {
        {QStringLiteral("COST"), 7, QStringLiteral("1.25"), 1.25, true, false},
        {QStringLiteral("STAMP"), 11, QStringLiteral("2001-02-03 04:05:06"), dayCount(stamp), true},
        {QStringLiteral("OK"), 5, QStringLiteral("True"), 1, true},
        {QStringLiteral("NOTE"), 16, QString(), 0, false}};
    return true;
}

// Paradox tables are not written here but copied from data/, where pxlib wrote them once
// (data/makeparadox.cpp): the reader is checked against files it did not make.
namespace {
// The target is removed first because QFile::copy does not overwrite an existing file; a copy that
// still fails reports both paths.
bool copyParadox(const QString& name, const QString& path, QString* error)
{
    const QString source = QStringLiteral(SW_DB_TEST_DATA "/") + name;
    QFile::remove(path);
    if (!QFile::copy(source, path))
        return failWith(error, QStringLiteral("cannot copy %1 to %2").arg(source, path));
    return true;
}
}  // namespace

bool makeParadox(const QString& dir, Backend* backend, QString* error)
{
    QDir().mkpath(dir);
    if (!copyParadox(QStringLiteral("customer.db"), dir + QStringLiteral("/customer.db"), error))
        return false;
    addAlias(QStringLiteral("PARADOX"), dir);
    backend->database = QStringLiteral("PARADOX");
    // Mixed-case Customer.DB against the file's customer.db.
    backend->table = QStringLiteral("Customer.DB");
    backend->fileName = QStringLiteral("customer.db");
    // AT's 12.5 / 24 is 12:30 as a fraction of a day, about 0.5208.
    backend->extras = {{QStringLiteral("SMALL"), 2, QStringLiteral("-3"), -3, true},
                       {QStringLiteral("COST"), 7, QStringLiteral("1.25"), 1.25, true},
                       {QStringLiteral("STAMP"), 11, QStringLiteral("2001-02-03 04:05:06"),
                        dayCount(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))), true},
                       {QStringLiteral("AT"), 10, QStringLiteral("12:30:00"), 12.5 / 24, true},
                       {QStringLiteral("OK"), 5, QStringLiteral("True"), 1, true},
                       {QStringLiteral("NOTE"), 16, QString(), 0, false},
                       {QStringLiteral("AMOUNT"), 8, QStringLiteral("10.5"), 10.5, true}};
    return true;
}

bool makeSqlite(const QString& dir, Backend* backend, QString* error)
{
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/shop.sqlite");
    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it is missing.
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return failWith(error, QStringLiteral("cannot create %1").arg(path));
    // One script for a single sqlite3_exec: three customer rows, the Nut row setting only NAME so
    // every other column is NULL, plus an orders table and a view so the database holds more than
    // one object; the view big keeps rows with QTY over 10, here only Bolt.
    const char* sql =
        "CREATE TABLE customer (NAME VARCHAR(20), QTY INTEGER, PRICE REAL, SOLD DATE, SMALL "
        "SMALLINT,"
        " COST MONEY, AMOUNT NUMERIC(10,2), STAMP DATETIME, AT TIME, OK BOOLEAN, DATA BLOB,"
        " TOTAL DECIMAL(12,2));"
        "INSERT INTO customer VALUES ('Bolt', 12, 3.5, '1999-01-02', -3, 1.25, 10.5, "
        "2451943.670208333,"
        " '12:30:00', 1, x'0102', 99.95);"
        "INSERT INTO customer (NAME) VALUES ('Nut');"
        "INSERT INTO customer VALUES ('\xC3\x84rger', -7, 1234567.25, '2000-02-29', -3, 2, 3, "
        "'2000-02-29 10:00', '01:00', 0, x'03', 7);"
        "CREATE TABLE orders (id INTEGER);"
        "CREATE VIEW big AS SELECT * FROM customer WHERE QTY > 10;";
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // The handle is closed before rc is checked, so both paths close it; message is copied into a
    // QString before sqlite3_free releases it.
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message);
        sqlite3_free(message);
        return failWith(error, text);
    }
    // This alias points at the database file itself rather than its folder and carries
    // DRIVER=SQLITE; backend->database is the lower-case shop while the alias is written as SHOP.
    addAlias(QStringLiteral("SHOP"), path, true);
    backend->database = QStringLiteral("shop");
    backend->table = QStringLiteral("customer");
    backend->fileName = QStringLiteral("customer");
    backend->extras = {{QStringLiteral("SMALL"), 2, QStringLiteral("-3"), -3, true},
                       {QStringLiteral("COST"), 7, QStringLiteral("1.25"), 1.25, true},
                       {QStringLiteral("AMOUNT"), 6, QStringLiteral("10.5"), 10.5, true},
                       {QStringLiteral("STAMP"), 11, QStringLiteral("2001-02-03 04:05:06"),
                        dayCount(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))), true},
                       {QStringLiteral("AT"), 10, QStringLiteral("12:30:00"), 12.5 / 24, true},
                       {QStringLiteral("OK"), 5, QStringLiteral("True"), 1, true},
                       {QStringLiteral("DATA"), 15, QStringLiteral("\x01\x02"), 0, true},
                       {QStringLiteral("TOTAL"), 6, QStringLiteral("99.95"), 99.95, true}};
    return true;
}

bool makeCsv(const QString& dir, Backend* backend, QString* error)
{
    QDir().mkpath(dir);
    // Written by hand, in Windows-1252 (0xC4 is the A with umlaut) with CRLF line ends, a quoted
    // field with a doubled quote and a line break, and the empty fields of the null record.
    const QByteArray text =
        "NAME;QTY;PRICE;SOLD;OK;NOTE\r\n"
        "Bolt;12;3.5;1999-01-02;true;\"say \"\"hi\"\"\"\r\n"
        "Nut;;;;;\r\n"
        "\xC4rger;-7;1234567.25;2000-02-29;false;\"two\r\nlines\"";
    // The file ends straight after the last record's closing quote, with no final line break.
    const QString path = dir + QStringLiteral("/customer.csv");
    QFile file(path);
    // The write is checked by byte count, so a short write also fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return failWith(error, QStringLiteral("cannot write %1").arg(path));
    addAlias(QStringLiteral("CSVDATA"), dir);
    backend->database = QStringLiteral("CSVDATA");
    backend->table = QStringLiteral("customer");
    backend->fileName = QStringLiteral("customer.csv");
    // The NOTE expectation is the unquoted value, with each doubled quote reduced to one.
    backend->extras = {{QStringLiteral("OK"), 5, QStringLiteral("True"), 1, true},
                       {QStringLiteral("NOTE"), 1, QStringLiteral("say \"hi\""), 0, true, false}};
    return true;
}

// Runs a Python script using the dbf module to write pycust.dbf with a writer other than
// DbfWriter; flavour becomes the script's dbf_type, and "vfp" picks the Visual FoxPro layout;
// *skip is set only on the failed-start and missing-module paths, so the caller must initialise
// it.
bool makePythonDbf(const QString& dir, const QString& flavour, Backend* backend, QString* error,
                   bool* skip)
{
    QDir().mkpath(dir);
    const bool fox = flavour == QLatin1String("vfp");
    // Exit status 77 reports a missing dbf module; both layouts append four records and mark the
    // third, Gone, deleted.
    const QString script = QStringLiteral(R"(
import sys, datetime
try:
    import dbf
except ImportError:
    sys.exit(77)
fox = sys.argv[2] == 'vfp'
layout = 'NAME C(20); QTY N(6,0); PRICE N(12,2); SOLD D; OK L; NOTE M'
if fox:
    layout = 'NAME C(20); QTY N(6,0) NULL; PRICE N(12,2) NULL; SOLD D NULL; STAMP T NULL; OK L NULL; NOTE M NULL'
t = dbf.Table(sys.argv[1], layout, dbf_type=sys.argv[2], codepage='cp1252')
t.open(dbf.READ_WRITE)
stamp = datetime.datetime(2001, 2, 3, 4, 5, 6)
if fox:
    t.append(('Bolt', 12, 3.5, datetime.date(1999, 1, 2), stamp, True, 'a memo'))
    t.append(('Nut', None, None, None, None, None, None))
    t.append(('Gone', 1, 1.0, datetime.date(2001, 1, 1), stamp, False, None))
    t.append(('\u00c4rger', -7, 1234567.25, datetime.date(2000, 2, 29), stamp, False, None))
else:
    t.append(('Bolt', 12, 3.5, datetime.date(1999, 1, 2), True, 'a memo'))
    t.append(('Nut', None, None, None, None, None))
    t.append(('Gone', 1, 1.0, datetime.date(2001, 1, 1), False, ''))
    t.append(('\u00c4rger', -7, 1234567.25, datetime.date(2000, 2, 29), False, ''))
dbf.delete(t[2])
t.close()
)");
    QProcess python;
    python.start(QStringLiteral(SW_DEBIAN_PYTHON),
                 {QStringLiteral("-c"), script, dir + QStringLiteral("/pycust.dbf"), flavour});
    // Waits up to 60 seconds; a timeout, a crash or a failed start is an error, and only a failed
    // start counts as a reason to skip.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit) {
        *skip = python.error() == QProcess::FailedToStart;
        return failWith(error,
                        QStringLiteral("cannot run %1").arg(QStringLiteral(SW_DEBIAN_PYTHON)));
    }
    // The script's own 77 means the module is missing, which is a skip rather than a failure.
    if (python.exitCode() == 77) {
        *skip = true;
        return failWith(error, QStringLiteral("python3-dbf is not installed"));
    }
    // Any other nonzero status fails with the script's standard error as the reason.
    if (python.exitCode() != 0)
        return failWith(error, QString::fromLocal8Bit(python.readAllStandardError()));
    // The memo file is never needed.
    QFile::remove(dir + QStringLiteral("/pycust.dbt"));
    // Both memo suffixes are removed, since dBASE III memos go to .dbt and Visual FoxPro memos to
    // .fpt.
    QFile::remove(dir + QStringLiteral("/pycust.fpt"));
    const QString alias = fox ? QStringLiteral("PYFOX") : QStringLiteral("PYDB3");
    addAlias(alias, dir);
    backend->database = alias;
    // The table is given in quotes and in another case, PyCust.dbf against the file pycust.dbf.
    backend->table = QStringLiteral("\"PyCust.dbf\"");
    backend->fileName = QStringLiteral("pycust.dbf");
    backend->extras = {{QStringLiteral("OK"), 5, QStringLiteral("True"), 1, true},
                       {QStringLiteral("NOTE"), 16, QString(), 0, false}};
    if (fox) {
        // Only the vfp layout has a STAMP column, so its expectation is put first in the list.
        backend->extras.insert(0,
                               {QStringLiteral("STAMP"), 11, QStringLiteral("2001-02-03 04:05:06"),
                                dayCount(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))), true});
    }
    return true;
}

bool writeSmallParadox(const QString& path, int records, QString* error)
{
    // Only the 3- and 500-record tables exist in data/, so any other count is refused before
    // copying.
    if (records != 3 && records != 500)
        return failWith(error,
                        QStringLiteral("data/ holds small Paradox tables of 3 and 500 records"));
    // For 3 records the source is small3.db, for 500 small500.db.
    return copyParadox(QStringLiteral("small%1.db").arg(records), path, error);
}

}  // namespace fixtures
