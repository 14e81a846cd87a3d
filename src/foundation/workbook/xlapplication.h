// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sw::xl {

/*
 * The spreadsheet application the report programs drive, call for call. A failing call throws
 * AutomationError, whose message names the call and the workbook, just as a failing automation
 * call raises an error in its caller.
 * Objects returned as pointers are owned by the application and stay valid until the sheet or
 * workbook goes away (quit() or the Application's destruction).
 */
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Workbook;
class WorkbookDocument;  // the engine's model, see workbookdocument.h

// 1 January 1904, day 0 of the 1904 date system, as a day of the 1900 system.
inline constexpr double kDay1904 = 1462;

/*
 * The calls are answered by one of two spreadsheet programs: the in-process engine (the default,
 * and the only one without windows or LibreOffice), or LibreOffice Calc driven through UNO
 * (calcapplication.h). The interfaces below are what both answer; a report program sees nothing
 * else. Pointers compare equal for the same sheet or workbook.
 */
class Worksheet {
public:
    virtual ~Worksheet() = default;

    virtual QString name() const = 0;
    virtual void setName(const QString& name) = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void select() = 0;  // becomes the active sheet of its workbook

    // Cells(row, column) read: the cell's shown text, empty for an empty cell. From 1.
    virtual QString cell(int row, int column) const = 0;
    // The cells present in rows 1..rows and columns 1..columns, row by row: every cell not
    // listed reads as empty, so a walk over a large area need read only these.
    virtual std::vector<std::pair<int, int>> usedCells(int rows, int columns) const = 0;
    // Cells(row, column) := text, stored as text.
    virtual void setCell(int row, int column, const QString& text) = 0;
    // Typed writes: a numeric cell, and a date cell from a day count of the 1900 date system
    // (30 December 1899 = 0), stored in the workbook's own date system (a 1904 workbook counts
    // from 1 January 1904, 1462 days later). Where the cell's number format is General it gets
    // formatIfGeneral (e.g. "0.00", "dd.mm.yy"); an empty formatIfGeneral leaves the format alone.
    virtual void setNumber(int row, int column, double value,
                           const QString& formatIfGeneral = QString()) = 0;
    void setDate(int row, int column, double serial, const QString& formatIfGeneral);

    // Copy(before): a copy of this sheet inserted just before `before`, named as spreadsheet
    // programs name copies ("REPORT (2)"); the copy becomes the active sheet. Returns it.
    virtual Worksheet* copy(Worksheet* before) = 0;
    // Range(text).Select on this sheet.
    virtual void selectRange(const QString& reference) = 0;

    virtual Workbook* workbook() const = 0;
};

class Workbook {
public:
    virtual ~Workbook() = default;
    virtual int sheetCount() const = 0;                       // Sheets.Count
    virtual Worksheet* sheet(int position) const = 0;         // Sheets(k) / Worksheets(k), from 1
    virtual Worksheet* sheet(const QString& name) const = 0;  // matched without regard to case
    virtual Worksheet* activeSheet() const = 0;
    virtual void save() = 0;                       // ActiveWorkbook.Save
    virtual void saveAs(const QString& path) = 0;  // replaces an existing file
    virtual QString fullName() const = 0;          // its path, empty until saved
    // Asked now and then while the engine computes formula values (the Stop of a progress
    // window); false leaves the formulas not yet computed without a value. Programs that
    // calculate on their own ignore it.
    virtual void setEvaluationCheck(std::function<bool()> keepGoing) { (void)keepGoing; }
    // Whether its day numbers count from 1 January 1904 (workbookPr date1904) rather than from
    // 30 December 1899.
    virtual bool date1904() const = 0;

    // The engine's model of the workbook, for the engine's window and for tests; a workbook
    // of another program has none and throws.
    virtual WorkbookDocument& document() = 0;
    virtual const WorkbookDocument& document() const = 0;
};

inline void Worksheet::setDate(int row, int column, double serial, const QString& formatIfGeneral)
{
    setNumber(row, column, workbook()->date1904() ? serial - kDay1904 : serial, formatIfGeneral);
}

// The spreadsheet program that answers the calls: [EXCEL] Program= of the settings file.
enum class Program { Builtin, LibreOffice };

// The engine's window as the facade sees it. The window layer provides it (workbookwindow.h),
// so that the facade and the report programs' cores need no widgets.
class EngineWindow {
public:
    virtual ~EngineWindow() = default;
    virtual void showDocument(WorkbookDocument* doc) = 0;  // nullptr: nothing open
    virtual void documentChanged() = 0;                    // redraw a moment later
    virtual void showWindow(bool maximized) = 0;  // also brings back a closed or minimised one
    virtual void setFileName(const QString& path) = 0;  // the title names the workbook's file
    virtual void hideWindow() = 0;
};
using EngineWindowFactory = std::function<std::unique_ptr<EngineWindow>()>;

// Set by a program's window layer; without it (or without windows) Visible shows nothing.
void setEngineWindowFactory(EngineWindowFactory factory);

class Application {
public:
    // "Excel.Application" and "Excel.Application.8" create the spreadsheet program; any other
    // ProgID throws. LibreOffice Calc is started privately and ended by quit() or at the latest
    // by the Application's destruction; a failure to start it throws with the reason on a second
    // line of the message (not installed, not started in time, this build has no support).
    static std::unique_ptr<Application> create(const QString& progId,
                                               Program program = Program::Builtin);
    virtual ~Application() = default;

    virtual Program program() const = 0;

    // Shows the program's window (not when windowless): for LibreOffice Calc, its own window.
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() const = 0;
    virtual void setWindowState(int state) = 0;  // -4137 maximises

    // Workbooks.Open; the file name is matched without regard to case when not found as given.
    virtual Workbook* openWorkbook(const QString& path) = 0;
    virtual Workbook* addWorkbook() = 0;  // Workbooks.Add: one worksheet
    virtual int workbookCount() const = 0;
    virtual Workbook* workbook(int index) const = 0;  // Workbooks(i), from 1
    virtual Workbook* activeWorkbook() const = 0;

    virtual Worksheet* sheets(const QString& name) const = 0;  // A.Sheets(name), active workbook
    virtual Worksheet* sheets(int position) const = 0;
    virtual Worksheet* activeSheet() const = 0;

    virtual void selectRange(const QString& reference) = 0;  // A.Range(text).Select, active sheet
    virtual void selectRows(const QString& rows) = 0;        // A.Rows("r:r").Select
    // Selection.Insert: whole rows are inserted above the selection, as many as it spans, and
    // the rows at and below it move down; `shift` is accepted but rows always move down.
    virtual void insertSelection(int shift) = 0;
    virtual void copySelection() = 0;       // Selection.Copy
    virtual void pasteToActiveSheet() = 0;  // ActiveSheet.Paste at the selected cell
    virtual int selectionRow() const = 0;
    virtual int selectionColumn() const = 0;
    virtual void setCutCopyMode(bool on) = 0;
    virtual void setDisplayAlerts(bool on) = 0;
    virtual bool displayAlerts() const = 0;
    virtual void quit() = 0;  // closes every workbook without saving; ends LibreOffice Calc
};

}  // namespace sw::xl
