// SPDX-License-Identifier: MIT
#include "fill/generation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/ext2.h"
#include "core/paths.h"
#include "core/settings.h"
#include "formula/sheetgeometry.h"
#include "workbook/calcapplication.h"
#include "workbook/xlapplication.h"

namespace fill {

namespace {

const QString kReportSheet = QStringLiteral("REPORT");
const QString kClosingText = QStringLiteral("The report is generated. MS Excel will be closed.");

// Float and date formats the values are shown in, whatever the user's locale.
const QString kFloatFormat = QStringLiteral("0.00");
const QString kDateFormat = QStringLiteral("dd.mm.yy");

// The examples folder of the installed suite this program belongs to, when `path` lies in it;
// otherwise an empty text. A build folder has no such folder.
QString insideInstalledExamples(const QString& path)
{
    const QString examples =
        QFileInfo(sw::programDir() + QStringLiteral("/" SW_INSTALLED_EXAMPLES)).canonicalFilePath();
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (examples.isEmpty() || folder.isEmpty())
        return QString();
    return folder == examples || folder.startsWith(examples + QLatin1Char('/')) ? examples
                                                                                : QString();
}

}  // namespace

QString markerFieldName(const QString& cellText)
{
    if (cellText.size() < 2 || cellText.at(0) != QLatin1Char('~'))
        return QString();
    return cellText.mid(1, kMarkerNameLength);
}

QString dateText(double dayCount)
{
    // Beyond some million years QDate has no day to give; such a date is no date.
    if (!std::isfinite(dayCount) || std::abs(dayCount) > 1e9)
        return QString();
    const QDate date = QDate(1899, 12, 30).addDays(qint64(std::floor(dayCount)));
    return date.toString(QStringLiteral("dd.MM.yy"));
}

QString callFailureText(RunPhase phase, const QString& templatePath, const QString& callError,
                        int record)
{
    // "Call (what): reason": the reason is what follows the call and its object.
    QString reason = callError;
    const int open = callError.indexOf(QStringLiteral(" ("));
    const int close = open < 0 ? -1 : callError.indexOf(QStringLiteral("): "), open);
    if (close >= 0)
        reason = callError.mid(close + 3);
    QString what;
    switch (phase) {
    case RunPhase::OpenTemplate:
        what = QStringLiteral(
            "The template workbook could not be opened (%1). Check that it is a "
            "workbook, or lay it out again with Blank Builder.");
        break;
    case RunPhase::ReportSheet:
        what = QStringLiteral(
            "The template's sheet \"REPORT\" could not be used (%1). Lay the "
            "template out again with Blank Builder.");
        break;
    case RunPhase::Fill:
        what = QStringLiteral(
            "The report could not be filled at record %2 (%1). Nothing was "
            "saved: the template is as it was.");
        break;
    case RunPhase::Save:
        what = QStringLiteral("The report could not be saved (%1). The template is as it was.");
        break;
    case RunPhase::Start: what = QStringLiteral("The report could not be made (%1)."); break;
    }
    // One pass, so that a reason holding "%2" stays as it is.
    what = phase == RunPhase::Fill ? what.arg(reason, QString::number(record)) : what.arg(reason);
    return templatePath + QLatin1Char('\n') + what;
}

QString blockRange(int row, int col)
{
    return QStringLiteral("A1:") + QString::fromStdString(sw::formula::columnName(col)) +
           QString::number(row);
}

QString queryText(const sw::FillDefinition& definition, bool* fromSelectAndCondition)
{
    const bool useCondition = definition.usesCondition();
    if (fromSelectAndCondition)
        *fromSelectAndCondition = useCondition;
    if (useCondition)
        return definition.select + QLatin1Char(' ') + definition.sql;
    return QStringLiteral("Select * from ") + definition.db;
}

Generation::Generation(GenerationHost& host) : m_host(host) {}

Generation::~Generation()
{
    unlockTemplate();
}

Generation::Outcome Generation::run(const QStringList& arguments)
{
    // The window asks this before it frees anything: closing it during a run only stops it.
    struct RunningFlag {
        bool& flag;
        explicit RunningFlag(bool& f) : flag(f) { flag = true; }
        ~RunningFlag() { flag = false; }
    } running(m_running);

    try {
        return generate(arguments);
    } catch (const sw::xl::AutomationError& error) {
        // Opening the workbook, selecting sheet "REPORT", making room for a record or saving:
        // the generation stops there and the user reads the error in the open window. The
        // call's own text is for the log.
        const QString callError = QString::fromUtf8(error.what());
        std::fprintf(stderr, "SHEETFILL: %s\n", callError.toLocal8Bit().constData());
        m_host.showError(callFailureText(m_phase, m_templatePath, callError, m_record));
        return Outcome::StayOpen;
    }
}

void Generation::letEventsThrough()
{
    m_host.processEvents();
    m_sinceEvents.start();
}

void Generation::letEventsThroughAtTimes()
{
    // Handling events costs more than filling a record: often enough for Stop and the gauge to
    // answer at once, not once per record.
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= m_eventIntervalMs)
        letEventsThrough();
}

