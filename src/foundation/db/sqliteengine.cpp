// SPDX-License-Identifier: MIT
#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "db/querylimits_p.h"
#include "db/sqliteengine_p.h"
#include "db/sqlnames_p.h"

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
    // Any value not listed, FieldType::Unknown included, is written as UNKNOWN, which
    // kDeclaredNames maps back to Unknown.
    return "UNKNOWN";
}

struct DeclaredName {
    const char* name;
    FieldType type;
};

// Looked up after typeFromDeclared upper-cases the name, cuts it at '(' and collapses blanks:
// "varchar(40)" finds VARCHAR, "double   precision" finds DOUBLE PRECISION, "numeric(10,2)" finds
// NUMERIC.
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
    // A column computed by an expression has no declared type; false then lets SqliteResult::read
    // take the type from the values.
    if (!declared || !*declared)
        return false;
    QString name = QString::fromUtf8(declared).toUpper();
    const int paren = int(name.indexOf(QLatin1Char('(')));
    if (paren >= 0)
        name.truncate(paren);
    name = name.simplified();
    for (const DeclaredName& d : kDeclaredNames) {
        // A match, even on UNKNOWN, counts as known: such a column keeps its declared type and is
        // never inferred from its values.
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

// Where in the statement SQLite stopped: the text from there on, so that a person finds the place
// in a long condition, and the character's number when the statement ran as written (table files
// are run under other names, which shifts the count).
QString errorPosition(sqlite3* db, const QByteArray& statement, bool asWritten)
{
    // SQLite gives a byte offset into the UTF-8 text, or -1 when it names no place.
    const int offset = sqlite3_error_offset(db);
    if (offset < 0 || offset > statement.size())
        return QString();
    QString rest = QString::fromUtf8(statement.mid(offset)).simplified();
    // An offset equal to the text's size points past the last character.
    if (rest.isEmpty())
        return QStringLiteral(" (at the end of the statement)");
    // Example: a 50-character rest shows its first 30 characters followed by "...", keeping the
    // message short.
    if (rest.size() > 30)
        rest = rest.left(30) + QStringLiteral("...");
    if (!asWritten)
        return QStringLiteral(" (at \"%1\")").arg(rest);
    // The character number counts the decoded text before the offset, not its bytes, so a two-byte
    // character counts once; an offset of 9 over plain ASCII gives character 10.
    return QStringLiteral(" (at character %1: \"%2\")")
        .arg(QString::fromUtf8(statement.left(offset)).size() + 1)
        .arg(rest);
}

QString sqliteError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

struct SqliteCloser {
    // sqlite3_close_v2 defers the close while statements of the connection are still open and
    // completes it when the last one is finalized.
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
    // Owned before the result is checked: SQLite can return a handle even when opening fails, and
    // that handle still has to be closed.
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
    // SQLite reads the file only when a statement first needs it; the count over sqlite_master
    // forces that read here, so a file that is no database fails in this function and not at the
    // first query.
    return db;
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
    // Walks the tail SQLite left after the first statement; a null tail counts as empty. Example:
    // "; -- done" gives true, "; SELECT 2" gives false, and an unclosed block comment runs to the
    // end and gives true.
    const char* p = tail;
    while (p && *p) {
        // The cast keeps std::isspace defined for UTF-8 bytes of 0x80 and above.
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

// Copies one table file into a table of the in-memory database.
bool loadTable(sqlite3* db, const QString& path, const QString& sqlName, QString* error)
{
    // The table is created with the fields' own types as declared names, then filled row by row
    // inside one transaction; a failing read or insert rolls the rows back and leaves error set.
    std::unique_ptr<TableReader> reader = openTableFile(path, error);
    if (!reader)
        return false;
    const QList<ColumnInfo>& columns = reader->columns();
    QString create = QStringLiteral("CREATE TABLE %1 (").arg(quoteIdentifier(sqlName));
    // Unique names are needed here: SQLite refuses a CREATE TABLE with two columns of one name,
    // compared without regard to case, as uniqueColumnNames compares them.
    const QStringList names = uniqueColumnNames(columns);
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
    // Without BEGIN each insert would be a transaction of its own.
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
        // Parameters are numbered from 1. SQLITE_STATIC makes SQLite use the value's bytes in
        // place, so each record's values must stay untouched until sqlite3_step below has run; the
        // next reader->next() comes only after that.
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
        // A step interrupted by the progress handler (Stop, time or storage limit) fails here too;
        // runStatement then turns the failure into the limit's message.
        if (sqlite3_step(rawStatement) != SQLITE_DONE) {
            *error = QStringLiteral("%1: cannot load the table: %2").arg(path, sqliteError(db));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        sqlite3_reset(rawStatement);
    }
    // The insert is finalized before COMMIT, so it is no longer open on the connection when the
    // transaction ends.
    statement.reset();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("%1: cannot load the table: %2").arg(path, sqliteError(db));
        return false;
    }
    return true;
}

// The records SQLite gave, all held in memory: one cell per value, text in one UTF-8 pool.
class SqliteResult final : public ResultSource {
public:
    // TooLarge stops reading in the middle of a record; runStatement then drops the whole result.
    enum class Read { Done, Failed, TooLarge };

    // Reads the statement's records, at most recordLimit (negative: all). A column without a
    // declared type takes the type of its first non-null value's storage class. Failed leaves
    // SQLite's code in stepResult; TooLarge is a result past what the pool can hold.
    Read read(sqlite3_stmt* statement, const QList<ColumnInfo>& columns,
              std::vector<bool> typeKnown, int recordLimit, int* stepResult)
    {
        m_columns = columns;
        const int columnCount = int(columns.size());
        int rc = SQLITE_DONE;
        // The limit is tested before each step: recordLimit 0 never steps and leaves rc at
        // SQLITE_DONE; with a limit of 3 over ten rows the loop ends with rc SQLITE_ROW, which
        // counts as done below.
        while ((recordLimit < 0 || m_recordCount < recordLimit) &&
               (rc = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int c = 0; c < columnCount; ++c) {
                ResultCell cell{};
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    cell.kind = ResultCell::Integer;
                    cell.i = sqlite3_column_int64(statement, c);
                    break;
                case SQLITE_FLOAT:
                    cell.kind = ResultCell::Float;
                    cell.d = sqlite3_column_double(statement, c);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const bool isText = sqlite3_column_type(statement, c) == SQLITE_TEXT;
                    // The pointer is taken before sqlite3_column_bytes, so the byte count is that
                    // of the value as returned.
                    const void* data =
                        isText ? static_cast<const void*>(sqlite3_column_text(statement, c))
                               : sqlite3_column_blob(statement, c);
                    const int bytes = sqlite3_column_bytes(statement, c);
                    // The same 4 GB bound as in ResultSource::appendCell, since offsets and
                    // lengths are 32-bit.
                    if (m_pool.size() + size_t(bytes) > 0xFFFFFFFFu)
                        return Read::TooLarge;
                    cell.kind = isText ? ResultCell::Text : ResultCell::Blob;
                    cell.s.offset = quint32(m_pool.size());
                    cell.s.length = quint32(bytes);
                    m_pool.append(static_cast<const char*>(data), size_t(bytes));
                    break;
                }
                default: cell.kind = ResultCell::Null; break;
                }
                // Example: a column with no declared type holding NULL, 3, 'x' becomes Integer
                // from the 3; the later 'x' is still kept as a Text cell.
                if (!typeKnown[size_t(c)] && cell.kind != ResultCell::Null) {
                    m_columns[c].type = cell.kind == ResultCell::Integer ? FieldType::Integer
                                        : cell.kind == ResultCell::Float ? FieldType::Float
                                        : cell.kind == ResultCell::Blob  ? FieldType::Blob
                                                                         : FieldType::String;
                    typeKnown[size_t(c)] = true;
                }
                m_cells.push_back(cell);
            }
            ++m_recordCount;
        }
        *stepResult = rc;
        // SQLITE_ROW here only means the record limit stopped the loop.
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            return Read::Failed;
        // A column with no declared type and only nulls, or no records at all, is read as text.
        for (int c = 0; c < columnCount; ++c) {
            if (!typeKnown[size_t(c)])
                m_columns[c].type = FieldType::String;
        }
        return Read::Done;
    }

    void first() override { moveTo(0); }
    void next() override
    {
        if (m_position < m_recordCount)
            moveTo(m_position + 1);
    }

private:
    void moveTo(int record)
    {
        // Cells lie record after record; with 4 columns, record 2 starts at cell 8. A record past
        // the end is clamped to recordCount(), where cell() returns null.
        m_position = std::min(record, m_recordCount);
        m_rowStart = size_t(m_position) * size_t(m_columns.size());
    }
};
}  // namespace

