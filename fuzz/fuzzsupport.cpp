// SPDX-License-Identifier: MIT
#include "fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace fuzz {

QString inputFile(const char* name, const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

}  // namespace fuzz
