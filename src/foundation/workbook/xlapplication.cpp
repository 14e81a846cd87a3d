// SPDX-License-Identifier: MIT
#include "workbook/xlapplication.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/paths.h"
#include "core/windowless.h"
#include "workbook/calcapplication.h"
#include "workbook/workbookdocument.h"

namespace sw::xl {

namespace {

// The single window-state value that makes the window show maximized. Any other state is stored
// too, but showWindow then gets false.
constexpr int kMaximized = -4137;

// The factory is a function-local static, so it exists on first use whatever order globals start
// up in. It stays empty until setEngineWindowFactory is called, and showWindow then creates no
// window.
EngineWindowFactory& windowFactory()
{
    static EngineWindowFactory factory;
    return factory;
}

}  // namespace

// Affects only windows created afterwards. An application that already has a window keeps it,
// because showWindow calls the factory only while its window is null.
void setEngineWindowFactory(EngineWindowFactory factory)
{
    windowFactory() = std::move(factory);
}

class EngineApplication;
class EngineWorkbook;

// A handle for one sheet that keeps only its workbook and the sheet's id, so each call asks the
// document afresh. Mutating calls turn a refused document status into an AutomationError, then
// call app->changed() so the window follows.
class EngineWorksheet final : public Worksheet {
public:
    EngineWorksheet(EngineWorkbook* workbook, int id) : m_workbook(workbook), m_id(id) {}

    QString name() const override;
    void setName(const QString& name) override;
    bool visible() const override;
    void setVisible(bool visible) override;
    void select() override;
    QString cell(int row, int column) const override;
    std::vector<std::pair<int, int>> usedCells(int rows, int columns) const override;
    void setCell(int row, int column, const QString& text) override;
    void setNumber(int row, int column, double value, const QString& formatIfGeneral) override;
    Worksheet* copy(Worksheet* before) override;
    void selectRange(const QString& reference) override;
    Workbook* workbook() const override;

    EngineWorkbook* m_workbook;
    int m_id;  // stable identity of the sheet inside its document
};

// One open workbook. It owns its document and its path, which is empty for a blank workbook until
// SaveAs. It also owns the sheet handles handed out so far, one per sheet id.
class EngineWorkbook final : public Workbook {
public:
    int sheetCount() const override;
    Worksheet* sheet(int position) const override;
    Worksheet* sheet(const QString& name) const override;
    Worksheet* activeSheet() const override;
    void save() override;
    void saveAs(const QString& path) override;
    QString fullName() const override;
    void setEvaluationCheck(std::function<bool()> keepGoing) override
    {
        doc->setEvaluationCheck(std::move(keepGoing));
    }
    WorkbookDocument& document() override { return *doc; }
    const WorkbookDocument& document() const override { return *doc; }
    bool date1904() const override { return doc->date1904(); }

    // The name used in error texts and in the window title: the full path once there is one, else
    // the BookN name given by adopt. For example, the second adopted workbook, never saved, is
    // "Book2".
    QString label() const { return path.isEmpty() ? untitled : path; }

    EngineApplication* app = nullptr;
    std::unique_ptr<WorkbookDocument> doc;
    QString path;
    QString untitled;  // "Book1" until saved
    // wrap fills this map lazily and nothing here removes entries. A handle pointer stays the same
    // for an id as long as its workbook is in the application's list.
    std::unordered_map<int, std::unique_ptr<EngineWorksheet>> sheets;
};

class EngineApplication final : public Application {
public:
    Program program() const override { return Program::Builtin; }
    void setVisible(bool visible) override;
    bool visible() const override;
    void setWindowState(int state) override;
    Workbook* openWorkbook(const QString& path) override;
    Workbook* addWorkbook() override;
    int workbookCount() const override;
    Workbook* workbook(int index) const override;
    Workbook* activeWorkbook() const override;
    Worksheet* sheets(const QString& name) const override;
    Worksheet* sheets(int position) const override;
    Worksheet* activeSheet() const override;
    void selectRange(const QString& reference) override;
    void selectRows(const QString& rows) override;
    void insertSelection(int shift) override;
    void copySelection() override;
    void pasteToActiveSheet() override;
    int selectionRow() const override;
    int selectionColumn() const override;
    void setCutCopyMode(bool on) override;
    void setDisplayAlerts(bool on) override;
    bool displayAlerts() const override;
    void quit() override;

