// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Test tables, one set of records written by each backend's own writer (Paradox tables were
// written once by pxlib and are copied from data/).
//
// Every fixture holds the table "customer" with the fields NAME, QTY, PRICE, SOLD first, then
// fields of the backend's own types, and these live records in this order:
//   Bolt   12    3.5         1999-01-02   (extra fields set)
//   Nut    null  null        null         (extra fields null)
//   Ärger  -7    1234567.25  2000-02-29   (extra fields set)
// The dBASE fixtures also hold a deleted record "Gone" between Nut and Ärger.
namespace fixtures {

struct Extra {
    QString field;
    int type;              // expected type number
    QString text;          // AsString of record 1 ("" when not read)
    double number;         // AsFloat of record 1
    bool read;             // values are read (false: listed only, always null)
    bool nullable = true;  // record 2 reads null (some fixed-size types have no blank state)
};

struct Backend {
    QString database;  // alias name
    QString table;     // table name as a user writes it
    QString fileName;  // table file name as the alias lists it
    QList<Extra> extras;
};

// Appends an alias section to sw_alias.ini in $XDG_CONFIG_HOME.
void addAlias(const QString& name, const QString& path, bool sqlite = false);

// Each writes the fixture into dir (which it creates) and returns false with a message on failure.
bool makeDbase3(const QString& dir, Backend* backend, QString* error);
bool makeVisualFoxPro(const QString& dir, Backend* backend, QString* error);
bool makeParadox(const QString& dir, Backend* backend, QString* error);
bool makeSqlite(const QString& dir, Backend* backend, QString* error);
bool makeCsv(const QString& dir, Backend* backend, QString* error);
// python3-dbf as an independent writer: "db3" or "vfp". Sets *skip when the module is missing.
bool makePythonDbf(const QString& dir, const QString& flavour, Backend* backend, QString* error,
                   bool* skip);

// Day count from 30 December 1899, worked out apart from the library.
double dayCount(const QDateTime& when);
double dayCount(const QDate& date);

// A small Paradox table of n records, 3 or 500 (NAME alpha 10 "row<i>", QTY long i), for damage
// tests: 3 records fill one 2 KB block after a 2 KB header, 500 records four blocks.
bool writeSmallParadox(const QString& path, int records, QString* error);

}  // namespace fixtures
