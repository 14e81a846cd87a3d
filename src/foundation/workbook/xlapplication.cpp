// SPDX-License-Identifier: MIT
#include "xlapplication.h"

#include <QApplication>
#include <QFileInfo>
#include <new>
#include <unordered_map>
#include <vector>

#include "paths.h"
#include "windowless.h"
#include "workbookdocument.h"
#include "workbookwindow.h"

namespace sw::xl {

namespace {

constexpr int kMaximized = -4137;

}  // namespace

struct Workbook::Data {
    ApplicationPrivate* app = nullptr;
    std::unique_ptr<WorkbookDocument> doc;
    QString path;
    QString untitled;  // "Book1" until saved
    std::unordered_map<int, std::unique_ptr<Worksheet>> sheets;

    QString label() const { return path.isEmpty() ? untitled : path; }
};

class ApplicationPrivate {
public:
    std::vector<std::unique_ptr<Workbook>> workbooks;
    Workbook* active = nullptr;
    bool visible = false;
    bool displayAlerts = true;
    int windowState = 0;
    int untitledCount = 0;
    struct Clip {
        Workbook* workbook = nullptr;
        int sheetId = -1;
        CellRange range;
    } clip;
    std::unique_ptr<WorkbookWindow> window;

    [[noreturn]] static void fail(const QString& call, const QString& what, const QString& reason)
    {
        throw AutomationError(QStringLiteral("%1 (%2): %3").arg(call, what, reason).toStdString());
    }

    static Worksheet* wrap(Workbook* wb, int id)
    {
        if (id < 0)
            return nullptr;
        auto& slot = wb->d->sheets[id];
        if (!slot)
            slot.reset(new Worksheet(wb, id));
        return slot.get();
    }

    Workbook* adopt(std::unique_ptr<WorkbookDocument> doc, const QString& path)
    {
        std::unique_ptr<Workbook> wb(new Workbook);
        wb->d = std::make_unique<Workbook::Data>();
        wb->d->app = this;
        wb->d->doc = std::move(doc);
        wb->d->path = path;
        wb->d->untitled = QStringLiteral("Book%1").arg(++untitledCount);
        Workbook* raw = wb.get();
        workbooks.push_back(std::move(wb));
        active = raw;
        changed();
        return raw;
    }

    Workbook* requireActive(const QString& call) const
    {
        if (!active)
            fail(call, QStringLiteral("no workbook"), QStringLiteral("no workbook is open"));
        return active;
    }

    void changed()
    {
        if (!window)
            return;
        WorkbookDocument* doc = active ? &active->document() : nullptr;
        if (window->document() != doc)
            window->setDocument(doc);  // the window shows the active workbook
        else
            window->scheduleRefresh();
        window->setFileName(active ? active->d->label() : QString());  // a Save as renames it
    }

    void showWindow()
    {
        if (sw::isWindowless() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        if (!window)
            window = std::make_unique<WorkbookWindow>();
        window->setDocument(active ? &active->document() : nullptr);
        window->setFileName(active ? active->d->label() : QString());
        if (window->isMinimized())
            window->showNormal();
        if (windowState == kMaximized)
            window->showMaximized();
        else
            window->show();
        window->raise();  // shown again after the user closed or minimised it
    }
};

// ---------------------------------------------------------------------------------------------

namespace {

WorkbookDocument& docOf(Workbook* wb)
{
    return wb->document();
}

// The error text is put together only when a call fails: the calls run once per cell.
template <typename Call, typename What>
void check(WorkbookDocument::Status st, const WorkbookDocument& doc, Call&& call, What&& what)
{
    if (st != WorkbookDocument::Status::Ok)
        ApplicationPrivate::fail(call(), what(), doc.errorString());
}

#define SW_CALL(text) [&] { return QString(text); }

// Calls that grow a sheet by its size (copies, inserts, pastes): memory that runs out is the
// call's error, as any other.
template <typename Run>
auto withMemory(const QString& call, const QString& what, Run&& run)
{
    try {
        return run();
    } catch (const std::bad_alloc&) {
        ApplicationPrivate::fail(call, what, QStringLiteral("there is not enough memory"));
    }
}

}  // namespace

QString Worksheet::name() const
{
    return m_workbook->document().sheetName(m_id);
}

void Worksheet::setName(const QString& name)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setSheetName(m_id, name), doc, SW_CALL(QStringLiteral("Worksheet.Name")),
          SW_CALL(this->name()));
    m_workbook->d->app->changed();
}

