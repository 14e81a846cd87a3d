// SPDX-License-Identifier: MIT
// The automation calls answered by LibreOffice Calc through UNO (the plugin libsw_calc.so).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/CellInsertMode.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include "calcapplication.h"
#include "calcprocess.h"

using namespace com::sun::star;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace sw::xl::calc {

namespace {

constexpr int kMaximized = -4137;
constexpr const char* kSaveFilter = "Calc MS Excel 2007 XML";

rtl::OUString ou(const QString& text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(text.utf16()), text.size());
}

QString qs(const rtl::OUString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getStr()), text.getLength());
}

rtl::OUString fileUrl(const QString& path)
{
    return ou(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

beans::PropertyValue property(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

[[noreturn]] void fail(const QString& call, const QString& what, const QString& reason)
{
    throw AutomationError(QStringLiteral("%1 (%2): %3").arg(call, what, reason).toStdString());
}

// A file name found without regard to case, as the report definitions expect.
QString findNoCase(const QString& path)
{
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
    static Reference<uno::XComponentContext> context = [] {
        rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"),
                            ou(QStringLiteral("vnd.sun.star.pathname:") +
                               CalcProcess::buildProgramDir() + QStringLiteral("/fundamentalrc")));
        return cppu::defaultBootstrap_InitialComponentContext();
    }();
    return context;
}

class CalcApplication;
class CalcWorkbook;

class CalcWorksheet final : public Worksheet {
public:
    CalcWorksheet(CalcWorkbook* book, Reference<sheet::XSpreadsheet> sheet)
        : m_book(book),
          m_sheet(std::move(sheet)),
          m_address(m_sheet, UNO_QUERY_THROW),
          m_named(m_sheet, UNO_QUERY_THROW)
    {}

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

    int position() const { return m_address->getRangeAddress().Sheet; }  // from 0
    Reference<table::XCell> cellAt(const QString& call, int row, int column) const;

    CalcWorkbook* m_book;
    Reference<sheet::XSpreadsheet> m_sheet;
    Reference<sheet::XCellRangeAddressable> m_address;
    Reference<container::XNamed> m_named;
};

class CalcWorkbook final : public Workbook {
public:
    CalcWorkbook(CalcApplication* app, Reference<lang::XComponent> component, QString path,
                 QString untitled);

    int sheetCount() const override;
    Worksheet* sheet(int position) const override;
    Worksheet* sheet(const QString& name) const override;
    Worksheet* activeSheet() const override;
    void save() override;
    void saveAs(const QString& path) override;
    QString fullName() const override { return m_path; }
    WorkbookDocument& document() override { noDocument(); }
    const WorkbookDocument& document() const override { noDocument(); }

    [[noreturn]] void noDocument() const
    {
        fail(QStringLiteral("Workbook.document"), label(),
             QStringLiteral("a LibreOffice Calc workbook has no engine model"));
    }
    QString label() const { return m_path.isEmpty() ? m_untitled : m_path; }

    // The wrapper of the sheet at `index` (from 0): one object per sheet for as long as the
    // workbook is open, found again after sheets were added, moved or removed.
    CalcWorksheet* at(int index) const;
    CalcWorksheet* wrap(const Reference<sheet::XSpreadsheet>& sheet, int index) const;
    void resync() const;
    Reference<sheet::XSpreadsheetView> view() const;
    Reference<view::XSelectionSupplier> selector() const;
    sal_Int32 formatKey(const QString& format);
    sal_Int32 lastColumn() const;
    void storeTo(const QString& call, const QString& path);

    CalcApplication* m_app;
    Reference<lang::XComponent> m_component;
    Reference<sheet::XSpreadsheetDocument> m_doc;
    Reference<frame::XModel> m_model;
    Reference<container::XIndexAccess> m_sheetList;
    Reference<sheet::XSpreadsheets> m_sheets;
    QString m_path;
    QString m_untitled;
    mutable std::vector<std::unique_ptr<CalcWorksheet>> m_owned;
    mutable std::vector<CalcWorksheet*> m_order;  // by position, as last seen
    QHash<QString, sal_Int32> m_formatKeys;
    QHash<QString, int> m_nextCopyNumber;  // per folded base name, as the engine numbers copies
    mutable sal_Int32 m_lastColumn = -1;
};

class CalcApplication final : public Application {
public:
    explicit CalcApplication(const CalcStartOptions& options)
        : m_options(options), m_process(options)
    {}
    ~CalcApplication() override { quit(); }

    void connect();

    Program program() const override { return Program::LibreOffice; }
    void setVisible(bool visible) override;
    bool visible() const override { return m_visible; }
    void setWindowState(int state) override;
    Workbook* openWorkbook(const QString& path) override;
    Workbook* addWorkbook() override;
    int workbookCount() const override { return int(m_workbooks.size()); }
    Workbook* workbook(int index) const override;
    Workbook* activeWorkbook() const override
    {
        return requireActive(QStringLiteral("ActiveWorkbook"));
    }
    Worksheet* sheets(const QString& name) const override
    {
        return requireActive(QStringLiteral("Sheets"))->sheet(name);
    }
    Worksheet* sheets(int position) const override
    {
        return requireActive(QStringLiteral("Sheets"))->sheet(position);
    }
    Worksheet* activeSheet() const override
    {
        return requireActive(QStringLiteral("ActiveSheet"))->activeSheet();
    }
    void selectRange(const QString& reference) override { activeSheet()->selectRange(reference); }
    void selectRows(const QString& rows) override;
    void insertSelection(int shift) override;
    void copySelection() override;
    void pasteToActiveSheet() override;
    int selectionRow() const override
    {
        return selection(QStringLiteral("Selection.Row")).StartRow + 1;
    }
    int selectionColumn() const override
    {
        return selection(QStringLiteral("Selection.Column")).StartColumn + 1;
    }
    void setCutCopyMode(bool on) override
    {
        if (!on)
            m_clip = {};
    }
    void setDisplayAlerts(bool on) override { m_displayAlerts = on; }
    bool displayAlerts() const override { return m_displayAlerts; }
    void quit() override;

    CalcWorkbook* requireActive(const QString& call) const
    {
        if (!m_active)
            fail(call, QStringLiteral("no workbook"), QStringLiteral("no workbook is open"));
        return m_active;
    }
    table::CellRangeAddress selection(const QString& call) const;
    CalcWorkbook* load(const QString& call, const QString& label, const rtl::OUString& url,
                       const QString& path);
    void showFrame(CalcWorkbook* book);

    // Runs one call against Calc; a UNO failure becomes the call's AutomationError, and a
    // connection that is gone says so.
    template <typename Run>
    auto guard(const QString& call, const QString& what, Run&& run) const
    {
        try {
            return run();
        } catch (const lang::DisposedException&) {
            fail(call, what, lostText());
        } catch (const uno::Exception& e) {
            if (!m_process.isRunning())
                fail(call, what, lostText());
            fail(call, what,
                 qs(e.Message).isEmpty() ? QStringLiteral("LibreOffice Calc refused it")
                                         : qs(e.Message));
        }
    }
    QString lostText() const
    {
        return QStringLiteral("the connection to LibreOffice Calc was lost");
    }

    CalcStartOptions m_options;
    mutable CalcProcess m_process;
    Reference<uno::XComponentContext> m_context;
    Reference<frame::XDesktop2> m_desktop;
    std::vector<std::unique_ptr<CalcWorkbook>> m_workbooks;
    CalcWorkbook* m_active = nullptr;
    bool m_visible = false;
    bool m_displayAlerts = true;
    int m_windowState = 0;
    int m_untitledCount = 0;
    struct Clip {
        CalcWorkbook* book = nullptr;
        table::CellRangeAddress range;
    } m_clip;
    bool m_ended = false;
};

// ---------------------------------------------------------------------------------------------

QString CalcWorksheet::name() const
{
    return m_book->m_app->guard(QStringLiteral("Worksheet.Name"), m_book->label(),
                                [&] { return qs(m_named->getName()); });
}

void CalcWorksheet::setName(const QString& name)
{
    m_book->m_app->guard(QStringLiteral("Worksheet.Name"), this->name(),
                         [&] { m_named->setName(ou(name)); });
}

bool CalcWorksheet::visible() const
{
    return m_book->m_app->guard(QStringLiteral("Worksheet.Visible"), name(), [&] {
        bool shown = true;
        Reference<beans::XPropertySet>(m_sheet, UNO_QUERY_THROW)
            ->getPropertyValue(rtl::OUString("IsVisible")) >>= shown;
        return shown;
    });
}

void CalcWorksheet::setVisible(bool visible)
{
    m_book->m_app->guard(QStringLiteral("Worksheet.Visible"), name(), [&] {
        if (!visible) {
            int shown = 0;
            for (int i = 0; i < m_book->sheetCount(); ++i)
                shown += m_book->at(i)->visible() ? 1 : 0;
            if (shown <= 1 && this->visible())
                fail(QStringLiteral("Worksheet.Visible"), name(),
                     QStringLiteral("the last visible sheet cannot be hidden"));
        }
        Reference<beans::XPropertySet>(m_sheet, UNO_QUERY_THROW)
            ->setPropertyValue(rtl::OUString("IsVisible"), uno::Any(visible));
    });
}

void CalcWorksheet::select()
{
    m_book->m_app->guard(QStringLiteral("Worksheet.Select"), name(), [&] {
        if (auto view = m_book->view(); view.is())
            view->setActiveSheet(m_sheet);
    });
    m_book->m_app->m_active = m_book;
}

Reference<table::XCell> CalcWorksheet::cellAt(const QString& call, int row, int column) const
{
    if (row < 1 || column < 1 || row > 1048576 || column > m_book->lastColumn() + 1)
        fail(call, name(), QStringLiteral("no such cell"));
    return m_sheet->getCellByPosition(column - 1, row - 1);
}

QString CalcWorksheet::cell(int row, int column) const
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    return m_book->m_app->guard(call, m_book->label(), [&] {
        return qs(Reference<text::XText>(cellAt(call, row, column), UNO_QUERY_THROW)->getString());
    });
}

std::vector<std::pair<int, int>> CalcWorksheet::usedCells(int rows, int columns) const
{
    if (rows < 1 || columns < 1)
        return {};
    const QString call = QStringLiteral("Cells");
    return m_book->m_app->guard(call, m_book->label(), [&] {
        std::vector<std::pair<int, int>> cells;
        const sal_Int32 lastColumn = std::min<sal_Int32>(columns, m_book->lastColumn() + 1) - 1;
        const sal_Int32 lastRow = std::min(rows, 1048576) - 1;
        Reference<sheet::XCellRangesQuery> area(
            m_sheet->getCellRangeByPosition(0, 0, lastColumn, lastRow), UNO_QUERY_THROW);
        const auto ranges =
            area->queryContentCells(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                    sheet::CellFlags::STRING | sheet::CellFlags::FORMULA)
                ->getRangeAddresses();
        for (sal_Int32 k = 0; k < ranges.getLength(); ++k) {
            const table::CellRangeAddress& r = ranges[k];
            for (sal_Int32 y = r.StartRow; y <= r.EndRow; ++y)
                for (sal_Int32 x = r.StartColumn; x <= r.EndColumn; ++x)
                    cells.emplace_back(int(y) + 1, int(x) + 1);
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    });
}

void CalcWorksheet::setCell(int row, int column, const QString& text)
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    m_book->m_app->guard(call, m_book->label(), [&] {
        Reference<table::XCell> target = cellAt(call, row, column);
        if (text.isEmpty()) {
            Reference<sheet::XSheetOperation>(
                m_sheet->getCellRangeByPosition(column - 1, row - 1, column - 1, row - 1),
                UNO_QUERY_THROW)
                ->clearContents(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                sheet::CellFlags::STRING | sheet::CellFlags::FORMULA);
            return;
        }
        // Through XText the text is stored as it is, never read as a number or formula.
        Reference<text::XText>(target, UNO_QUERY_THROW)->setString(ou(text));
    });
}

void CalcWorksheet::setNumber(int row, int column, double value, const QString& formatIfGeneral)
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    m_book->m_app->guard(call, m_book->label(), [&] {
        Reference<table::XCell> target = cellAt(call, row, column);
        target->setValue(value);
        if (formatIfGeneral.isEmpty())
            return;
        Reference<beans::XPropertySet> props(target, UNO_QUERY_THROW);
        sal_Int32 key = 0;
        props->getPropertyValue(rtl::OUString("NumberFormat")) >>= key;
        // Every locale's block of formats starts with its General format.
        if (key % 10000 == 0)
            props->setPropertyValue(rtl::OUString("NumberFormat"),
                                    uno::Any(m_book->formatKey(formatIfGeneral)));
    });
}

