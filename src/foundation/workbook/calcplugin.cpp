// SPDX-License-Identifier: MIT
// The automation calls answered by LibreOffice Calc through UNO (the plugin libsw_calc.so).
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/sheet/CellInsertMode.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include "formula/sheetgeometry.h"
#include "workbook/calcplugin_p.h"
#include "workbook/officelock_p.h"

namespace sw::xl::calc {

namespace {

// A file name found without regard to case, as the report definitions expect.
QString findNoCase(const QString& path)
{
    // An existing path comes back unchanged. Otherwise the folder is listed, hidden files
    // included, and the first entry whose name matches ignoring case is joined to the folder. Only
    // the last part of the path is matched this way. When nothing matches, or the folder itself
    // does not exist, the path is returned as given, so the caller's own check reports the file as
    // missing.
    const QFileInfo info(path);
    if (info.exists())
        return path;
    const QStringList names = QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return info.absolutePath() + QLatin1Char('/') + name;
    return path;
}

// The UNO environment of this process, made once: the office's own type libraries, so that
// proxies of its interfaces can be built.
Reference<uno::XComponentContext> localContext()
{
    // The lambda runs once, on the first call. URE_BOOTSTRAP has to be set before
    // defaultBootstrap_InitialComponentContext reads it. It names the fundamentalrc of the
    // build-time program folder, not the one that UNO_PATH may choose for the office process.
    static Reference<uno::XComponentContext> context = [] {
        rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"),
                            ou(QStringLiteral("vnd.sun.star.pathname:") +
                               CalcProcess::buildProgramDir() + QStringLiteral("/fundamentalrc")));
        return cppu::defaultBootstrap_InitialComponentContext();
    }();
    return context;
}
}  // namespace

// The steps run in this order: SIGPIPE is ignored, the office is started, a resolver is built on
// the local context, the office's pipe is polled until it answers, and then the Desktop is
// created. Every failure after the start stops the process with no grace before throwing, so no
// half-started office is left running.
void CalcApplication::connect()
{
    // UNO writes to its pipe without MSG_NOSIGNAL: once Calc is gone, the next call would end the
    // program by SIGPIPE instead of failing as a lost connection. Nothing else in the programs
    // relies on SIGPIPE, so it is ignored from the first connection on.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // This is process-wide, and the earlier handler is not kept because the last argument is null.
    sigaction(SIGPIPE, &ignore, nullptr);
    if (!m_process.start())
        throw AutomationError(m_process.errorString().toStdString());
    Reference<bridge::XUnoUrlResolver> resolver;
    try {
        // This fails before any connection is tried, so a failure here means the local UNO
        // environment could not be bootstrapped.
        resolver = bridge::UnoUrlResolver::create(localContext());
    } catch (const uno::Exception& e) {
        throw AutomationError(QStringLiteral("LibreOffice's UNO runtime could not be started: %1.")
                                  .arg(qs(e.Message))
                                  .toStdString());
    }
    QElapsedTimer clock;
    clock.start();
    const rtl::OUString url = ou(m_process.connectUrl());
    // Each pass tries the pipe once and swallows the error while the office is not yet listening.
    // waitForExit(100) paces the loop and also notices an exit. When the office asks for a
    // restart, waitForExit relaunches it and returns false, so polling goes on. With startSeconds
    // at 30, the timeout is checked after each wait and hits once more than 30000 ms have passed.
    while (!m_context.is()) {
        try {
            m_context.set(resolver->resolve(url), UNO_QUERY_THROW);
        } catch (const uno::Exception&) {
            // not listening yet
        }
        if (m_context.is())
            break;
        // True only when the office ended and was not relaunched. errorString then holds its exit
        // status.
        if (m_process.waitForExit(100)) {
            m_process.stop(0);
            throw AutomationError(m_process.errorString().toStdString());
        }
        if (clock.elapsed() > qint64(m_options.startSeconds) * 1000) {
            m_process.stop(0);
            throw AutomationError(QStringLiteral("LibreOffice did not start within %1 seconds.")
                                      .arg(m_options.startSeconds)
                                      .toStdString());
        }
    }
    try {
        // The pipe has already answered here, so a failure means the office runs but will not
        // serve documents. It is stopped rather than left behind.
        m_desktop = frame::Desktop::create(m_context);
    } catch (const uno::Exception& e) {
        m_process.stop(0);
        throw AutomationError(QStringLiteral("LibreOffice answered but gave no desktop: %1.")
                                  .arg(qs(e.Message))
                                  .toStdString());
    }
}

