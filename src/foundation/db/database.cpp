// SPDX-License-Identifier: MIT
// The public face of the data access layer. The engines behind it: sqliteengine.cpp (directories
// of table files, whose kinds tablekind_p.h lists, and SQLite files) and the server kinds of
// serverkind_p.h; a query's records come from a ResultSource (resultsource_p.h) whichever engine
// ran it.
#include "db/database.h"

#include <cmath>

#include "db/aliases_p.h"
#include "db/resultsource_p.h"
#include "db/serverkind_p.h"
#include "db/sqliteengine_p.h"
#include "db/sqlnames_p.h"
#include "db/tablekind_p.h"

namespace sw::db {

namespace {

// Date, DateTime and Time columns get the day-count conversions below. Every other type reads its
// numbers as they are.
bool isDateType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::DateTime || t == FieldType::Time;
}

// Day count of a number held in a date column: a Julian day number (as SQLite's julianday()
// gives), Unix seconds, or already a day count from 30 December 1899.
double dayCountOfNumber(double v)
{
    // Numbers from one million up to ten million are taken as Julian day numbers and moved so that
    // day zero lands on 0. The extra 0.5 shifts the noon start of a Julian day to midnight.
    if (v >= 1e6 && v < 1e7)
        return v - (double(dates::kJulianDayOfDayZero) - 0.5);
    // Ten million and above are Unix seconds: 1e9 gives 1e9 / 86400 = 11574.07, plus 25569 makes
    // day 37143.07.
    if (v >= 1e7)
        return v / 86400.0 + 25569.0;  // 1 January 1970 is day 25569
    // Anything below one million, negatives included, is kept as a day count.
    return v;
}

// The whole part picks the day and the fraction becomes milliseconds of that day: 1.5 gives day 1
// at 43200000 ms.
QString isoOfDayCount(double days, FieldType type)
{
    const double whole = std::floor(days);
    qint64 msecs = qint64(std::llround((days - whole) * 86400000.0));
    qint64 day = qint64(whole);
    // Traced: -1.25 floors to -2 with 0.75 of a day, but this branch takes day -1 and 0.25 of a
    // day (21600000 ms), so the time counts forward from the day the value rounds toward.
    if (days < 0 && msecs) {  // negative day counts carry their time as a positive fraction
        day = qint64(std::ceil(days));
        msecs = qint64(std::llround((day - days) * 86400000.0));
    }
    // Rounding can push the fraction up to a full day (0.9999999999 rounds to 86400000 ms); that
    // becomes midnight of the next day.
    if (msecs >= 86400000) {
        ++day;
        msecs -= 86400000;
    }
    std::string text;
    // Date writes only the date and Time only the time; DateTime writes both, joined by a space.
    if (type != FieldType::Time)
        dates::appendIsoDate(day + dates::kJulianDayOfDayZero, text);
    if (type == FieldType::DateTime)
        text.push_back(' ');
    if (type != FieldType::Date)
        dates::appendIsoTime(msecs, text);
    return QString::fromStdString(text);
}

}  // namespace

// The state a Query shares with its Fields: each Field keeps a pointer to this object and a column
// index, and reads the current record through cell() at call time. A Field therefore sees whatever
// record the query is on now.
class QueryPrivate {
public:
    QString databaseName;
    QStringList sql;
    QString error;
    int recordLimit = -1;
    std::function<void()> whileRunning;
    SqliteEngine engine;
    // The open query's records; null while the query is closed or after its statement failed.
    std::unique_ptr<ResultSource> result;

    // Error and result are cleared first, so a failed open leaves the query inactive with only the
    // new message. Aliases of a server kind go to that kind; all others go to the SQLite engine,
    // which alone gets the whileRunning callback.
    bool run()
    {
        error.clear();
        result.reset();
        const QString statement = sql.join(QLatin1Char('\n'));
        const ServerKind* server = serverKindOf(databaseName);
        std::unique_ptr<ResultSource> opened =
            server ? server->openQuery(databaseName, statement, recordLimit, &error)
                   : engine.run(databaseName, statement, recordLimit, whileRunning, &error);
        if (!opened)
            return false;
        result = std::move(opened);
        // An open that succeeded can still carry a message the source already reports.
        takeWalkError();
        return true;
    }
    // A walk that ended early says why in errorString().
    void takeWalkError()
    {
        // An empty source error leaves any earlier message in place.
        if (result && !result->errorString().isEmpty())
            error = result->errorString();
    }
    const QList<ColumnInfo>& columns() const
    {
        // A static empty list lets the method return a reference even when no query is open.
        static const QList<ColumnInfo> none;
        return result ? result->columns() : none;
    }
    FieldType type(int column) const
    {
        const QList<ColumnInfo>& all = columns();
        // A column outside the result gives Unknown.
        return column >= 0 && column < all.size() ? all.at(column).type : FieldType::Unknown;
    }
    const ResultCell* cell(int column) const { return result ? result->cell(column) : nullptr; }
    // This needs an open result; callers reach it only after cell() returned a cell.
    QString text(const ResultCell& c) const { return result->text(c); }
};

// ---------------------------------------------------------------------------------------------
// Field

