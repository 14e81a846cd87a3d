// SPDX-License-Identifier: MIT
#include "blank/templatebuilder.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "core/paths.h"
#include "desktop/windowchannel.h"
#include "formula/formularefs.h"
#include "workbook/calcapplication.h"
#include "workbook/workbookdocument.h"
#include "workbook/xlapplication.h"

namespace blank {

namespace {

constexpr int kMaximized = -4137;
const QString kError = QStringLiteral("ERROR");
const QString kNotStarted =
    QStringLiteral("MS Excel is not started: there is no workbook to work on.");

// A spreadsheet call's failure in the user's words: the template, what could not be done and what
// to do, with the program's reason. The call's own text ("Call (what): reason") goes to the log.
QString callFailure(const QString& templatePath, const QString& what, const QString& callError)
{
    std::fprintf(stderr, "blankmaker: %s\n", callError.toLocal8Bit().constData());
    QString reason = callError;
    const int open = callError.indexOf(QStringLiteral(" ("));
    const int close = open < 0 ? -1 : callError.indexOf(QStringLiteral("): "), open);
    if (close >= 0)
        reason = callError.mid(close + 3);
    return templatePath + QLatin1Char('\n') + what.arg(reason);
}

// Template names are found without regard to case, as the file system they come from did.
bool templateExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString found = sw::findFileNoCase(info.absolutePath(), info.fileName());
    return !found.isEmpty() && QFileInfo(found).isFile();
}

}  // namespace

QString CellAddress(int column, int row)
{
    return QString::fromStdString(sw::formula::columnName(column)) + QString::number(row);
}

bool readReportSize(const QString& text, const QString& field, int shown, int limit, int* value,
                    QString* error)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (ok && (number == shown || (number >= 1 && number <= limit))) {
        *value = number;
        return true;
    }
    *error = QStringLiteral("%1 \"%2\" is not a whole number from 1 to %3.")
                 .arg(field, text.trimmed())
                 .arg(limit);
    return false;
}

TemplateBuilder::TemplateBuilder(BuilderHost& host) : m_host(host) {}

TemplateBuilder::~TemplateBuilder() = default;

int TemplateBuilder::closingMessage() const
{
    return m_relocated ? sw::kMsgBuilderRelocated : sw::kMsgBuilderClosed;
}

void TemplateBuilder::OpenTemplate(const QStringList& arguments)
{
    m_host.minimize();
    if (arguments.size() != 1 && arguments.size() != 2) {
        // The design's short code first; the second line tells a newcomer what was expected.
        m_host.showMessage(kError, QStringLiteral("NUM 1\nblankmaker expects the path of a report "
                                                  "definition (.pr) as its first argument; it "
                                                  "was given %1 arguments.")
                                       .arg(arguments.size()));
        m_host.closeWindow();
        return;
    }
    m_definitionPath = arguments.first();
    if (!QFileInfo(m_definitionPath).isFile()) {
        m_host.showMessage(kError,
                           QStringLiteral("NUM 2\nThe report definition %1 %2; blankmaker "
                                          "expects the path of an existing .pr file.")
                               .arg(m_definitionPath, QFileInfo::exists(m_definitionPath)
                                                          ? QStringLiteral("is not a file")
                                                          : QStringLiteral("does not exist")));
        m_host.closeWindow();
        return;
    }

    // The builder shell's main window is looked for once, here; one that appears later is not
    // told, and without one the messages go nowhere.
    const QString mailbox = sw::WindowMessageServer::socketPath(sw::def::kMainFormClass);
    m_mainFormFound = !mailbox.isEmpty() && QFileInfo::exists(mailbox);

    m_definition = sw::readBlankDefinition(m_definitionPath);
    m_templatePath = m_definition.excel;
    m_row = m_definition.row;
    m_col = m_definition.col;
    m_host.showSize(m_row, m_col);
    m_host.setLastAddress(QString());

    (void)m_formTable.setActive(false);
    m_formTable.setDatabaseName(m_definition.path);
    m_formTable.setTableName(m_definition.db);
    if (!m_formTable.setActive(true)) {
        // Which table, in which database, and the database layer's reason, each said once: a
        // reason that names the table and its database already is the whole second line.
        const QString reason = m_formTable.errorString();
        const bool namesTable = !m_definition.db.isEmpty() && reason.contains(m_definition.db);
        const bool namesFolder = !m_definition.path.isEmpty() &&
                                 reason.contains(sw::WithoutBackslash(m_definition.path));
        QString where;
        if (!namesTable && !namesFolder)
            where = QStringLiteral("Table \"%1\" of database \"%2\": ")
                        .arg(m_definition.db, m_definition.path);
        else if (!namesTable)
            where = QStringLiteral("Table \"%1\": ").arg(m_definition.db);
        else if (!namesFolder)
            where = QStringLiteral("Database \"%1\": ").arg(m_definition.path);
        m_host.showMessage(kError, QStringLiteral("DB not found\n") + where + reason);
        m_host.closeWindow();
        return;
    }
    QStringList names;
    for (int i = 0; i < m_formTable.fieldCount(); ++i)
        names << m_formTable.fieldName(i);
    m_host.setFieldNames(names);
    (void)m_formTable.setActive(false);

    m_relocated = false;
    bool create = false;
    if (!templateExists(m_templatePath)) {
        // A template moved along with the definition is looked for where the program runs.
        m_relocated = true;
        const QString recorded = m_templatePath;
        m_templatePath = QDir::currentPath() + QLatin1Char('/') + QFileInfo(recorded).fileName();
        if (!templateExists(m_templatePath)) {
            // A new workbook goes where the definition already points whenever that folder
            // exists: the builder shell's next save records that path again, and the workbook
            // must still be there. The current folder is only the last resort.
            if (!recorded.isEmpty() && QFileInfo(recorded).absoluteDir().exists())
                m_templatePath = recorded;
            m_host.showMessage(
                QStringLiteral("ATTENTION!"),
                QStringLiteral("File EXCEL not found. It make as : ") + m_templatePath);
            create = true;
        }
    }

    if (!openWorkbook(create))
        return;

    m_host.processEvents();
    m_host.restoreOnTop();
    m_host.processEvents();
    m_host.dropDownFieldList();
}

