// SPDX-License-Identifier: MIT
#include <libpq-fe.h>

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <vector>

#include "core/inifile.h"
#include "core/settings.h"
#include "db/aliases_p.h"
#include "db/pgdatabase_p.h"
#include "db/serverkind_p.h"

namespace sw::db {

namespace {

// Used when the alias has no TIMEOUT key or gives a negative one; readAlias applies it, and
// statementError quotes the value in force.
constexpr int kDefaultTimeoutSeconds = 300;
// INT_MAX / 1000 is 2147483, so the milliseconds sent to the server are at most 2147483000 and fit
// the int that statement_timeout holds.
constexpr int kMaxTimeoutSeconds = INT_MAX / 1000;  // statement_timeout is in milliseconds
// Sent to libpq as connect_timeout, so an unreachable host fails after this many seconds rather
// than hanging.
constexpr int kConnectTimeoutSeconds = 30;
// Records per FETCH: enough to keep round trips rare, few enough to keep memory small.
constexpr int kBatchRecords = 1000;

// Built-in type OIDs; they are fixed in the server's catalogue.
enum : Oid {
    kBoolOid = 16,
    kByteaOid = 17,
    kInt8Oid = 20,
    kInt2Oid = 21,
    kInt4Oid = 23,
    kFloat4Oid = 700,
    kFloat8Oid = 701,
    kMoneyOid = 790,
    kBpcharOid = 1042,
    kDateOid = 1082,
    kTimeOid = 1083,
    kTimestampOid = 1114,
    kTimestampTzOid = 1184,
    kTimeTzOid = 1266,
    kNumericOid = 1700,
};

// Maps a column's type OID to the field type callers see; convert() must turn the server's text
// into a value of the same kind for each OID named here.
FieldType typeOfOid(Oid oid)
{
    switch (oid) {
    case kInt2Oid: return FieldType::Smallint;
    case kInt4Oid:
    case kInt8Oid: return FieldType::Integer;  // bigint: see bigintFits()
    case kBoolOid: return FieldType::Boolean;
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid: return FieldType::Float;
    case kMoneyOid: return FieldType::Currency;
    case kDateOid: return FieldType::Date;
    case kTimeOid:
    case kTimeTzOid: return FieldType::Time;
    case kTimestampOid:
    case kTimestampTzOid: return FieldType::DateTime;
    case kByteaOid: return FieldType::Blob;
    default: return FieldType::String;  // every other type as the text the server gives
    }
}

// Deleter so a Connection calls PQfinish exactly once when it goes out of scope, on every early
// return too.
struct ConnectionCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

// Deleter so a Result calls PQclear when released or reassigned, which lets the many failure paths
// simply return.
struct ResultClearer {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// Connection settings of one alias section; an empty string means the key was absent and libpq's
// own default applies.
struct PgAlias {
    QString name;
    QString host;
    QString port;
    QString database;
    QString user;
    QString sslmode;
    int timeoutSeconds = kDefaultTimeoutSeconds;

