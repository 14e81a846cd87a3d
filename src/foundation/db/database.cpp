// SPDX-License-Identifier: MIT
#include "database.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "aliases_p.h"
#include "pgdatabase_p.h"
#include "querylimits_p.h"
#include "settings.h"
#include "sqlnames_p.h"
#include "tablereader_p.h"

namespace sw::db {

namespace {

// Declared column types of the in-memory tables: each maps back to its field type.
const char* declaredType(FieldType type)
{
    switch (type) {
    case FieldType::String: return "TEXT";
    case FieldType::Smallint: return "SMALLINT";
    case FieldType::Integer: return "INTEGER";
    case FieldType::Word: return "WORD";
    case FieldType::Boolean: return "BOOLEAN";
    case FieldType::Float: return "FLOAT";
    case FieldType::Currency: return "MONEY";
    case FieldType::BCD: return "BCD";
    case FieldType::Date: return "DATE";
    case FieldType::Time: return "TIME";
    case FieldType::DateTime: return "DATETIME";
    case FieldType::Bytes: return "BYTES";
    case FieldType::VarBytes: return "VARBYTES";
    case FieldType::AutoInc: return "AUTOINC";
    case FieldType::Blob: return "BLOB";
    case FieldType::Memo: return "MEMO";
    case FieldType::Graphic: return "GRAPHIC";
    case FieldType::FmtMemo: return "FMTMEMO";
    case FieldType::Unknown: break;
    }
    return "UNKNOWN";
}

struct DeclaredName {
    const char* name;
    FieldType type;
};

constexpr DeclaredName kDeclaredNames[] = {
    {"TEXT", FieldType::String},
    {"VARCHAR", FieldType::String},
    {"CHAR", FieldType::String},
    {"CHARACTER", FieldType::String},
    {"NVARCHAR", FieldType::String},
    {"NCHAR", FieldType::String},
    {"CLOB", FieldType::String},
    {"STRING", FieldType::String},
    {"SMALLINT", FieldType::Smallint},
    {"INT2", FieldType::Smallint},
    {"TINYINT", FieldType::Smallint},
    {"INTEGER", FieldType::Integer},
    {"INT", FieldType::Integer},
    {"BIGINT", FieldType::Integer},
    {"MEDIUMINT", FieldType::Integer},
    {"INT8", FieldType::Integer},
    {"WORD", FieldType::Word},
    {"BOOLEAN", FieldType::Boolean},
    {"BOOL", FieldType::Boolean},
    {"FLOAT", FieldType::Float},
    {"REAL", FieldType::Float},
    {"DOUBLE", FieldType::Float},
    {"DOUBLE PRECISION", FieldType::Float},
    {"MONEY", FieldType::Currency},
    {"CURRENCY", FieldType::Currency},
    // SQL amounts are read as floats, which the report writes; only Paradox's own BCD fields
    // (declared "BCD" in the in-memory copy) keep type 8.
    {"NUMERIC", FieldType::Float},
    {"DECIMAL", FieldType::Float},
    {"BCD", FieldType::BCD},
    {"DATE", FieldType::Date},
    {"TIME", FieldType::Time},
    {"DATETIME", FieldType::DateTime},
    {"TIMESTAMP", FieldType::DateTime},
    {"BYTES", FieldType::Bytes},
    {"VARBYTES", FieldType::VarBytes},
    {"AUTOINC", FieldType::AutoInc},
    {"BLOB", FieldType::Blob},
    {"MEMO", FieldType::Memo},
    {"GRAPHIC", FieldType::Graphic},
    {"FMTMEMO", FieldType::FmtMemo},
    {"UNKNOWN", FieldType::Unknown},
};

// The field type of a declared column type; false when the name says nothing we know.
bool typeFromDeclared(const char* declared, FieldType* type)
{
    if (!declared || !*declared)
        return false;
    QString name = QString::fromUtf8(declared).toUpper();
    const int paren = int(name.indexOf(QLatin1Char('(')));
    if (paren >= 0)
        name.truncate(paren);
    name = name.simplified();
    for (const DeclaredName& d : kDeclaredNames) {
        if (name == QLatin1String(d.name)) {
            *type = d.type;
            return true;
        }
    }
    // SQLite's own affinity rules for the names left.
    if (name.contains(QLatin1String("INT")))
        *type = FieldType::Integer;
    else if (name.contains(QLatin1String("CHAR")) || name.contains(QLatin1String("CLOB")) ||
             name.contains(QLatin1String("TEXT")))
        *type = FieldType::String;
    else if (name.contains(QLatin1String("BLOB")))
        *type = FieldType::Blob;
    else if (name.contains(QLatin1String("REAL")) || name.contains(QLatin1String("FLOA")) ||
             name.contains(QLatin1String("DOUB")))
        *type = FieldType::Float;
    else
        return false;
    return true;
}

bool isDateType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::DateTime || t == FieldType::Time;
}

QString sqliteError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqlitePtr = std::unique_ptr<sqlite3, SqliteCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

SqlitePtr openSqliteFile(const QString& path, QString* error)
{
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    SqlitePtr db(raw);
    if (rc != SQLITE_OK) {
        *error = QStringLiteral("%1: cannot open the SQLite database: %2")
                     .arg(path, raw ? sqliteError(raw) : QString());
        return nullptr;
    }
    // Fail fast on a file that is not a database at all.
    if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        *error =
            QStringLiteral("%1: cannot open the SQLite database: %2").arg(path, sqliteError(raw));
        return nullptr;
    }
    return db;
}