// Each window follows m_visible. It is maximized only when it is shown and the stored state equals
// kMaximized; any other state leaves its size alone. A document without a controller is skipped
// quietly.
void CalcApplication::showFrame(CalcWorkbook* book)
{
    if (m_options.headless)
        return;
    guard(QStringLiteral("Visible"), book->label(), [&] {
        Reference<frame::XController> controller = book->m_model->getCurrentController();
        if (!controller.is())
            return;
        Reference<awt::XWindow> window = controller->getFrame()->getContainerWindow();
        window->setVisible(m_visible);
        if (m_visible && m_windowState == kMaximized)
            if (Reference<awt::XTopWindow2> top{window, UNO_QUERY}; top.is())
                top->setIsMaximized(true);
    });
}

// The flag is stored first so that later loads open hidden or shown to match. Then every open
// workbook is updated.
void CalcApplication::setVisible(bool visible)
{
    m_visible = visible;
    for (const auto& book : m_workbooks)
        showFrame(book.get());
}

// Hidden windows are not touched now. The stored state takes effect when showFrame next runs with
// m_visible true, from setVisible(true) or from a load.
void CalcApplication::setWindowState(int state)
{
    m_windowState = state;
    if (m_visible)
        for (const auto& book : m_workbooks)
            showFrame(book.get());
}

CalcWorkbook* CalcApplication::load(const QString& call, const QString& label,
                                    const rtl::OUString& url, const QString& path)
{
    // The document is loaded hidden whenever the application is headless or invisible, and
    // showFrame shows it afterwards. "_blank" gives each document its own frame.
    Reference<lang::XComponent> component = guard(call, label, [&] {
        uno::Sequence<beans::PropertyValue> args(3);
        args.getArray()[0] = property("Hidden", uno::Any(m_options.headless || !m_visible));
        args.getArray()[1] = property("MacroExecutionMode", uno::Any(sal_Int16(0)));  // never
        args.getArray()[2] = property("UpdateDocMode", uno::Any(sal_Int16(0)));  // no link updates
        return m_desktop->loadComponentFromURL(url, rtl::OUString("_blank"), 0, args);
    });
    // fail never returns, so the generic message is reached only when the path is empty or no lock
    // file exists.
    if (!component.is()) {
        // Another office holding the document is the usual reason: say who and since when.
        if (const OfficeLock lock = readOfficeLock(path); !path.isEmpty() && lock.exists())
            fail(call, label,
                 QStringLiteral("LibreOffice Calc cannot open it: it is ") + lock.describe());
        fail(call, label, QStringLiteral("LibreOffice Calc cannot open it"));
    }
    // A file that loads but is not a spreadsheet is closed at once, with close(true), so it does
    // not stay open in the office unseen.
    if (!Reference<sheet::XSpreadsheetDocument>(component, UNO_QUERY).is()) {
        Reference<util::XCloseable>(component, UNO_QUERY_THROW)->close(true);
        fail(call, label, QStringLiteral("not a workbook"));
    }
    // The counter rises on every load, files included, but the name is shown only for workbooks
    // without a path. For example, opening a file and then adding a workbook labels the new one
    // Book2.
    m_workbooks.push_back(std::make_unique<CalcWorkbook>(
        this, component, path, QStringLiteral("Book%1").arg(++m_untitledCount)));
    m_active = m_workbooks.back().get();
    showFrame(m_active);
    return m_active;
}

Workbook* CalcApplication::openWorkbook(const QString& path)
{
    // The path is made absolute and matched for case before the lookup. A relative path, or the
    // same file in other case, then finds an open workbook whose fullName was stored from the same
    // value, and that workbook is only activated.
    const QString full = findNoCase(QFileInfo(path).absoluteFilePath());
    for (const auto& book : m_workbooks)
        if (book->fullName() == full) {
            m_active = book.get();
            return book.get();
        }
    if (!QFileInfo(full).isFile())
        fail(QStringLiteral("Workbooks.Open"), path, QStringLiteral("no such file"));
    // An office of ours that died with the document open left its lock, which would keep every
    // later office from opening it.
    removeStaleOfficeLock(full);
    return load(QStringLiteral("Workbooks.Open"), path, fileUrl(full), full);
}

