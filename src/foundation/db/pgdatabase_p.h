// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "tablereader_p.h"

namespace sw::db {

// A query result read as the walk goes: only the current record is held by the caller.
class RecordStream {
public:
    virtual ~RecordStream() = default;
    const QList<ColumnInfo>& columns() const { return m_columns; }
    // The number of records the walk will give.
    qint64 recordCount() const { return m_recordCount; }
    // Fills values (one per column) with the next record.
    virtual TableReader::Step next(std::vector<ReadValue>& values) = 0;
    // Starts the walk again from the first record.
    [[nodiscard]] virtual bool rewind() = 0;
    QString errorString() const { return m_error; }

protected:
    QList<ColumnInfo> m_columns;
    qint64 m_recordCount = 0;
    QString m_error;
};

// PostgreSQL databases named by an alias of sw_alias.ini with DRIVER=POSTGRESQL and the keys
// HOST, PORT, DATABASE, USER, SSLMODE and TIMEOUT. The password is never read from sw_alias.ini:
// libpq takes it from the user's ~/.pgpass (or PGPASSFILE), as every PostgreSQL client does.

// True when name is such an alias (matched without regard to case).
bool isPostgresAlias(const QString& name);

// Tables and views as "schema.name" ("public." left out), each part quoted where SQL needs it,
// so that "Select * from " followed by the name finds the table.
[[nodiscard]] bool postgresTableNames(const QString& alias, QStringList* names, QString* error);
// The columns of a table, as a "Select * from" over it gives them.
[[nodiscard]] bool postgresFieldNames(const QString& alias, const QString& table,
                                      QStringList* names, QString* error);
// Runs one reading statement in a read-only transaction and opens a cursor over it; null on
// failure, with error saying what failed and the server's own text.
std::unique_ptr<RecordStream> openPostgresQuery(const QString& alias, const QString& statement,
                                                QString* error);

// The statement up to its first ';' outside string literals, quoted names and comments, without
// trailing blanks; more tells whether anything but blanks, ';' and comments follows.
QString firstStatement(const QString& statement, bool* more);

}  // namespace sw::db