// Why a table named in a statement or a Table is not there: no such file, or an entry of its
// name that is not a regular file (a named pipe would block the reader, a folder has no records).
QString tableNotFound(const QString& table, const DatabaseLocation& location)
{
    if (location.kind == DatabaseLocation::Directory) {
        const QString irregular = TableDirectory(location.path).findIrregular(table);
        if (!irregular.isEmpty())
            return QStringLiteral("Table \"%1\" in database %2 is not a regular file: %3")
                .arg(table, location.path, irregular);
    }
    return QStringLiteral("Table \"%1\" not found in database %2").arg(table, location.path);
}

// Lets a statement read and nothing else.
int readOnlyAuthorizer(void*, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    default: return SQLITE_DENY;
    }
}

// True when only blanks, semicolons and comments follow.
bool onlyEndOfStatement(const char* tail)
{
    const char* p = tail;
    while (p && *p) {
        if (*p == ';' || std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* close = std::strstr(p + 2, "*/");
            p = close ? close + 2 : p + std::strlen(p);
        } else {
            return false;
        }
    }
    return true;
}

// Column names as tables of the in-memory database carry them: unnamed and repeated fields get
// names of their own.
QStringList columnNames(const QList<ColumnInfo>& columns)
{
    QStringList used;
    for (int i = 0; i < columns.size(); ++i) {
        const QString base = columns.at(i).name.isEmpty() ? QStringLiteral("FIELD%1").arg(i + 1)
                                                          : columns.at(i).name;
        QString name = base;
        for (int k = 2; used.contains(name, Qt::CaseInsensitive); ++k)
            name = base + QLatin1Char('_') + QString::number(k);
        used.append(name);
    }
    return used;
}