Worksheet* CalcWorksheet::copy(Worksheet* target)
{
    auto* before = dynamic_cast<CalcWorksheet*>(target);
    if (!before || before->m_book != m_book)
        fail(QStringLiteral("Worksheet.Copy"), name(),
             QStringLiteral("the sheet to insert before is not in the same workbook"));
    return m_book->m_app->guard(QStringLiteral("Worksheet.Copy"), name(), [&]() -> Worksheet* {
        // "REPORT" -> "REPORT (2)", "REPORT (2)" -> "REPORT (3)", within 31 characters: the
        // lowest free number, as the engine names its copies.
        const QString source = name();
        QString base = source;
        const int open = base.lastIndexOf(QLatin1String(" ("));
        if (open > 0 && base.endsWith(QLatin1Char(')'))) {
            bool ok = false;
            base.mid(open + 2, base.size() - open - 3).toInt(&ok);
            if (ok)
                base.truncate(open);
        }
        const auto names =
            Reference<container::XNameAccess>(m_book->m_sheets, UNO_QUERY_THROW)->getElementNames();
        QSet<QString> taken;
        for (sal_Int32 i = 0; i < names.getLength(); ++i)
            taken.insert(qs(names[i]).toCaseFolded());
        int& next = m_book->m_nextCopyNumber[base.toCaseFolded()];
        QString copyName;
        for (int n = std::max(next, 2);; ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            copyName = base.left(31 - suffix.size()) + suffix;
            if (!taken.contains(copyName.toCaseFolded())) {
                next = n + 1;
                break;
            }
        }
        const int at = before->position();
        m_book->m_sheets->copyByName(ou(source), ou(copyName), sal_Int16(at));
        Reference<sheet::XSpreadsheet> made(m_book->m_sheetList->getByIndex(at), UNO_QUERY_THROW);
        CalcWorksheet* copy = m_book->wrap(made, at);
        copy->select();
        return copy;
    });
}