bool Worksheet::visible() const
{
    return m_workbook->document().sheetVisible(m_id);
}

void Worksheet::setVisible(bool visible)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setSheetVisible(m_id, visible), doc, SW_CALL(QStringLiteral("Worksheet.Visible")),
          SW_CALL(name()));
    m_workbook->d->app->changed();
}

void Worksheet::select()
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setActiveSheet(m_id), doc, SW_CALL(QStringLiteral("Worksheet.Select")),
          SW_CALL(name()));
    m_workbook->d->app->active = m_workbook;
    m_workbook->d->app->changed();
}

QString Worksheet::cell(int row, int column) const
{
    if (row < 1 || column < 1 || row > kMaxRows || column > kMaxColumns)
        ApplicationPrivate::fail(QStringLiteral("Cells(%1, %2)").arg(row).arg(column), name(),
                                 QStringLiteral("no such cell"));
    return m_workbook->document().cellText(m_id, row, column);
}

std::vector<std::pair<int, int>> Worksheet::usedCells(int rows, int columns) const
{
    if (rows < 1 || columns < 1)
        return {};
    return m_workbook->document().cellPositions(
        m_id, CellRange{1, 1, qMin(rows, kMaxRows), qMin(columns, kMaxColumns)});
}

void Worksheet::setCell(int row, int column, const QString& text)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setCellText(m_id, row, column, text), doc,
          SW_CALL(QStringLiteral("Cells(%1, %2)").arg(row).arg(column)), SW_CALL(name()));
    m_workbook->d->app->changed();
}

void Worksheet::setNumber(int row, int column, double value, const QString& formatIfGeneral)
{
    WorkbookDocument& doc = docOf(m_workbook);
    check(doc.setCellNumber(m_id, row, column, value, formatIfGeneral), doc,
          SW_CALL(QStringLiteral("Cells(%1, %2)").arg(row).arg(column)), SW_CALL(name()));
    m_workbook->d->app->changed();
}

void Worksheet::setDate(int row, int column, double serial, const QString& formatIfGeneral)
{
    setNumber(row, column, serial, formatIfGeneral);
}

Worksheet* Worksheet::copy(Worksheet* before)
{
    if (!before || before->m_workbook != m_workbook)
        ApplicationPrivate::fail(
            QStringLiteral("Worksheet.Copy"), name(),
            QStringLiteral("the sheet to insert before is not in the same workbook"));
    WorkbookDocument& doc = docOf(m_workbook);
    const int id = withMemory(QStringLiteral("Worksheet.Copy"), name(),
                              [&] { return doc.copySheet(m_id, before->m_id); });
    if (id < 0)
        ApplicationPrivate::fail(QStringLiteral("Worksheet.Copy"), name(), doc.errorString());
    m_workbook->d->app->active = m_workbook;
    m_workbook->d->app->changed();
    return ApplicationPrivate::wrap(m_workbook, id);
}

void Worksheet::selectRange(const QString& reference)
{
    CellRange range;
    if (!WorkbookDocument::parseRange(reference, &range))
        ApplicationPrivate::fail(QStringLiteral("Range(\"%1\").Select").arg(reference), name(),
                                 QStringLiteral("not a cell reference"));
    WorkbookDocument& doc = docOf(m_workbook);
    // selecting on a sheet makes it the active one, as a spreadsheet program requires
    check(doc.setActiveSheet(m_id), doc, SW_CALL(QStringLiteral("Range.Select")), SW_CALL(name()));
    check(doc.setSelection(m_id, range), doc,
          SW_CALL(QStringLiteral("Range(\"%1\").Select").arg(reference)), SW_CALL(name()));
    m_workbook->d->app->changed();
}

Workbook* Worksheet::workbook() const
{
    return m_workbook;
}

// ---------------------------------------------------------------------------------------------

Workbook::~Workbook() = default;

int Workbook::sheetCount() const
{
    return d->doc->sheetCount();
}