    // Owns every workbook in the order opened or added. workbook(index) counts from 1 into this
    // list.
    std::vector<std::unique_ptr<EngineWorkbook>> workbooks;
    // Points into workbooks or is null. adopt, openWorkbook, Worksheet.Select and Worksheet.Copy
    // set it, and only quit clears it, together with the list.
    EngineWorkbook* active = nullptr;
    bool m_visible = false;
    bool m_displayAlerts = true;
    int windowState = 0;
    // Incremented for every adopted workbook, opened files included. A new blank workbook after
    // one opened file is therefore "Book2".
    int untitledCount = 0;
    // What Selection.Copy recorded: workbook, sheet id and range, with a null workbook meaning
    // nothing is copied. No cells are read here, so a paste takes the cells as they are at paste
    // time.
    struct Clip {
        EngineWorkbook* workbook = nullptr;
        int sheetId = -1;
        CellRange range;
    } clip;
    std::unique_ptr<EngineWindow> window;
    // changed() compares this against the active document to tell a switch of workbook from a
    // change inside the shown one.
    WorkbookDocument* shown = nullptr;  // what the window shows

    // Every automation failure ends here, with a message of the form "call (what): reason". For
    // example: "Sheets(4) (Book1): there is no sheet at that position".
    [[noreturn]] static void fail(const QString& call, const QString& what, const QString& reason)
    {
        throw AutomationError(QStringLiteral("%1 (%2): %3").arg(call, what, reason).toStdString());
    }

    // A negative id, meaning the document found no sheet, yields null. Otherwise operator[] adds
    // an empty slot on the first request, so each later request for that id returns the same
    // pointer.
    static Worksheet* wrap(EngineWorkbook* wb, int id)
    {
        if (id < 0)
            return nullptr;
        auto& slot = wb->sheets[id];
        if (!slot)
            slot = std::make_unique<EngineWorksheet>(wb, id);
        return slot.get();
    }

    // Takes ownership of a loaded or new document, appends it, makes it active and updates the
    // window. untitledCount advances even when a path is given.
    EngineWorkbook* adopt(std::unique_ptr<WorkbookDocument> doc, const QString& path)
    {
        auto wb = std::make_unique<EngineWorkbook>();
        wb->app = this;
        wb->doc = std::move(doc);
        wb->path = path;
        wb->untitled = QStringLiteral("Book%1").arg(++untitledCount);
        EngineWorkbook* raw = wb.get();
        workbooks.push_back(std::move(wb));
        active = raw;
        changed();
        return raw;
    }

    // Throws instead of returning null, so every caller may dereference the result.
    EngineWorkbook* requireActive(const QString& call) const
    {
        if (!active)
            fail(call, QStringLiteral("no workbook"), QStringLiteral("no workbook is open"));
        return active;
    }

    // shown is recorded before the window is told, so a later changed() compares against it.
    // Callers reach this only with a window present.
    void show(WorkbookDocument* doc)
    {
        shown = doc;
        window->showDocument(doc);
    }

    // Runs after each mutating automation call; without a window it does nothing, since showWindow
    // brings a new window up to date. The title is set every time because SaveAs changes the label
    // without changing the document.
    void changed()
    {
        if (!window)
            return;
        WorkbookDocument* doc = active ? &active->document() : nullptr;
        if (shown != doc)
            show(doc);  // the window shows the active workbook
        else
            window->documentChanged();
        window->setFileName(active ? active->label() : QString());  // a Save as renames it
    }