// Why a table named in a statement or a Table is not there: no such file, or an entry of its
// name that is not a regular file (a named pipe would block the reader, a folder has no records).
QString tableNotFound(const QString& table, const DatabaseLocation& location)
{
    if (location.kind == DatabaseLocation::Directory) {
        // Only a directory database has entries to look at; for any other kind the plain not-found
        // message stands.
        const QString irregular = TableDirectory(location.path).findIrregular(table);
        if (!irregular.isEmpty())
            return QStringLiteral("Table \"%1\" in database %2 is not a regular file: %3")
                .arg(table, location.path, irregular);
    }
    return QStringLiteral("Table \"%1\" not found in database %2").arg(table, location.path);
}

void SqliteEngine::stop()
{
    // The flag is set before the interrupt, so the progress handler and endedEarly() both read the
    // interruption as Stop.
    m_stopRequested = true;
    interruptRunning();
}

// Called by the deadline's thread when the time limit is up, whatever the statement does.
void SqliteEngine::expireTime()
{
    // The flag lets endedEarly() name the time limit even when the interrupt came while SQLite was
    // not calling the progress handler.
    m_timeUp = true;
    interruptRunning();
}

void SqliteEngine::interruptRunning()
{
    // The lock pairs with setRunning(): the connection cannot be cleared and closed between the
    // test and sqlite3_interrupt.
    const std::lock_guard<std::mutex> guard(m_runningLock);
    if (m_running)
        sqlite3_interrupt(m_running);
}

