// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "db/codepage_p.h"
#include "db/tablereader_p.h"

namespace sw::db {

// How a CSV table is read; what its "<file>.ini" beside it may say (README.md).
struct CsvOptions {
    enum class Encoding { Detect, Utf8, Windows1252 };
    char separator = 0;  // 0: found in the header line (',', ';' or tab)
    bool decimalComma = false;
    Encoding encoding = Encoding::Detect;
    QList<QPair<QString, FieldType>> types;  // by field name, matched without regard to case
};

// A CSV table (RFC 4180): a header line of field names, then one record per line. Opening reads
// the whole text once, to check it and to find each field's type; the walk then decodes one
// record at a time. Every failure names the file and the line.
class CsvReader final : public TableReader {
public:
    // Reads bytes that stand for the file `name` (named in messages). False with errorString().
    bool open(const QByteArray& bytes, const QString& name, const CsvOptions& options);
    // Maps the file and reads its options file "<path>.ini" when there is one.
    bool openFile(const QString& path);

    Step next(std::vector<ReadValue>& values) override;
    void rewind() override;
    qint64 countRecords() override { return m_records; }

    // The text's encoding as the reader took it: detected (UTF-8 when every byte sequence is
    // valid UTF-8, else Windows-1252) or named by the options.
    CsvOptions::Encoding encoding() const { return m_encoding; }
    char separator() const { return m_separator; }

private:
    enum class Parse { Record, End, Error };
    bool start(const QString& name, const CsvOptions& options);
    Parse parseRecord();
    bool fail(qint64 line, const QString& what);
    void convert(int column, const std::string& field, ReadValue& out) const;
    void releaseBefore(size_t offset);

    QString m_name;
    QByteArray m_bytes;  // the bytes given to open()
    QFile m_file;        // or the mapped file
    bool m_mapped = false;
    size_t m_released = 0;  // bytes of the mapping handed back to the system
    const char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_bodyStart = 0;  // the first record after the header
    qint64 m_bodyLine = 0;
    size_t m_pos = 0;
    qint64 m_line = 1;        // the line m_pos is on
    qint64 m_recordLine = 1;  // the line the record parsed last starts on
    char m_separator = ',';
    bool m_decimalComma = false;
    CsvOptions::Encoding m_encoding = CsvOptions::Encoding::Utf8;
    std::unique_ptr<CodePage> m_codePage;  // Windows-1252 text
    std::vector<std::string> m_fields;     // the record parsed last
    int m_fieldCount = 0;
    qint64 m_records = 0;
    std::string m_scratch;
};

// Reads the options file of a CSV table; a missing file gives the defaults. False with error
// naming the file and the key for a value it cannot take.
bool readCsvOptions(const QString& iniPath, CsvOptions* options, QString* error);

// Longest record a CSV table may hold, and most fields: a longer line is damage, not data.
inline constexpr size_t kCsvMaxRecordBytes = 16 * 1024 * 1024;
inline constexpr int kCsvMaxFields = 2000;  // SQLite's column limit

}  // namespace sw::db
