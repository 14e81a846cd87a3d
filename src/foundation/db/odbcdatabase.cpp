// SPDX-License-Identifier: MIT
// Server databases through ODBC (unixODBC): an alias with DRIVER=ODBC names a data source of the
// user's or the system's odbc.ini by its key DSN. Text goes through the wide (UTF-16) calls, so
// that no driver's own character set setting decides how names and values arrive.
#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <vector>

#include "core/inifile.h"
#include "core/settings.h"
#include "db/pgdatabase_p.h"
#include "db/querylimits_p.h"
#include "db/serverkind_p.h"

namespace sw::db {

namespace {

// Query time limit used when the alias has no TIMEOUT key or a negative one. A TIMEOUT of 0 is
// kept and means no limit: openOdbcQuery then starts no deadline and gives the driver 0, which
// ODBC reads as no time-out.
constexpr int kDefaultTimeoutSeconds = 300;
// Login time-out set on each connection handle before it connects. It is separate from the alias's
// TIMEOUT, which only limits queries.
constexpr int kConnectTimeoutSeconds = 30;

// One section of the alias file as readAlias fills it: the trimmed section name, the data source
// key, an optional user and the query time limit in seconds.
struct OdbcAlias {
    QString name;
    QString dsn;
    QString user;
    int timeoutSeconds = kDefaultTimeoutSeconds;