bool TemplateBuilder::openWorkbook(bool create)
{
    try {
        m_excel = sw::xl::Application::create(kProgId, sw::xl::configuredProgram());
    } catch (const sw::xl::AutomationError& error) {
        // only LibreOffice Calc can fail to start: the reason goes on a second line
        m_host.showError(QStringLiteral("LibreOffice Calc cannot be started.\n") +
                         QString::fromUtf8(error.what()));
        return false;
    }
    try {
        m_excel->setVisible(true);
        m_excel->setWindowState(kMaximized);
        if (create) {
            m_excel->addWorkbook();
            sw::xl::Workbook* book = m_excel->workbook(1);
            book->sheet(1)->setName(kReportSheet);
            book->sheet(1)->setVisible(true);
            book->saveAs(m_templatePath);
        } else {
            m_excel->openWorkbook(m_templatePath);
        }
        m_excel->workbook(1)->sheet(kReportSheet)->select();
    } catch (const sw::xl::AutomationError& error) {
        // The start-up ends here and the window stays open for the user to close: back from
        // its minimised start, or the user would see neither it nor the error. No empty
        // workbook window stands beside it.
        try {
            m_excel->setVisible(false);
        } catch (const sw::xl::AutomationError&) {
            // a spreadsheet program that cannot even hide its window: the error below says enough
        }
        m_host.restoreOnTop();
        m_host.showError(callFailure(
            m_templatePath,
            create ? QStringLiteral("The template workbook could not be made (%1). Check that its "
                                    "folder exists and may be written.")
                   : QStringLiteral("The template workbook could not be opened (%1). Check that it "
                                    "is a workbook; a damaged one can be removed and made again."),
            QString::fromUtf8(error.what())));
        return false;
    }
    return true;
}

void TemplateBuilder::insertField()
{
    if (!m_excel) {
        m_host.showError(kNotStarted);
        return;
    }
    int column = 0;
    int row = 0;
    try {
        column = m_excel->selectionColumn();
        row = m_excel->selectionRow();
        m_host.setLastAddress(CellAddress(column, row));
        // The text is not checked: an empty choice stores "~" alone, which is no marker.
        m_excel->workbook(1)->activeSheet()->setCell(row, column,
                                                     QLatin1Char('~') + m_host.fieldText());
    } catch (const sw::xl::AutomationError& error) {
        m_host.showError(callFailure(
            m_templatePath,
            QStringLiteral("The field marker could not be placed (%1). Select a cell of the "
                           "template workbook and insert again; if the workbook was closed, "
                           "close the template builder and start it again."),
            QString::fromUtf8(error.what())));
        return;
    }
    if (column > m_col)
        m_col = column;
    if (row > m_row)
        m_row = row;
    m_host.showSize(m_row, m_col);
    m_host.setSizePanelVisible(false);
}

void TemplateBuilder::exitClicked()
{
    // The first click (and the first after an insertion) only shows the marked area.
    if (!m_host.sizePanelVisible()) {
        m_host.setSizePanelVisible(true);
        return;
    }
    QString error;
    // The panel's fields can be edited: what they hold is what gets written.
    int row = 0;
    int col = 0;
    if (!readReportSize(m_host.rowText(), QStringLiteral("Row"), m_row, sw::xl::kMaxRows, &row,
                        &error) ||
        !readReportSize(m_host.colText(), QStringLiteral("Col"), m_col, sw::xl::kMaxColumns, &col,
                        &error)) {
        m_host.showMessage(kError, error);
        return;
    }
    m_row = row;
    m_col = col;
    // The recorded text is written back as it was (a relative one stays relative) while it still
    // names the workbook used.
    const QString excel =
        m_templatePath == m_definition.excel ? m_definition.excelText : m_templatePath;
    if (!sw::writeBlankmakerClose(m_definitionPath, excel, m_row, m_col, m_definition.name,
                                  &error)) {
        m_host.showError(error);
        return;
    }
    if (!m_excel) {
        m_host.showError(kNotStarted);
        return;
    }
    try {
        m_excel->setDisplayAlerts(false);
        m_excel->activeWorkbook()->save();
    } catch (const sw::xl::AutomationError& failure) {
        m_host.showError(callFailure(
            m_templatePath,
            QStringLiteral("The template workbook could not be saved (%1). The marked area is "
                           "recorded in the report definition."),
            QString::fromUtf8(failure.what())));
        return;
    }
    m_host.closeWindow();
}

void TemplateBuilder::showWorkbook()
{
    if (!m_excel) {
        m_host.showError(kNotStarted);
        return;
    }
    m_excel->setVisible(true);
}

void TemplateBuilder::formClose()
{
    if (m_mainFormFound) {
        // No answer means the main window is gone: there is nobody left to tell.
        (void)sw::sendWindowMessage(sw::def::kMainFormClass, closingMessage());
    }
    if (m_excel) {
        m_excel->setDisplayAlerts(false);
        m_excel->quit();
        m_excel.reset();
    }
}

}  // namespace blank