void Generation::enterStage(Stage stage)
{
    if (m_stageHook)
        m_stageHook(stage);
}

Generation::Outcome Generation::generate(const QStringList& arguments)
{
    m_host.setLabel(GenerationHost::Label::RecordNumber, QString());
    letEventsThrough();
    m_markers.clear();

    m_show = sw::readGeneratorShowFlag();
    m_host.setLabel(GenerationHost::Label::OutputFile, QString());
    m_host.setLabel(GenerationHost::Label::DbState, QString());
    m_host.setLabel(GenerationHost::Label::Name, QString());

    if (arguments.size() != 1) {
        m_host.showMessage(sw::catalogue(sw::kMsgAttention),
                           sw::catalogue(sw::kMsgCriticalCall001));
        return Outcome::Close;
    }
    const QString definitionPath = arguments.first();
    const QFileInfo definitionInfo(definitionPath);
    if (!definitionInfo.isFile()) {
        const QString why = !definitionInfo.exists() ? QStringLiteral("no such file")
                            : definitionInfo.isDir()
                                ? QStringLiteral("a folder, not a report definition")
                                : QStringLiteral("not a regular file");
        m_host.noteQuietFailure(QStringLiteral("%1: %2").arg(definitionPath, why));
        return Outcome::Close;
    }

    m_definition = sw::readFillDefinition(definitionPath);
    // The marked area lies on the sheet; a larger one would only walk cells that cannot exist.
    m_definition.row = qMin(m_definition.row, sw::formula::kMaxRow);
    m_definition.col = qMin(m_definition.col, sw::formula::kMaxColumn);
    m_host.setLabel(GenerationHost::Label::Name, m_definition.name);
    // The template path keeps its letter case: on this file system another case is another file.
    m_templatePath = m_definition.excel;
    m_blockRange = blockRange(m_definition.row, m_definition.col);

    // The examples installed with the suite are reference copies: a report is made from a copy.
    if (const QString examples = insideInstalledExamples(m_templatePath); !examples.isEmpty()) {
        m_host.showMessage(sw::catalogue(sw::kMsgAttention),
                           m_templatePath + QLatin1Char('\n') +
                               QStringLiteral("This is an installed example, which the report "
                                              "would overwrite: copy the folder %1 to a folder "
                                              "of your own and generate the report there.")
                                   .arg(examples));
        return Outcome::Close;
    }

    // Two generators on one template would each save their copy of it over the other's (or,
    // with LibreOffice, stop at its "Document in Use" question): the second is refused at once.
    if (!lockTemplate()) {
        m_host.showMessage(sw::catalogue(sw::kMsgAttention),
                           m_templatePath + QLatin1Char('\n') +
                               QStringLiteral("SHEETFILL is already generating a report from "
                                              "this template; wait until it has finished."));
        return Outcome::Close;
    }

    bool fromSelectAndCondition = false;
    const QString statement = queryText(m_definition, &fromSelectAndCondition);
    m_query = std::make_unique<sw::db::Query>();
    m_query->setDatabaseName(m_definition.path);
    m_query->sql().clear();
    m_query->sql().append(statement);
    // The filling reads one record past To (and stops there), so no record after that is read;
    // the window stays responsive (and Stop ends the query) while the statement runs.
    if (m_definition.to < std::numeric_limits<int>::max())
        m_query->setRecordLimit(qMax(m_definition.to, 0) + 1);
    m_query->setWhileRunning([this] { m_host.processEvents(); });

    if (m_templatePath.isEmpty() || !m_query->open()) {
        if (m_stopRequested)
            return Outcome::StayOpen;  // as a Stop during the scan: nothing more happens
        QString text = fromSelectAndCondition ? m_definition.name : statement;
        // The database's own reason (a misspelt column, a damaged table file) on a second line;
        // for a file that is no definition at all (binary junk, UTF-16 text), that reason.
        if (const QString notADefinition = sw::missingReportSection(definitionPath);
            !notADefinition.isEmpty())
            text += QLatin1Char('\n') + notADefinition;
        else if (!m_templatePath.isEmpty() && !m_query->errorString().isEmpty())
            // The name alone does not show the condition that failed: it goes before the reason.
            text += QLatin1Char('\n') +
                    (fromSelectAndCondition
                         ? QStringLiteral("Condition: ") + statement + QLatin1Char('\n')
                         : QString()) +
                    m_query->errorString();
        m_host.showMessage(sw::catalogue(sw::kMsgDatabaseNotDefined), text);
        return Outcome::Close;
    }

    m_host.setLabel(GenerationHost::Label::DbState, QStringLiteral("DB is open"));
    if (!QFileInfo(m_templatePath).isFile()) {
        m_host.showMessage(sw::catalogue(sw::kMsgExcelFileNotFound), m_templatePath);
        return Outcome::Close;
    }

    m_host.setLabel(GenerationHost::Label::OutputFile, m_templatePath);
    // From and To are record numbers of the whole result, so To is only held to the record
    // count; cutting it to the length of the range would lose the end of a range from above 1.
    if (m_query->recordCount() < m_definition.to)
        m_definition.to = m_query->recordCount();
    // A range from 0 or below starts at the first record all the same.
    m_recordsInRange = qMax(0, m_definition.to - qMax(m_definition.from, 1) + 1);
    if (!QFileInfo(m_templatePath).isFile()) {
        m_host.showMessage(sw::catalogue(sw::kMsgFileNotFound), m_templatePath);
        return Outcome::Close;
    }

    try {
        m_excel = sw::xl::Application::create(QStringLiteral("Excel.Application"),
                                              sw::xl::configuredProgram());
    } catch (const sw::xl::AutomationError& error) {
        // LibreOffice Calc can fail to start: the reason goes on a second line
        m_host.showMessage(sw::catalogue(sw::kMsgAttention),
                           sw::catalogue(sw::kMsgExcelCannotStart) + QLatin1Char('\n') +
                               QString::fromStdString(error.what()));
        return Outcome::Close;
    }

    if (m_show)
        m_excel->setVisible(true);
    m_phase = RunPhase::OpenTemplate;
    m_excel->openWorkbook(m_templatePath);
    m_phase = RunPhase::ReportSheet;
    m_host.showProgressWindow();
    letEventsThrough();

    m_host.setGaugeMaximum(qint64(qMax(0, m_definition.row)) * qMax(0, m_definition.col));
    m_host.setGaugeProgress(0);

    if (!scan())
        return Outcome::StayOpen;

    letEventsThrough();
    m_reportSheet = m_excel->sheets(kReportSheet);
    m_reportSheet->select();
    m_reportSheet->select();
    m_reportSheet->selectRange(QStringLiteral("A1"));

    if (m_markers.empty()) {
        m_host.showMessage(sw::catalogue(sw::kMsgError), sw::catalogue(sw::kMsgScanFormAgain));
        return Outcome::Close;
    }
    // Without a record nothing would be filled and nothing is saved; say why, with the query,
    // rather than fail on the sheet a copy would have been.
    if (m_query->recordCount() == 0) {
        m_host.showMessage(sw::catalogue(sw::kMsgAttention),
                           QStringLiteral("The query returned no records, so no report was "
                                          "made:\n") +
                               queryText(m_definition, nullptr));
        return Outcome::Close;
    }

    sw::xl::Workbook* workbook = m_excel->workbook(1);
    workbook->sheet(kReportSheet)->select();
    m_phase = RunPhase::Fill;
    fillReport();
    m_phase = RunPhase::Save;  // choosing the sheet to show belongs to the save
    if (m_cancelRequested) {
        // The user closed the window: the workbook is dropped with the engine, unsaved.
        m_cancelled = true;
        return Outcome::Close;
    }

    // Open the finished report on the last filled copy. Without a copy this asks for the sheet
    // before the last one, which a workbook holding only "REPORT" does not have.
    sw::xl::Worksheet* shown = m_copy ? m_copy : workbook->sheet(workbook->sheetCount() - 1);
    shown->select();
    m_excel->selectRange(QStringLiteral("A1"));
    m_excel->setCutCopyMode(false);
    m_excel->setDisplayAlerts(false);

    enterStage(Stage::Save);
    // Computing the formula values before the save can take long: Stop reaches it too, and the
    // report is then saved with the formulas not yet computed left to the reader to calculate.
    workbook->setEvaluationCheck([this] {
        letEventsThroughAtTimes();
        return !m_stopRequested;
    });
    workbook->saveAs(m_templatePath);
    workbook->setEvaluationCheck({});
    m_saved = true;

    if (!m_show)
        m_excel->setVisible(true);
    m_excel->setDisplayAlerts(true);
    return Outcome::Close;
}