void SqliteEngine::setRunning(sqlite3* db)
{
    const std::lock_guard<std::mutex> guard(m_runningLock);
    m_running = db;
}

int SqliteEngine::onProgress(void* engine)
{
    // A nonzero return makes SQLite abort the statement with SQLITE_INTERRUPT.
    return static_cast<SqliteEngine*>(engine)->withinLimits() ? 0 : 1;
}

// Called by SQLite every thousand steps of a statement (loading the tables included).
bool SqliteEngine::withinLimits()
{
    if (m_stopRequested) {
        m_ended = Ended::Stopped;
        return false;
    }
    const qint64 now = m_clock.elapsed();
    // The flag covers the deadline's thread; the clock covers the same limit when this handler
    // runs first. Example: 30 seconds allows up to 30000 ms.
    if (m_timeUp || now > qint64(m_limits.seconds) * 1000) {
        m_ended = Ended::Time;
        return false;
    }
    // Memory is watched only once the statement is prepared, as loading the tables grows SQLite's
    // memory on its own. Example: 64 MB allows 67108864 bytes above m_memoryBase.
    if (m_watchMemory &&
        sqlite3_memory_used() - m_memoryBase > sqlite3_int64(m_limits.tempMegabytes) * 1048576) {
        m_ended = Ended::TempStorage;
        return false;
    }
    // whileRunning runs at most every 100 ms of the clock; a Stop asked for during it ends the
    // statement at once rather than a thousand steps later.
    if (m_whileRunning && now - m_lastCallbackMs >= 100) {
        m_lastCallbackMs = now;
        m_whileRunning();
        if (m_stopRequested) {
            m_ended = Ended::Stopped;
            return false;
        }
    }
    return true;
}