    // Does nothing when the program runs windowless or no factory is installed. A factory that
    // returns null leaves window null, and a later call tries the factory again.
    void showWindow()
    {
        if (sw::isWindowless() || !windowFactory())
            return;
        if (!window)
            window = windowFactory()();
        if (!window)
            return;  // the program has no window system to show it on
        show(active ? &active->document() : nullptr);
        window->setFileName(active ? active->label() : QString());
        window->showWindow(windowState == kMaximized);
    }
};

// ---------------------------------------------------------------------------------------------

namespace {

WorkbookDocument& docOf(EngineWorkbook* wb)
{
    return *wb->doc;
}

// The error text is put together only when a call fails: the calls run once per cell.
template <typename Call, typename What>
void check(WorkbookDocument::Status st, const WorkbookDocument& doc, Call&& call, What&& what)
{
    if (st != WorkbookDocument::Status::Ok)
        EngineApplication::fail(call(), what(), doc.errorString());
}

// Wraps the text in a lambda that captures by reference, so the expression, such as name(), is
// evaluated only inside check after the call has failed.
#define SW_CALL(text) [&] { return QString(text); }

// Calls that grow a sheet by its size (copies, inserts, pastes): memory that runs out is the
// call's error, as any other.
template <typename Run>
auto withMemory(const QString& call, const QString& what, Run&& run)
{
    // Only std::bad_alloc is turned into an automation error; other exceptions pass through. fail
    // never returns, so the catch needs no return value.
    try {
        return run();
    } catch (const std::bad_alloc&) {
        EngineApplication::fail(call, what, QStringLiteral("there is not enough memory"));
    }
}

}  // namespace

QString EngineWorksheet::name() const
{
    return m_workbook->document().sheetName(m_id);
}

void EngineWorksheet::setName(const QString& name)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setSheetName(m_id, name), doc, SW_CALL(QStringLiteral("Worksheet.Name")),
          SW_CALL(this->name()));
    m_workbook->app->changed();
}

bool EngineWorksheet::visible() const
{
    return m_workbook->document().sheetVisible(m_id);
}

void EngineWorksheet::setVisible(bool visible)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setSheetVisible(m_id, visible), doc, SW_CALL(QStringLiteral("Worksheet.Visible")),
          SW_CALL(name()));
    m_workbook->app->changed();
}

// Besides activating the sheet in its document, this makes the sheet's workbook the application's
// active one, so changed() switches the window to it.
void EngineWorksheet::select()
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setActiveSheet(m_id), doc, SW_CALL(QStringLiteral("Worksheet.Select")),
          SW_CALL(name()));
    m_workbook->app->active = m_workbook;
    m_workbook->app->changed();
}

// Rows and columns count from 1 and are checked against the sheet limits before the document is
// asked. Reading calls no changed().
QString EngineWorksheet::cell(int row, int column) const
{
    if (row < 1 || column < 1 || row > kMaxRows || column > kMaxColumns)
        EngineApplication::fail(QStringLiteral("Cells(%1, %2)").arg(row).arg(column), name(),
                                QStringLiteral("no such cell"));
    return m_workbook->document().cellText(m_id, row, column);
}

// The request is clamped to the sheet limits; rows = 2000000, for example, becomes kMaxRows. A
// count below 1 returns an empty list without asking the document.
std::vector<std::pair<int, int>> EngineWorksheet::usedCells(int rows, int columns) const
{
    if (rows < 1 || columns < 1)
        return {};
    return m_workbook->document().cellPositions(
        m_id, CellRange{1, 1, qMin(rows, kMaxRows), qMin(columns, kMaxColumns)});
}

void EngineWorksheet::setCell(int row, int column, const QString& text)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setCellText(m_id, row, column, text), doc,
          SW_CALL(QStringLiteral("Cells(%1, %2)").arg(row).arg(column)), SW_CALL(name()));
    m_workbook->app->changed();
}

void EngineWorksheet::setNumber(int row, int column, double value, const QString& formatIfGeneral)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setCellNumber(m_id, row, column, value, formatIfGeneral), doc,
          SW_CALL(QStringLiteral("Cells(%1, %2)").arg(row).arg(column)), SW_CALL(name()));
    m_workbook->app->changed();
}

