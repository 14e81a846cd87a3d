// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sw::xl {

/*
 * The spreadsheet application the report programs drive, call for call: an in-process engine
 * for Office Open XML workbooks. A failing call throws AutomationError, whose message names the
 * call and the workbook, just as a failing automation call raises an error in its caller.
 * Objects returned as pointers are owned by the application and stay valid until the sheet or
 * workbook goes away (quit() or the Application's destruction).
 */
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Workbook;
class WorkbookDocument;  // the engine's model, see workbookdocument.h
class ApplicationPrivate;

class Worksheet {
public:
    QString name() const;
    void setName(const QString& name);
    bool visible() const;
    void setVisible(bool visible);
    void select();  // becomes the active sheet of its workbook

    // Cells(row, column) read: the cell's shown text, empty for an empty cell. From 1.
    QString cell(int row, int column) const;
    // The cells present in rows 1..rows and columns 1..columns, row by row: every cell not
    // listed reads as empty, so a walk over a large area need read only these.
    std::vector<std::pair<int, int>> usedCells(int rows, int columns) const;
    // Cells(row, column) := text, stored as text.
    void setCell(int row, int column, const QString& text);
    // Typed writes: a numeric cell, and a date cell from a day count (30 December 1899 = 0).
    // Where the cell's number format is General it gets formatIfGeneral (e.g. "0.00",
    // "dd.mm.yy"); an empty formatIfGeneral leaves the format alone.
    void setNumber(int row, int column, double value, const QString& formatIfGeneral = QString());
    void setDate(int row, int column, double serial, const QString& formatIfGeneral);

    // Copy(before): a copy of this sheet inserted just before `before`, named as spreadsheet
    // programs name copies ("REPORT (2)"); the copy becomes the active sheet. Returns it.
    Worksheet* copy(Worksheet* before);
    // Range(text).Select on this sheet.
    void selectRange(const QString& reference);

    Workbook* workbook() const;

private:
    friend class Workbook;
    friend class ApplicationPrivate;
    Worksheet(Workbook* workbook, int id) : m_workbook(workbook), m_id(id) {}
    Workbook* m_workbook;
    int m_id;  // stable identity of the sheet inside its document
};

class Workbook {
public:
    ~Workbook();
    int sheetCount() const;                       // Sheets.Count
    Worksheet* sheet(int position) const;         // Sheets(k) / Worksheets(k), from 1
    Worksheet* sheet(const QString& name) const;  // matched without regard to case
    Worksheet* activeSheet() const;
    void save();                       // ActiveWorkbook.Save
    void saveAs(const QString& path);  // replaces an existing file
    QString fullName() const;          // its path, empty until saved

    WorkbookDocument& document();  // for the window and for tests
    const WorkbookDocument& document() const;

private:
    friend class ApplicationPrivate;
    friend class Worksheet;
    Workbook() = default;
    struct Data;
    std::unique_ptr<Data> d;
};

class Application {
public:
    // "Excel.Application" and "Excel.Application.8" create the engine; any other ProgID throws.
    static std::unique_ptr<Application> create(const QString& progId);
    ~Application();

    void setVisible(bool visible);  // shows the engine's workbook window (not when windowless)
    bool visible() const;
    void setWindowState(int state);  // -4137 maximises

    // Workbooks.Open; the file name is matched without regard to case when not found as given.
    Workbook* openWorkbook(const QString& path);
    Workbook* addWorkbook();  // Workbooks.Add: one worksheet
    int workbookCount() const;
    Workbook* workbook(int index) const;  // Workbooks(i), from 1
    Workbook* activeWorkbook() const;

    Worksheet* sheets(const QString& name) const;  // A.Sheets(name), of the active workbook
    Worksheet* sheets(int position) const;
    Worksheet* activeSheet() const;

    void selectRange(const QString& reference);  // A.Range(text).Select on the active sheet
    void selectRows(const QString& rows);        // A.Rows("r:r").Select
    // Selection.Insert: whole rows are inserted above the selection, as many as it spans, and
    // the rows at and below it move down; `shift` is accepted but rows always move down.
    void insertSelection(int shift);
    void copySelection();       // Selection.Copy
    void pasteToActiveSheet();  // ActiveSheet.Paste at the selected cell
    int selectionRow() const;
    int selectionColumn() const;
    void setCutCopyMode(bool on);
    void setDisplayAlerts(bool on);
    bool displayAlerts() const;
    void quit();  // closes every workbook without saving

private:
    Application();
    std::unique_ptr<ApplicationPrivate> d;
};

}  // namespace sw::xl
