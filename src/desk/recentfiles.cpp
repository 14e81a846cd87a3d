// SPDX-License-Identifier: MIT
#include "desk/recentfiles.h"

namespace desk {

RecentFiles::RecentFiles(const QStringList& entries)
{
    // Entries past the fourth are ignored, and when fewer than four are given the remaining slots
    // stay empty strings.
    for (int i = 0; i < kCount && i < entries.size(); ++i)
        m_entries[i] = entries.at(i);
}

QString RecentFiles::entry(int n) const
{
    return n >= 1 && n <= kCount ? m_entries[n - 1] : QString();
}

QStringList RecentFiles::entries() const
{
    return QStringList(m_entries.begin(), m_entries.end());
}

bool RecentFiles::add(const QString& path)
{
    // Empty slots take part in this check, so adding an empty path while any slot is still empty
    // returns false.
    for (const QString& entry : m_entries) {
        if (entry == path)
            return false;
    }
    // Copies from the bottom up so that each slot takes its predecessor before that one is
    // overwritten; the old entry 4 is lost.
    for (int n = kCount - 1; n >= 1; --n)
        m_entries[n] = m_entries[n - 1];
    m_entries[0] = path;
    return true;
}

}  // namespace desk