// The target must be this engine's handle for a sheet in the same workbook; otherwise the call
// fails before anything is copied. copySheet returns a negative id when the document refuses.
Worksheet* EngineWorksheet::copy(Worksheet* target)
{
    auto* before = dynamic_cast<EngineWorksheet*>(target);
    if (!before || before->m_workbook != m_workbook)
        EngineApplication::fail(
            QStringLiteral("Worksheet.Copy"), name(),
            QStringLiteral("the sheet to insert before is not in the same workbook"));
    WorkbookDocument& doc = docOf(m_workbook);
    const int id = withMemory(QStringLiteral("Worksheet.Copy"), name(),
                              [&] { return doc.copySheet(m_id, before->m_id); });
    if (id < 0)
        EngineApplication::fail(QStringLiteral("Worksheet.Copy"), name(), doc.errorString());
    m_workbook->app->active = m_workbook;
    m_workbook->app->changed();
    return EngineApplication::wrap(m_workbook, id);
}

// The reference is parsed first, so a bad one changes neither the active sheet nor the selection.
void EngineWorksheet::selectRange(const QString& reference)
{
    CellRange range;
    if (!WorkbookDocument::parseRange(reference, &range))
        EngineApplication::fail(QStringLiteral("Range(\"%1\").Select").arg(reference), name(),
                                QStringLiteral("not a cell reference"));
    WorkbookDocument& doc = docOf(m_workbook);
    // selecting on a sheet makes it the active one, as a spreadsheet program requires
    check(doc.setActiveSheet(m_id), doc, SW_CALL(QStringLiteral("Range.Select")), SW_CALL(name()));
    check(doc.setSelection(m_id, range), doc,
          SW_CALL(QStringLiteral("Range(\"%1\").Select").arg(reference)), SW_CALL(name()));
    m_workbook->app->changed();
}

Workbook* EngineWorksheet::workbook() const
{
    return m_workbook;
}

// ---------------------------------------------------------------------------------------------

int EngineWorkbook::sheetCount() const
{
    return doc->sheetCount();
}

// Scripts count positions from 1, the document from 0: Sheets(1) asks for sheetId(0), and
// Sheets(0) asks for -1.
Worksheet* EngineWorkbook::sheet(int position) const
{
    const int id = doc->sheetId(position - 1);
    if (id < 0)
        EngineApplication::fail(QStringLiteral("Sheets(%1)").arg(position), label(),
                                QStringLiteral("there is no sheet at that position"));
    // The cast exists because wrap may add a handle to the sheets map, the only change this const
    // call makes.
    return EngineApplication::wrap(const_cast<EngineWorkbook*>(this), id);
}

Worksheet* EngineWorkbook::sheet(const QString& name) const
{
    const int id = doc->findSheet(name);
    if (id < 0)
        EngineApplication::fail(QStringLiteral("Sheets(\"%1\")").arg(name), label(),
                                QStringLiteral("there is no sheet of that name"));
    return EngineApplication::wrap(const_cast<EngineWorkbook*>(this), id);
}

// Returns null when the document reports no active sheet, since wrap maps a negative id to null.
Worksheet* EngineWorkbook::activeSheet() const
{
    return EngineApplication::wrap(const_cast<EngineWorkbook*>(this), doc->activeSheet());
}

// A workbook without a path has never been saved; only SaveAs gives it one.
void EngineWorkbook::save()
{
    if (path.isEmpty())
        EngineApplication::fail(QStringLiteral("Workbook.Save"), label(),
                                QStringLiteral("the workbook has no file yet; use SaveAs"));
    check(doc->save(path), *doc, SW_CALL(QStringLiteral("Workbook.Save")), SW_CALL(label()));
}

// The path is made absolute so that fullName and openWorkbook's duplicate check compare the same
// form. It is stored only after the save succeeds, because check throws first.
void EngineWorkbook::saveAs(const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    check(doc->save(full), *doc, SW_CALL(QStringLiteral("Workbook.SaveAs")), SW_CALL(path));
    this->path = full;
    app->changed();
}