    // Every error message names the data source and the alias together. For example, DSN sales of
    // alias Shop reads as: ODBC data source "sales" of alias "Shop".
    QString where() const
    {
        return QStringLiteral("ODBC data source \"%1\" of alias \"%2\"").arg(dsn, name);
    }
};

// A value of the connection string: a ';' would end it and let the rest add keys of its own (a
// password, another driver), and braces are read differently by each driver, so such values are
// refused rather than quoted.
bool fitsConnectionString(const QString& value)
{
    // Any single refused character rejects the whole value, including '=' and any control
    // character such as a tab or newline. An empty value passes, which is how an alias without
    // USER gets through.
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') ||
            c == QLatin1Char('=') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// Reads the alias file anew on each call and fills `alias` even when it then fails. It returns
// false with `error` set when DSN is empty or either value cannot go into a connection string.
bool readAlias(const QString& name, OdbcAlias* alias, QString* error)
{
    const IniSnapshot ini(sw::aliasFilePath());
    // Surrounding spaces in the alias name are dropped, so " Shop " and "Shop" read the same
    // section.
    const QString section = name.trimmed();
    alias->name = section;
    alias->dsn = ini.readString(section, QStringLiteral("DSN")).trimmed();
    alias->user = ini.readString(section, QStringLiteral("USER")).trimmed();
    const int timeout = ini.readInteger(section, QStringLiteral("TIMEOUT"), kDefaultTimeoutSeconds);
    // A negative TIMEOUT falls back to 300 s. A value of 0 stays 0 and turns the deadline off
    // later.
    alias->timeoutSeconds = timeout < 0 ? kDefaultTimeoutSeconds : timeout;
    if (alias->dsn.isEmpty()) {
        *error = QStringLiteral("Database alias \"%1\" has no DSN in %2")
                     .arg(alias->name, sw::aliasFilePath());
        return false;
    }
    // USER may be empty: it passes this check and is then left out of the connection string.
    if (!fitsConnectionString(alias->dsn) || !fitsConnectionString(alias->user)) {
        *error = QStringLiteral(
                     "Database alias \"%1\" in %2: DSN and USER may not hold ';', '=', "
                     "braces or control characters")
                     .arg(alias->name, sw::aliasFilePath());
        return false;
    }
    return true;
}

// Returns a pointer into the QString's own storage, so it holds only while that string lives
// unchanged. Every caller here passes a named local or a member, never a temporary. The
// static_assert lets the cast compile only where SQLWCHAR has two bytes.
const SQLWCHAR* wide(const QString& text)
{
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

// `length` counts UTF-16 units, not bytes. Callers that get byte lengths from the driver halve
// them first.
QString fromWide(const SQLWCHAR* text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// A warning such as truncated data counts as success here. textOf tells the two results apart
// itself, to know when more of a value is left.
bool ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The driver's own words for what went wrong, and the first record's SQLSTATE.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* state = nullptr)
{
    // Collects at most five diagnostic records and stops at the first record number the driver
    // does not return.
    QStringList texts;
    for (SQLSMALLINT record = 1; record <= 5; ++record) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        if (!ok(SQLGetDiagRecW(type, handle, record, sqlState, &native, message,
                               SQLSMALLINT(std::size(message)), &length)))
            break;
        // A SQLSTATE is five characters. The buffer of six leaves room for the terminator, and
        // exactly five units are read.
        const QString s = fromWide(sqlState, 5);
        // Only the first record's SQLSTATE is handed back; statementError uses it to choose its
        // message.
        if (record == 1 && state)
            *state = s;
        // The driver reports the full message length in characters, which may exceed the buffer.
        // The cap at 1023 keeps the read inside it, and simplified() folds line breaks into single
        // spaces.
        texts.append(QStringLiteral("%1 (SQLSTATE %2)")
                         .arg(fromWide(message, std::min<qsizetype>(length, std::size(message) - 1))
                                  .simplified(),
                              s));
    }
    return texts.isEmpty() ? QStringLiteral("no reason given") : texts.join(QStringLiteral("; "));
}

// The connection's handles.
class Connection {
public:
    // Owns an environment and a connection handle allocated from it. Copying is deleted because
    // the destructor frees both.
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Tears down in reverse of open: disconnect only after a successful connect, then free the
    // connection handle before the environment it was allocated in. A Connection whose open
    // stopped part way frees just what it allocated.
    ~Connection()
    {
        if (m_connected)
            SQLDisconnect(m_dbc);
        if (m_dbc)
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        if (m_env)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }

    // Opening runs in a fixed order: environment, ODBC 3 version, connection handle, login
    // time-out, connect, read-only mode. Each failure returns false with a message starting
    // "Cannot connect to the".
    bool open(const OdbcAlias& alias, QString* error)
    {
        const auto fail = [&](const QString& why) {
            *error = QStringLiteral("Cannot connect to the %1: %2").arg(alias.where(), why);
            return false;
        };
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
            return fail(QStringLiteral("the ODBC driver manager cannot start"));
        // The ODBC version must be set on the environment before a connection handle is allocated
        // from it; its result is not checked.
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc)))
            return fail(diagnostics(SQL_HANDLE_ENV, m_env));
        // Login time-out is a pre-connect attribute and so is set before SQLDriverConnectW.
        SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(kConnectTimeoutSeconds)), 0);
        // The password, when one is needed, comes from odbc.ini: never from the alias file.
        QString text = QStringLiteral("DSN=%1;").arg(alias.dsn);
        // For example, DSN sales and USER reader give "DSN=sales;UID=reader;". Both values passed
        // fitsConnectionString, so neither can add keys of its own.
        if (!alias.user.isEmpty())
            text += QStringLiteral("UID=%1;").arg(alias.user);
        // With no window and SQL_DRIVER_NOPROMPT the driver never opens a dialog. Missing details
        // make the connect fail with the driver's diagnostics instead.
        const SQLRETURN rc = SQLDriverConnectW(m_dbc, nullptr, const_cast<SQLWCHAR*>(wide(text)),
                                               SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!ok(rc))
            return fail(diagnostics(SQL_HANDLE_DBC, m_dbc));
        // From here on the destructor calls SQLDisconnect.
        m_connected = true;
        // Read-only where the driver knows it; the statement check holds where it does not.
        // Autocommit stays on: the SQLite driver reads a statement's whole result into memory
        // inside a transaction, and steps it a row at a time only outside one.
        SQLSetConnectAttr(m_dbc, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_MODE_READ_ONLY)), 0);
        // The read-only setting's result is not checked, so a driver that rejects it still
        // connects.
        return true;
    }
    // The handle stays owned by this object; Statement, currentCatalog and infoText only borrow
    // it.
    SQLHDBC dbc() const { return m_dbc; }

private:
    // Null until open allocates it; the destructor tests each handle before freeing it.
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
};

