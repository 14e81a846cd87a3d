// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sw::db {

/*
 * The data access layer of the report programs. A database is named by a directory path (of
 * table files: Paradox ".DB", dBASE ".DBF", CSV ".CSV") or by an alias of sw_alias.ini; see
 * README.md beside this file. Failures are values: a call that can fail returns false and
 * errorString() says what failed and in which file or table.
 */

// Field type numbers as the report programs tell them apart.
enum class FieldType : int {
    Unknown = 0,
    String = 1,
    Smallint = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
};

// Engine-wide lists.
class Session {
public:
    // Alias names of sw_alias.ini, sorted.
    static QStringList databaseNames();
    // Table names of an alias (file names with extension for a directory alias).
    [[nodiscard]] static bool tableNames(const QString& alias, QStringList* names, QString* error);
    // The alias's parameter lines, "PATH=..." first.
    [[nodiscard]] static bool aliasParams(const QString& alias, QStringList* lines, QString* error);
    // Where an alias leads, for the alias list: "ODBC data source sales", "PostgreSQL database
    // shop", "SQLite file /srv/shop.sqlite", or its directory; empty for a name that is no alias.
    static QString aliasDescription(const QString& alias);
    // The file dialog's filter of table files, one entry per kind's suffix:
    // "*.DB (*.DB);;*.DBF (*.DBF);;...".
    static QString tableFileFilter();
};

class QueryPrivate;

// A field of the query's current record. A failed lookup gives an invalid Field whose readers
// return empty text and 0.
class Field {
public:
    Field() = default;
    bool isValid() const { return m_query != nullptr; }
    QString fieldName() const;
    FieldType dataType() const;
    bool isNull() const;
    QString asString() const;
    qint64 asInteger() const;
    // Dates and date-times: day count from 30 December 1899 with the time as a fraction.
    double asFloat() const;

private:
    friend class Query;
    Field(const QueryPrivate* query, int column) : m_query(query), m_column(column) {}
    const QueryPrivate* m_query = nullptr;
    int m_column = -1;
};

class TablePrivate;

// A table opened to list its fields.
class Table {
public:
    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    void setDatabaseName(const QString& name);
    QString databaseName() const;
    void setTableName(const QString& name);
    QString tableName() const;

    // Active := true opens the table; false on failure (see errorString()).
    [[nodiscard]] bool setActive(bool active);
    bool active() const;

    int fieldCount() const;
    QString fieldName(int index) const;  // in table order, from 0

    QString errorString() const;

private:
    std::unique_ptr<TablePrivate> d;
};

// One read-only SQL statement over a database.
class Query {
public:
    Query();
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setDatabaseName(const QString& name);
    QString databaseName() const;
    // SQL.Clear and SQL.Add: the statement is the lines joined by line breaks.
    QStringList& sql();

    // Active := true runs the statement; false on failure (see errorString()). A statement runs
    // under a time limit and a limit on its temporary storage (settings file, section DATABASE).
    [[nodiscard]] bool open();
    // Called from inside open() as well (a callback's window closing), close() stops the
    // statement and open() fails.
    void close();

    // Reads at most this many records (the last record a report needs), so that recordCount()
    // gives at most this many; negative (the default) reads every record. Set before open().
    void setRecordLimit(int limit);
    // Called about every 100 ms, on the thread that runs open(), while a statement runs: a
    // window handles its events there, its Stop button among them.
    void setWhileRunning(std::function<void()> callback);
    // Ends the statement that open() is running, at once; safe from any thread and from the
    // callback above. open() then fails with a message that says it was stopped.
    void stop();
    bool active() const;

    int recordCount() const;
    void first();
    void next();
    bool eof() const;

    // Matched without regard to case; an invalid Field when there is none.
    Field fieldByName(const QString& name) const;
    int fieldCount() const;
    Field field(int index) const;

    QString errorString() const;

private:
    std::unique_ptr<QueryPrivate> d;
};

}  // namespace sw::db