QString EngineWorkbook::fullName() const
{
    return path;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<Application> Application::create(const QString& progId, Program program)
{
    // Accepts either class string in any letter case. The LibreOffice program gets the calc-backed
    // application, and every other program gets this engine.
    if (progId.compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) != 0 &&
        progId.compare(QLatin1String("Excel.Application.8"), Qt::CaseInsensitive) != 0)
        throw AutomationError(QStringLiteral("CreateOleObject(\"%1\"): invalid class string")
                                  .arg(progId)
                                  .toStdString());
    if (program == Program::LibreOffice)
        return createCalcApplication();
    return std::make_unique<EngineApplication>();
}

// The flag is kept even without a window, and hiding touches only a window that exists.
void EngineApplication::setVisible(bool visible)
{
    m_visible = visible;
    if (visible)
        showWindow();
    else if (window)
        window->hideWindow();
}

bool EngineApplication::visible() const
{
    return m_visible;
}

// Applied at once only while the window is shown; otherwise it waits for the next showWindow.
void EngineApplication::setWindowState(int state)
{
    windowState = state;
    if (window && m_visible)
        window->showWindow(state == kMaximized);
}

// When the file is missing, a case-insensitive match in its folder is tried. If none is found, the
// original path is kept so that load reports the error. An already open file is made active and
// returned without reloading, and no changed() call is made.
Workbook* EngineApplication::openWorkbook(const QString& path)
{
    QString full = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(full)) {
        // file names are found without regard to case, as the report definitions expect
        const QFileInfo info(full);
        const QString found = sw::findFileNoCase(info.absolutePath(), info.fileName());
        if (!found.isEmpty())
            full = found;
    }
    for (const auto& wb : workbooks)
        if (wb->fullName() == full) {
            active = wb.get();
            return wb.get();
        }
    auto doc = std::make_unique<WorkbookDocument>();
    // A failed load throws before adopt, so the unique_ptr frees the document and the list is
    // unchanged.
    check(doc->load(full), *doc, SW_CALL(QStringLiteral("Workbooks.Open")), SW_CALL(path));
    return adopt(std::move(doc), full);
}

Workbook* EngineApplication::addWorkbook()
{
    return adopt(std::make_unique<WorkbookDocument>(), QString());
}

int EngineApplication::workbookCount() const
{
    return int(workbooks.size());
}

// Positions count from 1, as in scripts; 0 or past the end fails.
Workbook* EngineApplication::workbook(int index) const
{
    if (index < 1 || index > int(workbooks.size()))
        EngineApplication::fail(QStringLiteral("Workbooks(%1)").arg(index),
                                QStringLiteral("workbooks"),
                                QStringLiteral("there is no workbook at that position"));
    return workbooks[size_t(index - 1)].get();
}

Workbook* EngineApplication::activeWorkbook() const
{
    return requireActive(QStringLiteral("ActiveWorkbook"));
}

Worksheet* EngineApplication::sheets(const QString& name) const
{
    return requireActive(QStringLiteral("Sheets"))->sheet(name);
}

Worksheet* EngineApplication::sheets(int position) const
{
    return requireActive(QStringLiteral("Sheets"))->sheet(position);
}

Worksheet* EngineApplication::activeSheet() const
{
    return requireActive(QStringLiteral("ActiveSheet"))->activeSheet();
}

void EngineApplication::selectRange(const QString& reference)
{
    activeSheet()->selectRange(reference);
}

// A reference counts as rows only when parseRange yields a range from column 1 to kMaxColumns. The
// accepted text is then parsed again by the sheet's selectRange.
void EngineApplication::selectRows(const QString& rows)
{
    Worksheet* sheet = activeSheet();
    CellRange range;
    if (!WorkbookDocument::parseRange(rows, &range) || range.left != 1 ||
        range.right != kMaxColumns)
        EngineApplication::fail(QStringLiteral("Rows(\"%1\").Select").arg(rows), sheet->name(),
                                QStringLiteral("not a row reference"));
    sheet->selectRange(rows);
}

