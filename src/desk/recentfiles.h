// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace desk {

/*
 * The four most recent report definitions, entry 1 the most recent; an empty entry is an empty
 * slot. Paths are compared exactly (with case), as the list has always done.
 */
class RecentFiles {
public:
    static constexpr int kCount = 4;

    RecentFiles() = default;
    // From the settings: up to four entries, 1 first.
    explicit RecentFiles(const QStringList& entries);

    // Entry n, 1 to 4; empty outside.
    QString entry(int n) const;
    QStringList entries() const;

    // Puts `path` first and moves the others down, dropping entry 4. A path already listed changes
    // nothing, not even the order; the result says whether the list changed.
    bool add(const QString& path);

private:
    std::array<QString, kCount> m_entries;
};

}  // namespace desk