// True when a limit or Stop ended the statement (Stop from another thread interrupts it without
// the progress handler seeing it).
bool SqliteEngine::endedEarly()
{
    // When both flags are set, Stop is named rather than time.
    if (m_ended == Ended::No && m_stopRequested)
        m_ended = Ended::Stopped;
    if (m_ended == Ended::No && m_timeUp)
        m_ended = Ended::Time;
    return m_ended != Ended::No;
}

QString SqliteEngine::limitMessage(const QString& where) const
{
    // Each message names the key and the section of the settings file, so the user knows which
    // limit to raise.
    const QString settings =
        QStringLiteral("section %1 of %2")
            .arg(QLatin1String(sw::kQueryLimitsSection), sw::settingsFilePath());
    switch (m_ended) {
    case Ended::Stopped: return QStringLiteral("The query on database %1 was stopped").arg(where);
    case Ended::Time:
        return QStringLiteral(
                   "The query on database %1 ran longer than its time limit of %2 "
                   "seconds (%3, %4)")
            .arg(where)
            .arg(m_limits.seconds)
            .arg(QLatin1String(sw::kQueryTimeLimitKey), settings);
    case Ended::TempStorage:
        return QStringLiteral(
                   "The query on database %1 needed more temporary storage than its "
                   "limit of %2 MB (%3, %4)")
            .arg(where)
            .arg(m_limits.tempMegabytes)
            .arg(QLatin1String(sw::kTempStorageLimitKey), settings);
    case Ended::No: break;
    }
    return {};
}

std::unique_ptr<ResultSource> SqliteEngine::run(const QString& databaseName,
                                                const QString& statement, int recordLimit,
                                                std::function<void()> whileRunning, QString* error)
{
    // A run while this engine is inside another run is refused, as both would share the state
    // fields set below.
    if (m_inRun) {
        *error = QStringLiteral("The query on database %1 is running already").arg(databaseName);
        return nullptr;
    }
    m_inRun = true;
    m_stopRequested = false;
    m_timeUp = false;
    m_ended = Ended::No;
    m_watchMemory = false;
    // Limits are read again for every run, so a changed setting holds from the next query on.
    m_limits = sw::readQueryLimits();
    m_whileRunning = std::move(whileRunning);
    m_clock.start();
    // whileRunning is first called once 100 ms have passed.
    m_lastCallbackMs = 0;
    std::unique_ptr<ResultSource> result;
    {
        // The deadline lives only around runStatement: its destructor cancels and joins the
        // thread, so expireTime() never runs after this run has returned.
        const QueryDeadline deadline(std::chrono::seconds(m_limits.seconds),
                                     [this] { expireTime(); });
        result = runStatement(databaseName, statement, recordLimit, error);
    }
    m_inRun = false;
    return result;
}