void CalcWorksheet::selectRange(const QString& reference)
{
    const QString call = QStringLiteral("Range(\"%1\").Select").arg(reference);
    m_book->m_app->guard(call, name(), [&] {
        Reference<table::XCellRange> range;
        static const QRegularExpression rowsOnly(QStringLiteral("^\\$?(\\d+):\\$?(\\d+)$"));
        const QRegularExpressionMatch rows = rowsOnly.match(reference.trimmed());
        if (rows.hasMatch()) {
            const int first = rows.captured(1).toInt();
            const int last = rows.captured(2).toInt();
            if (first < 1 || last < first || last > 1048576)
                fail(call, name(), QStringLiteral("not a cell reference"));
            range = m_sheet->getCellRangeByPosition(0, first - 1, m_book->lastColumn(), last - 1);
        } else {
            try {
                range = m_sheet->getCellRangeByName(ou(reference.trimmed()));
            } catch (const uno::RuntimeException&) {
                fail(call, name(), QStringLiteral("not a cell reference"));
            }
        }
        // selecting on a sheet makes it the active one, as a spreadsheet program requires
        if (auto view = m_book->view(); view.is())
            view->setActiveSheet(m_sheet);
        if (auto selector = m_book->selector(); selector.is())
            selector->select(uno::Any(range));
    });
    m_book->m_app->m_active = m_book;
}