Worksheet* Workbook::sheet(int position) const
{
    const int id = d->doc->sheetId(position - 1);
    if (id < 0)
        ApplicationPrivate::fail(QStringLiteral("Sheets(%1)").arg(position), d->label(),
                                 QStringLiteral("there is no sheet at that position"));
    return ApplicationPrivate::wrap(const_cast<Workbook*>(this), id);
}

Worksheet* Workbook::sheet(const QString& name) const
{
    const int id = d->doc->findSheet(name);
    if (id < 0)
        ApplicationPrivate::fail(QStringLiteral("Sheets(\"%1\")").arg(name), d->label(),
                                 QStringLiteral("there is no sheet of that name"));
    return ApplicationPrivate::wrap(const_cast<Workbook*>(this), id);
}

Worksheet* Workbook::activeSheet() const
{
    return ApplicationPrivate::wrap(const_cast<Workbook*>(this), d->doc->activeSheet());
}

void Workbook::save()
{
    if (d->path.isEmpty())
        ApplicationPrivate::fail(QStringLiteral("Workbook.Save"), d->label(),
                                 QStringLiteral("the workbook has no file yet; use SaveAs"));
    check(d->doc->save(d->path), *d->doc, SW_CALL(QStringLiteral("Workbook.Save")),
          SW_CALL(d->label()));
}

void Workbook::saveAs(const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    check(d->doc->save(full), *d->doc, SW_CALL(QStringLiteral("Workbook.SaveAs")), SW_CALL(path));
    d->path = full;
    d->app->changed();
}

QString Workbook::fullName() const
{
    return d->path;
}

WorkbookDocument& Workbook::document()
{
    return *d->doc;
}

const WorkbookDocument& Workbook::document() const
{
    return *d->doc;
}

// ---------------------------------------------------------------------------------------------

Application::Application() : d(std::make_unique<ApplicationPrivate>()) {}

Application::~Application() = default;

std::unique_ptr<Application> Application::create(const QString& progId)
{
    if (progId.compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) != 0 &&
        progId.compare(QLatin1String("Excel.Application.8"), Qt::CaseInsensitive) != 0)
        throw AutomationError(QStringLiteral("CreateOleObject(\"%1\"): invalid class string")
                                  .arg(progId)
                                  .toStdString());
    return std::unique_ptr<Application>(new Application);
}

void Application::setVisible(bool visible)
{
    d->visible = visible;
    if (visible)
        d->showWindow();
    else if (d->window)
        d->window->hide();
}

bool Application::visible() const
{
    return d->visible;
}

void Application::setWindowState(int state)
{
    d->windowState = state;
    if (d->window && d->visible) {
        if (state == kMaximized)
            d->window->showMaximized();
        else
            d->window->showNormal();
    }
}

Workbook* Application::openWorkbook(const QString& path)
{
    QString full = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(full)) {
        // file names are found without regard to case, as the report definitions expect
        const QFileInfo info(full);
        const QString found = sw::findFileNoCase(info.absolutePath(), info.fileName());
        if (!found.isEmpty())
            full = found;
    }
    for (const auto& wb : d->workbooks)
        if (wb->fullName() == full) {
            d->active = wb.get();
            return wb.get();
        }
    auto doc = std::make_unique<WorkbookDocument>();
    check(doc->load(full), *doc, SW_CALL(QStringLiteral("Workbooks.Open")), SW_CALL(path));
    Workbook* wb = d->adopt(std::move(doc), full);
    if (d->window)
        d->window->setDocument(&wb->document());
    return wb;
}

Workbook* Application::addWorkbook()
{
    Workbook* wb = d->adopt(std::make_unique<WorkbookDocument>(), QString());
    if (d->window)
        d->window->setDocument(&wb->document());
    return wb;
}

int Application::workbookCount() const
{
    return int(d->workbooks.size());
}

Workbook* Application::workbook(int index) const
{
    if (index < 1 || index > int(d->workbooks.size()))
        ApplicationPrivate::fail(QStringLiteral("Workbooks(%1)").arg(index),
                                 QStringLiteral("workbooks"),
                                 QStringLiteral("there is no workbook at that position"));
    return d->workbooks[size_t(index - 1)].get();
}

