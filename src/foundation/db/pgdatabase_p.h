// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "db/resultsource_p.h"

namespace sw::db {

// PostgreSQL databases named by an alias of sw_alias.ini with DRIVER=POSTGRESQL and the keys
// HOST, PORT, DATABASE, USER, SSLMODE and TIMEOUT. The password is never read from sw_alias.ini:
// libpq takes it from the user's ~/.pgpass (or PGPASSFILE), as every PostgreSQL client does.

// Tables and views as "schema.name" ("public." left out), each part quoted where SQL needs it,
// so that "Select * from " followed by the name finds the table.
[[nodiscard]] bool postgresTableNames(const QString& alias, QStringList* names, QString* error);
// The columns of a table, as a "Select * from" over it gives them.
[[nodiscard]] bool postgresFieldNames(const QString& alias, const QString& table,
                                      QStringList* names, QString* error);
// Runs one reading statement in a read-only transaction and opens a cursor over it; null on
// failure, with error saying what failed and the server's own text. The walk fetches the cursor
// a batch at a time; only the current record is held. At most recordLimit records (negative:
// all), as for the other sources.
std::unique_ptr<ResultSource> openPostgresQuery(const QString& alias, const QString& statement,
                                                int recordLimit, QString* error);

// The statement up to its first ';' outside string literals, quoted names and comments, without
// trailing blanks; more tells whether anything but blanks, ';' and comments follows.
QString firstStatement(const QString& statement, bool* more);
// The statement's first keyword in lower case, past blanks, comments and opening parentheses.
QString firstKeyword(const QString& text);

}  // namespace sw::db
