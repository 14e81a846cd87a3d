// SPDX-License-Identifier: MIT
#include "glyphs/glyphlist.h"

#include <QCollator>
#include <QDirIterator>
#include <algorithm>
#include <numeric>
#include <vector>

namespace glyphs {

GlyphList::GlyphList(const QLocale& locale) : m_locale(locale) {}

void GlyphList::assign(const QStringList& names)
{
    QCollator collator(m_locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One sort key per name: comparing keys is a byte comparison, far cheaper than asking the
    // collator for every comparison of a sort over a large directory. The names are case-folded
    // first: in the C and POSIX locales the collator compares code points and ignores the case
    // setting, which would sort "Z" before "a" and list "Open.bmp" and "open.bmp" twice.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        keys.push_back(collator.sortKey(name.toCaseFolded()));
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so that of names that compare equal the first one given is the one kept.
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });

    m_names.clear();
    m_names.reserve(names.size());
    int previous = -1;
    for (int index : order) {
        if (previous >= 0 && keys[previous].compare(keys[index]) == 0)
            continue;
        m_names.append(names.at(index));
        previous = index;
    }
}

QStringList bitmapNames(const QString& directory)
{
    QStringList names;
    // Every kind of entry counts, hidden and system ones too; the name filter matches without
    // regard to case because QDir::CaseSensitive is not given.
    QDirIterator it(directory, {QStringLiteral("*.bmp")},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    return names;
}

}  // namespace glyphs
