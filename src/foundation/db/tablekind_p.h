// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "db/tablereader_p.h"

namespace sw::db {

// A kind of table file (dBASE, Paradox, CSV): its file name suffixes and how a file of it is
// opened. Each kind lives in its reader's file; tablekinds.cpp holds the one list of them, and
// everything that needs to know which files are tables asks that list.
class TableKind {
public:
    virtual ~TableKind() = default;
    // What the file dialog calls it ("dBASE").
    virtual QString name() const = 0;
    // Suffixes in lower case without the dot ("dbf"); matched without regard to case.
    virtual QStringList suffixes() const = 0;
    virtual std::unique_ptr<TableReader> open(const QString& path, QString* error) const = 0;
};

// The kinds, in the order a bare table name tries their suffixes.
const std::vector<const TableKind*>& tableKinds();
// The kind of a file name by its suffix, or null.
const TableKind* tableKindOf(const QString& fileName);

}  // namespace sw::db
