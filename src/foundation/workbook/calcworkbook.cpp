// SPDX-License-Identifier: MIT
// Calc's worksheets and workbooks behind the automation calls.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XActionLockable.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/CellInsertMode.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <cstdio>
#include <cstring>
#include <map>

#include "formula/sheetgeometry.h"
#include "workbook/calcplugin_p.h"
#include "workbook/copyname_p.h"

namespace sw::xl::calc {

namespace {

constexpr const char* kSaveFilter = "Calc MS Excel 2007 XML";

// Every locale's block of formats starts with its General format.
bool isGeneral(sal_Int32 key)
{
    return key % 10000 == 0;
}

}  // namespace

QString CalcWorksheet::name() const
{
    return m_book->m_app->guard(QStringLiteral("Worksheet.Name"), m_book->label(), [&] {
        m_name = qs(m_named->getName());
        return m_name;
    });
}

void CalcWorksheet::setName(const QString& name)
{
    m_book->m_app->guard(QStringLiteral("Worksheet.Name"), this->name(), [&] {
        m_named->setName(ou(name));
        m_name = name;
    });
}

bool CalcWorksheet::visible() const
{
    return m_book->m_app->guard(QStringLiteral("Worksheet.Visible"), label(), [&] {
        bool shown = true;
        Reference<beans::XPropertySet>(m_sheet, UNO_QUERY_THROW)
            ->getPropertyValue(rtl::OUString("IsVisible")) >>= shown;
        return shown;
    });
}

void CalcWorksheet::setVisible(bool visible)
{
    m_book->m_app->guard(QStringLiteral("Worksheet.Visible"), label(), [&] {
        if (!visible) {
            int shown = 0;
            for (int i = 0; i < m_book->sheetCount(); ++i)
                shown += m_book->at(i)->visible() ? 1 : 0;
            if (shown <= 1 && this->visible())
                fail(QStringLiteral("Worksheet.Visible"), label(),
                     QStringLiteral("the last visible sheet cannot be hidden"));
        }
        Reference<beans::XPropertySet>(m_sheet, UNO_QUERY_THROW)
            ->setPropertyValue(rtl::OUString("IsVisible"), uno::Any(visible));
    });
}

void CalcWorksheet::select()
{
    m_book->m_pendingActive = this;
    m_book->m_app->m_active = m_book;
    m_book->showView();
}

void CalcWorksheet::checkCell(const QString& call, int row, int column) const
{
    if (row < 1 || column < 1 || row > sw::formula::kMaxRow || column > m_book->lastColumn() + 1)
        fail(call, label(), QStringLiteral("no such cell"));
}

Reference<table::XCell> CalcWorksheet::cellAt(const QString& call, int row, int column) const
{
    checkCell(call, row, column);
    return m_sheet->getCellByPosition(column - 1, row - 1);
}

QString CalcWorksheet::cell(int row, int column) const
{
    m_book->release();
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    return m_book->m_app->guard(call, m_book->label(), [&] {
        return qs(Reference<text::XText>(cellAt(call, row, column), UNO_QUERY_THROW)->getString());
    });
}

std::vector<std::pair<int, int>> CalcWorksheet::usedCells(int rows, int columns) const
{
    if (rows < 1 || columns < 1)
        return {};
    m_book->release();
    const QString call = QStringLiteral("Cells");
    return m_book->m_app->guard(call, m_book->label(), [&] {
        std::vector<std::pair<int, int>> cells;
        const sal_Int32 lastColumn = std::min<sal_Int32>(columns, m_book->lastColumn() + 1) - 1;
        const sal_Int32 lastRow = std::min(rows, sw::formula::kMaxRow) - 1;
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

void CalcWorksheet::hold(int row, int column, HeldCell cell, const QString& formatIfGeneral)
{
    m_book->holdCalc();
    if (!m_held.holdWrite(row, column, cell, formatIfGeneral)) {
        m_book->send(this);
        // nothing is held now, and an empty batch takes any write
        (void)m_held.holdWrite(row, column, std::move(cell), formatIfGeneral);
    }
    if (m_held.size() >= kBlockCells)
        m_book->send(this);
}

void CalcWorksheet::setCell(int row, int column, const QString& text)
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    m_book->m_app->guard(call, m_book->label(), [&] { checkCell(call, row, column); });
    // An empty text clears the cell; any other is stored as it is, never read as a number or
    // formula (calcbatch's blocks send it as text).
    HeldCell cell;
    cell.kind = text.isEmpty() ? HeldCell::Kind::Clear : HeldCell::Kind::Text;
    cell.text = text;
    hold(row - 1, column - 1, std::move(cell));
}

bool CalcWorkbook::date1904() const
{
    if (m_date1904 < 0)
        m_date1904 = m_app->guard(QStringLiteral("Workbook.Date1904"), label(), [&] {
            // Calc counts a document's day numbers from its null date: 1904-01-01 for a workbook
            // of the 1904 date system.
            Reference<beans::XPropertySet> props(m_doc, UNO_QUERY_THROW);
            util::Date origin;
            props->getPropertyValue(rtl::OUString("NullDate")) >>= origin;
            return origin.Year == 1904 && origin.Month == 1 && origin.Day == 1 ? 1 : 0;
        });
    return m_date1904 == 1;
}

void CalcWorksheet::setNumber(int row, int column, double value, const QString& formatIfGeneral)
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    // as the engine: no reader could open a workbook that stores one
    if (!std::isfinite(value))
        fail(
            call, m_book->label(),
            QStringLiteral("the cell cannot take %1: a cell holds finite numbers only").arg(value));
    m_book->m_app->guard(call, m_book->label(), [&] { checkCell(call, row, column); });
    HeldCell cell;
    cell.kind = HeldCell::Kind::Number;
    cell.number = value;
    hold(row - 1, column - 1, std::move(cell), formatIfGeneral);
}

Worksheet* CalcWorksheet::copy(Worksheet* target)
{
    auto* before = dynamic_cast<CalcWorksheet*>(target);
    if (!before || before->m_book != m_book)
        fail(QStringLiteral("Worksheet.Copy"), label(),
             QStringLiteral("the sheet to insert before is not in the same workbook"));
    m_book->send(this);  // the copy takes what was written
    return m_book->m_app->guard(QStringLiteral("Worksheet.Copy"), label(), [&]() -> Worksheet* {
        const QString source = name();
        const auto names =
            Reference<container::XNameAccess>(m_book->m_sheets, UNO_QUERY_THROW)->getElementNames();
        QSet<QString> taken;
        for (sal_Int32 i = 0; i < names.getLength(); ++i)
            taken.insert(qs(names[i]).toCaseFolded());
        const QString copyName = sheetCopyName(
            source, m_book->m_nextCopyNumber,
            [&](const QString& candidate) { return taken.contains(candidate.toCaseFolded()); });
        const int at = before->position();
        m_book->m_sheets->copyByName(ou(source), ou(copyName), sal_Int16(at));
        Reference<sheet::XSpreadsheet> made(m_book->m_sheetList->getByIndex(at), UNO_QUERY_THROW);
        CalcWorksheet* copy = m_book->wrap(made, at);
        copy->select();
        return copy;
    });
}

namespace {

// "C", "AB": the column's number from 1; 0 for what is no column.
int columnNumber(const QString& letters)
{
    int number = 0;
    for (QChar letter : letters)
        number = number * 26 + (letter.toUpper().unicode() - 'A' + 1);
    return number;
}

}  // namespace

void CalcWorksheet::selectRange(const QString& reference)
{
    const QString call = QStringLiteral("Range(\"%1\").Select").arg(reference);
    // References of rows and cells are read here, so that a selection costs no call to Calc
    // until something reads it; any other reference Calc reads at once.
    table::CellRangeAddress range = m_book->m_app->guard(call, label(), [&] {
        static const QRegularExpression rowsOnly(QStringLiteral("^\\$?(\\d+):\\$?(\\d+)$"));
        static const QRegularExpression cells(QStringLiteral(
            "^\\$?([A-Za-z]{1,3})\\$?(\\d{1,7})(?::\\$?([A-Za-z]{1,3})\\$?(\\d{1,7}))?$"));
        const QString text = reference.trimmed();
        const QRegularExpressionMatch rows = rowsOnly.match(text);
        if (rows.hasMatch()) {
            const int first = rows.captured(1).toInt();
            const int last = rows.captured(2).toInt();
            if (first < 1 || last < first || last > sw::formula::kMaxRow)
                fail(call, label(), QStringLiteral("not a cell reference"));
            return table::CellRangeAddress(0, 0, first - 1, m_book->lastColumn(), last - 1);
        }
        const QRegularExpressionMatch area = cells.match(text);
        if (area.hasMatch()) {
            int firstColumn = columnNumber(area.captured(1));
            int firstRow = area.captured(2).toInt();
            int lastColumn = area.hasCaptured(3) ? columnNumber(area.captured(3)) : firstColumn;
            int lastRow = area.hasCaptured(4) ? area.captured(4).toInt() : firstRow;
            if (firstColumn > lastColumn)
                std::swap(firstColumn, lastColumn);
            if (firstRow > lastRow)
                std::swap(firstRow, lastRow);
            if (firstRow < 1 || lastRow > sw::formula::kMaxRow ||
                lastColumn > m_book->lastColumn() + 1)
                fail(call, label(), QStringLiteral("not a cell reference"));
            return table::CellRangeAddress(0, firstColumn - 1, firstRow - 1, lastColumn - 1,
                                           lastRow - 1);
        }
        Reference<table::XCellRange> named;
        try {
            named = m_sheet->getCellRangeByName(ou(text));
        } catch (const uno::RuntimeException&) {
            fail(call, label(), QStringLiteral("not a cell reference"));
        }
        return Reference<sheet::XCellRangeAddressable>(named, UNO_QUERY_THROW)->getRangeAddress();
    });
    // selecting on a sheet makes it the active one, as a spreadsheet program requires
    m_pendingSelection = range;
    m_book->m_pendingActive = this;
    m_book->m_app->m_active = m_book;
    m_book->showView();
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
    return m_app->guard(QStringLiteral("ActiveSheet"), label(),
                        [&]() -> Worksheet* { return currentSheet(); });
}

CalcWorksheet* CalcWorkbook::currentSheet() const
{
    if (m_pendingActive)
        return m_pendingActive;
    auto view = this->view();
    if (!view.is())
        return at(0);
    Reference<sheet::XCellRangeAddressable> active(view->getActiveSheet(), UNO_QUERY_THROW);
    return at(active->getRangeAddress().Sheet);
}

std::pair<CalcWorksheet*, table::CellRangeAddress> CalcWorkbook::currentSelection(
    const QString& call)
{
    if (m_pendingActive && m_pendingActive->m_pendingSelection)
        return {m_pendingActive, *m_pendingActive->m_pendingSelection};
    const table::CellRangeAddress picked = m_app->selection(call);
    CalcWorksheet* sheet = m_app->guard(call, label(), [&] { return at(picked.Sheet); });
    if (!sheet)
        fail(call, label(), QStringLiteral("no cells are selected"));
    return {sheet, picked};
}

void CalcWorkbook::holdCalc()
{
    if (m_calcHeld)
        return;
    m_app->guard(QStringLiteral("Cells"), label(), [&] {
        m_model->lockControllers();
        m_calcHeld = true;
        if (Reference<document::XActionLockable> lockable{m_doc, UNO_QUERY}; lockable.is())
            lockable->addActionLock();
        Reference<sheet::XCalculatable> calc(m_doc, UNO_QUERY_THROW);
        m_autoCalculation = calc->isAutomaticCalculationEnabled();
        calc->enableAutomaticCalculation(false);
    });
}

void CalcWorkbook::send(CalcWorksheet* sheet)
{
    if (sheet->m_held.empty())
        return;
    // What failed to go in is not sent again with the next block.
    const auto clearAfter = qScopeGuard([sheet] { sheet->m_held.clear(); });
    const std::vector<BatchStep> steps = sheet->m_held.plan();
    m_app->guard(QStringLiteral("Cells"), sheet->label(), [&] {
        auto formatOf = [&](sal_Int32 column, sal_Int32 first, sal_Int32 last) {
            return Reference<beans::XPropertySet>(
                sheet->m_sheet->getCellRangeByPosition(column, first, column, last),
                UNO_QUERY_THROW);
        };
        auto keyOf = [&](sal_Int32 column, sal_Int32 row) {
            sal_Int32 key = 0;
            formatOf(column, row, row)->getPropertyValue(rtl::OUString("NumberFormat")) >>= key;
            return key;
        };
        // the formats of the row the inserted rows took theirs from, read once per column
        std::map<int, sal_Int32> baseKeys;
        auto baseKey = [&](const BatchStep& step) {
            auto known = baseKeys.find(step.column);
            if (known == baseKeys.end())
                known = baseKeys
                            .emplace(step.column,
                                     step.baseRow < 0 ? 0 : keyOf(step.column, step.baseRow))
                            .first;
            return known->second;
        };
        auto setKey = [&](sal_Int32 column, sal_Int32 first, sal_Int32 last, sal_Int32 key) {
            formatOf(column, first, last)
                ->setPropertyValue(rtl::OUString("NumberFormat"), uno::Any(key));
        };
        for (const BatchStep& step : steps) {
            switch (step.kind) {
            case BatchStep::Kind::Cells: {
                std::vector<sal_Int32> kept;
                for (const auto& [row, column] : step.keepFormat)
                    kept.push_back(keyOf(column, row));
                uno::Sequence<uno::Sequence<uno::Any>> data(step.rows);
                size_t k = 0;
                for (int r = 0; r < step.rows; ++r) {
                    uno::Sequence<uno::Any> row(step.columns);
                    uno::Any* values = row.getArray();
                    for (int c = 0; c < step.columns; ++c) {
                        const HeldCell& cell = *step.cells[k++];
                        if (cell.kind == HeldCell::Kind::Number)
                            values[c] <<= cell.number;
                        else
                            values[c] <<= ou(cell.text);  // empty: the cell is cleared
                    }
                    data.getArray()[r] = std::move(row);
                }
                Reference<sheet::XCellRangeData>(
                    sheet->m_sheet->getCellRangeByPosition(step.column, step.row,
                                                           step.column + step.columns - 1,
                                                           step.row + step.rows - 1),
                    UNO_QUERY_THROW)
                    ->setDataArray(data);
                for (size_t i = 0; i < kept.size(); ++i)
                    setKey(step.keepFormat[i].second, step.keepFormat[i].first,
                           step.keepFormat[i].first, kept[i]);
                break;
            }
            case BatchStep::Kind::BaseFormat:
                setKey(step.column, step.row, step.row + step.rows - 1, baseKey(step));
                break;
            case BatchStep::Kind::InsertRows: {
                const table::CellRangeAddress rows(sal_Int16(sheet->position()), 0, step.row,
                                                   lastColumn(), step.row + step.rows - 1);
                Reference<sheet::XCellRangeMovement>(sheet->m_sheet, UNO_QUERY_THROW)
                    ->insertCells(rows, sheet::CellInsertMode_ROWS);
                break;
            }
            case BatchStep::Kind::FormatCell:
                if (isGeneral(keyOf(step.column, step.row)))
                    setKey(step.column, step.row, step.row, formatKey(step.format));
                break;
            case BatchStep::Kind::FormatRange:
                if (isGeneral(baseKey(step)))
                    setKey(step.column, step.row, step.row + step.rows - 1, formatKey(step.format));
                break;
            }
        }
    });
}

void CalcWorkbook::sendAll()
{
    for (const auto& sheet : m_owned)
        send(sheet.get());
}

void CalcWorkbook::release()
{
    sendAll();
    if (!m_calcHeld)
        return;
    m_calcHeld = false;
    m_app->guard(QStringLiteral("Calculate"), label(), [&] {
        Reference<sheet::XCalculatable> calc(m_doc, UNO_QUERY_THROW);
        calc->enableAutomaticCalculation(m_autoCalculation);
        calc->calculateAll();
        if (Reference<document::XActionLockable> lockable{m_doc, UNO_QUERY}; lockable.is())
            lockable->removeActionLock();
        m_model->unlockControllers();
    });
}

void CalcWorkbook::showView()
{
    // While work is held (a report being filled), the view waits for the next read or the
    // save; otherwise the user sees the sheet and the selection at once, and a later click of
    // theirs is what a read of the selection finds.
    if (!m_calcHeld)
        pushView();
}

void CalcWorkbook::pushView()
{
    CalcWorksheet* active = m_pendingActive;
    if (!active)
        return;  // a held selection always comes with the sheet to make active
    m_pendingActive = nullptr;
    m_app->guard(QStringLiteral("Select"), active->label(), [&] {
        auto view = this->view();
        auto selector = this->selector();
        for (const auto& sheet : m_owned) {
            if (!sheet->m_pendingSelection)
                continue;
            const table::CellRangeAddress r = *sheet->m_pendingSelection;
            sheet->m_pendingSelection.reset();
            if (!view.is() || !selector.is())
                continue;
            // each sheet keeps its own selection: it is made on the sheet while it is active
            view->setActiveSheet(sheet->m_sheet);
            selector->select(uno::Any(sheet->m_sheet->getCellRangeByPosition(
                r.StartColumn, r.StartRow, r.EndColumn, r.EndRow)));
        }
        if (view.is())
            view->setActiveSheet(active->m_sheet);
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
    release();
    pushView();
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
}  // namespace sw::xl::calc
