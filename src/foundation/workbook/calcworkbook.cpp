// SPDX-License-Identifier: MIT
// Calc's worksheets and workbooks behind the automation calls.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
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

#include "formula/sheetgeometry.h"
#include "workbook/calcplugin_p.h"
#include "workbook/copyname_p.h"

namespace sw::xl::calc {

namespace {

constexpr const char* kSaveFilter = "Calc MS Excel 2007 XML";

}  // namespace

// The name is read through the sheet's XNamed interface; a failure is reported under the
// workbook's label, since the sheet's own name is the thing that could not be read.
QString CalcWorksheet::name() const
{
    return m_book->m_app->guard(QStringLiteral("Worksheet.Name"), m_book->label(),
                                [&] { return qs(m_named->getName()); });
}

// this->name() is evaluated before the rename runs, so a failed rename is reported under the
// sheet's old name.
void CalcWorksheet::setName(const QString& name)
{
    m_book->m_app->guard(QStringLiteral("Worksheet.Name"), this->name(),
                         [&] { m_named->setName(ou(name)); });
}

bool CalcWorksheet::visible() const
{
    return m_book->m_app->guard(QStringLiteral("Worksheet.Visible"), name(), [&] {
        // Starts as true, so a property that does not come back as a bool counts the sheet as
        // shown.
        bool shown = true;
        Reference<beans::XPropertySet>(m_sheet, UNO_QUERY_THROW)
            ->getPropertyValue(rtl::OUString("IsVisible")) >>= shown;
        return shown;
    });
}

void CalcWorksheet::setVisible(bool visible)
{
    m_book->m_app->guard(QStringLiteral("Worksheet.Visible"), name(), [&] {
        // Only hiding is checked; showing a sheet is always passed on to Calc.
        if (!visible) {
            // Every sheet is asked for its own IsVisible, one call each. With three sheets of
            // which two are hidden, hiding the third fails here. Hiding one of the two hidden
            // sheets passes, because that sheet's own visible() is false.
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
        // Without a controller (no view) nothing is activated in Calc, and only the application's
        // active workbook changes below.
        if (auto view = m_book->view(); view.is())
            view->setActiveSheet(m_sheet);
    });
    m_book->m_app->m_active = m_book;
}

// Takes 1-based row and column and returns Calc's 0-based cell, so Cells(1, 1) becomes position
// (0, 0). Columns are bounded by the first sheet's column count from lastColumn(), and rows by
// kMaxRow. Anything outside, including zero or negative values, fails under `call`.
Reference<table::XCell> CalcWorksheet::cellAt(const QString& call, int row, int column) const
{
    if (row < 1 || column < 1 || row > sw::formula::kMaxRow || column > m_book->lastColumn() + 1)
        fail(call, name(), QStringLiteral("no such cell"));
    return m_sheet->getCellByPosition(column - 1, row - 1);
}

QString CalcWorksheet::cell(int row, int column) const
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    return m_book->m_app->guard(call, m_book->label(), [&] {
        // XText returns the cell's text rather than its numeric value.
        return qs(Reference<text::XText>(cellAt(call, row, column), UNO_QUERY_THROW)->getString());
    });
}

// Lists the 1-based (row, column) of each cell holding a value, date, text or formula inside the
// area from A1 spanning `rows` by `columns`. Cells that carry only formatting are not listed. A
// zero or negative size returns an empty list without calling Calc.
std::vector<std::pair<int, int>> CalcWorksheet::usedCells(int rows, int columns) const
{
    if (rows < 1 || columns < 1)
        return {};
    const QString call = QStringLiteral("Cells");
    return m_book->m_app->guard(call, m_book->label(), [&] {
        std::vector<std::pair<int, int>> cells;
        // The area is clipped to the sheet; both bounds become 0-based last indices, so columns =
        // 5 gives lastColumn 4.
        const sal_Int32 lastColumn = std::min<sal_Int32>(columns, m_book->lastColumn() + 1) - 1;
        const sal_Int32 lastRow = std::min(rows, sw::formula::kMaxRow) - 1;
        Reference<sheet::XCellRangesQuery> area(
            m_sheet->getCellRangeByPosition(0, 0, lastColumn, lastRow), UNO_QUERY_THROW);
        const auto ranges =
            area->queryContentCells(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                    sheet::CellFlags::STRING | sheet::CellFlags::FORMULA)
                ->getRangeAddresses();
        // Calc answers with blocks of cells; each block is expanded into one pair per cell, so a
        // filled 100 by 10 block yields 1000 pairs.
        for (sal_Int32 k = 0; k < ranges.getLength(); ++k) {
            const table::CellRangeAddress& r = ranges[k];
            for (sal_Int32 y = r.StartRow; y <= r.EndRow; ++y)
                for (sal_Int32 x = r.StartColumn; x <= r.EndColumn; ++x)
                    cells.emplace_back(int(y) + 1, int(x) + 1);
        }
        // Pairs compare by row first, so the list comes out row by row. Content in B1 and A3 gives
        // (1, 2) then (3, 1), whatever order Calc returned the blocks in.
        std::sort(cells.begin(), cells.end());
        return cells;
    });
}

void CalcWorksheet::setCell(int row, int column, const QString& text)
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    m_book->m_app->guard(call, m_book->label(), [&] {
        // cellAt runs first, so an empty text still fails for a cell outside the sheet.
        Reference<table::XCell> target = cellAt(call, row, column);
        // Empty text clears this one cell's values, dates, texts and formulas. Attribute flags are
        // not in the mask, so the cell's formatting stays.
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

bool CalcWorkbook::date1904() const
{
    // A value of -1 means not read yet. The answer is then cached as 0 or 1, so the document is
    // asked only once.
    if (m_date1904 < 0)
        m_date1904 = m_app->guard(QStringLiteral("Workbook.Date1904"), label(), [&] {
            // Calc counts a document's day numbers from its null date: 1904-01-01 for a workbook
            // of the 1904 date system.
            Reference<beans::XPropertySet> props(m_doc, UNO_QUERY_THROW);
            util::Date origin;
            props->getPropertyValue(rtl::OUString("NullDate")) >>= origin;
            // Only an exact 1904-01-01 counts. Any other null date, or a property that does not
            // come back as a Date, gives the 1900 system.
            return origin.Year == 1904 && origin.Month == 1 && origin.Day == 1 ? 1 : 0;
        });
    return m_date1904 == 1;
}

void CalcWorksheet::setNumber(int row, int column, double value, const QString& formatIfGeneral)
{
    const QString call = QStringLiteral("Cells(%1, %2)").arg(row).arg(column);
    m_book->m_app->guard(call, m_book->label(), [&] {
        Reference<table::XCell> target = cellAt(call, row, column);
        // The value is stored first; the format is then changed only when the cell still has a
        // General format, so a cell already formatted as a date or currency keeps that format.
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
    // The sheet to insert before must be a Calc sheet of this same workbook. The check happens
    // before the guarded call.
    auto* before = dynamic_cast<CalcWorksheet*>(target);
    if (!before || before->m_book != m_book)
        fail(QStringLiteral("Worksheet.Copy"), name(),
             QStringLiteral("the sheet to insert before is not in the same workbook"));
    return m_book->m_app->guard(QStringLiteral("Worksheet.Copy"), name(), [&]() -> Worksheet* {
        const QString source = name();
        const auto names =
            Reference<container::XNameAccess>(m_book->m_sheets, UNO_QUERY_THROW)->getElementNames();
        // Names are compared case-folded, so "Sheet1 (2)" and "SHEET1 (2)" count as the same taken
        // name when a free copy name is chosen.
        QSet<QString> taken;
        for (sal_Int32 i = 0; i < names.getLength(); ++i)
            taken.insert(qs(names[i]).toCaseFolded());
        const QString copyName = sheetCopyName(
            source, m_book->m_nextCopyNumber,
            [&](const QString& candidate) { return taken.contains(candidate.toCaseFolded()); });
        const int at = before->position();
        // The copy goes in at `before`'s index, which moves `before` one place right. The new
        // sheet is then read back at that same index and put into the order cache there by wrap.
        m_book->m_sheets->copyByName(ou(source), ou(copyName), sal_Int16(at));
        Reference<sheet::XSpreadsheet> made(m_book->m_sheetList->getByIndex(at), UNO_QUERY_THROW);
        CalcWorksheet* copy = m_book->wrap(made, at);
        // Selecting the copy makes it the active sheet and its workbook the active one.
        copy->select();
        return copy;
    });
}

void CalcWorksheet::selectRange(const QString& reference)
{
    const QString call = QStringLiteral("Range(\"%1\").Select").arg(reference);
    m_book->m_app->guard(call, name(), [&] {
        Reference<table::XCellRange> range;
        // Whole rows such as "3:5" or "$3:$5" are handled here and span every column from A to
        // lastColumn(). Every other reference goes to Calc's own name parser.
        static const QRegularExpression rowsOnly(QStringLiteral("^\\$?(\\d+):\\$?(\\d+)$"));
        const QRegularExpressionMatch rows = rowsOnly.match(reference.trimmed());
        if (rows.hasMatch()) {
            // toInt gives 0 for digits too large for an int, so "99999999999:1" fails the first >=
            // 1 test below.
            const int first = rows.captured(1).toInt();
            const int last = rows.captured(2).toInt();
            if (first < 1 || last < first || last > sw::formula::kMaxRow)
                fail(call, name(), QStringLiteral("not a cell reference"));
            // "2:4" becomes rows 1 to 3 (0-based) across columns 0 to lastColumn().
            range = m_sheet->getCellRangeByPosition(0, first - 1, m_book->lastColumn(), last - 1);
        } else {
            try {
                // Calc rejects a text it cannot read as a range with a RuntimeException; that is
                // turned into the same "not a cell reference" failure as a bad row range.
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
    // The sheet container is held twice: by name in m_sheets and by index in m_sheetList. The
    // UNO_QUERY_THROW casts in the initializer list make the constructor throw for a component
    // that is not a spreadsheet document.
    m_sheets = m_doc->getSheets();
    m_sheetList.set(m_sheets, UNO_QUERY_THROW);
}

sal_Int32 CalcWorkbook::lastColumn() const
{
    // The column count is read from the first sheet once and cached. -1 means not read yet, so
    // 16384 columns give a last column of 16383.
    if (m_lastColumn < 0) {
        Reference<table::XColumnRowRange> any(m_sheetList->getByIndex(0), UNO_QUERY_THROW);
        m_lastColumn = any->getColumns()->getCount() - 1;
    }
    return m_lastColumn;
}

// Rebuilds m_order from each wrapper's current position in the document. When two wrappers report
// the same position, the first one in m_owned keeps the slot. Positions no wrapper reports stay
// null until at() fills them. Wrappers are never deleted, so pointers already handed out stay
// valid.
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
    // Every wrapper is kept in m_owned for the workbook's lifetime.
    m_owned.push_back(std::make_unique<CalcWorksheet>(const_cast<CalcWorkbook*>(this), sheet));
    CalcWorksheet* made = m_owned.back().get();
    // An index from 0 to the cache's size inserts the wrapper there, shifting later entries right
    // as the sheets themselves shifted. Any other index only records ownership, and the next
    // resync places the wrapper.
    if (index >= 0 && index <= int(m_order.size()))
        m_order.insert(m_order.begin() + index, made);
    return made;
}

// Returns the wrapper for a 0-based index, creating it on first use, or nullptr when no sheet has
// that index.
CalcWorksheet* CalcWorkbook::at(int index) const
{
    // The order as last seen is checked with one call; only when it is wrong is it read again.
    if (index < 0 || index >= int(m_order.size()) || !m_order[size_t(index)] ||
        m_order[size_t(index)]->position() != index ||
        int(m_order.size()) != m_sheetList->getCount()) {
        resync();
        if (index < 0 || index >= int(m_order.size()))
            return nullptr;
        // A sheet no wrapper has seen yet gets one here, so each index is wrapped at most once per
        // rebuild.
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
        // Positions are 1-based, so Sheets(0) reaches at(-1), gets nullptr and fails.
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
        // Names match case-insensitively and the first match in the list wins. The name's place in
        // getElementNames is used as its sheet index for at().
        for (sal_Int32 i = 0; i < names.getLength(); ++i)
            if (qs(names[i]).compare(name, Qt::CaseInsensitive) == 0)
                return at(i);
        fail(call, label(), QStringLiteral("there is no sheet of that name"));
    });
}

Reference<sheet::XSpreadsheetView> CalcWorkbook::view() const
{
    // UNO_QUERY rather than UNO_QUERY_THROW: a document without a spreadsheet controller gives an
    // empty reference, which every caller tests with is().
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
        // With no view there is no active sheet to ask for, so the first sheet stands in.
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
    // queryKey gives a negative key for a format the document does not have yet; the format is
    // then added to the document's list.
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
    // The file is only opened to reserve a free name and prove the folder is writable. It is
    // closed again so Calc can write to that name. Auto-remove is still on, so when the guarded
    // store or the rename fails, the file is deleted as `temp` goes out of scope.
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
    // An existing file keeps its permission bits. A new file gets owner read-write and group and
    // other read, in place of the owner-only mode of the temporary file.
    const QFileDevice::Permissions mode = QFileInfo::exists(full)
                                              ? QFile::permissions(full)
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(temp.fileName(), mode);
    if (::rename(QFile::encodeName(temp.fileName()).constData(),
                 QFile::encodeName(full).constData()) != 0)
        fail(call, path, QString::fromLocal8Bit(strerror(errno)));
    // The file now lives under the target's name, so the temporary file must not try to remove it.
    temp.setAutoRemove(false);
    // The path is recorded only after a successful rename, so a failed SaveAs leaves Save writing
    // to the old file.
    m_path = full;
}

void CalcWorkbook::save()
{
    // A workbook that has never been saved has no path; only SaveAs can give it one.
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