bool Generation::scan()
{
    enterStage(Stage::Scan);
    const int rows = qMax(0, m_definition.row);
    const qint64 columns = qMax(0, m_definition.col);
    // Only the cells the sheet holds are read: every other cell of the area is empty and can be
    // no marker, so the result is that of a walk over every cell, also for an area of 2^34 cells.
    sw::xl::Worksheet* sheet = nullptr;
    std::vector<std::pair<int, int>> cells;
    try {
        sheet = m_excel->workbook(1)->sheet(kReportSheet);
        cells = sheet->usedCells(rows, int(columns));
    } catch (const sw::xl::AutomationError&) {
        cells.clear();  // no sheet "REPORT": every cell reads as empty
    }

    int lastRow = 0;  // the row of the cell read last
    for (const auto& [i, j] : cells) {
        // A columnar report takes the markers of the first row that holds any.
        if (i != lastRow && m_definition.view != 0 && !m_markers.empty())
            break;
        lastRow = i;
        QString text;
        try {
            text = sheet->cell(i, j);
        } catch (const sw::xl::AutomationError&) {
            text.clear();  // an unreadable cell counts as an empty one
        }
        const QString field = markerFieldName(text);
        if (!field.isEmpty())
            m_markers.push_back({i, j, field});
        m_host.setGaugeProgress(qint64(i - 1) * columns + j);
        letEventsThroughAtTimes();
        if (m_stopRequested)
            return false;
    }
    // Where a walk over every cell would have ended: after the marker row, or after the area.
    if (m_definition.view != 0 && !m_markers.empty())
        m_host.setGaugeProgress(qint64(lastRow) * columns);
    else
        m_host.setGaugeProgress(qint64(rows) * columns);
    return !(m_stopRequested && rows > 0 && columns > 0);
}