class Statement {
public:
    // Owns one statement handle allocated on `dbc`; the connection must stay open while it lives.
    // On a failed allocation the handle stays null and the object tests false. Callers check that
    // and read the reason from the connection's diagnostics.
    explicit Statement(SQLHDBC dbc)
    {
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt)))
            m_stmt = SQL_NULL_HSTMT;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement()
    {
        if (m_stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    SQLHSTMT get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != SQL_NULL_HSTMT; }

private:
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

// Text of a column of the current row: null, or the whole value however long.
bool textOf(SQLHSTMT stmt, SQLUSMALLINT column, QString* text, bool* null)
{
    // Clears `text` and `null` first, so an empty non-null value comes back as an empty string. It
    // returns false only on a driver error.
    text->clear();
    *null = false;
    // 2048 UTF-16 units, passed as 4096 bytes. Each full piece holds 2047 units plus the driver's
    // terminator.
    SQLWCHAR buffer[2048];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        // No data left for this column: everything already appended is the whole value.
        if (rc == SQL_NO_DATA)
            return true;
        if (!ok(rc))
            return false;
        if (indicator == SQL_NULL_DATA) {
            *null = true;
            return true;
        }
        // Example: a 5000-unit value reports 10000 bytes, so 2047 units are taken. The next call
        // reports 2953 units left and again gives 2047. The last reports 906 with SQL_SUCCESS,
        // making 5000 in all. SQL_NO_TOTAL means the driver does not know the length, so a full
        // piece is taken.
        const qsizetype room = qsizetype(std::size(buffer)) - 1;
        const qsizetype got =
            indicator == SQL_NO_TOTAL || indicator / qsizetype(sizeof(SQLWCHAR)) > room
                ? room
                : indicator / qsizetype(sizeof(SQLWCHAR));
        text->append(fromWide(buffer, got));
        if (rc == SQL_SUCCESS)
            return true;
    }
}

// Maps a driver SQL type to the field type the layer reports. TINYINT widens to Smallint. BIGINT
// starts as Integer and becomes Float in openOdbcQuery's count pass once a value needs more than
// 32 bits.
FieldType typeOfSql(SQLSMALLINT type)
{
    switch (type) {
    case SQL_SMALLINT:
    case SQL_TINYINT: return FieldType::Smallint;
    case SQL_INTEGER:
    case SQL_BIGINT: return FieldType::Integer;  // bigint: see the count's pass
    case SQL_BIT: return FieldType::Boolean;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL: return FieldType::Float;
    case SQL_TYPE_DATE:
    case SQL_DATE: return FieldType::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME: return FieldType::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return FieldType::DateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return FieldType::Blob;
    default: return FieldType::String;  // every other type as the driver's text
    }
}

// Only the count pass asks this, to pick the columns whose values it checks.
bool isBigint(SQLSMALLINT type)
{
    return type == SQL_BIGINT;
}

QString refusedWriting(const QString& where)
{
    return QStringLiteral("Only a reading statement (SELECT) may run on %1").arg(where);
}

// Reads the diagnostics first so `state` is filled, then picks the message. A cancel by the
// deadline or SQLSTATE HYT00 gives the time-limit text naming TIMEOUT. 42S02 gives
// table-not-found. 25006, a write refused in read-only mode, gives the reading-only refusal.
// Anything else gives a plain SQL error.
QString statementError(const OdbcAlias& alias, SQLHSTMT stmt, bool timeUp = false)
{
    QString state;
    const QString text = diagnostics(SQL_HANDLE_STMT, stmt, &state);
    // HYT00: the driver's own time-out; timeUp: the deadline cancelled the statement.
    if (timeUp || state == QLatin1String("HYT00"))
        return QStringLiteral(
                   "The query on %1 ran longer than its time limit of %2 s (key TIMEOUT of the "
                   "alias): %3")
            .arg(alias.where())
            .arg(alias.timeoutSeconds)
            .arg(text);
    if (state == QLatin1String("42S02"))
        return QStringLiteral("Table not found in %1: %2").arg(alias.where(), text);
    if (state == QLatin1String("25006"))
        return refusedWriting(alias.where()) + QStringLiteral(": ") + text;
    return QStringLiteral("SQL error on %1: %2").arg(alias.where(), text);
}

// Keeps the driver's SQL type, for trimming padding and finding bigints, beside the type readValue
// reads the column as.
struct OdbcColumn {
    SQLSMALLINT sqlType = 0;
    FieldType type = FieldType::String;
};

