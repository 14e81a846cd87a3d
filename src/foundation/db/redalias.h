// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace sw {

// The directory of a database alias: its first parameter line from the sixth character on
// ("PATH=" being the first five). Any failure gives the root "/".
QString GetAliasPath(const QString& alias);

// A report's database text as a directory: a path (starting with "/", or with ":" in second
// place) comes back unchanged; anything else is an alias name and gives GetAliasPath() followed
// by "/", the fallback included.
QString PathOrAliasDir(const QString& text);

}  // namespace sw
