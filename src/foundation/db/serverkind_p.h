// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "db/resultsource_p.h"

namespace sw::db {

// A kind of server database (PostgreSQL, ODBC), named by an alias of sw_alias.ini whose DRIVER is
// the kind's driver name. Each kind lives in its own file; serverkinds.cpp holds the one list,
// and the facade asks it which kind an alias is.
class ServerKind {
public:
    virtual ~ServerKind() = default;
    // The alias's DRIVER value ("POSTGRESQL"), matched without regard to case.
    virtual QString driver() const = 0;
    // The key whose value stands in the alias's "PATH=" parameter line ("DATABASE").
    virtual QString pathKey() const = 0;
    // What that value names, for people ("ODBC data source").
    virtual QString pathCaption() const = 0;
    // Tables as "Select * from " followed by the name finds them.
    [[nodiscard]] virtual bool tableNames(const QString& alias, QStringList* names,
                                          QString* error) const = 0;
    // The columns of a table, as a "Select * from" over it gives them.
    [[nodiscard]] virtual bool fieldNames(const QString& alias, const QString& table,
                                          QStringList* names, QString* error) const = 0;
    // Runs one reading statement on the server; null with error on failure. At most recordLimit
    // records (negative: all).
    virtual std::unique_ptr<ResultSource> openQuery(const QString& alias, const QString& statement,
                                                    int recordLimit, QString* error) const = 0;
};

const std::vector<const ServerKind*>& serverKinds();
// The kind of a DRIVER value, or null (no DRIVER, SQLITE, or one no kind knows).
const ServerKind* serverKindOfDriver(const QString& driver);
// The kind of a database name: an alias whose DRIVER names a server kind; null for a directory
// path, a directory or SQLite alias, and a name that is no alias.
const ServerKind* serverKindOf(const QString& databaseName);

}  // namespace sw::db