// Copies one table file into a table of the in-memory database.
bool loadTable(sqlite3* db, const QString& path, const QString& sqlName, QString* error)
{
    std::unique_ptr<TableReader> reader = openTableFile(path, error);
    if (!reader)
        return false;
    const QList<ColumnInfo>& columns = reader->columns();
    QString create = QStringLiteral("CREATE TABLE %1 (").arg(quoteIdentifier(sqlName));
    const QStringList names = columnNames(columns);
    for (int i = 0; i < columns.size(); ++i) {
        if (i)
            create += QStringLiteral(", ");
        create += quoteIdentifier(names.at(i)) + QLatin1Char(' ') +
                  QLatin1String(declaredType(columns.at(i).type));
    }
    create += QLatin1Char(')');
    if (sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("%1: cannot load the table: %2").arg(path, sqliteError(db));
        return false;
    }
    QString insert = QStringLiteral("INSERT INTO %1 VALUES (").arg(quoteIdentifier(sqlName));
    for (int i = 0; i < columns.size(); ++i)
        insert += i ? QStringLiteral(", ?") : QStringLiteral("?");
    insert += QLatin1Char(')');
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db, insert.toUtf8().constData(), -1, &rawStatement, nullptr) !=
        SQLITE_OK) {
        *error = QStringLiteral("%1: cannot load the table: %2").arg(path, sqliteError(db));
        return false;
    }
    StatementPtr statement(rawStatement);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<ReadValue> values;
    for (;;) {
        const TableReader::Step step = reader->next(values);
        if (step == TableReader::Step::End)
            break;
        if (step == TableReader::Step::Error) {
            *error = reader->errorString();
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        for (int i = 0; i < int(values.size()); ++i) {
            const ReadValue& v = values[size_t(i)];
            switch (v.kind) {
            case ReadValue::Null: sqlite3_bind_null(rawStatement, i + 1); break;
            case ReadValue::Integer: sqlite3_bind_int64(rawStatement, i + 1, v.i); break;
            case ReadValue::Float: sqlite3_bind_double(rawStatement, i + 1, v.d); break;
            case ReadValue::Text:
                sqlite3_bind_text(rawStatement, i + 1, v.text.data(), int(v.text.size()),
                                  SQLITE_STATIC);
                break;
            }
        }
        if (sqlite3_step(rawStatement) != SQLITE_DONE) {
            *error = QStringLiteral("%1: cannot load the table: %2").arg(path, sqliteError(db));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        sqlite3_reset(rawStatement);
    }
    statement.reset();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("%1: cannot load the table: %2").arg(path, sqliteError(db));
        return false;
    }
    return true;
}

// Day count of a number held in a date column: a Julian day number (as SQLite's julianday()
// gives), Unix seconds, or already a day count from 30 December 1899.
double dayCountOfNumber(double v)
{
    if (v >= 1e6 && v < 1e7)
        return v - (double(dates::kJulianDayOfDayZero) - 0.5);
    if (v >= 1e7)
        return v / 86400.0 + 25569.0;  // 1 January 1970 is day 25569
    return v;
}

