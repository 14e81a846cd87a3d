// SPDX-License-Identifier: MIT
#include "core/inifile.h"
#include "core/settings.h"
#include "db/serverkind_p.h"

namespace sw::db {

// Each kind's file defines its own.
const ServerKind& postgresServerKind();
const ServerKind& odbcServerKind();

const std::vector<const ServerKind*>& serverKinds()
{
    // Built once, on the first call, as a function-local static; the two kinds have different
    // drivers, so their order decides nothing.
    static const std::vector<const ServerKind*> kinds = {
        &postgresServerKind(),  // DRIVER=POSTGRESQL
        &odbcServerKind(),      // DRIVER=ODBC
    };
    return kinds;
}

const ServerKind* serverKindOfDriver(const QString& driver)
{
    // Blanks around the value are ignored and the match ignores case: " postgresql" finds the
    // POSTGRESQL kind.
    const QString name = driver.trimmed();
    if (name.isEmpty())
        return nullptr;
    for (const ServerKind* kind : serverKinds()) {
        if (name.compare(kind->driver(), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return nullptr;
}

const ServerKind* serverKindOf(const QString& databaseName)
{
    const QString name = databaseName.trimmed();
    // Example: "/data" and "C:\data" are taken as directories and the alias file is not read;
    // every other name reads a fresh snapshot of it.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) ||
        (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return nullptr;
    return serverKindOfDriver(
        IniSnapshot(sw::aliasFilePath()).readString(name, QStringLiteral("DRIVER")));
}

}  // namespace sw::db
