// SPDX-License-Identifier: MIT
#include "desk/saveascopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/inifile.h"
#include "core/reportdefinition.h"

namespace desk {

namespace {

QString cleanAbsolute(const QString& path)
{
    // The path is made absolute and then cleaned, so "a.pr" and "./a.pr" compare equal; symbolic
    // links are not followed.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

SaveAsCopy::SaveAsCopy(const QString& oldDefinition, const QString& newDefinition)
    : m_oldDefinition(oldDefinition), m_newDefinition(newDefinition)
{
    // An early return leaves m_source and m_target empty, so copyTemplate() copies nothing and
    // targetExists() is false.
    if (oldDefinition.isEmpty() || !QFileInfo(oldDefinition).isFile() ||
        cleanAbsolute(oldDefinition) == cleanAbsolute(newDefinition))
        return;
    const QString recorded =
        sw::IniSnapshot(oldDefinition).readString(sw::def::kReport, sw::def::kExcel);
    const QString source = sw::resolveDefinitionFile(oldDefinition, recorded);
    const QString target = sw::templatePathFor(newDefinition);
    // An empty recorded path, a missing source, or a source that is the target itself all mean
    // there is nothing to copy.
    if (recorded.isEmpty() || !QFileInfo(source).isFile() ||
        cleanAbsolute(source) == cleanAbsolute(target))
        return;
    m_source = source;
    m_target = target;
}

bool SaveAsCopy::targetExists() const
{
    return !m_target.isEmpty() && QFileInfo::exists(m_target);
}

bool SaveAsCopy::copyTemplate(QString* error) const
{
    // Nothing to copy counts as success.
    if (m_source.isEmpty())
        return true;
    QFile in(m_source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = m_source + QStringLiteral(": ") + in.errorString();
        return false;
    }
    // QSaveFile writes to a temporary file; any return before commit() discards it and leaves an
    // existing target untouched.
    QSaveFile out(m_target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = m_target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read without an error is not a failure; the loop ends once atEnd() is true.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = m_source + QStringLiteral(": ") + in.errorString();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *error = m_target + QStringLiteral(": ") + out.errorString();
            return false;
        }
    }
    if (!out.commit()) {
        *error = m_target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

bool SaveAsCopy::copyFormSize(QString* error) const
{
    // These are the same guards the constructor applies: with no old definition, or the same file,
    // nothing is written and the result is success.
    if (m_oldDefinition.isEmpty() || !QFileInfo(m_oldDefinition).isFile() ||
        cleanAbsolute(m_oldDefinition) == cleanAbsolute(m_newDefinition))
        return true;
    const sw::IniSnapshot old(m_oldDefinition);
    // When the old definition has no FormSize keys, the new definition is not opened for writing.
    if (old.keyNames(sw::def::kFormSize).isEmpty())
        return true;
    sw::IniFile file(m_newDefinition);
    // ROW is written before COL, and a key the old definition lacks is skipped; if COL fails, the
    // ROW already written stays.
    for (const QLatin1String key : {sw::def::kRow, sw::def::kCol}) {
        if (!old.keyNames(sw::def::kFormSize).contains(key, Qt::CaseInsensitive))
            continue;
        if (!file.writeInteger(sw::def::kFormSize, key,
                               old.readInteger(sw::def::kFormSize, key, 0))) {
            *error = file.errorString();
            return false;
        }
    }
    return true;
}

}  // namespace desk