std::unique_ptr<ResultSource> SqliteEngine::runStatement(const QString& databaseName,
                                                         const QString& statementText,
                                                         int recordLimit, QString* error)
{
    // Sets error and returns null, which converts to an empty result pointer.
    const auto fail = [error](const QString& message) {
        *error = message;
        return nullptr;
    };
    DatabaseLocation location;
    QString message;
    if (!resolveDatabase(databaseName, &location, &message))
        return fail(message);
    if (statementText.trimmed().isEmpty())
        return fail(QStringLiteral("No SQL statement given for database %1").arg(databaseName));

    // Refused before any table is loaded: a report query reads and nothing else.
    // (The authorizer below is what holds; this only names the fault before any table is loaded.)
    static const QRegularExpression writing(
        QStringLiteral(
            R"(^\s*(insert|update|delete|replace|create|drop|alter|attach|detach|pragma|vacuum|)"
            R"(reindex|analyze|begin|commit|end|rollback|savepoint|release)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the first word is tested: "select replace(a, 'x', 'y') from t" passes, "  UPDATE t ..."
    // does not, and a writing statement starting otherwise is left to the authorizer.
    if (writing.match(statementText).hasMatch())
        return fail(QStringLiteral("Only a reading statement (SELECT) may run on database %1")
                        .arg(location.path));

    const QString& where = location.path;
    SqlitePtr db;
    // Declared after db, so that Stop from another thread never reaches a closed connection.
    struct ClearRunning {
        SqliteEngine* engine;
        // Runs on every return below, failures included.
        ~ClearRunning() { engine->setRunning(nullptr); }
    } clearRunning{this};
    QString toRun = statementText;
    QList<RewrittenStatement::Table> toLoad;
    // A SQLite file is queried as written; a directory's table files are copied into an in-memory
    // database under the names the rewrite gives.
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
            // The table's quoted name is escaped for the pattern. Only the bare query with an
            // optional ';' matches; a WHERE or an ORDER BY goes through SQLite. No connection is
            // opened on this route, so the time and storage limits do not reach it.
            const QRegularExpression whole(QStringLiteral(R"(^\s*select\s+\*\s+from\s+%1\s*;?\s*$)")
                                               .arg(QRegularExpression::escape(quoteIdentifier(
                                                   rewritten.tables.first().sqlName))),
                                           QRegularExpression::CaseInsensitiveOption);
            if (whole.match(rewritten.sql).hasMatch())
                return openTableFileResult(rewritten.tables.first().path, recordLimit, error);
        }
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            // The handle is closed even on failure, as SQLite can return one then.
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
    // Registered before the tables load, so Stop and the deadline can interrupt the loading as
    // well.
    setRunning(db.get());
    sqlite3_progress_handler(db.get(), 1000, onProgress, this);
    for (const RewrittenStatement::Table& t : toLoad) {
        // A load stopped by the progress handler is reported as the limit, not as SQLite's
        // interrupt error.
        if (!loadTable(db.get(), t.path, t.sqlName, &message))
            return fail(endedEarly() ? limitMessage(where) : message);
    }
    // No statement may reach another database file.
    sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
    // No single value may be larger than the temporary storage allowed: SQLite refuses it
    // (randomblob, printf, replace ...) before allocating it.
    const sqlite3_int64 tempBytes = sqlite3_int64(m_limits.tempMegabytes) * 1048576;
    // Querying with -1 reads the current cap without changing it. Example: 64 MB gives 67108864,
    // below SQLite's usual cap, which it replaces; a setting above the cap keeps the cap, which
    // also keeps the int conversion in range.
    sqlite3_limit(
        db.get(), SQLITE_LIMIT_LENGTH,
        int(std::min<sqlite3_int64>(tempBytes, sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, -1))));
    // Set only after loading: the CREATE TABLE and INSERT statements of loadTable would be denied.
    sqlite3_set_authorizer(db.get(), readOnlyAuthorizer, nullptr);

    // Kept for errorPosition(), whose offsets count bytes of this text.
    const QByteArray utf8 = toRun.toUtf8();
    sqlite3_stmt* rawStatement = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v2(db.get(), utf8.constData(), int(utf8.size()), &rawStatement, &tail);
    StatementPtr statement(rawStatement);
    if (rc != SQLITE_OK) {
        // Preparing can itself be interrupted by the progress handler or the deadline.
        if (endedEarly())
            return fail(limitMessage(where));
        const QString sqlMessage = sqliteError(db.get());
        if (rc == SQLITE_AUTH)
            return fail(QStringLiteral("Only a reading statement (SELECT) may run on database %1")
                            .arg(where));
        // The prefix is 15 characters: "no such table: orders" names "orders".
        if (sqlMessage.startsWith(QLatin1String("no such table: ")))
            return fail(tableNotFound(sqlMessage.mid(15), location));
        // toRun equals statementText for a SQLite file, and for a directory only when the rewrite
        // changed nothing.
        return fail(
            QStringLiteral("SQL error on database %1: %2%3")
                .arg(where, sqlMessage, errorPosition(db.get(), utf8, toRun == statementText)));
    }
    // Prepare succeeds without a statement when the text holds only comments or blanks.
    if (!rawStatement)
        return fail(QStringLiteral("No SQL statement given for database %1").arg(databaseName));
    // Example: "SELECT 1; SELECT 2" is refused, "SELECT 1; -- end" runs.
    if (!onlyEndOfStatement(tail))
        return fail(
            QStringLiteral(
                "The SQL text holds more than one statement; a query runs one only (database %1)")
                .arg(where));
    // A further check after the authorizer: a statement returning no columns has nothing to give
    // the report.
    if (!sqlite3_stmt_readonly(rawStatement) || sqlite3_column_count(rawStatement) == 0)
        return fail(
            QStringLiteral("Only a reading statement (SELECT) may run on database %1").arg(where));

    const int columnCount = sqlite3_column_count(rawStatement);
    QList<ColumnInfo> columns;
    std::vector<bool> typeKnown(size_t(columnCount), false);
    for (int c = 0; c < columnCount; ++c) {
        ColumnInfo column;
        column.name = QString::fromUtf8(sqlite3_column_name(rawStatement, c));
        // A known declared type fixes the column's type; the rest are inferred by
        // SqliteResult::read.
        typeKnown[size_t(c)] =
            typeFromDeclared(sqlite3_column_decltype(rawStatement, c), &column.type);
        columns.append(column);
    }
    // From here on what SQLite allocates is the statement's temporary storage; SQLite's own heap
    // limit makes the allocation that would pass it fail, the progress handler only notices it
    // between steps.
    m_memoryBase = sqlite3_memory_used();
    // The base, taken just above, includes the loaded tables, so only growth while reading counts
    // against the limit.
    m_watchMemory = true;
    // The heap limit stays until this function returns, after every record is read.
    const HeapLimitScope heapLimit(tempBytes);
    auto result = std::make_unique<SqliteResult>();
    int stepResult = SQLITE_DONE;
    switch (result->read(rawStatement, columns, std::move(typeKnown), recordLimit, &stepResult)) {
    // The values were copied into the result's pool, so the statement and the connection close as
    // this returns without taking them along.
    case SqliteResult::Read::Done: return result;
    case SqliteResult::Read::TooLarge:
        return fail(
            QStringLiteral("The result of the query on database %1 is too large").arg(where));
    case SqliteResult::Read::Failed: break;
    }
    // Out of memory under the heap limit, or one value over the length cap: the temporary
    // storage limit ended the statement.
    if (!endedEarly() && (stepResult == SQLITE_NOMEM || stepResult == SQLITE_TOOBIG))
        m_ended = Ended::TempStorage;
    if (endedEarly())
        return fail(limitMessage(where));
    // Any other failure carries SQLite's own message, without a position.
    return fail(QStringLiteral("SQL error on database %1: %2").arg(where, sqliteError(db.get())));
}

