// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace sw::db {

/*
 * Writes a dBASE table (".dbf") record by record, for tests, examples and benchmarks that need
 * tables to read. Two flavours: dBASE III (version byte 0x03, 0x83 with memo fields) and Visual
 * FoxPro (0x30). Memo fields are written as empty references and no memo file is written.
 * The file appears under its name only when close() succeeds.
 *
 *   DbfWriter w;
 *   w.addField("NAME", 'C', 20);
 *   w.addField("QTY", 'N', 6);
 *   w.addField("PRICE", 'N', 10, 2);
 *   w.addField("SOLD", 'D');
 *   if (!w.open(path) || !w.append({"Bolt", 12, 3.5, QDate(1999, 1, 2)}) || !w.close())
 *       qWarning() << w.errorString();
 */
class DbfWriter {
public:
    enum class Format { DBase3, VisualFoxPro };

    // codePage: a Windows or DOS code page number; its language driver id goes into the header
    // and character fields are written in it.
    explicit DbfWriter(Format format = Format::DBase3, int codePage = 1252);
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    // Types: C (length), N and F (length, decimals), D, L, M; Visual FoxPro also I, B, Y, T.
    // A length of 0 takes the type's fixed length (D 8, L 1, M 10 or 4, I 4, B 8, Y 8, T 8).
    void addField(const QString& name, char type, int length = 0, int decimals = 0);

    // Writes the header; call after the last addField().
    [[nodiscard]] bool open(const QString& path);
    // One value per field: QString for C, numbers for N/F/I/B/Y, QDate for D, QDateTime for T,
    // bool for L. A null QVariant leaves the field blank. deleted marks the record deleted.
    [[nodiscard]] bool append(const QVariantList& values, bool deleted = false);
    // Puts the record count into the header and the end mark after the records.
    [[nodiscard]] bool close();

    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace sw::db