Workbook* CalcWorksheet::workbook() const
{
    return m_book;
}

// ---------------------------------------------------------------------------------------------

CalcWorkbook::CalcWorkbook(CalcApplication* app, Reference<lang::XComponent> component,
                           QString path, QString untitled)
    : m_app(app),
      m_component(std::move(component)),
      m_doc(m_component, UNO_QUERY_THROW),
      m_model(m_component, UNO_QUERY_THROW),
      m_path(std::move(path)),
      m_untitled(std::move(untitled))
{
    m_sheets = m_doc->getSheets();
    m_sheetList.set(m_sheets, UNO_QUERY_THROW);
}

sal_Int32 CalcWorkbook::lastColumn() const
{
    if (m_lastColumn < 0) {
        Reference<table::XColumnRowRange> any(m_sheetList->getByIndex(0), UNO_QUERY_THROW);
        m_lastColumn = any->getColumns()->getCount() - 1;
    }
    return m_lastColumn;
}

void CalcWorkbook::resync() const
{
    const int count = m_sheetList->getCount();
    std::vector<CalcWorksheet*> order(size_t(count), nullptr);
    for (const auto& owned : m_owned) {
        try {
            const int at = owned->position();
            if (at >= 0 && at < count && !order[size_t(at)])
                order[size_t(at)] = owned.get();
        } catch (const uno::RuntimeException&) {
            // a sheet the user removed: its wrapper stays, unreachable
        }
    }
    m_order = std::move(order);
}