// Fetches one fixed-size column of the current row into `out`; false on a driver error, `null`
// for SQL NULL.
template <typename T>
bool fetch(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, T* out, bool* null)
{
    // The buffer length is sizeof *out, which fits fixed-size C types only; text goes through
    // textOf instead.
    SQLLEN indicator = 0;
    if (!ok(SQLGetData(stmt, column, cType, out, sizeof *out, &indicator)))
        return false;
    *null = indicator == SQL_NULL_DATA;
    return true;
}

// Reads one column of the current row as the walk hands it on.
bool readValue(SQLHSTMT stmt, SQLUSMALLINT column, const OdbcColumn& c, ReadValue& value)
{
    bool null = false;
    switch (c.type) {
    case FieldType::Smallint:
    // Both integer kinds are fetched as 64-bit, so a BIGINT column kept as Integer reads without
    // being cut.
    case FieldType::Integer: {
        SQLBIGINT v = 0;
        if (!fetch(stmt, column, SQL_C_SBIGINT, &v, &null))
            return false;
        if (null)
            value.setNull();
        else
            value.setInteger(v);
        return true;
    }
    case FieldType::Boolean: {
        SQLCHAR v = 0;
        // SQL_C_BIT gives one byte; any nonzero value becomes 1.
        if (!fetch(stmt, column, SQL_C_BIT, &v, &null))
            return false;
        if (null)
            value.setNull();
        else
            value.setInteger(v ? 1 : 0);
        return true;
    }
    case FieldType::Float: {
        // NUMERIC and DECIMAL arrive here too, converted by the driver to double.
        double v = 0;
        if (!fetch(stmt, column, SQL_C_DOUBLE, &v, &null))
            return false;
        if (null)
            value.setNull();
        else
            value.setFloat(v);
        return true;
    }
    case FieldType::Date: {
        SQL_DATE_STRUCT d{};
        if (!fetch(stmt, column, SQL_C_TYPE_DATE, &d, &null))
            return false;
        if (null) {
            value.setNull();
            return true;
        }
        // The date becomes a day count, offset by dates::kJulianDayOfDayZero, and is written as
        // text by dates::appendIsoDate.
        const qint64 days = dates::dayCount(d.year, d.month, d.day);
        dates::appendIsoDate(days + dates::kJulianDayOfDayZero, value.setText());
        return true;
    }
    case FieldType::Time: {
        SQL_TIME_STRUCT t{};
        if (!fetch(stmt, column, SQL_C_TYPE_TIME, &t, &null))
            return false;
        if (null) {
            value.setNull();
            return true;
        }
        // Milliseconds since midnight. For example, 13:45:30 gives (46800 + 2700 + 30) * 1000 =
        // 49530000.
        dates::appendIsoTime((t.hour * 3600 + t.minute * 60 + t.second) * 1000LL, value.setText());
        return true;
    }
    case FieldType::DateTime: {
        SQL_TIMESTAMP_STRUCT t{};
        if (!fetch(stmt, column, SQL_C_TYPE_TIMESTAMP, &t, &null))
            return false;
        if (null) {
            value.setNull();
            return true;
        }
        std::string& text = value.setText();
        dates::appendIsoDate(dates::dayCount(t.year, t.month, t.day) + dates::kJulianDayOfDayZero,
                             text);
        text.push_back(' ');
        // ODBC keeps the fraction in billionths of a second, so dividing by 1000000 gives
        // milliseconds. For example, 250000000 gives 250 ms, and anything below a millisecond is
        // dropped.
        dates::appendIsoTime(
            (t.hour * 3600 + t.minute * 60 + t.second) * 1000LL + t.fraction / 1000000, text);
        return true;
    }
    case FieldType::Blob: value.setNull(); return true;  // listed, never read, as in table files
    default: {
        QString text;
        if (!textOf(stmt, column, &text, &null))
            return false;
        if (null) {
            value.setNull();
            return true;
        }
        // Fixed-width CHAR and WCHAR values come padded with trailing spaces, which are cut.
        // Variable-width types keep their spaces.
        if (c.sqlType == SQL_CHAR || c.sqlType == SQL_WCHAR) {
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
        }
        // Stored as UTF-8 through toStdString.
        value.setText() = text.toStdString();
        return true;
    }
    }
}