QString isoOfDayCount(double days, FieldType type)
{
    const double whole = std::floor(days);
    qint64 msecs = qint64(std::llround((days - whole) * 86400000.0));
    qint64 day = qint64(whole);
    if (days < 0 && msecs) {  // negative day counts carry their time as a positive fraction
        day = qint64(std::ceil(days));
        msecs = qint64(std::llround((day - days) * 86400000.0));
    }
    if (msecs >= 86400000) {
        ++day;
        msecs -= 86400000;
    }
    std::string text;
    if (type != FieldType::Time)
        dates::appendIsoDate(day + dates::kJulianDayOfDayZero, text);
    if (type == FieldType::DateTime)
        text.push_back(' ');
    if (type != FieldType::Date)
        dates::appendIsoTime(msecs, text);
    return QString::fromStdString(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Query results: one compact cell per value, text in one shared UTF-8 pool.

struct ResultCell {
    enum Kind : quint8 { Null, Integer, Float, Text, Blob };
    union {
        qint64 i;
        double d;
        struct {
            quint32 offset;
            quint32 length;
        } s;
    };
    Kind kind;
};

class QueryPrivate {
public:
    QString databaseName;
    QStringList sql;
    bool active = false;
    QString error;
    QList<ColumnInfo> columns;
    std::vector<ResultCell> cells;
    std::string pool;
    int rowCount = 0;
    int current = 0;
    // A query on a database server: its records come as the walk goes, and cells hold only the
    // current one.
    std::unique_ptr<RecordStream> serverStream;
    int recordLimit = -1;
    std::function<void()> whileRunning;

    // A bare "Select * from <table>" reads the file as the walk goes: the cells then hold the
    // current record only.
    std::unique_ptr<TableReader> stream;
    QString streamPath;
    std::vector<ReadValue> streamValues;

    // What may end a running statement: Stop (from any thread), the time limit, the size of
    // the temporary storage. The progress handler checks them; the lock guards `running`, the
    // connection sqlite3_interrupt may be called on.
    enum class Ended { No, Stopped, Time, TempStorage };
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> timeUp{false};  // set by the deadline's thread
    std::mutex runningLock;
    sqlite3* running = nullptr;
    bool inOpen = false;
    Ended ended = Ended::No;
    sw::QueryLimits limits;
    QElapsedTimer clock;
    qint64 lastCallbackMs = 0;
    bool watchMemory = false;
    sqlite3_int64 memoryBase = 0;

    void clearResult()
    {
        serverStream.reset();
        active = false;
        columns.clear();
        cells = {};
        pool = {};
        stream.reset();
        streamValues = {};
        rowCount = 0;
        current = 0;
    }
    const ResultCell* cell(int column) const
    {
        if (!active || column < 0 || column >= columns.size() || current >= rowCount)
            return nullptr;
        const size_t row = stream || serverStream ? 0 : size_t(current);
        return &cells[row * size_t(columns.size()) + size_t(column)];
    }
    QString text(const ResultCell& c) const
    {
        return QString::fromUtf8(pool.data() + c.s.offset, c.s.length);
    }
    bool run();
    bool runOnServer();
    void readServerRecord();
    void rewindServer();
    bool runStatement();
    bool openStream(const QString& path);
    bool readStreamRecord();
    void moveTo(int record);
    bool withinLimits();
    // True when a limit or Stop ended the statement (Stop from another thread interrupts it
    // without the progress handler seeing it).
    bool endedEarly()
    {
        if (ended == Ended::No && stopRequested)
            ended = Ended::Stopped;
        if (ended == Ended::No && timeUp)
            ended = Ended::Time;
        return ended != Ended::No;
    }
    bool failOnLimit(const QString& where);
    void setRunning(sqlite3* db)
    {
        const std::lock_guard<std::mutex> guard(runningLock);
        running = db;
    }
    void stop()
    {
        stopRequested = true;
        interruptRunning();
    }
    // Called by the deadline's thread when the time limit is up, whatever the statement does.
    void expireTime()
    {
        timeUp = true;
        interruptRunning();
    }
    void interruptRunning()
    {
        const std::lock_guard<std::mutex> guard(runningLock);
        if (running)
            sqlite3_interrupt(running);
    }
    bool fail(const QString& message)
    {
        error = message;
        clearResult();
        return false;
    }
};

namespace {

int onProgress(void* query)
{
    return static_cast<QueryPrivate*>(query)->withinLimits() ? 0 : 1;
}

bool appendCell(const ReadValue& v, std::vector<ResultCell>& cells, std::string& pool)
{
    ResultCell cell{};
    switch (v.kind) {
    case ReadValue::Null: cell.kind = ResultCell::Null; break;
    case ReadValue::Integer:
        cell.kind = ResultCell::Integer;
        cell.i = v.i;
        break;
    case ReadValue::Float:
        cell.kind = ResultCell::Float;
        cell.d = v.d;
        break;
    case ReadValue::Text:
        if (pool.size() + v.text.size() > 0xFFFFFFFFu)
            return false;
        cell.kind = ResultCell::Text;
        cell.s.offset = quint32(pool.size());
        cell.s.length = quint32(v.text.size());
        pool.append(v.text);
        break;
    }
    cells.push_back(cell);
    return true;
}

}  // namespace

// Called by SQLite every few thousand steps of a statement (loading the tables included).
bool QueryPrivate::withinLimits()
{
    if (stopRequested) {
        ended = Ended::Stopped;
        return false;
    }
    const qint64 now = clock.elapsed();
    if (timeUp || now > qint64(limits.seconds) * 1000) {
        ended = Ended::Time;
        return false;
    }
    if (watchMemory &&
        sqlite3_memory_used() - memoryBase > sqlite3_int64(limits.tempMegabytes) * 1048576) {
        ended = Ended::TempStorage;
        return false;
    }
    if (whileRunning && now - lastCallbackMs >= 100) {
        lastCallbackMs = now;
        whileRunning();
        if (stopRequested) {
            ended = Ended::Stopped;
            return false;
        }
    }
    return true;
}

bool QueryPrivate::failOnLimit(const QString& where)
{
    const QString settings =
        QStringLiteral("section %1 of %2")
            .arg(QLatin1String(sw::kQueryLimitsSection), sw::settingsFilePath());
    switch (ended) {
    case Ended::Stopped:
        return fail(QStringLiteral("The query on database %1 was stopped").arg(where));
    case Ended::Time:
        return fail(QStringLiteral("The query on database %1 ran longer than its time limit of %2 "
                                   "seconds (%3, %4)")
                        .arg(where)
                        .arg(limits.seconds)
                        .arg(QLatin1String(sw::kQueryTimeLimitKey), settings));
    case Ended::TempStorage:
        return fail(QStringLiteral("The query on database %1 needed more temporary storage than "
                                   "its limit of %2 MB (%3, %4)")
                        .arg(where)
                        .arg(limits.tempMegabytes)
                        .arg(QLatin1String(sw::kTempStorageLimitKey), settings));
    case Ended::No: break;
    }
    return false;
}

bool QueryPrivate::run()
{
    error.clear();
    clearResult();
    if (isPostgresAlias(databaseName))
        return runOnServer();
    if (inOpen)
        return fail(
            QStringLiteral("The query on database %1 is running already").arg(databaseName));
    inOpen = true;
    stopRequested = false;
    timeUp = false;
    ended = Ended::No;
    watchMemory = false;
    limits = sw::readQueryLimits();
    clock.start();
    lastCallbackMs = 0;
    const QueryDeadline deadline(std::chrono::seconds(limits.seconds), [this] { expireTime(); });
    const bool ok = runStatement();
    inOpen = false;
    return ok;
}

bool QueryPrivate::runStatement()
{
    DatabaseLocation location;
    QString message;
    if (!resolveDatabase(databaseName, &location, &message))
        return fail(message);
    const QString statementText = sql.join(QLatin1Char('\n'));
    if (statementText.trimmed().isEmpty())
        return fail(QStringLiteral("No SQL statement given for database %1").arg(databaseName));

    // Refused before any table is loaded: a report query reads and nothing else.
    // (The authorizer below is what holds; this only names the fault before any table is loaded.)
    static const QRegularExpression writing(
        QStringLiteral(
            R"(^\s*(insert|update|delete|replace|create|drop|alter|attach|detach|pragma|vacuum|)"
            R"(reindex|analyze|begin|commit|end|rollback|savepoint|release)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (writing.match(statementText).hasMatch())
        return fail(QStringLiteral("Only a reading statement (SELECT) may run on database %1")
                        .arg(location.path));

    const QString& where = location.path;
    SqlitePtr db;
    // Declared after db, so that Stop from another thread never reaches a closed connection.
    struct ClearRunning {
        QueryPrivate* query;
        ~ClearRunning() { query->setRunning(nullptr); }
    } clearRunning{this};
    QString toRun = statementText;
    QList<RewrittenStatement::Table> toLoad;
    if (location.kind == DatabaseLocation::SqliteFile) {
        db = openSqliteFile(location.path, &message);
        if (!db)
            return fail(message);
    } else {
        const TableDirectory directory(location.path);
        const RewrittenStatement rewritten = rewriteTableNames(statementText, directory);
        // "Select * from table" alone, the common report query, is read from the file as the
        // walk goes: what SQLite would return, without a copy of the table in memory.
        if (rewritten.tables.size() == 1) {
            const QRegularExpression whole(QStringLiteral(R"(^\s*select\s+\*\s+from\s+%1\s*;?\s*$)")
                                               .arg(QRegularExpression::escape(quoteIdentifier(
                                                   rewritten.tables.first().sqlName))),
                                           QRegularExpression::CaseInsensitiveOption);
            if (whole.match(rewritten.sql).hasMatch())
                return openStream(rewritten.tables.first().path);
        }
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(raw);
            return fail(QStringLiteral("Cannot start the SQL engine"));
        }
        db.reset(raw);
        // The copy lives only for this query: no rollback journal needed.
        sqlite3_exec(raw, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr);
        toLoad = rewritten.tables;
        toRun = rewritten.sql;
    }
    // Sorts, groupings and the like keep their temporary storage in memory, where the limit
    // below watches it, never in files that could fill the disk.
    sqlite3_exec(db.get(), "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    setRunning(db.get());
    sqlite3_progress_handler(db.get(), 1000, onProgress, this);
    for (const RewrittenStatement::Table& t : toLoad) {
        if (!loadTable(db.get(), t.path, t.sqlName, &message))
            return endedEarly() ? failOnLimit(where) : fail(message);
    }
    // No statement may reach another database file.
    sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
    // No single value may be larger than the temporary storage allowed: SQLite refuses it
    // (randomblob, printf, replace ...) before allocating it.
    const sqlite3_int64 tempBytes = sqlite3_int64(limits.tempMegabytes) * 1048576;
    sqlite3_limit(
        db.get(), SQLITE_LIMIT_LENGTH,
        int(std::min<sqlite3_int64>(tempBytes, sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, -1))));
    sqlite3_set_authorizer(db.get(), readOnlyAuthorizer, nullptr);

    const QByteArray utf8 = toRun.toUtf8();
    sqlite3_stmt* rawStatement = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v2(db.get(), utf8.constData(), int(utf8.size()), &rawStatement, &tail);
    StatementPtr statement(rawStatement);
    if (rc != SQLITE_OK) {
        if (endedEarly())
            return failOnLimit(where);
        const QString sqlMessage = sqliteError(db.get());
        if (rc == SQLITE_AUTH)
            return fail(QStringLiteral("Only a reading statement (SELECT) may run on database %1")
                            .arg(where));
        if (sqlMessage.startsWith(QLatin1String("no such table: ")))
            return fail(tableNotFound(sqlMessage.mid(15), location));
        return fail(QStringLiteral("SQL error on database %1: %2").arg(where, sqlMessage));
    }
    if (!rawStatement)
        return fail(QStringLiteral("No SQL statement given for database %1").arg(databaseName));
    if (!onlyEndOfStatement(tail))
        return fail(
            QStringLiteral(
                "The SQL text holds more than one statement; a query runs one only (database %1)")
                .arg(where));
    if (!sqlite3_stmt_readonly(rawStatement) || sqlite3_column_count(rawStatement) == 0)
        return fail(
            QStringLiteral("Only a reading statement (SELECT) may run on database %1").arg(where));

    const int columnCount = sqlite3_column_count(rawStatement);
    std::vector<bool> typeKnown(size_t(columnCount), false);
    for (int c = 0; c < columnCount; ++c) {
        ColumnInfo column;
        column.name = QString::fromUtf8(sqlite3_column_name(rawStatement, c));
        typeKnown[size_t(c)] =
            typeFromDeclared(sqlite3_column_decltype(rawStatement, c), &column.type);
        columns.append(column);
    }
    // From here on what SQLite allocates is the statement's temporary storage; SQLite's own heap
    // limit makes the allocation that would pass it fail, the progress handler below only
    // notices it between steps.
    memoryBase = sqlite3_memory_used();
    watchMemory = true;
    const HeapLimitScope heapLimit(tempBytes);
    int stepResult = SQLITE_DONE;
    while ((recordLimit < 0 || rowCount < recordLimit) &&
           (stepResult = sqlite3_step(rawStatement)) == SQLITE_ROW) {
        for (int c = 0; c < columnCount; ++c) {
            ResultCell cell{};
            switch (sqlite3_column_type(rawStatement, c)) {
            case SQLITE_INTEGER:
                cell.kind = ResultCell::Integer;
                cell.i = sqlite3_column_int64(rawStatement, c);
                break;
            case SQLITE_FLOAT:
                cell.kind = ResultCell::Float;
                cell.d = sqlite3_column_double(rawStatement, c);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const bool isText = sqlite3_column_type(rawStatement, c) == SQLITE_TEXT;
                const void* data =
                    isText ? static_cast<const void*>(sqlite3_column_text(rawStatement, c))
                           : sqlite3_column_blob(rawStatement, c);
                const int bytes = sqlite3_column_bytes(rawStatement, c);
                if (pool.size() + size_t(bytes) > 0xFFFFFFFFu)
                    return fail(
                        QStringLiteral("The result of the query on database %1 is too large")
                            .arg(where));
                cell.kind = isText ? ResultCell::Text : ResultCell::Blob;
                cell.s.offset = quint32(pool.size());
                cell.s.length = quint32(bytes);
                pool.append(static_cast<const char*>(data), size_t(bytes));
                break;
            }
            default: cell.kind = ResultCell::Null; break;
            }
            if (!typeKnown[size_t(c)] && cell.kind != ResultCell::Null) {
                // An expression without a declared type: its first value's storage class decides.
                columns[c].type = cell.kind == ResultCell::Integer ? FieldType::Integer
                                  : cell.kind == ResultCell::Float ? FieldType::Float
                                  : cell.kind == ResultCell::Blob  ? FieldType::Blob
                                                                   : FieldType::String;
                typeKnown[size_t(c)] = true;
            }
            cells.push_back(cell);
        }
        ++rowCount;
    }
    if (stepResult != SQLITE_DONE && stepResult != SQLITE_ROW) {
        // Out of memory under the heap limit, or one value over the length cap: the temporary
        // storage limit ended the statement.
        if (!endedEarly() && (stepResult == SQLITE_NOMEM || stepResult == SQLITE_TOOBIG))
            ended = Ended::TempStorage;
        if (endedEarly())
            return failOnLimit(where);
        return fail(
            QStringLiteral("SQL error on database %1: %2").arg(where, sqliteError(db.get())));
    }
    for (int c = 0; c < columnCount; ++c) {
        if (!typeKnown[size_t(c)])
            columns[c].type = FieldType::String;
    }
    active = true;
    current = 0;
    return true;
}

bool QueryPrivate::openStream(const QString& path)
{
    QString message;
    stream = openTableFile(path, &message);
    streamPath = path;
    if (!stream)
        return fail(message);
    columns = stream->columns();
    const QStringList names = columnNames(columns);
    for (int c = 0; c < columns.size(); ++c)
        columns[c].name = names.at(c);
    const qint64 count = stream->countRecords();
    if (count < 0)
        return fail(stream->errorString());
    // The walk counts records in an int, as RecordCount does.
    qint64 rows = std::min<qint64>(count, std::numeric_limits<int>::max());
    if (recordLimit >= 0)
        rows = std::min<qint64>(rows, recordLimit);
    rowCount = int(rows);
    active = true;
    current = 0;
    if (rowCount > 0 && !readStreamRecord())
        return fail(error);
    return true;
}

bool QueryPrivate::runOnServer()
{
    QString message;
    serverStream = openPostgresQuery(databaseName, sql.join(QLatin1Char('\n')), &message);
    if (!serverStream)
        return fail(message);
    columns = serverStream->columns();
    rowCount = int(qBound(qint64(0), serverStream->recordCount(), qint64(INT_MAX)));
    active = true;
    current = 0;
    if (rowCount > 0)
        readServerRecord();
    return true;
}

// Makes the stream's next record the current one. A walk that ends before the counted records
// (a statement whose result changes between runs) or fails ends there.
void QueryPrivate::readServerRecord()
{
    std::vector<ReadValue> values;
    const TableReader::Step step = serverStream->next(values);
    cells.clear();
    pool.clear();
    if (step != TableReader::Step::Record) {
        if (step == TableReader::Step::Error)
            error = serverStream->errorString();
        rowCount = current;
        return;
    }
    for (const ReadValue& v : values)
        appendCell(v, cells, pool);
}

void QueryPrivate::rewindServer()
{
    current = 0;
    if (!serverStream->rewind()) {
        error = serverStream->errorString();
        rowCount = 0;
        return;
    }
    if (rowCount > 0)
        readServerRecord();
}

// The next record of the file into the cells; false (with the reader's error) at its end.
bool QueryPrivate::readStreamRecord()
{
    cells.clear();
    pool.clear();
    const TableReader::Step step = stream->next(streamValues);
    if (step == TableReader::Step::Record) {
        for (const ReadValue& v : streamValues)
            appendCell(v, cells, pool);  // one record's text is far below the pool's limit
        return true;
    }
    error = step == TableReader::Step::Error
                ? stream->errorString()
                : QStringLiteral("%1: the table ended before its last record").arg(streamPath);
    return false;
}

void QueryPrivate::moveTo(int record)
{
    if (!active || record == current)
        return;
    if (!stream) {
        current = std::min(record, rowCount);
        return;
    }
    if (record < current) {
        stream->rewind();
        current = -1;
    }
    while (current < record && current < rowCount) {
        ++current;
        if (current < rowCount && !readStreamRecord()) {
            // The file changed or broke under the walk: the walk ends here, errorString() says
            // why.
            rowCount = current;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Field

QString Field::fieldName() const
{
    return m_query ? m_query->columns.at(m_column).name : QString();
}

FieldType Field::dataType() const
{
    return m_query ? m_query->columns.at(m_column).type : FieldType::Unknown;
}

bool Field::isNull() const
{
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
    case ResultCell::Integer:
        if (type == FieldType::Boolean)
            return c->i ? QStringLiteral("True") : QStringLiteral("False");
        if (isDateType(type))
            return isoOfDayCount(dayCountOfNumber(double(c->i)), type);
        return QString::number(c->i);
    case ResultCell::Float:
        if (isDateType(type))
            return isoOfDayCount(dayCountOfNumber(c->d), type);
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
    case ResultCell::Integer: return dateType ? dayCountOfNumber(double(c->i)) : double(c->i);
    case ResultCell::Float: return dateType ? dayCountOfNumber(c->d) : c->d;
    case ResultCell::Text: {
        const QString text = m_query->text(*c);
        double days = 0;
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
    if (d->inOpen)
        d->stop();
    else
        d->clearResult();
}

void Query::setRecordLimit(int limit)
{
    d->recordLimit = limit;
}

void Query::setWhileRunning(std::function<void()> callback)
{
    d->whileRunning = std::move(callback);
}

void Query::stop()
{
    d->stop();
}

bool Query::active() const
{
    return d->active;
}

int Query::recordCount() const
{
    return d->active ? d->rowCount : 0;
}

void Query::first()
{
    if (d->serverStream) {
        if (d->current != 0)
            d->rewindServer();
        return;
    }
    d->moveTo(0);
}

void Query::next()
{
    if (d->serverStream) {
        if (d->current < d->rowCount) {
            ++d->current;
            if (d->current < d->rowCount)
                d->readServerRecord();
        }
        return;
    }
    if (d->current < d->rowCount)
        d->moveTo(d->current + 1);
}

bool Query::eof() const
{
    return !d->active || d->current >= d->rowCount;
}

Field Query::fieldByName(const QString& name) const
{
    for (int i = 0; i < d->columns.size(); ++i) {
        if (d->columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return Field(d.get(), i);
    }
    return {};
}

int Query::fieldCount() const
{
    return int(d->columns.size());
}

Field Query::field(int index) const
{
    if (index < 0 || index >= d->columns.size())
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

bool Table::setActive(bool active)
{
    d->active = false;
    d->fieldNames.clear();
    d->error.clear();
    if (!active)
        return true;
    if (isPostgresAlias(d->databaseName)) {
        d->active = postgresFieldNames(d->databaseName, d->tableName, &d->fieldNames, &d->error);
        return d->active;
    }
    DatabaseLocation location;
    QString message;
    if (!resolveDatabase(d->databaseName, &location, &message)) {
        d->error = message;
        return false;
    }
    if (location.kind == DatabaseLocation::SqliteFile) {
        SqlitePtr db = openSqliteFile(location.path, &message);
        if (!db) {
            d->error = message;
            return false;
        }
        const QByteArray sql = "PRAGMA table_info(" + quoteIdentifier(d->tableName).toUtf8() + ")";
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
            d->error = QStringLiteral("%1: %2").arg(location.path, sqliteError(db.get()));
            return false;
        }
        StatementPtr statement(raw);
        while (sqlite3_step(raw) == SQLITE_ROW)
            d->fieldNames.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1))));
        if (d->fieldNames.isEmpty()) {
            d->error = QStringLiteral("Table \"%1\" not found in database %2")
                           .arg(d->tableName, location.path);
            return false;
        }
        d->active = true;
        return true;
    }
    const QString path = TableDirectory(location.path).find(d->tableName);
    if (path.isEmpty()) {
        d->error = tableNotFound(d->tableName, location);
        return false;
    }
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
    names->clear();
    if (isPostgresAlias(alias))
        return postgresTableNames(alias, names, error ? error : &message);
    if (!resolveDatabase(alias, &location, &message)) {
        if (error)
            *error = message;
        return false;
    }
    if (location.kind == DatabaseLocation::Directory) {
        *names = TableDirectory(location.path).tableFileNames();
        return true;
    }
    SqlitePtr db = openSqliteFile(location.path, &message);
    if (!db) {
        if (error)
            *error = message;
        return false;
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(
            db.get(),
            "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name COLLATE NOCASE",
            -1, &raw, nullptr) != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(location.path, sqliteError(db.get()));
        return false;
    }
    StatementPtr statement(raw);
    while (sqlite3_step(raw) == SQLITE_ROW)
        names->append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))));
    return true;
}

bool Session::aliasParams(const QString& alias, QStringList* lines, QString* error)
{
    lines->clear();
    return aliasParameters(alias, lines, error);
}

}  // namespace sw::db
