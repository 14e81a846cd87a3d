// SPDX-License-Identifier: MIT
#include "testfiles.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// File helpers for tests: reading a whole file with a marker text on failure, writing one and
// checking how many bytes went out, and copying the example files matching a few patterns into a
// folder it makes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool copyExamples(const QString& to)
{
    const QDir from(QStringLiteral(SW_EXAMPLES_DIR));
    const QStringList names = from.entryList({"*.pr", "*.xls", "*.dbf"}, QDir::Files);
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : names) {
        const QString copy = QDir(to).filePath(name);
        if (!QFile::copy(from.filePath(name), copy) ||
            !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    // An example folder with no matching files counts as failure, even after the target folder was
    // made.
    return !names.isEmpty();
}

}  // namespace testsupport