    // Names the database and alias in the same form at the start of every error message built
    // here.
    QString where() const
    {
        return QStringLiteral("PostgreSQL database \"%1\" of alias \"%2\"").arg(database, name);
    }
};

// Reads one alias section and returns false with a message only when DATABASE is empty; every
// other key may be missing.
bool readAlias(const QString& name, PgAlias* alias, QString* error)
{
    const IniSnapshot ini(sw::aliasFilePath());  // the alias file parsed once for all its keys
    // The alias name is trimmed before use, so " sales " and "sales" read the same section.
    const QString section = name.trimmed();
    alias->name = section;
    alias->host = ini.readString(section, QStringLiteral("HOST")).trimmed();
    alias->port = ini.readString(section, QStringLiteral("PORT")).trimmed();
    alias->database = ini.readString(section, QStringLiteral("DATABASE")).trimmed();
    alias->user = ini.readString(section, QStringLiteral("USER")).trimmed();
    alias->sslmode = ini.readString(section, QStringLiteral("SSLMODE")).trimmed();
    // 0 is the server's own "no limit"; a value that is no number keeps the default.
    const int timeout = ini.readInteger(section, QStringLiteral("TIMEOUT"), kDefaultTimeoutSeconds);
    // A TIMEOUT of -5 gives 300, 0 stays 0 (no limit), and 9999999 is capped to 2147483.
    alias->timeoutSeconds =
        timeout < 0 ? kDefaultTimeoutSeconds : std::min(timeout, kMaxTimeoutSeconds);
    if (alias->database.isEmpty()) {
        *error = QStringLiteral("Database alias \"%1\" has no DATABASE in %2")
                     .arg(alias->name, sw::aliasFilePath());
        return false;
    }
    return true;
}

// Folds a possibly null, multi-line libpq message into one line with collapsed whitespace, for use
// inside a longer message.
QString oneLine(const char* text)
{
    return QString::fromUtf8(text ? text : "").simplified();
}

// Opens a connection from the alias through the keyword/value form of libpq, returning null with a
// message on failure.
Connection connectTo(const PgAlias& alias, QString* error)
{
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    // The QByteArrays are kept in vectors so the pointers taken below stay valid until
    // PQconnectdbParams returns.
    const auto add = [&](const char* key, const QString& value) {
        if (value.isEmpty())
            return;  // libpq's own default (and the PG* environment) decides
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", alias.host);
    add("port", alias.port);
    add("dbname", alias.database);
    add("user", alias.user);
    add("sslmode", alias.sslmode);
    add("connect_timeout", QString::number(kConnectTimeoutSeconds));
    add("application_name", QStringLiteral("sheetwise"));
    add("client_encoding", QStringLiteral("UTF8"));
    std::vector<const char*> keyList;
    std::vector<const char*> valueList;
    // keys and values grow together in add(), so index i names the same setting in both lists.
    for (size_t i = 0; i < keys.size(); ++i) {
        keyList.push_back(keys[i].constData());
        valueList.push_back(values[i].constData());
    }
    // libpq reads each list up to a null pointer, so both lists need the terminator.
    keyList.push_back(nullptr);
    valueList.push_back(nullptr);
    // expand_dbname 0: DATABASE is a database name, never a connection string with keys of its
    // own.
    Connection connection(PQconnectdbParams(keyList.data(), valueList.data(), 0));
    // PQconnectdbParams returns null only when it cannot allocate; otherwise a failed attempt
    // still gives an object whose message is read here.
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        *error = QStringLiteral("Cannot connect to the %1: %2")
                     .arg(alias.where(), connection ? oneLine(PQerrorMessage(connection.get()))
                                                    : QStringLiteral("out of memory"));
        return nullptr;
    }
    return connection;
}

// Runs one statement with text parameters and text results; the server infers parameter types, so
// $1 takes whatever type the query needs there.
Result exec(PGconn* connection, const QByteArray& sql, const std::vector<QByteArray>& params = {})
{
    std::vector<const char*> values;
    for (const QByteArray& p : params)
        values.push_back(p.constData());
    // The extended protocol: one statement per call, whatever the text holds.
    return Result(PQexecParams(connection, sql.constData(), int(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
}

// A null result, which libpq gives on allocation failure, counts as a fatal error rather than
// being dereferenced.
bool succeeded(const Result& result)
{
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// The server's own words: the primary message of a statement's error (without the statement's
// text and the caret line), else the connection's message.
QString serverText(PGconn* connection, const Result& result)
{
    // Prefers the primary message of the result and falls back to the connection's message when
    // there is no result or the field is empty.
    const char* message =
        result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return oneLine(message && *message ? message : PQerrorMessage(connection));
}

// Gives an empty array when there is no result or no SQLSTATE, which matches no case in
// statementError.
QByteArray sqlState(const Result& result)
{
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    return QByteArray(state ? state : "");
}

// Shared by the keyword check, a statement with no columns and the server's read-only refusals, so
// all three read alike.
QString refusedWriting(const QString& where)
{
    return QStringLiteral("Only a reading statement (SELECT) may run on %1").arg(where);
}

// The message for a failed statement, by the server's error class.
QString statementError(const PgAlias& alias, PGconn* connection, const Result& result)
{
    // Example: a SELECT on a missing table gives SQLSTATE 42P01 and the message "Table not found
    // in …: relation … does not exist".
    const QString text = serverText(connection, result);
    const QByteArray state = sqlState(result);
    if (state == "42P01")  // undefined_table
        return QStringLiteral("Table not found in %1: %2").arg(alias.where(), text);
    if (state == "25006" || state == "0A000")  // read_only_sql_transaction, feature_not_supported
        return refusedWriting(alias.where()) + QStringLiteral(": ") + text;
    if (state == "57014")  // query_canceled: the statement timeout
        return QStringLiteral(
                   "The query on %1 ran longer than its time limit of %2 s (key TIMEOUT "
                   "of the alias): %3")
            .arg(alias.where())
            .arg(alias.timeoutSeconds)
            .arg(text);
    return QStringLiteral("SQL error on %1: %2").arg(alias.where(), text);
}

// Builds the place names for the count query's alias list; a count of 3 gives "c1,c2,c3", which
// the min/max terms refer to.
QString columnList(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("c%1").arg(i);
    return names.join(QLatin1Char(','));
}

// Succeeds only if the whole text is a number; "12.5x" fails because the parse stops before the
// end.
bool parseDouble(const char* begin, const char* end, double* value)
{
    const std::from_chars_result r = std::from_chars(begin, end, *value);
    return r.ec == std::errc() && r.ptr == end;
}

// A time zone offset ("+02", "-05:30") at the end of a time or date-time text: where it begins,
// or -1.
qsizetype offsetStart(const std::string& text, size_t minimum)
{
    // Steps back over trailing digits and colons; for "12:30:00+02" it stops at index 9, so the
    // sign at index 8 is where the offset starts.
    size_t k = text.size();
    while (k > 0 && (std::isdigit(static_cast<unsigned char>(text[k - 1])) || text[k - 1] == ':'))
        --k;
    // k > minimum keeps the first characters from being taken as an offset: "12:30:00" scans back
    // to 0 and gives -1, and k < size needs a digit after the sign.
    if (k > minimum && k < text.size() && (text[k - 1] == '+' || text[k - 1] == '-'))
        return qsizetype(k - 1);
    return -1;
}

// Walks a query's records through a server-side cursor, holding one batch in memory; the
// transaction and cursor from openPostgresQuery live on the connection it owns.
class PostgresCursor final : public ResultSource {
public:
    PostgresCursor(Connection connection, const PgAlias& alias, QByteArray declare,
                   std::vector<Oid> oids, QList<ColumnInfo> columns, qint64 count)
        : m_connection(std::move(connection)),
          m_alias(alias),
          m_declare(std::move(declare)),
          m_oids(std::move(oids))
    {
        m_columns = std::move(columns);
        // A count above INT_MAX is clamped, so the walk ends there; the first record is read at
        // once so it is current after construction.
        m_recordCount = int(qBound(qint64(0), count, qint64(INT_MAX)));
        if (m_recordCount > 0)
            readRecord();
    }

    // Already at the first record means nothing to do; otherwise the cursor is declared again,
    // because a NO SCROLL cursor cannot move back.
    void first() override
    {
        if (m_position == 0)
            return;
        m_position = 0;
        // When the cursor cannot be declared again, the source behaves as empty and the reason
        // stays in m_error.
        if (!rewind()) {
            m_recordCount = 0;
            return;
        }
        if (m_recordCount > 0)
            readRecord();
    }

    // Moving onto the position equal to the count means past the end; no record is read there, and
    // a later call does nothing.
    void next() override
    {
        if (m_position < m_recordCount) {
            ++m_position;
            if (m_position < m_recordCount)
                readRecord();
        }
    }

private:
    // Makes the cursor's next record the current one. A walk that ends before the counted
    // records (a statement whose result changes between runs) or fails ends there.
    void readRecord()
    {
        // Each record's values are converted into m_values, which is reused so its strings keep
        // their storage across records.
        const TableReader::Step step = readValues(m_values);
        if (step == TableReader::Step::Record) {
            setRecord(m_values);
            return;
        }
        m_cells.clear();
        m_pool.clear();
        // Setting the count to the current position makes next() stop here, so callers see a
        // shorter result rather than a stale record.
        m_recordCount = m_position;
    }

    TableReader::Step readValues(std::vector<ReadValue>& values)
    {
        // When the batch is used up, a new FETCH runs unless the last one already came back short.
        if (m_row >= m_rows) {
            if (m_lastBatch)
                return TableReader::Step::End;
            if (!fetch())
                return TableReader::Step::Error;
            // A full batch can be followed by an empty one: 2000 records give batches of 1000,
            // 1000 and 0, and the empty one ends the walk.
            if (m_rows == 0)
                return TableReader::Step::End;
        }
        // One value per described column, in the order of m_oids.
        values.resize(m_oids.size());
        for (int c = 0; c < int(m_oids.size()); ++c)
            convert(c, values[size_t(c)]);
        ++m_row;
        return TableReader::Step::Record;
    }

    // Declares the cursor again, for a walk from the first record.
    bool rewind()
    {
        // The old batch and counters are cleared first, so no state of the closed cursor is read
        // after the CLOSE.
        m_batch.reset();
        m_rows = m_row = 0;
        m_lastBatch = false;
        Result closed = exec(m_connection.get(), QByteArrayLiteral("CLOSE sw_walk"));
        if (!succeeded(closed)) {
            m_error = statementError(m_alias, m_connection.get(), closed);
            return false;
        }
        // Under REPEATABLE READ the same snapshot is used, so the new walk sees the same rows as
        // the count unless the statement itself gives other results.
        Result declared = exec(m_connection.get(), m_declare);
        if (!succeeded(declared)) {
            m_error = statementError(m_alias, m_connection.get(), declared);
            return false;
        }
        return true;
    }

    bool fetch()
    {
        m_batch.reset();  // one batch in memory at a time
        m_rows = m_row = 0;
        // Example: 2500 records come as batches of 1000, 1000 and 500; the third is short and
        // marks the last batch.
        m_batch = exec(m_connection.get(), QByteArrayLiteral("FETCH FORWARD ") +
                                               QByteArray::number(kBatchRecords) +
                                               QByteArrayLiteral(" FROM sw_walk"));
        if (!succeeded(m_batch)) {
            m_error = statementError(m_alias, m_connection.get(), m_batch);
            m_batch.reset();
            // A failed FETCH ends the walk, so readValues returns End afterwards rather than
            // trying again.
            m_lastBatch = true;
            return false;
        }
        m_rows = PQntuples(m_batch.get());
        m_lastBatch = m_rows < kBatchRecords;
        return true;
    }

    // Reads the cell at m_row of the current batch; the server sends every value as text, which is
    // parsed here by column type.
    void convert(int column, ReadValue& value) const
    {
        PGresult* r = m_batch.get();
        if (PQgetisnull(r, m_row, column)) {
            value.setNull();
            return;
        }
        const char* text = PQgetvalue(r, m_row, column);
        const int length = PQgetlength(r, m_row, column);
        const char* end = text + length;
        switch (m_oids[size_t(column)]) {
        // Booleans come as "t" or "f" in text output; any other first character counts as false.
        case kBoolOid: value.setInteger(text[0] == 't' ? 1 : 0); return;
        case kInt2Oid:
        case kInt4Oid:
        // Whole-text parsing: a value that does not parse entirely as a 64-bit integer becomes
        // null.
        case kInt8Oid: {
            qint64 v = 0;
            const std::from_chars_result parsed = std::from_chars(text, end, v);
            if (parsed.ec == std::errc() && parsed.ptr == end)
                value.setInteger(v);
            else
                value.setNull();
            return;
        }
        case kFloat4Oid:
        case kFloat8Oid:
        case kNumericOid: {
            double v = 0;
            if (parseDouble(text, end, &v))
                value.setFloat(v);
            else
                value.setNull();
            return;
        }
        case kMoneyOid: {
            // lc_monetary is "C" in our transaction: "-$1,234.56".
            std::string digits;
            for (const char* p = text; p != end; ++p) {
                if (*p != '$' && *p != ',')
                    digits.push_back(*p);
            }
            double v = 0;
            if (parseDouble(digits.data(), digits.data() + digits.size(), &v))
                value.setFloat(v);
            else
                value.setNull();
            return;
        }
        case kByteaOid:
            value.setNull();  // binary fields are listed but never read, as in table files
            return;
        case kBpcharOid: {
            std::string& s = value.setText();
            s.assign(text, size_t(length));
            // Strips the padding that character(n) adds, so a char(5) holding "ab" reads as "ab".
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return;
        }
        case kTimeTzOid:
        case kTimestampTzOid: {
            // The session's local time, as dates of table files are; the offset is left off.
            std::string& s = value.setText();
            s.assign(text, size_t(length));
            // A time with zone must leave at least 2 characters, a timestamp with zone at least
            // 10, before the offset; "12:30:00-05:30" becomes "12:30:00".
            const qsizetype at = offsetStart(s, m_oids[size_t(column)] == kTimeTzOid ? 2 : 10);
            if (at >= 0)
                s.resize(size_t(at));
            return;
        }
        default: value.setText().assign(text, size_t(length)); return;
        }
    }

    // Owned here so the transaction and its cursor stay open for as long as the cursor object
    // lives.
    Connection m_connection;
    PgAlias m_alias;
    // The DECLARE text is kept so rewind() can create the cursor again.
    QByteArray m_declare;
    // One OID per column from the statement's description; convert() picks the parsing by it.
    std::vector<Oid> m_oids;
    // Holds only the current FETCH result; fetch() releases the previous one before running the
    // next.
    Result m_batch;
    std::vector<ReadValue> m_values;
    // m_rows is the number of rows in the current batch and m_row the next one to read, so m_row
    // equal to m_rows means the batch is used up.
    int m_rows = 0;
    int m_row = 0;
    bool m_lastBatch = false;
};

}  // namespace

// Lists the alias's user tables over a connection opened for this call, each name quoted as SQL
// needs it and prefixed by its schema outside public.
bool postgresTableNames(const QString& alias, QStringList* names, QString* error)
{
    names->clear();
    PgAlias pg;
    if (!readAlias(alias, &pg, error))
        return false;
    Connection connection = connectTo(pg, error);
    if (!connection)
        return false;
    // Tables, views, materialized views, partitioned and foreign tables, without the system's.
    const Result result =
        exec(connection.get(),
             QByteArrayLiteral("SELECT CASE WHEN n.nspname = 'public' THEN quote_ident(c.relname) "
                               "ELSE quote_ident(n.nspname) || '.' || quote_ident(c.relname) END "
                               "FROM pg_catalog.pg_class c "
                               "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
                               "AND n.nspname <> 'information_schema' AND n.nspname !~ '^pg_'"));
    if (!succeeded(result)) {
        *error = QStringLiteral("Cannot list the tables of the %1: %2")
                     .arg(pg.where(), serverText(connection.get(), result));
        return false;
    }
    // Names are read as UTF-8, the client encoding set in connectTo.
    for (int i = 0; i < PQntuples(result.get()); ++i)
        names->append(QString::fromUtf8(PQgetvalue(result.get(), i, 0)));
    // Sorted as the names read, whether quoted or not.
    std::sort(names->begin(), names->end(), [](const QString& a, const QString& b) {
        // Quotes are removed only for ordering, so "\"Zeta\"" sorts after alpha, and equal names
        // fall back to a plain comparison to keep the order fixed.
        const QString bareA = QString(a).remove(QLatin1Char('"'));
        const QString bareB = QString(b).remove(QLatin1Char('"'));
        const int c = bareA.compare(bareB, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

// Lists a table's columns in their defined order, resolving the name on the server so quoting and
// schema prefixes follow SQL's rules.
bool postgresFieldNames(const QString& alias, const QString& table, QStringList* names,
                        QString* error)
{
    names->clear();
    PgAlias pg;
    if (!readAlias(alias, &pg, error))
        return false;
    Connection connection = connectTo(pg, error);
    if (!connection)
        return false;
    // The name is a parameter: it is looked up as SQL would read it, and never runs as SQL.
    const Result found =
        exec(connection.get(), QByteArrayLiteral("SELECT pg_catalog.to_regclass($1)::oid"),
             {table.trimmed().toUtf8()});
    // to_regclass gives NULL, not an error, for a name that does not exist, so that case has no
    // server text to add.
    if (!succeeded(found) || PQgetisnull(found.get(), 0, 0)) {
        *error = QStringLiteral("Table \"%1\" not found in %2").arg(table, pg.where());
        if (!succeeded(found))
            *error += QStringLiteral(": ") + serverText(connection.get(), found);
        return false;
    }
    // The OID from the first query is passed back as text and compared against attrelid; system
    // and dropped columns are left out.
    const Result columns =
        exec(connection.get(),
             QByteArrayLiteral("SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = $1 "
                               "AND attnum > 0 AND NOT attisdropped ORDER BY attnum"),
             {QByteArray(PQgetvalue(found.get(), 0, 0))});
    if (!succeeded(columns)) {
        *error = QStringLiteral("Cannot read the fields of table \"%1\" in %2: %3")
                     .arg(table, pg.where(), serverText(connection.get(), columns));
        return false;
    }
    for (int i = 0; i < PQntuples(columns.get()); ++i)
        names->append(QString::fromUtf8(PQgetvalue(columns.get(), i, 0)));
    return true;
}

// Checks and runs one SELECT inside a read-only transaction, counts its records, types its columns
// and returns a cursor ready at the first record.
std::unique_ptr<ResultSource> openPostgresQuery(const QString& alias, const QString& statement,
                                                int recordLimit, QString* error)
{
    PgAlias pg;
    if (!readAlias(alias, &pg, error))
        return nullptr;
    bool more = false;
    // Only the first statement is kept; more tells whether any other statement follows, which is
    // refused below.
    const QString body = firstStatement(statement, &more);
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("No SQL statement given for database %1").arg(alias);
        return nullptr;
    }
    if (more) {
        *error =
            QStringLiteral("The SQL text holds more than one statement; a query runs one only (%1)")
                .arg(pg.where());
        return nullptr;
    }
    // Named before anything reaches the server; the read-only transaction is what holds.
    static const QStringList writing =
        QStringLiteral(
            "insert update delete merge create drop alter truncate grant revoke copy call do begin "
            "start commit end rollback abort savepoint release prepare execute set reset lock "
            "vacuum "
            "analyze cluster reindex refresh comment security listen notify unlisten discard "
            "declare "
            "fetch move close load import reassign checkpoint")
            .split(QLatin1Char(' '));
    // This check only sends an early, clear message; the transaction's READ ONLY setting is what
    // refuses writes that get past it.
    if (writing.contains(firstKeyword(body))) {
        *error = refusedWriting(pg.where());
        return nullptr;
    }

    Connection connection = connectTo(pg, error);
    if (!connection)
        return nullptr;
    // Several statements in one text: statement_timeout in milliseconds, ISO dates for the
    // readers, and a "C" money format that convert() expects.
    PGconn* c = connection.get();
    // One snapshot for the count and the walk; text output that the readers' conventions match.
    const QByteArray begin = QByteArrayLiteral(
                                 "BEGIN ISOLATION LEVEL REPEATABLE READ; "
                                 "SET TRANSACTION READ ONLY; "
                                 "SET LOCAL statement_timeout = ") +
                             QByteArray::number(qint64(pg.timeoutSeconds) * 1000) +
                             QByteArrayLiteral(
                                 "; SET LOCAL DateStyle = 'ISO, YMD'; "
                                 "SET LOCAL lc_monetary = 'C'");
    Result started(PQexec(c, begin.constData()));  // our own text: the simple protocol is fine
    if (!succeeded(started)) {
        *error = QStringLiteral("Cannot start a read-only transaction on the %1: %2")
                     .arg(pg.where(), serverText(c, started));
        return nullptr;
    }

    const QByteArray sql = body.toUtf8();
    // The unnamed prepared statement lets the server check and describe the query without running
    // it.
    Result prepared(PQprepare(c, "", sql.constData(), 0, nullptr));
    if (!succeeded(prepared)) {
        *error = statementError(pg, c, prepared);
        return nullptr;
    }
    Result described(PQdescribePrepared(c, ""));
    if (!succeeded(described)) {
        *error = statementError(pg, c, described);
        return nullptr;
    }
    // A statement with no result columns cannot be read as a table, so it is treated as a writing
    // one.
    const int fieldCount = PQnfields(described.get());
    if (fieldCount == 0) {
        *error = refusedWriting(pg.where());
        return nullptr;
    }
    QList<ColumnInfo> columns;
    std::vector<Oid> oids;
    // Each bigint field adds a min and a max term; with bigints at fields 1 and 4 the query is
    // "SELECT count(*), min(c1), max(c1), min(c4), max(c4) FROM …".
    QByteArray count = QByteArrayLiteral("SELECT count(*)");
    QList<int> bigints;
    for (int i = 0; i < fieldCount; ++i) {
        ColumnInfo column;
        column.name = QString::fromUtf8(PQfname(described.get(), i));
        oids.push_back(PQftype(described.get(), i));
        column.type = typeOfOid(oids.back());
        columns.append(column);
        if (oids.back() == kInt8Oid) {
            bigints.append(i);
            count += QByteArrayLiteral(", min(c") + QByteArray::number(i + 1) +
                     QByteArrayLiteral("), max(c") + QByteArray::number(i + 1) + ')';
        }
    }
    // The line breaks keep a trailing "--" comment of the statement off the closing parenthesis;
    // the column list names the fields by place, whatever names (or none) they have.
    count += QByteArrayLiteral(" FROM (\n") + sql + QByteArrayLiteral("\n) AS q(") +
             columnList(fieldCount).toUtf8() + ')';
    const Result counted = exec(c, count);
    // The count must give exactly one row; anything else is reported as the statement's error.
    if (!succeeded(counted) || PQntuples(counted.get()) != 1) {
        *error = statementError(pg, c, counted);
        return nullptr;
    }
    // A negative recordLimit means no limit; a limit of 50 on 200 counted records makes the cursor
    // show 50.
    qint64 records = QByteArray(PQgetvalue(counted.get(), 0, 0)).toLongLong();
    if (recordLimit >= 0)
        records = std::min(records, qint64(recordLimit));
    // A bigint column is a 32-bit integer field when all its values fit, else a float field.
    for (int k = 0; k < bigints.size(); ++k) {
        // Column 0 is the count, so bigint k has its min at 1 + 2k and its max right after; k = 1
        // reads columns 3 and 4.
        const int minColumn = 1 + 2 * k;
        // A null min means the column has no non-null value, so it stays an integer field.
        if (PQgetisnull(counted.get(), 0, minColumn))
            continue;
        const qint64 low = QByteArray(PQgetvalue(counted.get(), 0, minColumn)).toLongLong();
        const qint64 high = QByteArray(PQgetvalue(counted.get(), 0, minColumn + 1)).toLongLong();
        // A max of 3000000000 exceeds INT_MAX and makes that column a float field.
        if (low < INT_MIN || high > INT_MAX)
            columns[bigints.at(k)].type = FieldType::Float;
    }

    // NO SCROLL: the walk only goes forward, and first() declares the cursor again to start over.
    const QByteArray declare = QByteArrayLiteral("DECLARE sw_walk NO SCROLL CURSOR FOR\n") + sql;
    const Result declared = exec(c, declare);
    if (!succeeded(declared)) {
        *error = statementError(pg, c, declared);
        return nullptr;
    }
    // The cursor takes the connection, keeping the open transaction and sw_walk alive for its
    // whole walk.
    return std::make_unique<PostgresCursor>(std::move(connection), pg, declare, std::move(oids),
                                            std::move(columns), records);
}

namespace {
// Connects the PostgreSQL functions above to the ServerKind interface; it holds no state of its
// own.
class PostgresKind final : public ServerKind {
public:
    QString driver() const override { return QStringLiteral("POSTGRESQL"); }
    QString pathKey() const override { return QStringLiteral("DATABASE"); }
    QString pathCaption() const override { return QStringLiteral("PostgreSQL database"); }
    bool tableNames(const QString& alias, QStringList* names, QString* error) const override
    {
        return postgresTableNames(alias, names, error);
    }
    bool fieldNames(const QString& alias, const QString& table, QStringList* names,
                    QString* error) const override
    {
        return postgresFieldNames(alias, table, names, error);
    }
    std::unique_ptr<ResultSource> openQuery(const QString& alias, const QString& statement,
                                            int recordLimit, QString* error) const override
    {
        return openPostgresQuery(alias, statement, recordLimit, error);
    }
};
}  // namespace

const ServerKind& postgresServerKind()
{
    // A function-local static, built on the first call and shared by every caller after that.
    static const PostgresKind kind;
    return kind;
}

}  // namespace sw::db
