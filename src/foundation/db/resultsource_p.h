// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "db/tablereader_p.h"

namespace sw::db {

// One value of a result: 16 bytes, text and blobs in the source's UTF-8 pool.
struct ResultCell {
    enum Kind : quint8 { Null, Integer, Float, Text, Blob };
    union {
        qint64 i;
        double d;
        struct {
            quint32 offset;
            quint32 length;
        } s;
    };
    Kind kind;
};

// The records of an open query and the walk over them, whatever produced them: a result SQLite
// ran into memory, a table file read as the walk goes, a cursor on a database server. Every
// source hands its values over as cells; one that holds the current record only refills them as
// it moves. A walk that fails on the way (a file changed under it, a lost connection) ends
// there: recordCount() drops to the position reached and errorString() says why.
class ResultSource {
public:
    virtual ~ResultSource() = default;
    ResultSource(const ResultSource&) = delete;
    ResultSource& operator=(const ResultSource&) = delete;

    const QList<ColumnInfo>& columns() const { return m_columns; }
    int recordCount() const { return m_recordCount; }
    // The current record, from 0; recordCount() past the last one.
    int position() const { return m_position; }

    // To the first record, and to the next one (no further than past the last).
    virtual void first() = 0;
    virtual void next() = 0;

    // The current record's value of a column; null past the last record.
    const ResultCell* cell(int column) const
    {
        if (column < 0 || column >= m_columns.size() || m_position >= m_recordCount)
            return nullptr;
        return &m_cells[m_rowStart + size_t(column)];
    }
    QString text(const ResultCell& c) const
    {
        return QString::fromUtf8(m_pool.data() + c.s.offset, c.s.length);
    }
    // Why the walk ended early, or empty.
    QString errorString() const { return m_error; }

protected:
    ResultSource() = default;
    // Appends one value as a cell; false when the pool would pass 4 GB.
    [[nodiscard]] bool appendCell(const ReadValue& value);
    // Replaces the cells with one record's values.
    void setRecord(const std::vector<ReadValue>& values);

    QList<ColumnInfo> m_columns;
    int m_recordCount = 0;
    int m_position = 0;
    size_t m_rowStart = 0;  // the current record's first cell
    std::vector<ResultCell> m_cells;
    std::string m_pool;
    QString m_error;
};

// "Select * from <table>" over a dBASE or Paradox file, read as the walk goes: the count from
// the file, the current record alone decoded. At most recordLimit records (negative: all). Null
// with error when the file cannot be read.
std::unique_ptr<ResultSource> openTableFileResult(const QString& path, int recordLimit,
                                                  QString* error);

// Column names as the query's fields carry them: unnamed fields get "FIELDn", repeated names
// "_2", "_3" ... (matched without regard to case).
QStringList uniqueColumnNames(const QList<ColumnInfo>& columns);

}  // namespace sw::db
