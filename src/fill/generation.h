// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/reportdefinition.h"
#include "db/database.h"

namespace sw::xl {
class Application;
class Worksheet;
}  // namespace sw::xl

namespace fill {

// A field marker found by the scan: where it stands on sheet "REPORT" and the field it names
// (at most the first 20 characters of the marker's name).
struct Marker {
    int row = 0;
    int column = 0;
    QString fieldName;
};

// The longest field name a marker keeps.
inline constexpr int kMarkerNameLength = 20;

// A date as the report writes it: a day count from 30 December 1899 as "dd.mm.yy". Dates before
// 1 March 1900 go in as this text, since spreadsheet programs cannot show them as dates.
QString dateText(double dayCount);
inline constexpr double kFirstSerialDate = 61;  // 1 March 1900

// Marker text "~Name" gives "Name" cut to kMarkerNameLength; anything else gives an empty text.
QString markerFieldName(const QString& cellText);

// "A1:" followed by the column letters of `col` and the decimal `row`: the block a form report
// repeats.
QString blockRange(int row, int col);

// The query text of a definition: the select clause and condition when both are there and the
// condition is switched on, otherwise "Select * from " and the table.
QString queryText(const sw::FillDefinition& definition, bool* fromSelectAndCondition);

// The part of a run an automation call failed in, for the message the user reads.
enum class RunPhase { Start, OpenTemplate, ReportSheet, Fill, Save };

// What the user reads when a spreadsheet call fails: the template, what could not be done and what
// to do, with the spreadsheet program's reason but without the call's name (which goes to the log).
// `callError` is the call's own text, "Call (what): reason".
QString callFailureText(RunPhase phase, const QString& templatePath, const QString& callError,
                        int record = 0);

// What the generation asks of its window. Tests give it a host of their own.
class GenerationHost {
public:
    enum class Label { Name, DbState, OutputFile, RecordNumber };  // Label3, Label4, Label5, Label7

    virtual ~GenerationHost() = default;
    virtual void processEvents() = 0;
    virtual void setLabel(Label label, const QString& text) = 0;
    // ROW x COL reaches 2^34: the gauge counts in 64 bits.
    virtual void setGaugeMaximum(qint64 maximum) = 0;
    virtual void setGaugeProgress(qint64 progress) = 0;
    virtual qint64 gaugeProgress() const = 0;
    virtual void showProgressWindow() = 0;
    // Puts the window back into the normal window order and gives it the focus.
    virtual void leaveTopmost() = 0;
    // The message dialog with OK alone and no help topic.
    virtual void showMessage(const QString& caption, const QString& text) = 0;
    // A failure the generation does not check for itself, shown as the program's error box.
    virtual void showError(const QString& text) = 0;
    // A failure the window passes over in silence (the definition file is not there); a run
    // without windows still names it, so that a script's log says why the run ended.
    virtual void noteQuietFailure(const QString& text) { Q_UNUSED(text); }
};

/*
 * One run of the report generator: reads the definition, opens the query and the template
 * workbook, scans sheet "REPORT" for field markers, fills copies of it and saves the workbook
 * over the template. The window layer calls run() from its timer tick and close() when the
 * window closes; every failure the run checks for is shown through the host and ends the run.
 */
class Generation {
public:
    enum class Outcome {
        Close,     // the window closes (report saved, or a checked failure was shown)
        StayOpen,  // stopped during the scan, or an unchecked failure: the user closes the window
    };

    explicit Generation(GenerationHost& host);
    ~Generation();

    Outcome run(const QStringList& arguments);
    // The closing steps: close the query, tell the user (when the report was saved, with a second
    // line when it was stopped short or cancelled) and quit the spreadsheet engine. Never while
    // run() is under way.
    void close();
    bool isRunning() const { return m_running; }

    // The points of a run a test can act at: the scan begins, a record is about to be written
    // (Label7 shows its number), the workbook is about to be saved.
    enum class Stage { Scan, Record, Save };
    void setStageHook(std::function<void(Stage)> hook) { m_stageHook = std::move(hook); }

    // How often, at most, the scan and the filling let pending window events through (Stop,
    // the gauge, closing the window); 0 lets them through at every cell and record.
    void setEventInterval(int milliseconds) { m_eventIntervalMs = milliseconds; }
    static constexpr int kDefaultEventIntervalMs = 25;

    void requestStop()
    {
        m_stopRequested = true;
        if (m_query)
            m_query->stop();  // a statement still running ends at once
    }
    // The window closed under the run: it stops, and what the filling made is not saved, so the
    // template stays as it was. A save already under way goes through.
    void requestCancel()
    {
        m_cancelRequested = true;
        requestStop();
    }
    bool stopRequested() const { return m_stopRequested; }
    bool reportSaved() const { return m_saved; }
    // Saved with every record of the range: what a script's exit status 0 stands for.
    bool reportComplete() const { return m_saved && m_recordsWritten == m_recordsInRange; }
    int exitStatus() const { return reportComplete() ? 0 : 1; }
    int recordsWritten() const { return m_recordsWritten; }
    int recordsInRange() const { return m_recordsInRange; }
    const std::vector<Marker>& markers() const { return m_markers; }
    sw::xl::Application* application() const { return m_excel.get(); }

private:
    Outcome generate(const QStringList& arguments);
    bool scan();  // false when stopped
    void fillReport();
    void makeRoom(int record);
    void writeValues();
    void resolveFields();
    void letEventsThrough();         // at the fixed points of the run
    void letEventsThroughAtTimes();  // inside the scan and the filling, at most once an interval
    void enterStage(Stage stage);

    // Holds the template's advisory lock for the run: a second generator on the same template
    // is refused at once. The kernel drops it however the program ends.
    bool lockTemplate();
    void unlockTemplate();

    GenerationHost& m_host;
    int m_templateLock = -1;
    std::unique_ptr<sw::db::Query> m_query;
    std::unique_ptr<sw::xl::Application> m_excel;
    sw::FillDefinition m_definition;
    QString m_templatePath;
    QString m_blockRange;
    bool m_show = true;
    bool m_stopRequested = false;
    bool m_cancelRequested = false;
    bool m_cancelled = false;  // the filling was under way when the window closed: nothing saved
    bool m_saved = false;
    int m_recordsInRange = 0;  // To - From + 1 once To is held to the record count
    int m_recordsWritten = 0;
    std::vector<Marker> m_markers;
    std::vector<sw::db::Field> m_markerFields;  // invalid where the query has no such field
    sw::xl::Worksheet* m_reportSheet = nullptr;
    sw::xl::Worksheet* m_copy = nullptr;  // the copy that receives the current record
    int m_rowOffset = 0;
    int m_rowStep = 0;
    bool m_running = false;
    std::function<void(Stage)> m_stageHook;
    int m_eventIntervalMs = kDefaultEventIntervalMs;
    RunPhase m_phase = RunPhase::Start;
    int m_record = 0;  // the record being written
    QElapsedTimer m_sinceEvents;
};

}  // namespace fill