CalcWorksheet* CalcWorkbook::wrap(const Reference<sheet::XSpreadsheet>& sheet, int index) const
{
    m_owned.push_back(std::make_unique<CalcWorksheet>(const_cast<CalcWorkbook*>(this), sheet));
    CalcWorksheet* made = m_owned.back().get();
    if (index >= 0 && index <= int(m_order.size()))
        m_order.insert(m_order.begin() + index, made);
    return made;
}

CalcWorksheet* CalcWorkbook::at(int index) const
{
    // The order as last seen is checked with one call; only when it is wrong is it read again.
    if (index < 0 || index >= int(m_order.size()) || !m_order[size_t(index)] ||
        m_order[size_t(index)]->position() != index ||
        int(m_order.size()) != m_sheetList->getCount()) {
        resync();
        if (index < 0 || index >= int(m_order.size()))
            return nullptr;
        if (!m_order[size_t(index)]) {
            Reference<sheet::XSpreadsheet> sheet(m_sheetList->getByIndex(index), UNO_QUERY_THROW);
            m_owned.push_back(
                std::make_unique<CalcWorksheet>(const_cast<CalcWorkbook*>(this), sheet));
            m_order[size_t(index)] = m_owned.back().get();
        }
    }
    return m_order[size_t(index)];
}

int CalcWorkbook::sheetCount() const
{
    return m_app->guard(QStringLiteral("Sheets.Count"), label(),
                        [&] { return int(m_sheetList->getCount()); });
}

Worksheet* CalcWorkbook::sheet(int position) const
{
    const QString call = QStringLiteral("Sheets(%1)").arg(position);
    return m_app->guard(call, label(), [&]() -> Worksheet* {
        CalcWorksheet* found = at(position - 1);
        if (!found)
            fail(call, label(), QStringLiteral("there is no sheet at that position"));
        return found;
    });
}

Worksheet* CalcWorkbook::sheet(const QString& name) const
{
    const QString call = QStringLiteral("Sheets(\"%1\")").arg(name);
    return m_app->guard(call, label(), [&]() -> Worksheet* {
        const auto names =
            Reference<container::XNameAccess>(m_sheets, UNO_QUERY_THROW)->getElementNames();
        for (sal_Int32 i = 0; i < names.getLength(); ++i)
            if (qs(names[i]).compare(name, Qt::CaseInsensitive) == 0)
                return at(i);
        fail(call, label(), QStringLiteral("there is no sheet of that name"));
    });
}

Reference<sheet::XSpreadsheetView> CalcWorkbook::view() const
{
    return Reference<sheet::XSpreadsheetView>(m_model->getCurrentController(), UNO_QUERY);
}

Reference<view::XSelectionSupplier> CalcWorkbook::selector() const
{
    return Reference<view::XSelectionSupplier>(m_model->getCurrentController(), UNO_QUERY);
}

Worksheet* CalcWorkbook::activeSheet() const
{
    return m_app->guard(QStringLiteral("ActiveSheet"), label(), [&]() -> Worksheet* {
        auto view = this->view();
        if (!view.is())
            return at(0);
        Reference<sheet::XCellRangeAddressable> active(view->getActiveSheet(), UNO_QUERY_THROW);
        return at(active->getRangeAddress().Sheet);
    });
}

sal_Int32 CalcWorkbook::formatKey(const QString& format)
{
    auto found = m_formatKeys.constFind(format);
    if (found != m_formatKeys.constEnd())
        return *found;
    Reference<util::XNumberFormats> formats =
        Reference<util::XNumberFormatsSupplier>(m_doc, UNO_QUERY_THROW)->getNumberFormats();
    // The document's own language: the format carries no language tag, as the engine's do not.
    const lang::Locale documentLanguage;
    sal_Int32 key = formats->queryKey(ou(format), documentLanguage, false);
    if (key < 0)
        key = formats->addNew(ou(format), documentLanguage);
    m_formatKeys.insert(format, key);
    return key;
}

