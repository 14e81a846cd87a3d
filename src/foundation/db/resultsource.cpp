// SPDX-License-Identifier: MIT
#include <algorithm>
#include <limits>

#include "db/resultsource_p.h"

namespace sw::db {

// Integer and float values go into the cell itself; text is appended to the pool and the cell
// keeps its offset and byte length there. Only text can fail, and that is checked before anything
// changes, so a false return leaves cells and pool as they were.
bool ResultSource::appendCell(const ReadValue& v)
{
    ResultCell cell{};
    switch (v.kind) {
    case ReadValue::Null: cell.kind = ResultCell::Null; break;
    case ReadValue::Integer:
        cell.kind = ResultCell::Integer;
        cell.i = v.i;
        break;
    case ReadValue::Float:
        cell.kind = ResultCell::Float;
        cell.d = v.d;
        break;
    case ReadValue::Text:
        if (m_pool.size() + v.text.size() > 0xFFFFFFFFu)
            return false;
        cell.kind = ResultCell::Text;
        cell.s.offset = quint32(m_pool.size());
        cell.s.length = quint32(v.text.size());
        m_pool.append(v.text);
        break;
    }
    m_cells.push_back(cell);
    return true;
}

void ResultSource::setRecord(const std::vector<ReadValue>& values)
{
    // Only one record is held: clearing the pool makes offsets start at 0 again, and the record
    // starts at cell 0.
    m_cells.clear();
    m_pool.clear();
    m_rowStart = 0;
    for (const ReadValue& v : values)
        (void)appendCell(v);  // one record's text is far below the pool's limit
}

// Example: columns "A", "" and "a" give "A", "FIELD2" and "a_2", the third matching "A" without
// regard to case. A generated name can meet a real one: "" and "FIELD1" give "FIELD1" and
// "FIELD1_2".
QStringList uniqueColumnNames(const QList<ColumnInfo>& columns)
{
    QStringList used;
    for (int i = 0; i < columns.size(); ++i) {
        const QString base = columns.at(i).name.isEmpty() ? QStringLiteral("FIELD%1").arg(i + 1)
                                                          : columns.at(i).name;
        QString name = base;
        for (int k = 2; used.contains(name, Qt::CaseInsensitive); ++k)
            name = base + QLatin1Char('_') + QString::number(k);
        used.append(name);
    }
    return used;
}

namespace {

// Holds the current record only: moving forward reads the next record, and moving back rewinds the
// reader and reads again from the first.
class TableFileResult final : public ResultSource {
public:
    // False with errorString() when the file cannot be counted or its first record read.
    bool open(std::unique_ptr<TableReader> reader, const QString& path, int recordLimit)
    {
        m_reader = std::move(reader);
        m_path = path;
        m_columns = m_reader->columns();
        // The names are made unique the same way loadTable names the columns of an in-memory copy,
        // so this route and the SQLite route give the same field names.
        const QStringList names = uniqueColumnNames(m_columns);
        for (int c = 0; c < m_columns.size(); ++c)
            m_columns[c].name = names.at(c);
        const qint64 count = m_reader->countRecords();
        if (count < 0) {
            m_error = m_reader->errorString();
            return false;
        }
        // The walk counts records in an int, as RecordCount does.
        qint64 records = std::min<qint64>(count, std::numeric_limits<int>::max());
        if (recordLimit >= 0)
            records = std::min<qint64>(records, recordLimit);
        m_recordCount = int(records);
        // An empty table reads nothing; otherwise record 0 is read now, so position 0, where the
        // walk starts, already has its cells.
        return m_recordCount == 0 || readRecord();
    }

    void first() override { moveTo(0); }
    void next() override
    {
        if (m_position < m_recordCount)
            moveTo(m_position + 1);
    }

private:
    // The file's next record into the cells; false (with the reader's error) at its end.
    bool readRecord()
    {
        const TableReader::Step step = m_reader->next(m_values);
        if (step == TableReader::Step::Record) {
            setRecord(m_values);
            return true;
        }
        m_cells.clear();
        m_pool.clear();
        m_error = step == TableReader::Step::Error
                      ? m_reader->errorString()
                      : QStringLiteral("%1: the table ended before its last record").arg(m_path);
        return false;
    }

    // Example: at record 5, moveTo(2) rewinds and reads records 0, 1 and 2. Moving to
    // recordCount() steps past the end without reading, and cell() then returns null. A failed
    // read sets the count to the position, so the walk ends past its last good record.
    void moveTo(int record)
    {
        if (record == m_position)
            return;
        if (record < m_position) {
            m_reader->rewind();
            m_position = -1;
        }
        while (m_position < record && m_position < m_recordCount) {
            ++m_position;
            // The file changed or broke under the walk: the walk ends here.
            if (m_position < m_recordCount && !readRecord())
                m_recordCount = m_position;
        }
    }

    std::unique_ptr<TableReader> m_reader;
    QString m_path;
    std::vector<ReadValue> m_values;
};

}  // namespace

std::unique_ptr<ResultSource> openTableFileResult(const QString& path, int recordLimit,
                                                  QString* error)
{
    std::unique_ptr<TableReader> reader = openTableFile(path, error);
    if (!reader)
        return nullptr;
    auto result = std::make_unique<TableFileResult>();
    if (!result->open(std::move(reader), path, recordLimit)) {
        *error = result->errorString();
        return nullptr;
    }
    return result;
}

}  // namespace sw::db