void Generation::resolveFields()
{
    m_markerFields.clear();
    m_markerFields.reserve(m_markers.size());
    for (const Marker& marker : m_markers)
        m_markerFields.push_back(m_query->fieldByName(marker.fieldName));
}

void Generation::fillReport()
{
    m_host.leaveTopmost();
    letEventsThrough();

    m_rowOffset = 0;
    if (m_definition.view != 0)
        m_rowStep = 1;
    else if (m_definition.list == 0)
        m_rowStep = m_definition.row;
    else
        m_rowStep = 0;

    resolveFields();
    // The scan's gauge counted cells; the filling's counts the records of the range, so that it
    // is full when the last one is written.
    m_host.setGaugeMaximum(m_recordsInRange);
    m_host.setGaugeProgress(0);
    m_recordsWritten = 0;
    m_query->first();
    int record = 0;
    while (!m_query->eof()) {
        ++record;
        letEventsThroughAtTimes();
        if (m_stopRequested)
            return;
        if (record > m_definition.to)
            return;
        if (record >= m_definition.from) {
            m_host.setLabel(GenerationHost::Label::RecordNumber, QString::number(record));
            m_record = record;
            enterStage(Stage::Record);
            makeRoom(record);
            writeValues();
            m_host.setGaugeProgress(++m_recordsWritten);
        }
        m_query->next();
    }
}