QString Field::fieldName() const
{
    // A Field not tied to a query gives an empty name, and QList::value gives a default ColumnInfo
    // for a column out of range.
    return m_query ? m_query->columns().value(m_column).name : QString();
}

FieldType Field::dataType() const
{
    return m_query ? m_query->type(m_column) : FieldType::Unknown;
}

bool Field::isNull() const
{
    // No cell (no query, closed query, or none from the source) counts as null.
    const ResultCell* c = m_query ? m_query->cell(m_column) : nullptr;
    return !c || c->kind == ResultCell::Null;
}

QString Field::asString() const
{
    const ResultCell* c = m_query ? m_query->cell(m_column) : nullptr;
    if (!c)
        return {};
    const FieldType type = dataType();
    switch (c->kind) {
    case ResultCell::Null: return {};
    // In a Boolean column any nonzero integer prints as True. In a date column the number becomes
    // ISO text through the day-count rules above.
    case ResultCell::Integer:
        if (type == FieldType::Boolean)
            return c->i ? QStringLiteral("True") : QStringLiteral("False");
        if (isDateType(type))
            return isoOfDayCount(dayCountOfNumber(double(c->i)), type);
        return QString::number(c->i);
    case ResultCell::Float:
        if (isDateType(type))
            return isoOfDayCount(dayCountOfNumber(c->d), type);
        // The 15 significant digits keep what a double holds reliably.
        return QString::number(c->d, 'g', 15);
    case ResultCell::Text:
    case ResultCell::Blob: return m_query->text(*c);
    }
    return {};
}

double Field::asFloat() const
{
    const ResultCell* c = m_query ? m_query->cell(m_column) : nullptr;
    if (!c)
        return 0;
    const bool dateType = isDateType(dataType());
    switch (c->kind) {
    case ResultCell::Null:
    case ResultCell::Blob: return 0;
    // Date columns give day counts, so Unix seconds and Julian days come out on the same scale as
    // stored day counts.
    case ResultCell::Integer: return dateType ? dayCountOfNumber(double(c->i)) : double(c->i);
    case ResultCell::Float: return dateType ? dayCountOfNumber(c->d) : c->d;
    case ResultCell::Text: {
        const QString text = m_query->text(*c);
        double days = 0;
        // ISO date text is tried first, whatever the column type. Other text is trimmed and read
        // as a number, and text that is neither gives 0.
        if (dates::parseIso(text, &days))
            return days;
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? (dateType ? dayCountOfNumber(v) : v) : 0;
    }
    }
    return 0;
}