class OdbcCursor final : public ResultSource {
public:
    // Keeps the connection and statement open for the whole walk. The statement has already run
    // for the walk when this is built, and the first record is read at once when the count is
    // above 0.
    OdbcCursor(std::unique_ptr<Connection> connection, std::unique_ptr<Statement> statement,
               const OdbcAlias& alias, QString sql, std::vector<OdbcColumn> columns,
               QList<ColumnInfo> info, qint64 count)
        : m_connection(std::move(connection)),
          m_statement(std::move(statement)),
          m_alias(alias),
          m_sql(std::move(sql)),
          m_odbcColumns(std::move(columns))
    {
        m_columns = std::move(info);
        // The count is clamped to 0..INT_MAX to fit the int record count.
        m_recordCount = int(qBound(qint64(0), count, qint64(INT_MAX)));
        if (m_recordCount > 0)
            readRecord();
    }

    // The cursor is forward-only, so returning to the start closes it and runs the statement
    // again. A failed rerun sets the error and leaves no records. Calling it at position 0 does
    // nothing.
    void first() override
    {
        if (m_position == 0)
            return;
        m_position = 0;
        SQLCloseCursor(m_statement->get());
        if (!ok(SQLExecDirectW(m_statement->get(), const_cast<SQLWCHAR*>(wide(m_sql)), SQL_NTS))) {
            m_error = statementError(m_alias, m_statement->get());
            m_recordCount = 0;
            return;
        }
        if (m_recordCount > 0)
            readRecord();
    }

    void next() override
    {
        // Position stops at m_recordCount, and a record is fetched only below it. So the walk
        // never fetches past the counted records, even when the driver has more, which keeps the
        // record limit.
        if (m_position < m_recordCount) {
            ++m_position;
            if (m_position < m_recordCount)
                readRecord();
        }
    }

private:
    // The driver's next row as the current record; a walk that fails or ends before the counted
    // records ends there.
    void readRecord()
    {
        // On failure or early end the current record is cleared and the record count becomes the
        // current position. For example, if 10 were counted but the rerun yields 7, the fetch at
        // position 7 returns SQL_NO_DATA and the count becomes 7. Only errors other than
        // SQL_NO_DATA set m_error.
        const SQLHSTMT stmt = m_statement->get();
        const SQLRETURN rc = SQLFetch(stmt);
        bool read = ok(rc);
        if (read) {
            m_values.resize(m_odbcColumns.size());
            // Stops at the first column that cannot be read, so a partly read row is never handed
            // on.
            for (size_t c = 0; c < m_odbcColumns.size() && read; ++c)
                read = readValue(stmt, SQLUSMALLINT(c + 1), m_odbcColumns[c], m_values[c]);
        }
        if (read) {
            setRecord(m_values);
            return;
        }
        if (rc != SQL_NO_DATA)
            m_error = statementError(m_alias, stmt);
        m_cells.clear();
        m_pool.clear();
        m_recordCount = m_position;
    }

    // Declared before m_statement and so destroyed after it: the statement handle is freed before
    // the connection disconnects.
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Statement> m_statement;
    // A copy, used for error messages and, with m_sql, for rerunning the statement in first().
    OdbcAlias m_alias;
    QString m_sql;
    std::vector<OdbcColumn> m_odbcColumns;
    std::vector<ReadValue> m_values;
};

// A name as SQL reads it back: bare when it is a plain identifier, else in the driver's quotes.
QString quotedName(const QString& name, const QString& quote)
{
    // Plain means non-empty, not starting with a digit, and only ASCII letters, digits and '_'.
    // For example, Order Lines with quote " becomes "Order Lines", and a"b becomes "a""b". A blank
    // quote string, which ODBC reports when a driver has no quoting, leaves every name bare.
    bool plain = !name.isEmpty() && !name.at(0).isDigit();
    for (const QChar c : name)
        plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_')) && c.unicode() < 0x80;
    if (plain || quote.trimmed().isEmpty())
        return name;
    return quote + QString(name).replace(quote, quote + quote) + quote;
}