void Generation::makeRoom(int record)
{
    // The first record of the range gets the first copy. A range that starts at 0 or below
    // (an empty first-record field is saved as 0) has no record numbered `From`, so "no copy
    // yet" is the test: without it the rows and values would go into some other sheet.
    if (m_definition.list == 1 || !m_copy) {
        m_copy = m_excel->sheets(kReportSheet)->copy(m_reportSheet);
        return;
    }
    if (m_definition.view == 1) {
        m_rowOffset += m_rowStep;
        if (record < m_definition.to) {
            const int row = m_markers.back().row + m_rowOffset;
            m_copy->select();
            m_excel->selectRows(QStringLiteral("%1:%1").arg(row));
            m_excel->insertSelection(2);
        }
        return;
    }
    m_excel->sheets(kReportSheet)->select();
    m_excel->selectRange(m_blockRange);
    m_excel->copySelection();
    m_copy->select();
    m_rowOffset += m_rowStep;
    m_excel->selectRange(QStringLiteral("A") + QString::number(m_rowOffset + 1));
    m_excel->pasteToActiveSheet();
}

void Generation::writeValues()
{
    using sw::db::FieldType;
    for (size_t i = 0; i < m_markers.size(); ++i) {
        const sw::db::Field& field = m_markerFields[i];
        if (!field.isValid())
            continue;  // a marker naming no field stays visible, so a typo shows in the report
        const int row = m_markers[i].row + m_rowOffset;
        const int column = m_markers[i].column;
        try {
            if (field.isNull()) {
                m_copy->setCell(row, column, QString());
                continue;
            }
            switch (field.dataType()) {
            case FieldType::String: {
                QString text = field.asString();
                text.replace(QLatin1Char('"'), QLatin1Char('\''));
                m_copy->setCell(row, column, text);
                break;
            }
            case FieldType::Smallint:
            case FieldType::Integer:
            case FieldType::Word: m_copy->setNumber(row, column, double(field.asInteger())); break;
            case FieldType::Float:
                m_copy->setNumber(row, column, field.asFloat(), kFloatFormat);
                break;
            case FieldType::Date:
            case FieldType::DateTime: {
                const double day = std::floor(field.asFloat());
                // Before 1 March 1900 a serial number is negative or, by the 1900 leap-year
                // rule of spreadsheet programs, shown as the wrong day; in a workbook of the
                // 1904 date system the days before 1 January 1904 are negative. Such a date
                // goes in as its text.
                const double first =
                    m_copy->workbook()->date1904() ? sw::xl::kDay1904 : kFirstSerialDate;
                if (day < first)
                    m_copy->setCell(row, column, dateText(day));
                else
                    m_copy->setDate(row, column, day, kDateFormat);
                break;
            }
            default:
                // A type the report does not show: no marker text is left in a finished report.
                m_copy->setCell(row, column, QString());
                break;
            }
        } catch (const sw::xl::AutomationError&) {
            // One value that cannot be written leaves its cell as the copy made it; the rest of
            // the record still goes in.
        }
    }
}

bool Generation::lockTemplate()
{
    // A template that is not there is not locked: the checks below report it as they always did.
    if (m_templatePath.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(m_templatePath);
    // Not blocking: a template path that names a pipe must not hang the run here.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return !held;  // a file system without locks does not stop the run
        }
        // A run that saved in the meantime renamed a new file over the one locked here: the
        // lock must be on the file that the path now names.
        struct stat locked {
        }, named{};
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            m_templateLock = fd;
            return true;
        }
        ::close(fd);
    }
    return true;
}

void Generation::unlockTemplate()
{
    if (m_templateLock >= 0)
        ::close(m_templateLock);
    m_templateLock = -1;
}

void Generation::close()
{
    Q_ASSERT(!m_running);
    if (m_query)
        m_query->close();
    if (m_excel) {
        // Said only of a report that was saved (after a failure the error shown is the last
        // word), or of one the user cancelled; a report stopped short says how much it holds.
        if (m_saved && m_recordsWritten < m_recordsInRange)
            m_host.showMessage(sw::catalogue(sw::kMsgAttention),
                               kClosingText + QLatin1Char('\n') +
                                   QStringLiteral("Stopped: the report holds %1 of %2 records.")
                                       .arg(m_recordsWritten)
                                       .arg(m_recordsInRange));
        else if (m_saved)
            m_host.showMessage(sw::catalogue(sw::kMsgAttention), kClosingText);
        else if (m_cancelled)
            m_host.showMessage(sw::catalogue(sw::kMsgAttention),
                               kClosingText + QLatin1Char('\n') +
                                   QStringLiteral("Cancelled: nothing was saved, %1 is as it was.")
                                       .arg(m_templatePath));
        m_excel->setDisplayAlerts(false);
        m_excel->quit();
        m_excel.reset();
    }
    m_markers.clear();
    m_markerFields.clear();
    unlockTemplate();
}

}  // namespace fill
