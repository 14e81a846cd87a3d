// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "core/reportdefinition.h"
#include "db/database.h"

namespace sw::xl {
class Application;
}  // namespace sw::xl

namespace blank {

// The spreadsheet program blankmaker starts.
inline const QString kProgId = QStringLiteral("Excel.Application.8");
// The sheet a new template gets, and the one selected once the workbook is open.
inline const QString kReportSheet = QStringLiteral("report");

// A cell address in A1 style: column letters (A..Z, AA..ZZ, AAA.., as spreadsheets count them)
// followed by the row in decimal. CellAddress(3, 7) is "C7".
QString CellAddress(int column, int row);

// The text of a size field ("Row" or "Col") as a number from 1 to `limit`; the number the builder
// itself shows (`shown`, 0 before any marker) is taken as it is. False, with the message in
// *error, for anything else.
bool readReportSize(const QString& text, const QString& field, int shown, int limit, int* value,
                    QString* error);

// What the template builder asks of its window. Tests may give it a host of their own.
class BuilderHost {
public:
    virtual ~BuilderHost() = default;
    virtual void minimize() = 0;
    // Back to normal size and above other windows.
    virtual void restoreOnTop() = 0;
    virtual void processEvents() = 0;
    // A plain message box with an OK button.
    virtual void showMessage(const QString& caption, const QString& text) = 0;
    // A failure nobody checks for, shown as the program's error box; the window stays open.
    virtual void showError(const QString& text) = 0;
    // Empties the field list's text and fills the list.
    virtual void setFieldNames(const QStringList& names) = 0;
    virtual QString fieldText() const = 0;
    virtual void dropDownFieldList() = 0;
    virtual void setLastAddress(const QString& address) = 0;  // Label5
    virtual void showSize(int row, int col) = 0;              // the size panel's fields
    // What the size panel's fields hold now, as the user may have typed it.
    virtual QString rowText() const = 0;
    virtual QString colText() const = 0;
    virtual bool sizePanelVisible() const = 0;
    virtual void setSizePanelVisible(bool visible) = 0;
    virtual void closeWindow() = 0;
};

/*
 * One run of the template builder: reads the report definition, lists the table's fields, opens
 * (or creates) the template workbook in the spreadsheet program, puts field markers into the
 * cells the user picks, and on Close records the marked area in the definition. Every close
 * tells the builder shell's main window (class TMainForm) that it may come back.
 */
class TemplateBuilder {
public:
    explicit TemplateBuilder(BuilderHost& host);
    ~TemplateBuilder();

    // The start-up, run from the window's first timer tick.
    void OpenTemplate(const QStringList& arguments);
    // Puts "~" and the field list's text into the selected cell of the active sheet.
    void insertField();
    // Close: the first click shows the size panel, the next one writes the definition (the
    // size as the panel's fields hold it), saves the workbook and closes the window. A size that
    // is no whole number within the sheet is refused with a message, and nothing is written.
    void exitClicked();
    // Every close of the window: tells the builder shell and quits the spreadsheet program.
    void formClose();
    // Shows the workbook window again, after the user closed or minimised it.
    void showWorkbook();

    int row() const { return m_row; }
    int col() const { return m_col; }
    QString templatePath() const { return m_templatePath; }
    bool relocated() const { return m_relocated; }
    // The message formClose() sends: 1029 when the workbook was relocated or created, else 1025.
    int closingMessage() const;
    sw::xl::Application* application() const { return m_excel.get(); }

private:
    bool openWorkbook(bool create);

    BuilderHost& m_host;
    QString m_definitionPath;
    bool m_mainFormFound = false;
    sw::BlankDefinition m_definition;
    QString m_templatePath;
    int m_row = 0;
    int m_col = 0;
    bool m_relocated = false;
    sw::db::Table m_formTable;  // FormTable
    std::unique_ptr<sw::xl::Application> m_excel;
};

}  // namespace blank
