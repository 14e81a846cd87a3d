// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace sw::db {

// Where a database name leads: a directory of table files or a SQLite database file.
struct DatabaseLocation {
    enum Kind { Directory, SqliteFile };
    Kind kind = Directory;
    QString path;  // a directory ends with "/"
};

// The aliases are the sections of sw_alias.ini in the user's configuration folder
// (sw::aliasFilePath()).
QStringList aliasNames();
// The alias's "key=value" lines, PATH first. False when there is no such alias.
bool aliasParameters(const QString& alias, QStringList* lines, QString* error);
// A directory path (starting with "/") or an alias name.
bool resolveDatabase(const QString& name, DatabaseLocation* location, QString* error);

}  // namespace sw::db
