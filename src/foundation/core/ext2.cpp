// SPDX-License-Identifier: MIT
#include "core/ext2.h"

namespace sw {

QString catalogue(int index)
{
    if (index < 0 || index >= static_cast<int>(kCatalogue.size()))
        return QString();
    return QString::fromLatin1(kCatalogue[static_cast<std::size_t>(index)]);
}

QString TrimSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // For "  a b  ", first stops at 2 and last at 5, which gives "a b". A text of spaces only
    // makes the loops meet and gives the empty text.
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

}  // namespace sw