Workbook* CalcApplication::addWorkbook()
{
    // The factory URL makes an empty spreadsheet. The empty path gives it an empty fullName and a
    // BookN label.
    return load(QStringLiteral("Workbooks.Add"), QStringLiteral("new workbook"),
                rtl::OUString("private:factory/scalc"), QString());
}

Workbook* CalcApplication::workbook(int index) const
{
    // The index counts from 1 in load order. With two workbooks open, workbook(2) returns
    // m_workbooks[1], and 0 or 3 fail.
    if (index < 1 || index > int(m_workbooks.size()))
        fail(QStringLiteral("Workbooks(%1)").arg(index), QStringLiteral("workbooks"),
             QStringLiteral("there is no workbook at that position"));
    return m_workbooks[size_t(index - 1)].get();
}

table::CellRangeAddress CalcApplication::selection(const QString& call) const
{
    // The selection can be a single range or a multiple selection, and of a multiple selection
    // only its first range is used. Any other kind of selection fails as "no cells are selected".
    CalcWorkbook* book = requireActive(call);
    book->pushView();
    return guard(call, book->label(), [&] {
        auto selector = book->selector();
        if (!selector.is())
            fail(call, book->label(), QStringLiteral("the workbook has no view"));
        const uno::Any picked = selector->getSelection();
        Reference<sheet::XCellRangeAddressable> range(picked, UNO_QUERY);
        if (range.is())
            return range->getRangeAddress();
        Reference<sheet::XSheetCellRanges> ranges(picked, UNO_QUERY);
        if (ranges.is() && ranges->getRangeAddresses().getLength() > 0)
            return ranges->getRangeAddresses()[0];
        fail(call, book->label(), QStringLiteral("no cells are selected"));
    });
}

void CalcApplication::selectRows(const QString& rows)
{
    // This accepts only whole-row references such as "3:7" or "$3:$7", matched after trimming.
    // Column or cell references such as "A:C" or "A1:B2" fail.
    static const QRegularExpression rowsOnly(QStringLiteral("^\\$?\\d+:\\$?\\d+$"));
    auto* sheet = static_cast<CalcWorksheet*>(activeSheet());
    if (!rowsOnly.match(rows.trimmed()).hasMatch())
        fail(QStringLiteral("Rows(\"%1\").Select").arg(rows), sheet->label(),
             QStringLiteral("not a row reference"));
    sheet->selectRange(rows);
}

void CalcApplication::insertSelection(int shift)
{
    Q_UNUSED(shift);  // rows always move down: whole rows are inserted for the selected rows
    CalcWorkbook* book = requireActive(QStringLiteral("Selection.Insert"));
    const auto [sheet, sel] = book->currentSelection(QStringLiteral("Selection.Insert"));
    // Rows are counted from 0 here, so a selection of rows 4 to 6 gives a count of 3 rows inserted
    // at row 4.
    const int count = int(sel.EndRow - sel.StartRow) + 1;
    // Held with the cells: rows inserted one below the other go to Calc as one insert.
    book->holdCalc();
    if (!sheet->m_held.holdInsert(int(sel.StartRow), count)) {
        book->send(sheet);
        (void)sheet->m_held.holdInsert(int(sel.StartRow), count);  // an empty batch takes it
    }
}

void CalcApplication::copySelection()
{
    CalcWorkbook* book = requireActive(QStringLiteral("Selection.Copy"));
    const auto [sheet, range] = book->currentSelection(QStringLiteral("Selection.Copy"));
    // Only the workbook and the range are recorded, and no cell contents are read. The paste
    // copies whatever those cells hold when it runs.
    m_clip = {book, sheet, range};
}

