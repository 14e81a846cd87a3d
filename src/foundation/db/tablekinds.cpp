// SPDX-License-Identifier: MIT
#include <QFileInfo>

#include "db/tablekind_p.h"

namespace sw::db {

// Each kind's file defines its own.
const TableKind& paradoxTableKind();
const TableKind& dbaseTableKind();
const TableKind& csvTableKind();

const std::vector<const TableKind*>& tableKinds()
{
    // A bare name prefers Paradox to dBASE, as the original engine's default table type did.
    static const std::vector<const TableKind*> kinds = {
        &paradoxTableKind(),  // .DB
        &dbaseTableKind(),    // .DBF
        &csvTableKind(),      // .CSV, .TXT
    };
    return kinds;
}

const TableKind* tableKindOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return nullptr;
    for (const TableKind* kind : tableKinds()) {
        for (const QString& s : kind->suffixes()) {
            if (suffix.compare(s, Qt::CaseInsensitive) == 0)
                return kind;
        }
    }
    return nullptr;
}

std::unique_ptr<TableReader> openTableFile(const QString& path, QString* error)
{
    if (const TableKind* kind = tableKindOf(path))
        return kind->open(path, error);
    if (error) {
        QStringList known;
        for (const TableKind* kind : tableKinds()) {
            for (const QString& s : kind->suffixes())
                known.append(QStringLiteral("%1 (.%2)").arg(kind->name(), s.toUpper()));
        }
        *error = QStringLiteral("%1: not a table file of a known kind: %2")
                     .arg(path, known.join(QStringLiteral(", ")));
    }
    return nullptr;
}

}  // namespace sw::db
