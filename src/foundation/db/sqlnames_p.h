// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sw::db {

// The table files of a directory, looked up by name as users write them: the file name with or
// without its extension, in any letter case.
class TableDirectory {
public:
    explicit TableDirectory(const QString& directory);
    // Full path of the table file name stands for, or empty. A bare name prefers the Paradox
    // table (".DB") to the dBASE one, as the original engine's default table type did.
    QString find(const QString& name) const;
    // Full path of the entry a bare name would stand for if it were a regular file (a named
    // pipe or a folder called "x.dbf"), or empty: such an entry is never read as a table.
    QString findIrregular(const QString& name) const;
    // File names (with extensions) of the directory's tables, sorted without regard to case.
    QStringList tableFileNames() const;

private:
    QString m_directory;
    QStringList m_files;
};

// A statement with its table references replaced by the names of in-memory tables.
struct RewrittenStatement {
    struct Table {
        QString path;     // the table file
        QString sqlName;  // its in-memory table
    };
    QString sql;
    QList<Table> tables;
};

// Finds the table references of a statement (after FROM and JOIN and in a FROM list; bare,
// double-quoted, bracketed, back-quoted or single-quoted names, "name.ext" included) that name
// table files of the directory and renames each to a table of the in-memory database. String
// literals and comments are left alone.
RewrittenStatement rewriteTableNames(const QString& sql, const TableDirectory& directory);

// Quoted SQL identifier.
QString quoteIdentifier(const QString& name);

}  // namespace sw::db
