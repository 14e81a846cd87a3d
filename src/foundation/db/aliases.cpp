// SPDX-License-Identifier: MIT
#include <QFileInfo>

#include "core/inifile.h"
#include "core/settings.h"
#include "db/aliases_p.h"
#include "db/serverkind_p.h"

namespace sw::db {

namespace {

// Compares each section name case-insensitively with the alias stripped of blanks and reports the
// name as the file spells it, so later reads use the exact section. The first match wins when two
// sections differ only in case.
bool findSection(const IniSnapshot& ini, const QString& alias, QString* section)
{
    const QStringList sections = ini.sectionNames();
    for (const QString& s : sections) {
        if (s.compare(alias.trimmed(), Qt::CaseInsensitive) == 0) {
            *section = s;
            return true;
        }
    }
    return false;
}

}  // namespace

QStringList aliasNames()
{
    // An empty section name is removed, so it never shows up as an alias.
    QStringList names = IniSnapshot(aliasFilePath()).sectionNames();
    names.removeAll(QString());
    // The sort ignores case first, and ties fall back to a case-sensitive compare so the order is
    // fixed: "ABC" sorts before "abc" because 'A' < 'a'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

bool aliasParameters(const QString& alias, QStringList* lines, QString* error)
{
    const IniSnapshot ini(aliasFilePath());
    QString section;
    // The empty check comes first, so a blank alias is refused before findSection could compare it
    // with an empty section name.
    if (alias.trimmed().isEmpty() || !findSection(ini, alias, &section)) {
        if (error)
            *error = QStringLiteral("Unknown database alias \"%1\" (not in %2)")
                         .arg(alias, aliasFilePath());
        return false;
    }
    QStringList result;
    // A server alias has no directory: its kind's key (DATABASE, DSN) stands in the PATH line.
    const ServerKind* server =
        serverKindOfDriver(ini.readString(section, QStringLiteral("DRIVER")));
    const QString path =
        ini.readString(section, server ? server->pathKey() : QStringLiteral("PATH"));
    // The PATH line is always first, even when its value is empty.
    result.append(QStringLiteral("PATH=") + path);
    // Every other raw line follows in file order. Any line whose key is PATH (in any case) is
    // dropped because PATH is already first, while a server's own key line, such as DATABASE, is
    // kept as well.
    const QStringList all = ini.sectionLines(section);
    for (const QString& line : all) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (key.compare(QLatin1String("PATH"), Qt::CaseInsensitive) != 0)
            result.append(line);
    }
    *lines = result;
    return true;
}

// Turns a name into a location: an absolute path, or an alias whose DRIVER is SQLITE (a file) or
// anything else (a directory). It fails with a message in *error.
bool resolveDatabase(const QString& name, DatabaseLocation* location, QString* error)
{
    const auto failWith = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (name.trimmed().isEmpty())
        return failWith(QStringLiteral("No database given"));
    QString path;
    bool sqlite = false;
    // A leading "/" or a drive letter such as "C:" counts as a path. Such a name skips the alias
    // file and is always taken as a directory, because sqlite stays false.
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':'))) {
        path = name;
    } else {
        const IniSnapshot ini(aliasFilePath());
        QString section;
        if (!findSection(ini, name, &section))
            return failWith(QStringLiteral("Unknown database alias \"%1\" (not in %2)")
                                .arg(name, aliasFilePath()));
        path = ini.readString(section, QStringLiteral("PATH"));
        // Only DRIVER SQLITE (blanks and case ignored) makes the location a file. Every other
        // driver leads to a directory.
        sqlite = ini.readString(section, QStringLiteral("DRIVER"))
                     .trimmed()
                     .compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) == 0;
        if (path.isEmpty())
            return failWith(QStringLiteral("Database alias \"%1\" has no PATH in %2")
                                .arg(name, aliasFilePath()));
    }
    const QFileInfo info(path);
    if (sqlite) {
        // Something that exists but is not a regular file gets its own message, apart from the
        // case of a file that is missing.
        if (info.exists() && !info.isFile())
            return failWith(
                QStringLiteral("SQLite database file %1 of alias \"%2\" is not a regular file")
                    .arg(path, name));
        if (!info.isFile())
            return failWith(QStringLiteral("SQLite database file %1 of alias \"%2\" not found")
                                .arg(path, name));
        location->kind = DatabaseLocation::SqliteFile;
        location->path = path;
        return true;
    }
    if (!info.isDir())
        return failWith(QStringLiteral("Database directory %1 not found").arg(path));
    location->kind = DatabaseLocation::Directory;
    // Keeps the DatabaseLocation rule that a directory ends with "/": "/data/shop" becomes
    // "/data/shop/".
    location->path = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    return true;
}

}  // namespace sw::db