Workbook* Application::activeWorkbook() const
{
    return d->requireActive(QStringLiteral("ActiveWorkbook"));
}

Worksheet* Application::sheets(const QString& name) const
{
    return d->requireActive(QStringLiteral("Sheets"))->sheet(name);
}

Worksheet* Application::sheets(int position) const
{
    return d->requireActive(QStringLiteral("Sheets"))->sheet(position);
}

Worksheet* Application::activeSheet() const
{
    return d->requireActive(QStringLiteral("ActiveSheet"))->activeSheet();
}

void Application::selectRange(const QString& reference)
{
    activeSheet()->selectRange(reference);
}

void Application::selectRows(const QString& rows)
{
    Worksheet* sheet = activeSheet();
    CellRange range;
    if (!WorkbookDocument::parseRange(rows, &range) || range.left != 1 ||
        range.right != kMaxColumns)
        ApplicationPrivate::fail(QStringLiteral("Rows(\"%1\").Select").arg(rows), sheet->name(),
                                 QStringLiteral("not a row reference"));
    sheet->selectRange(rows);
}

void Application::insertSelection(int shift)
{
    Q_UNUSED(shift);  // rows always move down: whole rows are inserted for the selected rows
    Worksheet* sheet = activeSheet();
    WorkbookDocument& doc = sheet->workbook()->document();
    const int id = doc.activeSheet();
    const CellRange sel = doc.selection(id);
    check(withMemory(QStringLiteral("Selection.Insert"), sheet->name(),
                     [&] { return doc.insertRows(id, sel.top, sel.rowCount()); }),
          doc, SW_CALL(QStringLiteral("Selection.Insert")), SW_CALL(sheet->name()));
    d->changed();
}

void Application::copySelection()
{
    Workbook* wb = d->requireActive(QStringLiteral("Selection.Copy"));
    const int id = wb->document().activeSheet();
    d->clip = {wb, id, wb->document().selection(id)};
}

void Application::pasteToActiveSheet()
{
    Workbook* wb = d->requireActive(QStringLiteral("ActiveSheet.Paste"));
    WorkbookDocument& doc = wb->document();
    const int id = doc.activeSheet();
    if (!d->clip.workbook)
        ApplicationPrivate::fail(QStringLiteral("ActiveSheet.Paste"), doc.sheetName(id),
                                 QStringLiteral("nothing has been copied"));
    if (d->clip.workbook != wb)
        ApplicationPrivate::fail(QStringLiteral("ActiveSheet.Paste"), doc.sheetName(id),
                                 QStringLiteral("pasting from another workbook is not supported"));
    const CellRange at = doc.selection(id);
    check(withMemory(
              QStringLiteral("ActiveSheet.Paste"), doc.sheetName(id),
              [&] { return doc.pasteBlock(d->clip.sheetId, d->clip.range, id, at.top, at.left); }),
          doc, SW_CALL(QStringLiteral("ActiveSheet.Paste")), SW_CALL(doc.sheetName(id)));
    // the pasted block is what is selected afterwards
    const CellRange pasted{at.top, at.left, qMin(at.top + d->clip.range.rowCount() - 1, kMaxRows),
                           qMin(at.left + d->clip.range.columnCount() - 1, kMaxColumns)};
    (void)doc.setSelection(id, pasted);
    d->changed();
}

int Application::selectionRow() const
{
    const WorkbookDocument& doc = d->requireActive(QStringLiteral("Selection.Row"))->document();
    return doc.selection(doc.activeSheet()).top;
}

int Application::selectionColumn() const
{
    const WorkbookDocument& doc = d->requireActive(QStringLiteral("Selection.Column"))->document();
    return doc.selection(doc.activeSheet()).left;
}

void Application::setCutCopyMode(bool on)
{
    if (!on)
        d->clip = {};
}

void Application::setDisplayAlerts(bool on)
{
    d->displayAlerts = on;
}

bool Application::displayAlerts() const
{
    return d->displayAlerts;
}

void Application::quit()
{
    if (d->window) {
        d->window->setDocument(nullptr);
        d->window->hide();
    }
    d->clip = {};
    d->active = nullptr;
    d->workbooks.clear();
    d->visible = false;
}

}  // namespace sw::xl