bool sqliteTableNames(const QString& path, QStringList* names, QString* error)
{
    SqlitePtr db = openSqliteFile(path, error);
    if (!db)
        return false;
    sqlite3_stmt* raw = nullptr;
    // '_' is a LIKE wildcard, so it is escaped to leave out only SQLite's own sqlite_ tables;
    // names are sorted without regard to case.
    if (sqlite3_prepare_v2(
            db.get(),
            "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name COLLATE NOCASE",
            -1, &raw, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("%1: %2").arg(path, sqliteError(db.get()));
        return false;
    }
    StatementPtr statement(raw);
    while (sqlite3_step(raw) == SQLITE_ROW)
        names->append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0))));
    return true;
}

bool sqliteFieldNames(const QString& path, const QString& table, QStringList* names, QString* error)
{
    SqlitePtr db = openSqliteFile(path, error);
    if (!db)
        return false;
    const QByteArray sql = "PRAGMA table_info(" + quoteIdentifier(table).toUtf8() + ")";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("%1: %2").arg(path, sqliteError(db.get()));
        return false;
    }
    StatementPtr statement(raw);
    // Column 1 of table_info holds the column's name.
    while (sqlite3_step(raw) == SQLITE_ROW)
        names->append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1))));
    // table_info gives no rows for a table that does not exist, so an empty list means not found.
    if (names->isEmpty()) {
        *error = QStringLiteral("Table \"%1\" not found in database %2").arg(table, path);
        return false;
    }
    return true;
}
}  // namespace sw::db