// The database the data source connects to (MariaDB's, SQL Server's catalog): the table lists keep
// to it, as a query's bare names do. Empty where the driver has no catalogs.
QString currentCatalog(SQLHDBC dbc)
{
    // The driver reports the length in bytes, so it is halved and capped at 255 units. A failure
    // or zero length gives empty, which callers pass as a null catalog.
    SQLWCHAR buffer[256] = {};
    SQLINTEGER length = 0;
    if (!ok(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer, &length)) ||
        length <= 0)
        return {};
    return fromWide(buffer, std::min<qsizetype>(length / 2, std::size(buffer) - 1));
}

QString infoText(SQLHDBC dbc, SQLUSMALLINT what)
{
    // Sixteen units suffice for the short answers asked here (quote and escape characters); a
    // longer answer is cut to 15 units, and a failure gives empty.
    SQLWCHAR buffer[16] = {};
    SQLSMALLINT length = 0;
    if (!ok(SQLGetInfoW(dbc, what, buffer, sizeof buffer, &length)))
        return {};
    return fromWide(buffer, std::min<qsizetype>(length / 2, 15));
}

// Opens its own connection for each call, and the destructors close it on return. It lists TABLE
// and VIEW entries of the current catalog in any schema. Column 3 of SQLTables is the table name,
// and rows whose name is null or unreadable are skipped.
bool odbcTableNames(const QString& aliasName, QStringList* names, QString* error)
{
    names->clear();
    OdbcAlias alias;
    if (!readAlias(aliasName, &alias, error))
        return false;
    Connection connection;
    if (!connection.open(alias, error))
        return false;
    Statement statement(connection.dbc());
    const QString kinds = QStringLiteral("TABLE,VIEW");
    const QString catalog = currentCatalog(connection.dbc());
    if (!statement ||
        !ok(SQLTablesW(statement.get(),
                       catalog.isEmpty() ? nullptr : const_cast<SQLWCHAR*>(wide(catalog)),
                       catalog.isEmpty() ? 0 : SQL_NTS, nullptr, 0, nullptr, 0,
                       const_cast<SQLWCHAR*>(wide(kinds)), SQL_NTS))) {
        *error = QStringLiteral("Cannot list the tables of the %1: %2")
                     .arg(alias.where(), diagnostics(SQL_HANDLE_STMT, statement.get()));
        return false;
    }
    const QString quote = infoText(connection.dbc(), SQL_IDENTIFIER_QUOTE_CHAR);
    while (ok(SQLFetch(statement.get()))) {
        QString name;
        bool null = false;
        if (textOf(statement.get(), 3, &name, &null) && !null)
            names->append(quotedName(name, quote));
    }
    // Case-insensitive order with ties broken case-sensitively, so the order is total: "ABC" sorts
    // before "abc".
    std::sort(names->begin(), names->end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

// Opens its own connection and lists the column names SQLColumns reports for one table in the
// current catalog. An empty result is reported as table not found.
bool odbcFieldNames(const QString& aliasName, const QString& table, QStringList* names,
                    QString* error)
{
    names->clear();
    OdbcAlias alias;
    if (!readAlias(aliasName, &alias, error))
        return false;
    Connection connection;
    if (!connection.open(alias, error))
        return false;
    // The table name goes to the driver as a value, never as SQL; quotes as the table list
    // writes them come off, and the catalog's pattern characters are escaped.
    QString name = table.trimmed();
    const QString quote = infoText(connection.dbc(), SQL_IDENTIFIER_QUOTE_CHAR);
    // Strips one quote character from each end and undoes doubled quotes: "Order Lines" becomes
    // Order Lines, and a""b becomes a"b.
    if (!quote.trimmed().isEmpty() && name.size() >= 2 && name.startsWith(quote) &&
        name.endsWith(quote))
        name = name.mid(1, name.size() - 2).replace(quote + quote, quote);
    const QString escape = infoText(connection.dbc(), SQL_SEARCH_PATTERN_ESCAPE);
    if (!escape.isEmpty()) {
        // The escape is doubled before any is added, otherwise the escapes inserted next would be
        // doubled too. With escape \, ORDER_LINES becomes ORDER\_LINES, so '_' no longer matches
        // any character.
        name.replace(escape, escape + escape);
        name.replace(QLatin1Char('_'), escape + QLatin1Char('_'));
        name.replace(QLatin1Char('%'), escape + QLatin1Char('%'));
    }
    Statement statement(connection.dbc());
    const QString catalog = currentCatalog(connection.dbc());
    if (!statement ||
        !ok(SQLColumnsW(statement.get(),
                        catalog.isEmpty() ? nullptr : const_cast<SQLWCHAR*>(wide(catalog)),
                        catalog.isEmpty() ? 0 : SQL_NTS, nullptr, 0,
                        const_cast<SQLWCHAR*>(wide(name)), SQL_NTS, nullptr, 0))) {
        *error = QStringLiteral("Cannot read the fields of table \"%1\" in %2: %3")
                     .arg(table, alias.where(), diagnostics(SQL_HANDLE_STMT, statement.get()));
        return false;
    }
    while (ok(SQLFetch(statement.get()))) {
        QString column;
        bool null = false;
        // Column 4 of SQLColumns is the column name.
        if (textOf(statement.get(), 4, &column, &null) && !null)
            names->append(column);
    }
    if (names->isEmpty()) {
        *error = QStringLiteral("Table \"%1\" not found in %2").arg(table, alias.where());
        return false;
    }
    return true;
}

// Checks the alias, a single statement and a reading first keyword before connecting. It then
// connects and runs the statement once to count the records and settle the bigint types, and once
// more for the walk. On any failure it returns null with `error` set.
std::unique_ptr<ResultSource> openOdbcQuery(const QString& aliasName, const QString& statementText,
                                            int recordLimit, QString* error)
{
    OdbcAlias alias;
    if (!readAlias(aliasName, &alias, error))
        return nullptr;
    bool more = false;
    const QString body = firstStatement(statementText, &more);
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("No SQL statement given for database %1").arg(aliasName);
        return nullptr;
    }
    if (more) {
        *error =
            QStringLiteral("The SQL text holds more than one statement; a query runs one only (%1)")
                .arg(alias.where());
        return nullptr;
    }
    // The statement kinds the layer runs elsewhere: one that reads, checked before anything
    // reaches the server.
    static const QStringList reading = {QStringLiteral("select"), QStringLiteral("with"),
                                        QStringLiteral("values"), QStringLiteral("table")};
    // The first keyword must be one of the four listed; anything else is refused without
    // contacting the server.
    if (!reading.contains(firstKeyword(body))) {
        *error = refusedWriting(alias.where());
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    if (!connection->open(alias, error))
        return nullptr;
    auto statement = std::make_unique<Statement>(connection->dbc());
    if (!*statement) {
        *error = QStringLiteral("SQL error on %1: %2")
                     .arg(alias.where(), diagnostics(SQL_HANDLE_DBC, connection->dbc()));
        return nullptr;
    }
    const SQLHSTMT stmt = statement->get();
    // Not every driver keeps to SQL_ATTR_QUERY_TIMEOUT (MariaDB's does not): past the limit a
    // thread of the query's own cancels the statement, as ODBC allows from another thread.
    std::atomic<bool> timeUp{false};
    // Declared after timeUp and the statement, so on every return the deadline is destroyed before
    // either of them.
    std::optional<QueryDeadline> deadline;
    if (alias.timeoutSeconds > 0)
        deadline.emplace(std::chrono::seconds(alias.timeoutSeconds), [stmt, &timeUp] {
            timeUp = true;
            SQLCancel(stmt);
        });
    // The driver's own time-out gets the same seconds; 0 means none. None of these attribute
    // results are checked.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(SQLULEN(alias.timeoutSeconds)), 0);
    // A forward-only, read-only cursor; this is why counting and first() both run the statement
    // again rather than scrolling back.
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE,
                   reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CURSOR_FORWARD_ONLY)), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY,
                   reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CONCUR_READ_ONLY)), 0);
    // Passing timeUp makes a cancel by the deadline read as the time limit, whatever SQLSTATE the
    // driver gives it.
    if (!ok(SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(wide(body)), SQL_NTS))) {
        *error = statementError(alias, stmt, timeUp);
        return nullptr;
    }
    SQLSMALLINT fieldCount = 0;
    SQLNumResultCols(stmt, &fieldCount);
    // A statement that yields no result columns is refused as not reading.
    if (fieldCount <= 0) {
        *error = refusedWriting(alias.where());
        return nullptr;
    }
    std::vector<OdbcColumn> columns;
    QList<ColumnInfo> info;
    // Each column's name and SQL type come from SQLDescribeColW; its result is not checked, and
    // names are cut at 255 units.
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(fieldCount); ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0;
        OdbcColumn column;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLDescribeColW(stmt, i, name, SQLSMALLINT(std::size(name)), &nameLength, &column.sqlType,
                        &size, &digits, &nullable);
        column.type = typeOfSql(column.sqlType);
        columns.push_back(column);
        ColumnInfo c;
        c.name = fromWide(name, std::min<qsizetype>(nameLength, std::size(name) - 1));
        c.type = column.type;
        info.append(c);
    }
    // The count: a first pass over the result, which also sees whether every bigint value fits
    // 32 bits (an integer field) or not (a float field). The statement then runs again for the
    // walk; a walk that finds fewer records than counted ends there.
    qint64 count = 0;
    // A negative recordLimit counts every row, and 0 counts none. For example, a limit of 100 over
    // 250 rows gives a count of 100.
    for (;;) {
        if (recordLimit >= 0 && count >= recordLimit)
            break;
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!ok(rc)) {
            *error = statementError(alias, stmt, timeUp);
            return nullptr;
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            // Only BIGINT columns still typed Integer are checked. One value such as 3000000000,
            // above INT_MAX, turns the whole column into Float in both lists, and later rows of it
            // are skipped.
            if (!isBigint(columns[c].sqlType) || info[qsizetype(c)].type != FieldType::Integer)
                continue;
            SQLBIGINT v = 0;
            SQLLEN indicator = 0;
            if (ok(SQLGetData(stmt, SQLUSMALLINT(c + 1), SQL_C_SBIGINT, &v, sizeof v,
                              &indicator)) &&
                indicator != SQL_NULL_DATA && (v < INT_MIN || v > INT_MAX))
                info[qsizetype(c)].type = columns[c].type = FieldType::Float;
        }
        ++count;
    }
    // The walk reads from this second run, so its rows may differ from the counted ones; the
    // cursor stops at the count either way.
    SQLCloseCursor(stmt);
    if (!ok(SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(wide(body)), SQL_NTS))) {
        *error = statementError(alias, stmt, timeUp);
        return nullptr;
    }
    deadline.reset();  // the walk reads rows the server has ready
    // timeUp may have been set during the count or the rerun even when those calls succeeded, so
    // it is checked once more.
    if (timeUp) {
        *error = statementError(alias, stmt, true);
        return nullptr;
    }
    // uniqueColumnNames' names replace the driver's names, in column order.
    const QStringList names = uniqueColumnNames(info);
    for (int c = 0; c < info.size(); ++c)
        info[c].name = names.at(c);
    return std::make_unique<OdbcCursor>(std::move(connection), std::move(statement), alias, body,
                                        std::move(columns), std::move(info), count);
}

class OdbcKind final : public ServerKind {
public:
    // Ties the ODBC functions to the ServerKind interface for aliases with DRIVER=ODBC, whose path
    // key is DSN.
    QString driver() const override { return QStringLiteral("ODBC"); }
    QString pathKey() const override { return QStringLiteral("DSN"); }
    QString pathCaption() const override { return QStringLiteral("ODBC data source"); }
    bool tableNames(const QString& alias, QStringList* names, QString* error) const override
    {
        return odbcTableNames(alias, names, error);
    }
    bool fieldNames(const QString& alias, const QString& table, QStringList* names,
                    QString* error) const override
    {
        return odbcFieldNames(alias, table, names, error);
    }
    std::unique_ptr<ResultSource> openQuery(const QString& alias, const QString& statement,
                                            int recordLimit, QString* error) const override
    {
        return openOdbcQuery(alias, statement, recordLimit, error);
    }
};

}  // namespace

const ServerKind& odbcServerKind()
{
    // One instance, created on first call and shared by every caller.
    static const OdbcKind kind;
    return kind;
}

}  // namespace sw::db