qint64 Field::asInteger() const
{
    const ResultCell* c = m_query ? m_query->cell(m_column) : nullptr;
    if (!c)
        return 0;
    // Integer and text cells skip the float path only outside date columns.
    if (c->kind == ResultCell::Integer && !isDateType(dataType()))
        return c->i;
    if (c->kind == ResultCell::Text && !isDateType(dataType())) {
        const QString text = m_query->text(*c).trimmed();
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (ok)
            return v;
    }
    const double v = asFloat();
    // Date values truncate toward zero: 45000.75 gives 45000 and -1.25 gives -1. Other values
    // round half away from zero (2.5 gives 3), and NaN or infinity give 0.
    if (isDateType(dataType()))
        return qint64(std::trunc(v));
    return std::isfinite(v) ? qint64(std::llround(v)) : 0;
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query() : d(std::make_unique<QueryPrivate>()) {}
Query::~Query() = default;

void Query::setDatabaseName(const QString& name)
{
    d->databaseName = name;
}

QString Query::databaseName() const
{
    return d->databaseName;
}

QStringList& Query::sql()
{
    return d->sql;
}

bool Query::open()
{
    return d->run();
}

void Query::close()
{
    // Closed from inside open() (a window closing while the statement runs): open() ends it.
    if (d->engine.isRunning())
        d->engine.stop();
    else
        d->result.reset();
}

// The limit and the callback below are read only at the next open().
void Query::setRecordLimit(int limit)
{
    d->recordLimit = limit;
}

void Query::setWhileRunning(std::function<void()> callback)
{
    d->whileRunning = std::move(callback);
}

// This reaches only the SQLite engine. A query opened through a server kind is not stopped by it.
void Query::stop()
{
    d->engine.stop();
}

bool Query::active() const
{
    return d->result != nullptr;
}

int Query::recordCount() const
{
    return d->result ? d->result->recordCount() : 0;
}

void Query::first()
{
    if (d->result) {
        // After a step the source may report why its walk ended early. That message becomes the
        // query's error.
        d->result->first();
        d->takeWalkError();
    }
}

void Query::next()
{
    if (d->result) {
        d->result->next();
        d->takeWalkError();
    }
}

bool Query::eof() const
{
    // Without a result the query is always at its end, so loops on eof() run zero times.
    return !d->result || d->result->position() >= d->result->recordCount();
}

Field Query::fieldByName(const QString& name) const
{
    const QList<ColumnInfo>& columns = d->columns();
    for (int i = 0; i < columns.size(); ++i) {
        // Names match without regard to case and the first match wins. No match gives a default
        // Field, whose readers return empty or 0.
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return Field(d.get(), i);
    }
    return {};
}

int Query::fieldCount() const
{
    return int(d->columns().size());
}

Field Query::field(int index) const
{
    if (index < 0 || index >= d->columns().size())
        return {};
    return Field(d.get(), index);
}

QString Query::errorString() const
{
    return d->error;
}

// ---------------------------------------------------------------------------------------------
// Table

class TablePrivate {
public:
    QString databaseName;
    QString tableName;
    bool active = false;
    QStringList fieldNames;
    QString error;
};

Table::Table() : d(std::make_unique<TablePrivate>()) {}
Table::~Table() = default;

void Table::setDatabaseName(const QString& name)
{
    d->databaseName = name;
}

QString Table::databaseName() const
{
    return d->databaseName;
}

void Table::setTableName(const QString& name)
{
    d->tableName = name;
}

QString Table::tableName() const
{
    return d->tableName;
}

// The state is reset before anything else, so deactivating or a failed activation leaves no field
// names and active false. The lookup order is server kind, then alias resolution, then SQLite
// file, then table file in a directory.
bool Table::setActive(bool active)
{
    d->active = false;
    d->fieldNames.clear();
    d->error.clear();
    if (!active)
        return true;
    if (const ServerKind* server = serverKindOf(d->databaseName)) {
        d->active = server->fieldNames(d->databaseName, d->tableName, &d->fieldNames, &d->error);
        return d->active;
    }
    DatabaseLocation location;
    QString message;
    if (!resolveDatabase(d->databaseName, &location, &message)) {
        d->error = message;
        return false;
    }
    if (location.kind == DatabaseLocation::SqliteFile) {
        d->active = sqliteFieldNames(location.path, d->tableName, &d->fieldNames, &d->error);
        return d->active;
    }
    // An empty path means no file in the directory holds that table.
    const QString path = TableDirectory(location.path).find(d->tableName);
    if (path.isEmpty()) {
        d->error = tableNotFound(d->tableName, location);
        return false;
    }
    // The reader is opened only for its column names and is released when the method returns.
    std::unique_ptr<TableReader> reader = openTableFile(path, &message);
    if (!reader) {
        d->error = message;
        return false;
    }
    for (const ColumnInfo& c : reader->columns())
        d->fieldNames.append(c.name);
    d->active = true;
    return true;
}

bool Table::active() const
{
    return d->active;
}

int Table::fieldCount() const
{
    return int(d->fieldNames.size());
}

QString Table::fieldName(int index) const
{
    return d->fieldNames.value(index);
}

QString Table::errorString() const
{
    return d->error;
}

// ---------------------------------------------------------------------------------------------
// Session

QStringList Session::databaseNames()
{
    return aliasNames();
}

bool Session::tableNames(const QString& alias, QStringList* names, QString* error)
{
    DatabaseLocation location;
    QString message;
    // The list is emptied first, so a failure returns it empty. A null error is allowed; messages
    // then go to a local.
    names->clear();
    if (const ServerKind* server = serverKindOf(alias))
        return server->tableNames(alias, names, error ? error : &message);
    if (!resolveDatabase(alias, &location, &message)) {
        if (error)
            *error = message;
        return false;
    }
    // Listing a directory has no failure path here.
    if (location.kind == DatabaseLocation::Directory) {
        *names = TableDirectory(location.path).tableFileNames();
        return true;
    }
    if (!sqliteTableNames(location.path, names, &message)) {
        if (error)
            *error = message;
        return false;
    }
    return true;
}

QString Session::aliasDescription(const QString& alias)
{
    QStringList lines;
    if (!aliasParameters(alias, &lines, nullptr))
        return {};
    // The path is the first parameter line without its first five characters.
    const QString path = lines.value(0).mid(5);
    QString driver;
    // The last DRIVER line wins. The key is matched in any case, and the value keeps everything
    // after the first '='.
    for (const QString& line : lines) {
        if (line.section(QLatin1Char('='), 0, 0)
                .trimmed()
                .compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) == 0)
            driver = line.section(QLatin1Char('='), 1).trimmed();
    }
    // A server driver takes its own caption; SQLITE is named; any other driver shows the bare
    // path.
    if (const ServerKind* server = serverKindOfDriver(driver))
        return server->pathCaption() + QLatin1Char(' ') + path;
    if (driver.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SQLite file ") + path;
    return path;
}

QString Session::tableFileFilter()
{
    QStringList filters;
    for (const TableKind* kind : tableKinds()) {
        for (const QString& suffix : kind->suffixes()) {
            // A suffix "csv" gives the filter "*.CSV (*.CSV)". Filters are joined with ";;" as Qt
            // file dialogs expect.
            const QString pattern = QStringLiteral("*.") + suffix.toUpper();
            filters.append(QStringLiteral("%1 (%1)").arg(pattern));
        }
    }
    return filters.join(QStringLiteral(";;"));
}

bool Session::aliasParams(const QString& alias, QStringList* lines, QString* error)
{
    // Cleared first so a failure never leaves stale lines.
    lines->clear();
    return aliasParameters(alias, lines, error);
}

}  // namespace sw::db
