// SPDX-License-Identifier: MIT
#include "db/redalias.h"

#include "db/database.h"

namespace sw {

QString GetAliasPath(const QString& alias)
{
    QStringList lines;
    QString error;
    // The alias is looked up in lower case; when the lookup fails or the alias has no parameter
    // lines, the root stands in, so a caller always gets some path.
    if (!db::Session::aliasParams(alias.toLower(), &lines, &error) || lines.isEmpty())
        return QStringLiteral("/");
    return lines.first().mid(5);
}

QString PathOrAliasDir(const QString& text)
{
    if (text.startsWith(QLatin1Char('/')) || (text.size() >= 2 && text.at(1) == QLatin1Char(':')))
        return text;
    return GetAliasPath(text) + QLatin1Char('/');
}

}  // namespace sw
