// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"

namespace sw::db {

struct ColumnInfo {
    QString name;
    FieldType type = FieldType::Unknown;
};

// One value of a record as a reader hands it on. Text is UTF-8; dates, times and date-times are
// ISO text ("YYYY-MM-DD", "HH:MM:SS[.zzz]", "YYYY-MM-DD HH:MM:SS[.zzz]") so that conditions
// written against them compare as the user expects.
struct ReadValue {
    enum Kind : quint8 { Null, Integer, Float, Text };
    Kind kind = Null;
    qint64 i = 0;
    double d = 0;
    std::string text;

    void setNull() { kind = Null; }
    void setInteger(qint64 v)
    {
        kind = Integer;
        i = v;
    }
    void setFloat(double v)
    {
        kind = Float;
        d = v;
    }
    std::string& setText()
    {
        kind = Text;
        text.clear();
        return text;
    }
};

// A table file read record by record. Deleted records are skipped.
class TableReader {
public:
    virtual ~TableReader() = default;
    const QList<ColumnInfo>& columns() const { return m_columns; }
    enum class Step { Record, End, Error };
    // Fills values (one per column) with the next live record.
    virtual Step next(std::vector<ReadValue>& values) = 0;
    // Back to the first record.
    virtual void rewind() = 0;
    // Live records (deleted ones not counted), without decoding them; -1 with errorString().
    virtual qint64 countRecords() = 0;
    QString errorString() const { return m_error; }
    // Records the file says it holds (deleted ones included), to size buffers.
    qint64 recordCountHint() const { return m_recordCountHint; }

protected:
    qint64 m_recordCountHint = 0;
    QList<ColumnInfo> m_columns;
    QString m_error;
};

// Opens path as a table of the kind its suffix names (tablekind_p.h).
std::unique_ptr<TableReader> openTableFile(const QString& path, QString* error);
std::unique_ptr<TableReader> openDbfFile(const QString& path, QString* error);
std::unique_ptr<TableReader> openParadoxFile(const QString& path, QString* error);

// Date arithmetic shared by the readers and the fields.
namespace dates {
// Day count from 30 December 1899 of a proleptic Gregorian date.
qint64 dayCount(int year, int month, int day);
// ISO text of a day count's date, and of milliseconds since midnight.
void appendIsoDate(qint64 julianDay, std::string& out);
void appendIsoTime(qint64 msecs, std::string& out);
constexpr qint64 kJulianDayOfDayZero = 2415019;  // 30 December 1899
// Parses ISO date, date-time or time text into a day count with a fraction.
bool parseIso(const QString& text, double* days);
}  // namespace dates

}  // namespace sw::db
