// SPDX-License-Identifier: MIT
#include "fillfixture.h"

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>

#include "core/inifile.h"
#include "core/settings.h"
#include "db/dbfwriter.h"
#include "workbook/xlapplication.h"

namespace filltest {

// m_dir is a member and so already exists when this body runs, which makes its path usable here.
// The variable is set for the whole process: it outlasts this fixture until the next Fixture sets
// it again, and child processes started with the system environment inherit it.
Fixture::Fixture()
{
    // Settings and aliases of the run live in the fixture's folder, never the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

namespace {

// Deletes any old file, creates table people with one column per Column, and inserts every record
// through one prepared statement with positional parameters. Value i of a record goes to column i,
// so each record needs at least columns.size() values; any extra values are ignored.
void writeSqlite(const QString& file, const std::vector<Column>& columns,
                 const std::vector<Record>& records)
{
    // Removing first matters because the SQLite and OdbcSqlite backends both write people.sqlite,
    // and CREATE TABLE would not replace a table already there.
    QFile::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    QStringList declared;
    for (const Column& c : columns) {
        // 'L' and any letter not listed fall to BOOLEAN. SQLite keeps these only as declared type
        // names; what lands in a row is decided by the bind calls below.
        const char* type = c.type == 'C'   ? "VARCHAR(30)"
                           : c.type == 'I' ? "INTEGER"
                           : c.type == 'F' ? "REAL"
                           : c.type == 'D' ? "DATE"
                           : c.type == 'T' ? "DATETIME"
                                           : "BOOLEAN";
        // Names are double-quoted so each is taken as an identifier as it stands, e.g. "NAME"
        // VARCHAR(30).
        declared << QStringLiteral("\"%1\" %2").arg(c.name, QLatin1String(type));
    }
    const QByteArray create =
        ("CREATE TABLE people (" + declared.join(QLatin1String(", ")) + ")").toUtf8();
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    // One placeholder per column: the five people columns give INSERT INTO people VALUES
    // (?,?,?,?,?).
    QStringList marks;
    for (size_t i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QByteArray insert =
        ("INSERT INTO people VALUES (" + marks.join(QLatin1Char(',')) + ")").toUtf8();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, insert.constData(), -1, &stmt, nullptr);
    for (const Record& record : records) {
        // The reset lets the one prepared statement run again for the next record. Every parameter
        // is bound again below, either as a value or as NULL, so nothing carries over from the
        // previous record.
        sqlite3_reset(stmt);
        for (size_t i = 0; i < columns.size(); ++i) {
            const QVariant& v = record[i];
            // SQLite numbers parameters from 1, so column i is parameter i + 1.
            const int at = int(i) + 1;
            // A default QVariant and a null one both become SQL NULL, e.g. the empty name and the
            // missing date of the fourth people record.
            if (!v.isValid() || v.isNull()) {
                sqlite3_bind_null(stmt, at);
                continue;
            }
            switch (columns[i].type) {
            case 'I':
            // Logical values go in as integers, so the 1 and 0 of peopleRecords() stay 1 and 0.
            case 'L': sqlite3_bind_int64(stmt, at, v.toLongLong()); break;
            case 'F': sqlite3_bind_double(stmt, at, v.toDouble()); break;
            case 'D': {
                // Dates are stored as ISO text, e.g. QDate(1999, 3, 5) as 1999-03-05.
                const QByteArray iso = v.toDate().toString(Qt::ISODate).toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, because iso is destroyed at the
                // end of this case, before sqlite3_step runs.
                sqlite3_bind_text(stmt, at, iso.constData(), -1, SQLITE_TRANSIENT);
                break;
            }
            case 'T': {
                const QByteArray iso =
                    v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                sqlite3_bind_text(stmt, at, iso.constData(), -1, SQLITE_TRANSIENT);
                break;
            }
            default: {
                // 'C' and any other letter go in as the UTF-8 text of the value.
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(stmt, at, text.constData(), -1, SQLITE_TRANSIENT);
                break;
            }
            }
        }
        sqlite3_step(stmt);
    }
    // The statement is finalized before the database is closed, because sqlite3_close refuses to
    // close while a prepared statement is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Writes a dBASE table through DbfWriter in a fixed order: fields are declared from the column
// letters, then the file is opened, every record is appended, and the file is closed. Any step the
// writer reports as failed ends the test process through qFatal, with the writer's own error text.
void writeDbase(const QString& file, const std::vector<Column>& columns,
                const std::vector<Record>& records)
{
    sw::db::DbfWriter writer;
    for (const Column& c : columns) {
        switch (c.type) {
        // Text fields are 30 characters wide, the same width as the VARCHAR(30) of the SQLite
        // table.
        case 'C': writer.addField(c.name, 'C', 30); break;
        // Integers become numeric fields 6 wide, room for values such as -4 or 31.
        case 'I': writer.addField(c.name, 'N', 6); break;
        case 'F': writer.addField(c.name, 'N', 12, 5); break;
        // 'D', 'L', 'T' and any other letter keep their own letter, with no size given.
        default: writer.addField(c.name, c.type); break;
        }
    }
    if (!writer.open(file))
        qFatal("%s", qPrintable(writer.errorString()));
    for (const Record& record : records) {
        // The record is copied so that logical values can be changed without touching the caller's
        // records.
        QVariantList values(record.begin(), record.end());
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].type == 'L' && values[i].isValid())
                values[i] = values[i].toBool();
        if (!writer.append(values))
            qFatal("%s", qPrintable(writer.errorString()));
    }
    if (!writer.close())
        qFatal("%s", qPrintable(writer.errorString()));
}

// The Paradox table is not written here but copied from data/PEOPLE.DB, which pxlib wrote once
// (tests/db/data/makeparadox.cpp), so it holds the people table only.
void writeParadox(const QString& file, const std::vector<Column>& columns,
                  const std::vector<Record>& records)
{
    // The check covers the column count, each column's name and letter in order, and the records
    // as a whole. Any other table therefore ends the run instead of quietly producing the people
    // table.
    const std::vector<Column> people = peopleColumns();
    bool same = columns.size() == people.size() && records == peopleRecords();
    for (size_t i = 0; same && i < columns.size(); ++i)
        same = columns[i].name == people[i].name && columns[i].type == people[i].type;
    if (!same)
        qFatal("data/PEOPLE.DB holds only peopleColumns() and peopleRecords()");
    // QFile::copy does not overwrite an existing file, so a file left from an earlier call is
    // removed first.
    QFile::remove(file);
    // SW_FILL_TEST_DATA is a string macro joined to the file name by literal concatenation.
    if (!QFile::copy(QStringLiteral(SW_FILL_TEST_DATA "/PEOPLE.DB"), file))
        qFatal("cannot copy data/PEOPLE.DB to %s", qPrintable(file));
}

}  // namespace

namespace {

// A CSV table as a spreadsheet program exports one: text quoted, nulls empty.
void writeCsv(const QString& file, const std::vector<Column>& columns,
              const std::vector<Record>& records)
{
    // The header holds the column names unquoted. Each record gives one line whose fields follow
    // the column letters, and every line ends with CR LF, the last one too.
    QStringList lines;
    QStringList header;
    for (const Column& c : columns)
        header << c.name;
    lines << header.join(QLatin1Char(','));
    for (const Record& record : records) {
        QStringList fields;
        for (size_t i = 0; i < columns.size(); ++i) {
            const QVariant& v = record[i];
            if (!v.isValid() || v.isNull()) {
                fields << QString();
                continue;
            }
            switch (columns[i].type) {
            case 'C':
                // Inner double quotes are doubled: Bob "the" Builder is written as "Bob ""the""
                // Builder".
                fields << QLatin1Char('"') + v.toString().replace(QLatin1Char('"'), "\"\"") +
                              QLatin1Char('"');
                break;
            // At most 15 significant digits and no trailing zeros: 1234.5, 3.14159 and -7.0 come
            // out as 1234.5, 3.14159 and -7.
            case 'F': fields << QString::number(v.toDouble(), 'g', 15); break;
            case 'D': fields << v.toDate().toString(Qt::ISODate); break;
            case 'L':
                // A nonzero value gives true and zero gives false.
                fields << (v.toInt() ? QStringLiteral("true") : QStringLiteral("false"));
                break;
            // Integers and date-times land here and are written in whatever text form QVariant
            // gives them.
            default: fields << v.toString(); break;
            }
        }
        lines << fields.join(QLatin1Char(','));
    }
    QFile out(file);
    // The whole table is written in one call; a failed open or a failed write ends the run.
    if (!out.open(QIODevice::WriteOnly) || out.write(lines.join("\r\n").toUtf8() + "\r\n") < 0)
        qFatal("cannot write %s", qPrintable(file));
}

}  // namespace

// Writes the table for the chosen backend and records where the generation will find it in
// m_databasePath and m_tableName, which writeDefinition copies into REPORT/Path and REPORT/DB. A
// definition written before this call gets empty values for them. File backends use the fixture
// folder with a trailing slash as the path and the file name as the table; SQLite and ODBC use an
// alias name as the path and people as the table.
void Fixture::writeTable(Backend backend, const std::vector<Column>& columns,
                         const std::vector<Record>& records)
{
    switch (backend) {
    case Backend::SQLite: {
        // The alias repdb, in the file named by sw::aliasFilePath(), points at the SQLite file
        // with DRIVER=SQLITE; the definition names only the alias.
        const QString file = path(QStringLiteral("people.sqlite"));
        writeSqlite(file, columns, records);
        sw::IniFile aliases(sw::aliasFilePath());
        if (!aliases.writeString(QStringLiteral("repdb"), QStringLiteral("PATH"), file) ||
            !aliases.writeString(QStringLiteral("repdb"), QStringLiteral("DRIVER"),
                                 QStringLiteral("SQLITE")))
            qFatal("cannot write the alias file");
        m_databasePath = QStringLiteral("repdb");
        m_tableName = QStringLiteral("people");
        break;
    }
    // The same SQLite file is read here through ODBC. A private odbc.ini defines the data source
    // swpeople with its SQLite3 driver and its database file, and the alias odbcdb reaches that
    // source through DRIVER=ODBC and DSN=swpeople.
    case Backend::OdbcSqlite: {
        const QString file = path(QStringLiteral("people.sqlite"));
        writeSqlite(file, columns, records);
        // StepAPI: the driver steps the statement a row at a time instead of reading it whole.
        const QString odbcIni = path(QStringLiteral("odbc.ini"));
        QFile ini(odbcIni);
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write(QStringLiteral("[swpeople]\nDriver=SQLite3\nDatabase=%1\n"
                                     "StepAPI=1\n")
                          .arg(file)
                          .toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(odbcIni));
        // ODBCINI is set for the whole process, so it is already in place when the generation
        // later opens the data source.
        qputenv("ODBCINI", QFile::encodeName(odbcIni));
        sw::IniFile aliases(sw::aliasFilePath());
        if (!aliases.writeString(QStringLiteral("odbcdb"), QStringLiteral("DRIVER"),
                                 QStringLiteral("ODBC")) ||
            !aliases.writeString(QStringLiteral("odbcdb"), QStringLiteral("DSN"),
                                 QStringLiteral("swpeople")))
            qFatal("cannot write the alias file");
        m_databasePath = QStringLiteral("odbcdb");
        m_tableName = QStringLiteral("people");
        break;
    }
    case Backend::Csv:
        writeCsv(path(QStringLiteral("people.csv")), columns, records);
        // The path is the folder with a slash at the end, e.g. /tmp/abc/, and the table is
        // people.csv.
        m_databasePath = m_dir.path() + QLatin1Char('/');
        m_tableName = QStringLiteral("people.csv");
        break;
    case Backend::DBase:
        writeDbase(path(QStringLiteral("people.dbf")), columns, records);
        m_databasePath = m_dir.path() + QLatin1Char('/');
        m_tableName = QStringLiteral("people.dbf");
        break;
    case Backend::Paradox:
        // The upper-case name is the same as that of the file copied from data/PEOPLE.DB.
        writeParadox(path(QStringLiteral("PEOPLE.DB")), columns, records);
        m_databasePath = m_dir.path() + QLatin1Char('/');
        m_tableName = QStringLiteral("PEOPLE.DB");
        break;
    }
}

// Creates the template workbook through the workbook application, lays out its sheets in the order
// of sheetNames, writes the cells into sheet REPORT and saves the workbook as fileName in the
// fixture folder. sheetNames must hold at least one name, and REPORT must be among them, because
// both last() and the REPORT lookup depend on it.
void Fixture::writeTemplate(const QString& fileName, const std::vector<TemplateCell>& cells,
                            const QStringList& sheetNames)
{
    auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
    sw::xl::Workbook* book = excel->addWorkbook();
    // Copies go before the sheet copied: build the list from its end.
    book->sheet(1)->setName(sheetNames.last());
    // With {A, B, C}, sheet 1 is first named C. A copy placed before it is named B and becomes
    // sheet 1, and a copy of that is named A, giving the order A, B, C.
    for (qsizetype i = sheetNames.size() - 2; i >= 0; --i) {
        sw::xl::Worksheet* added = book->sheet(1)->copy(book->sheet(1));
        added->setName(sheetNames.at(i));
    }
    // The cells are written only after every copy exists, so only REPORT gets them and the other
    // sheets stay empty.
    sw::xl::Worksheet* report = book->sheet(QStringLiteral("REPORT"));
    for (const TemplateCell& cell : cells)
        report->setCell(cell.row, cell.column, cell.text);
    book->saveAs(path(fileName));
    excel->quit();
}

// Builds a definition from four defaults: the report name People, the Path and DB left by the last
// writeTable, and the template people.xls in the fixture folder. Entries in keys replace defaults
// of the same name or add new keys, and an empty value is written as given. Returns the full path
// of the written file.
QString Fixture::writeDefinition(const QString& fileName, const std::map<QString, QString>& keys)
{
    std::map<QString, QString> all = {
        {QStringLiteral("REPORT/Name"), QStringLiteral("People")},
        {QStringLiteral("REPORT/Path"), m_databasePath},
        {QStringLiteral("REPORT/DB"), m_tableName},
        {QStringLiteral("REPORT/Excel"), path(QStringLiteral("people.xls"))},
    };
    // operator[] overwrites a default that has the same key, e.g. REPORT/Excel, and adds any other
    // key.
    for (const auto& [key, value] : keys)
        all[key] = value;
    const QString file = path(fileName);
    sw::IniFile definition(file);
    // std::map keeps its keys sorted, so entries are written in key order rather than in the order
    // given.
    for (const auto& [key, value] : all) {
        // The section is the text before the first slash and the name is everything after it:
        // FormSize/ROW gives section FormSize and name ROW.
        const QString section = key.section(QLatin1Char('/'), 0, 0);
        const QString name = key.section(QLatin1Char('/'), 1);
        if (!definition.writeString(section, name, value))
            qFatal("cannot write %s", qPrintable(file));
    }
    return file;
}

// The order matters. The table comes first because writeDefinition reads the Path and DB that
// writeTable left, and the template is saved as people.xls, the default REPORT/Excel.
QString Fixture::peopleReport(const std::vector<TemplateCell>& cells,
                              const std::map<QString, QString>& keys, const QStringList& sheetNames,
                              Backend backend)
{
    writeTable(backend, peopleColumns(), peopleRecords());
    writeTemplate(QStringLiteral("people.xls"), cells, sheetNames);
    return writeDefinition(QStringLiteral("people.pr"), keys);
}

void Fixture::setShowFlag(bool show)
{
    // The flag goes under section EXCEL, key Show, of the settings file found through the
    // fixture's XDG_CONFIG_HOME.
    sw::IniFile settings(sw::settingsFilePath());
    if (!settings.writeBool(QStringLiteral("EXCEL"), QStringLiteral("Show"), show))
        qFatal("cannot write the settings file");
}

std::vector<Column> peopleColumns()
{
    // Five columns in record order; MEMBER is the only logical column, marked 'L'.
    return {{QStringLiteral("NAME"), 'C'},
            {QStringLiteral("AGE"), 'I'},
            {QStringLiteral("SALARY"), 'F'},
            {QStringLiteral("BORN"), 'D'},
            {QStringLiteral("MEMBER"), 'L'}};
}

std::vector<Record> peopleRecords()
{
    // Values follow the order of peopleColumns(). The records cover a name with double quotes, a
    // negative and a zero age, a fourth record with a null name and no date, and the leap day of
    // 2024.
    return {
        {QStringLiteral("Ann"), 31, 1234.5, QDate(1999, 3, 5), 1},
        {QStringLiteral("Bob \"the\" Builder"), -4, 0.25, QDate(2001, 12, 31), 0},
        {QStringLiteral("Cid"), 0, -7.0, QDate(1970, 1, 1), 1},
        {QString(), 55, 100.0, QVariant(), 0},
        {QStringLiteral("Eve"), 12, 3.14159, QDate(2024, 2, 29), 1},
    };
}

// Opens the workbook, reads rows 1..rows and columns 1..columns of the named sheet row by row, and
// quits the application before returning. Cells are counted from 1: a cell at row 2, column 4
// showing 05.03.99 gives "2,4=05.03.99", and empty cells give no entry.
QStringList sheetTexts(const QString& workbookPath, const QString& sheetName, int rows, int columns)
{
    auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application"));
    sw::xl::Workbook* book = excel->openWorkbook(workbookPath);
    sw::xl::Worksheet* sheet = book->sheet(sheetName);
    QStringList texts;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            const QString text = sheet->cell(r, c);
            if (!text.isEmpty())
                texts << QStringLiteral("%1,%2=%3").arg(r).arg(c).arg(text);
        }
    excel->quit();
    return texts;
}

}  // namespace filltest