void CalcApplication::pasteToActiveSheet()
{
    CalcWorkbook* book = requireActive(QStringLiteral("ActiveSheet.Paste"));
    const auto [sheet, at] = book->currentSelection(QStringLiteral("ActiveSheet.Paste"));
    if (!m_clip.book)
        fail(QStringLiteral("ActiveSheet.Paste"), sheet->label(),
             QStringLiteral("nothing has been copied"));
    if (m_clip.book != book)
        fail(QStringLiteral("ActiveSheet.Paste"), sheet->label(),
             QStringLiteral("pasting from another workbook is not supported"));
    // Width and height are differences, not counts. Source B2:D4 pasted at F10 gives width 2 and
    // height 2, so the block ends at column H, row 12, unless lastColumn or the row limit clips
    // it.
    const sal_Int32 width = m_clip.range.EndColumn - m_clip.range.StartColumn;
    const sal_Int32 height = m_clip.range.EndRow - m_clip.range.StartRow;
    const sal_Int32 endColumn = std::min(at.StartColumn + width, book->lastColumn());
    const sal_Int32 endRow = std::min<sal_Int32>(at.StartRow + height, sw::formula::kMaxRow - 1);
    // Held work the paste reads or covers goes first, and so do held inserts, which would move
    // the block.
    const table::CellRangeAddress& from = m_clip.range;
    if (m_clip.sheet->m_held.hasInsert() ||
        m_clip.sheet->m_held.touches(from.StartRow, from.EndRow, from.StartColumn, from.EndColumn))
        book->send(m_clip.sheet);
    if (sheet->m_held.hasInsert() ||
        sheet->m_held.touches(at.StartRow, endRow, at.StartColumn, endColumn))
        book->send(sheet);
    guard(QStringLiteral("ActiveSheet.Paste"), sheet->label(), [&] {
        // The source sheet's number is read again now, because the sheet may have moved since the
        // copy. copyRange is given only the top-left target cell.
        table::CellRangeAddress source = m_clip.range;
        source.Sheet = sal_Int16(m_clip.sheet->position());
        const table::CellAddress to(sal_Int16(sheet->position()), at.StartColumn, at.StartRow);
        Reference<sheet::XCellRangeMovement>(sheet->m_sheet, UNO_QUERY_THROW)
            ->copyRange(to, source);
    });
    // the pasted block is what is selected afterwards
    sheet->m_pendingSelection =
        table::CellRangeAddress(0, at.StartColumn, at.StartRow, endColumn, endRow);
    book->m_pendingActive = sheet;
    book->showView();
}

// Every workbook is closed with its changes discarded. A failure is caught per workbook, so one
// document that is already gone does not keep the rest open. The lists are cleared even when the
// office has already been ended.
void CalcApplication::quit()
{
    m_clip = {};
    m_active = nullptr;
    for (const auto& book : m_workbooks) {
        try {
            // held work goes with the unsaved changes; the locks go so that the document closes
            if (book->m_calcHeld) {
                book->m_calcHeld = false;
                if (Reference<document::XActionLockable> lockable{book->m_doc, UNO_QUERY};
                    lockable.is())
                    lockable->removeActionLock();
                book->m_model->unlockControllers();
            }
            Reference<util::XCloseable>(book->m_component, UNO_QUERY_THROW)->close(true);
        } catch (const uno::Exception&) {
            // the document or the connection is gone already; the process end below settles it
        }
    }
    m_workbooks.clear();
    m_visible = false;
    // m_ended lets the office be terminated and stopped only once. A later call, such as the one
    // from the destructor, only clears the lists again.
    if (m_ended)
        return;
    m_ended = true;
    try {
        if (m_desktop.is())
            m_desktop->terminate();
    } catch (const uno::Exception&) {
        // a lost connection: the process is ended below
    }
    m_desktop.clear();
    m_context.clear();
    // The office gets up to 10 seconds to exit after terminate before it is killed. stop then
    // removes the private profile folder.
    m_process.stop(10000);
}

}  // namespace sw::xl::calc

// extern "C" keeps the name unmangled so that it can be looked up by symbol. A failed connect
// throws, and unique_ptr deletes the application. On success, ownership passes to the caller.
extern "C" __attribute__((visibility("default"))) sw::xl::Application* sw_calc_create_application(
    const sw::xl::CalcStartOptions& options)
{
    auto app = std::make_unique<sw::xl::calc::CalcApplication>(options);
    app->connect();
    return app.release();
}
