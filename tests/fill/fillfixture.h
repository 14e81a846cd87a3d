// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <map>
#include <vector>

#include "fill/generation.h"
#include "workbookkit.h"

// Builds what one report run needs in a temporary folder: a table, a template workbook and a
// definition; and a host that records what the generation showed.
namespace filltest {

struct Column {
    QString name;
    char type;  // 'C' text, 'I' integer, 'F' float, 'D' date (QDate), 'T' date-time, 'L' logical
};
using Record = std::vector<QVariant>;

// A template cell: row, column, text.
struct TemplateCell {
    int row;
    int column;
    QString text;
};

struct RecordingHost : fill::GenerationHost {
    QStringList messages;  // "caption|text"
    QStringList errors;
    QString labels[4];
    qint64 gaugeMax = 0;
    std::vector<qint64> gaugeMaxima;  // the scan's (cells), then the filling's (records)
    qint64 gauge = 0;
    QStringList quietFailures;
    int processEventsCalls = 0;
    std::function<void(RecordingHost&)> onProcessEvents;
    std::function<void(RecordingHost&)> onGauge;
    std::function<void(Label, const QString&)> onLabel;
    fill::Generation* generation = nullptr;

    void processEvents() override
    {
        ++processEventsCalls;
        if (onProcessEvents)
            onProcessEvents(*this);
    }
    void setLabel(Label label, const QString& text) override
    {
        labels[int(label)] = text;
        if (onLabel)
            onLabel(label, text);
    }
    void setGaugeMaximum(qint64 maximum) override
    {
        gaugeMax = maximum;
        gaugeMaxima.push_back(maximum);
    }
    void setGaugeProgress(qint64 progress) override
    {
        gauge = progress;
        if (onGauge)
            onGauge(*this);
    }
    qint64 gaugeProgress() const override { return gauge; }
    void showProgressWindow() override {}
    void leaveTopmost() override {}
    void showMessage(const QString& caption, const QString& text) override
    {
        messages << caption + QLatin1Char('|') + text;
    }
    void showError(const QString& text) override { errors << text; }
    void noteQuietFailure(const QString& text) override { quietFailures << text; }
};

// OdbcSqlite: the SQLite file through unixODBC and the SQLite ODBC driver, by a data source of a
// private odbc.ini (ODBCINI) and an alias with DRIVER=ODBC.
enum class Backend { DBase, Paradox, SQLite, Csv, OdbcSqlite };

class Fixture {
public:
    Fixture();
    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes the table "people" (people.dbf, PEOPLE.DB, people.csv, or table people of an alias
    // "repdb" whose file is people.sqlite) and returns the definition's Path and DB values.
    void writeTable(Backend backend, const std::vector<Column>& columns,
                    const std::vector<Record>& records);
    QString databasePath() const { return m_databasePath; }
    QString tableName() const { return m_tableName; }

    // A template workbook whose sheets are `sheetNames` ("REPORT" among them), the cells going
    // to sheet "REPORT".
    void writeTemplate(const QString& fileName, const std::vector<TemplateCell>& cells,
                       const QStringList& sheetNames = {QStringLiteral("REPORT")});

    // A definition; `keys` maps "SECTION/Key" to values written over the defaults.
    QString writeDefinition(const QString& fileName, const std::map<QString, QString>& keys);

    // The table "people" of peopleColumns() and peopleRecords() (SQLite unless told), the
    // template people.xls and the definition people.pr: all a run needs. Returns the definition.
    QString peopleReport(const std::vector<TemplateCell>& cells,
                         const std::map<QString, QString>& keys,
                         const QStringList& sheetNames = {QStringLiteral("REPORT")},
                         Backend backend = Backend::SQLite);

    void setShowFlag(bool show);

private:
    QTemporaryDir m_dir;
    QString m_databasePath;
    QString m_tableName;
};

// The standard table of the tests: five people with text, integer, float and date fields.
std::vector<Column> peopleColumns();
std::vector<Record> peopleRecords();

// The shown texts of a sheet's rows 1..rows, columns 1..columns, as "r,c=text" for non-empty cells.
QStringList sheetTexts(const QString& workbookPath, const QString& sheetName, int rows,
                       int columns);
using workbookkit::sheetNames;

}  // namespace filltest