// Inserts as many rows as the selection spans, starting at its top row. For example, a selection
// over rows 3 to 5 calls insertRows(id, 3, 3).
void EngineApplication::insertSelection(int shift)
{
    Q_UNUSED(shift);  // rows always move down: whole rows are inserted for the selected rows
    Worksheet* sheet = activeSheet();
    WorkbookDocument& doc = sheet->workbook()->document();
    const int id = doc.activeSheet();
    const CellRange sel = doc.selection(id);
    check(withMemory(QStringLiteral("Selection.Insert"), sheet->name(),
                     [&] { return doc.insertRows(id, sel.top, sel.rowCount()); }),
          doc, SW_CALL(QStringLiteral("Selection.Insert")), SW_CALL(sheet->name()));
    changed();
}

// Only records where the block is; setCutCopyMode(false) and quit clear the record.
void EngineApplication::copySelection()
{
    EngineWorkbook* wb = requireActive(QStringLiteral("Selection.Copy"));
    const int id = wb->document().activeSheet();
    clip = {wb, id, wb->document().selection(id)};
}

// Both checks come before any change. The recorded sheet id has meaning only inside its own
// document, so the source must be the active workbook.
void EngineApplication::pasteToActiveSheet()
{
    EngineWorkbook* wb = requireActive(QStringLiteral("ActiveSheet.Paste"));
    WorkbookDocument& doc = wb->document();
    const int id = doc.activeSheet();
    if (!clip.workbook)
        EngineApplication::fail(QStringLiteral("ActiveSheet.Paste"), doc.sheetName(id),
                                QStringLiteral("nothing has been copied"));
    if (clip.workbook != wb)
        EngineApplication::fail(QStringLiteral("ActiveSheet.Paste"), doc.sheetName(id),
                                QStringLiteral("pasting from another workbook is not supported"));
    // Only the selection's top-left cell is used, and the pasted block then becomes the selection,
    // clamped to the sheet. For example, a copied A1:B3 pasted with D10 selected becomes D10:E12.
    // The status of that setSelection is ignored.
    const CellRange at = doc.selection(id);
    check(withMemory(QStringLiteral("ActiveSheet.Paste"), doc.sheetName(id),
                     [&] { return doc.pasteBlock(clip.sheetId, clip.range, id, at.top, at.left); }),
          doc, SW_CALL(QStringLiteral("ActiveSheet.Paste")), SW_CALL(doc.sheetName(id)));
    // the pasted block is what is selected afterwards
    const CellRange pasted{at.top, at.left, qMin(at.top + clip.range.rowCount() - 1, kMaxRows),
                           qMin(at.left + clip.range.columnCount() - 1, kMaxColumns)};
    (void)doc.setSelection(id, pasted);
    changed();
}

// The selection's top row; selectionColumn likewise gives its left column.
int EngineApplication::selectionRow() const
{
    const WorkbookDocument& doc = requireActive(QStringLiteral("Selection.Row"))->document();
    return doc.selection(doc.activeSheet()).top;
}

int EngineApplication::selectionColumn() const
{
    const WorkbookDocument& doc = requireActive(QStringLiteral("Selection.Column"))->document();
    return doc.selection(doc.activeSheet()).left;
}

// Only switching the mode off has an effect; on keeps whatever was recorded.
void EngineApplication::setCutCopyMode(bool on)
{
    if (!on)
        clip = {};
}

// Only stored here and returned by displayAlerts.
void EngineApplication::setDisplayAlerts(bool on)
{
    m_displayAlerts = on;
}

bool EngineApplication::displayAlerts() const
{
    return m_displayAlerts;
}

// The window is told to show nothing before the workbooks are destroyed, so it no longer refers to
// their documents. The window object is kept, so a later Visible := true reuses it. Sheet handles
// are freed with their workbooks.
void EngineApplication::quit()
{
    if (window) {
        show(nullptr);
        window->hideWindow();
    }
    clip = {};
    active = nullptr;
    workbooks.clear();
    m_visible = false;
}

}  // namespace sw::xl
