// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace glyphs {

// The names (without directory) of a directory's bitmap files, kept sorted by the user's locale
// without regard to case. A name that compares equal to one already listed is not listed again:
// the first one given stays.
class GlyphList {
public:
    explicit GlyphList(const QLocale& locale = QLocale());

    void clear() { m_names.clear(); }
    // Replaces the list with `names`, sorted and without names that compare equal.
    void assign(const QStringList& names);

    int count() const { return static_cast<int>(m_names.size()); }
    bool isEmpty() const { return m_names.isEmpty(); }
    const QString& at(int index) const { return m_names.at(index); }
    const QStringList& names() const { return m_names; }

private:
    QLocale m_locale;
    QStringList m_names;
};

// The names of the entries of `directory` that end in ".bmp" in any case: files, directories,
// hidden entries and links alike, as a file search with "*.bmp" would list them. In the order the
// directory gives; an unreadable directory gives none.
QStringList bitmapNames(const QString& directory);

}  // namespace glyphs