void CalcWorkbook::storeTo(const QString& call, const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    // Calc writes a file beside the target that is then renamed over it: a save that fails part
    // way leaves the old file as it was.
    QTemporaryFile temp(QFileInfo(full).absolutePath() + QStringLiteral("/.sheetwise-XXXXXX.tmp"));
    if (!temp.open())
        fail(call, path,
             QStringLiteral("the folder cannot be written: %1").arg(temp.errorString()));
    temp.close();
    m_app->guard(call, path, [&] {
        Reference<frame::XStorable> storable(m_doc, UNO_QUERY_THROW);
        uno::Sequence<beans::PropertyValue> args(2);
        args.getArray()[0] =
            property("FilterName", uno::Any(rtl::OUString::createFromAscii(kSaveFilter)));
        args.getArray()[1] = property("Overwrite", uno::Any(true));
        storable->storeToURL(fileUrl(temp.fileName()), args);
    });
    const QFileDevice::Permissions mode = QFileInfo::exists(full)
                                              ? QFile::permissions(full)
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(temp.fileName(), mode);
    if (::rename(QFile::encodeName(temp.fileName()).constData(),
                 QFile::encodeName(full).constData()) != 0)
        fail(call, path, QString::fromLocal8Bit(strerror(errno)));
    temp.setAutoRemove(false);
    m_path = full;
}

void CalcWorkbook::save()
{
    if (m_path.isEmpty())
        fail(QStringLiteral("Workbook.Save"), label(),
             QStringLiteral("the workbook has no file yet; use SaveAs"));
    storeTo(QStringLiteral("Workbook.Save"), m_path);
}

void CalcWorkbook::saveAs(const QString& path)
{
    storeTo(QStringLiteral("Workbook.SaveAs"), path);
}

// ---------------------------------------------------------------------------------------------

void CalcApplication::connect()
{
    if (!m_process.start())
        throw AutomationError(m_process.errorString().toStdString());
    Reference<bridge::XUnoUrlResolver> resolver;
    try {
        resolver = bridge::UnoUrlResolver::create(localContext());
    } catch (const uno::Exception& e) {
        throw AutomationError(QStringLiteral("LibreOffice's UNO runtime could not be started: %1.")
                                  .arg(qs(e.Message))
                                  .toStdString());
    }
    QElapsedTimer clock;
    clock.start();
    const rtl::OUString url = ou(m_process.connectUrl());
    while (!m_context.is()) {
        try {
            m_context.set(resolver->resolve(url), UNO_QUERY_THROW);
        } catch (const uno::Exception&) {
            // not listening yet
        }
        if (m_context.is())
            break;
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
        m_desktop = frame::Desktop::create(m_context);
    } catch (const uno::Exception& e) {
        m_process.stop(0);
        throw AutomationError(QStringLiteral("LibreOffice answered but gave no desktop: %1.")
                                  .arg(qs(e.Message))
                                  .toStdString());
    }
}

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

void CalcApplication::setVisible(bool visible)
{
    m_visible = visible;
    for (const auto& book : m_workbooks)
        showFrame(book.get());
}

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
    Reference<lang::XComponent> component = guard(call, label, [&] {
        uno::Sequence<beans::PropertyValue> args(3);
        args.getArray()[0] = property("Hidden", uno::Any(m_options.headless || !m_visible));
        args.getArray()[1] = property("MacroExecutionMode", uno::Any(sal_Int16(0)));  // never
        args.getArray()[2] = property("UpdateDocMode", uno::Any(sal_Int16(0)));  // no link updates
        return m_desktop->loadComponentFromURL(url, rtl::OUString("_blank"), 0, args);
    });
    if (!component.is())
        fail(call, label, QStringLiteral("LibreOffice Calc cannot open it"));
    if (!Reference<sheet::XSpreadsheetDocument>(component, UNO_QUERY).is()) {
        Reference<util::XCloseable>(component, UNO_QUERY_THROW)->close(true);
        fail(call, label, QStringLiteral("not a workbook"));
    }
    m_workbooks.push_back(std::make_unique<CalcWorkbook>(
        this, component, path, QStringLiteral("Book%1").arg(++m_untitledCount)));
    m_active = m_workbooks.back().get();
    showFrame(m_active);
    return m_active;
}

Workbook* CalcApplication::openWorkbook(const QString& path)
{
    const QString full = findNoCase(QFileInfo(path).absoluteFilePath());
    for (const auto& book : m_workbooks)
        if (book->fullName() == full) {
            m_active = book.get();
            return book.get();
        }
    if (!QFileInfo(full).isFile())
        fail(QStringLiteral("Workbooks.Open"), path, QStringLiteral("no such file"));
    return load(QStringLiteral("Workbooks.Open"), path, fileUrl(full), full);
}

Workbook* CalcApplication::addWorkbook()
{
    return load(QStringLiteral("Workbooks.Add"), QStringLiteral("new workbook"),
                rtl::OUString("private:factory/scalc"), QString());
}

Workbook* CalcApplication::workbook(int index) const
{
    if (index < 1 || index > int(m_workbooks.size()))
        fail(QStringLiteral("Workbooks(%1)").arg(index), QStringLiteral("workbooks"),
             QStringLiteral("there is no workbook at that position"));
    return m_workbooks[size_t(index - 1)].get();
}

table::CellRangeAddress CalcApplication::selection(const QString& call) const
{
    CalcWorkbook* book = requireActive(call);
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
    static const QRegularExpression rowsOnly(QStringLiteral("^\\$?\\d+:\\$?\\d+$"));
    Worksheet* sheet = activeSheet();
    if (!rowsOnly.match(rows.trimmed()).hasMatch())
        fail(QStringLiteral("Rows(\"%1\").Select").arg(rows), sheet->name(),
             QStringLiteral("not a row reference"));
    sheet->selectRange(rows);
}

void CalcApplication::insertSelection(int shift)
{
    Q_UNUSED(shift);  // rows always move down: whole rows are inserted for the selected rows
    const table::CellRangeAddress sel = selection(QStringLiteral("Selection.Insert"));
    auto* sheet = static_cast<CalcWorksheet*>(activeSheet());
    guard(QStringLiteral("Selection.Insert"), sheet->name(), [&] {
        const table::CellRangeAddress rows(sel.Sheet, 0, sel.StartRow, m_active->lastColumn(),
                                           sel.EndRow);
        Reference<sheet::XCellRangeMovement>(sheet->m_sheet, UNO_QUERY_THROW)
            ->insertCells(rows, sheet::CellInsertMode_ROWS);
    });
}

void CalcApplication::copySelection()
{
    CalcWorkbook* book = requireActive(QStringLiteral("Selection.Copy"));
    m_clip = {book, selection(QStringLiteral("Selection.Copy"))};
}

void CalcApplication::pasteToActiveSheet()
{
    CalcWorkbook* book = requireActive(QStringLiteral("ActiveSheet.Paste"));
    auto* sheet = static_cast<CalcWorksheet*>(book->activeSheet());
    if (!m_clip.book)
        fail(QStringLiteral("ActiveSheet.Paste"), sheet->name(),
             QStringLiteral("nothing has been copied"));
    if (m_clip.book != book)
        fail(QStringLiteral("ActiveSheet.Paste"), sheet->name(),
             QStringLiteral("pasting from another workbook is not supported"));
    const table::CellRangeAddress at = selection(QStringLiteral("ActiveSheet.Paste"));
    guard(QStringLiteral("ActiveSheet.Paste"), sheet->name(), [&] {
        const table::CellAddress to(at.Sheet, at.StartColumn, at.StartRow);
        Reference<sheet::XCellRangeMovement>(sheet->m_sheet, UNO_QUERY_THROW)
            ->copyRange(to, m_clip.range);
        // the pasted block is what is selected afterwards
        const sal_Int32 width = m_clip.range.EndColumn - m_clip.range.StartColumn;
        const sal_Int32 height = m_clip.range.EndRow - m_clip.range.StartRow;
        if (auto selector = book->selector(); selector.is())
            selector->select(uno::Any(sheet->m_sheet->getCellRangeByPosition(
                at.StartColumn, at.StartRow, std::min(at.StartColumn + width, book->lastColumn()),
                std::min<sal_Int32>(at.StartRow + height, 1048575))));
    });
}

void CalcApplication::quit()
{
    m_clip = {};
    m_active = nullptr;
    for (const auto& book : m_workbooks) {
        try {
            Reference<util::XCloseable>(book->m_component, UNO_QUERY_THROW)->close(true);
        } catch (const uno::Exception&) {
            // the document or the connection is gone already; the process end below settles it
        }
    }
    m_workbooks.clear();
    m_visible = false;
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
    m_process.stop(10000);
}

}  // namespace

}  // namespace sw::xl::calc

extern "C" __attribute__((visibility("default"))) sw::xl::Application* sw_calc_create_application(
    const sw::xl::CalcStartOptions& options)
{
    auto app = std::make_unique<sw::xl::calc::CalcApplication>(options);
    app->connect();
    return app.release();
}
