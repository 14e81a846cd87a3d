// SPDX-License-Identifier: MIT
#include <QFileInfo>
#include <cmath>

#include "core/paths.h"
#include "workbook/formulabridge_p.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

// A new document is built from built-in template parts, parsed the same way as a file.
WorkbookDocument::WorkbookDocument() : d(std::make_unique<Private>())
{
    d->package.parts = {{"[Content_Types].xml", kNewContentTypes},
                        {"_rels/.rels", kNewRootRels},
                        {"docProps/app.xml", kNewApp},
                        {"xl/workbook.xml", kNewWorkbook},
                        {"xl/_rels/workbook.xml.rels", kNewWorkbookRels},
                        {"xl/styles.xml", kNewStyles},
                        {"xl/worksheets/sheet1.xml", kNewSheet}};
    d->package.order = {
        "[Content_Types].xml",        "_rels/.rels",   "docProps/app.xml",        "xl/workbook.xml",
        "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml"};
    // Loading the templates is expected to succeed. Q_UNUSED keeps release builds, where the
    // assert is gone, free of warnings.
    const Status st = d->loadParts(QStringLiteral("new workbook"));
    Q_ASSERT(st == Status::Ok);
    Q_UNUSED(st);
}

WorkbookDocument::~WorkbookDocument() = default;

WorkbookDocument::Status WorkbookDocument::load(const QString& path)
{
    // Reads into a fresh Private, so a failed load leaves the current workbook untouched and only
    // sets its error.
    auto next = std::make_unique<Private>();
    QString error;
    Status st;
    try {
        st = readPackage(path, *next, error);
    } catch (const std::bad_alloc&) {
        // Frees whatever was read before memory ran out.
        next.reset();
        error = QStringLiteral("%1: there is not enough memory to open the workbook").arg(path);
        st = Status::TooLarge;
    }
    if (st != Status::Ok) {
        d->error = error;
        return st;
    }
    // The old content is replaced only on success.
    d = std::move(next);
    return Status::Ok;
}

WorkbookDocument::Status WorkbookDocument::save(const QString& path)
{
    const QFileInfo target(path);
    // The target file is checked only when it exists; false asks for the reason worded for a file.
    if (const sw::WriteBlock block = target.exists() ? sw::writeBlock(path) : sw::WriteBlock::None;
        block != sw::WriteBlock::None) {
        d->error = QStringLiteral("%1: cannot write the workbook: %2")
                       .arg(path, sw::writeBlockReason(block, false));
        return Status::FileError;
    }
    // Then the target's directory is checked; true asks for the reason worded for a directory.
    if (const sw::WriteBlock block = QFileInfo(target.absolutePath()).isDir()
                                         ? sw::writeBlock(target.absolutePath())
                                         : sw::WriteBlock::None;
        block != sw::WriteBlock::None) {
        d->error = QStringLiteral("%1: cannot write the workbook: %2")
                       .arg(path, sw::writeBlockReason(block, true));
        return Status::FileError;
    }
    try {
        return writePackage(d, path);
    } catch (const std::bad_alloc&) {
        d->error = QStringLiteral("%1: there is not enough memory to save the workbook").arg(path);
        return Status::TooLarge;
    }
}

QString WorkbookDocument::errorString() const
{
    return d->error;
}

int WorkbookDocument::sheetCount() const
{
    return int(d->index.sheets.size());
}

int WorkbookDocument::sheetId(int position) const
{
    const auto& sheets = d->index.sheets;
    // An out-of-range position gives -1, as an unknown id does in sheetPosition.
    return position >= 0 && size_t(position) < sheets.size() ? sheets[size_t(position)]->id : -1;
}

int WorkbookDocument::sheetPosition(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? d->position(s) : -1;
}

int WorkbookDocument::findSheet(const QString& name) const
{
    return d->index.find(name);
}

QString WorkbookDocument::sheetName(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? fromUtf8(s->name) : QString();
}

namespace {

bool validSheetName(const QString& name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

}  // namespace

WorkbookDocument::Status WorkbookDocument::setSheetName(int id, const QString& name)
{
    Sheet* s = d->sheet(id);
    if (!s) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    if (!validSheetName(name)) {
        d->error = QStringLiteral("\"%1\" is not a valid sheet name").arg(name);
        return Status::BadArgument;
    }
    // Renaming a sheet to its own name is allowed, and so is a name that finds this same sheet.
    const int other = findSheet(name);
    if (other >= 0 && other != id) {
        d->error = QStringLiteral("a sheet named \"%1\" exists already").arg(name);
        return Status::BadArgument;
    }
    const std::string oldName = s->name;
    const std::string newName = toUtf8(name);
    // An unchanged name skips sheetRenamed and the cache reset.
    if (oldName == newName)
        return Status::Ok;
    // Called before s->name changes, with both the old and the new name.
    d->sheetRenamed(oldName, newName);
    s->name = newName;
    ++d->generation;  // a reference to a sheet of the new name may now find it
    // Name lookups cached in the index are dropped, because they may point to the old name.
    d->index.forgetNames();
    return Status::Ok;
}

bool WorkbookDocument::sheetVisible(int id) const
{
    const Sheet* s = d->sheet(id);
    // Any non-empty state counts as not visible.
    return s && s->state.empty();
}

WorkbookDocument::Status WorkbookDocument::setSheetVisible(int id, bool visible)
{
    Sheet* s = d->sheet(id);
    if (!s) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    if (!visible) {
        int shown = 0;
        for (const auto& t : d->index.sheets)
            shown += t->state.empty();
        // Refuses only when hiding would leave no visible sheet. Hiding a sheet that is already
        // hidden passes.
        if (shown == 1 && s->state.empty()) {
            d->error = QStringLiteral("the last visible sheet cannot be hidden");
            return Status::BadArgument;
        }
    }
    // Showing a sheet clears any state, not only "hidden".
    s->state = visible ? std::string() : std::string("hidden");
    if (!visible && d->index.activeId == id) {
        // a hidden sheet cannot stay the active one: the next visible sheet takes over
        const int pos = d->position(s);
        // Searches forward and wraps around. With 4 sheets and the hidden one at position 2,
        // positions 3, 0 and 1 are tried.
        for (size_t k = 1; k < d->index.sheets.size(); ++k) {
            const Sheet* t = d->index.sheets[(size_t(pos) + k) % d->index.sheets.size()].get();
            if (t->state.empty()) {
                d->index.activeId = t->id;
                break;
            }
        }
    }
    return Status::Ok;
}

bool WorkbookDocument::date1904() const
{
    return d->date1904;
}

int WorkbookDocument::activeSheet() const
{
    return d->index.activeId;
}

WorkbookDocument::Status WorkbookDocument::setActiveSheet(int id)
{
    if (!d->sheet(id)) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    // Any existing sheet is accepted, hidden or not.
    d->index.activeId = id;
    return Status::Ok;
}

QString WorkbookDocument::cellText(int id, int row, int column) const
{
    const Sheet* s = d->sheet(id);
    const Cell* c = s ? d->findCell(*s, row, column) : nullptr;
    // Gives the cell's shown text, and an empty string for a missing sheet or cell.
    return c ? fromUtf8(d->shownText(*c, *s)) : QString();
}

WorkbookDocument::CellValue WorkbookDocument::cellValue(int id, int row, int column) const
{
    CellValue v;
    const Sheet* s = d->sheet(id);
    const Cell* c = s ? d->findCell(*s, row, column) : nullptr;
    if (!c)
        return v;
    // Filled from the cell's style before its kind is known, so even blank cells report a number
    // format.
    v.numberFormat = fromUtf8(d->styles.numberFormat(c->style));
    CellKind kind = c->kind;
    double num = c->num;
    std::string text;
    if (kind == CellKind::String || kind == CellKind::Error)
        text = std::string(d->sst.text(c->str));
    if (kind == CellKind::Formula) {
        // Computes the formula first, so kind, number and text come from its fresh cached value.
        d->computeCell(*s, *c);
        const Formula& f = s->formulas[size_t(c->formula)];
        v.formula = fromUtf8(f.text);
        kind = d->cachedKind(f);
        num = f.cachedNum;
        text = f.cachedText;
    }
    switch (kind) {
    case CellKind::Number:
        v.kind = CellValue::Number;
        v.number = num;
        break;
    case CellKind::String:
        v.kind = CellValue::Text;
        v.text = fromUtf8(text);
        break;
    case CellKind::Boolean:
        v.kind = CellValue::Boolean;
        v.number = num;
        v.text = num ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        break;
    case CellKind::Error:
        v.kind = CellValue::Error;
        v.text = fromUtf8(text);
        break;
    // Blank cells keep the default kind of CellValue.
    default: break;
    }
    return v;
}

WorkbookDocument::Status WorkbookDocument::setCellText(int id, int row, int column,
                                                       const QString& text)
{
    SW_SHEET_OR_FAIL(s, id)
    if (!validCell(row, column)) {
        d->error = QStringLiteral("row %1, column %2 is outside the sheet").arg(row).arg(column);
        return Status::BadArgument;
    }
    Cell* c = d->cell(*s, row, column, true);
    // Any formula on the cell is dropped before the new value replaces it.
    d->dropFormula(*s, *c);
    d->cellsChanged();
    // Empty text makes the cell blank, not an empty string. The cell and its style stay.
    if (text.isEmpty()) {
        c->kind = CellKind::Blank;
        c->num = 0;
    } else {
        c->kind = CellKind::String;
        c->str = d->sst.add(toUtf8(text));
    }
    return Status::Ok;
}

WorkbookDocument::Status WorkbookDocument::setCellNumber(int id, int row, int column, double value,
                                                         const QString& formatIfGeneral)
{
    SW_SHEET_OR_FAIL(s, id)
    if (!validCell(row, column)) {
        d->error = QStringLiteral("row %1, column %2 is outside the sheet").arg(row).arg(column);
        return Status::BadArgument;
    }
    // no reader could open a workbook that stores one
    if (!std::isfinite(value)) {
        d->error = QStringLiteral("cell %1 cannot take %2: a cell holds finite numbers only")
                       .arg(fromUtf8(cellName(row, column)), QString::number(value));
        return Status::BadArgument;
    }
    Cell* c = d->cell(*s, row, column, true);
    d->dropFormula(*s, *c);
    d->cellsChanged();
    c->kind = CellKind::Number;
    c->num = value;
    // Only a General cell is re-styled. For example, writing with "0.00%" to a General cell gives
    // it a clone of its style with that format, while a cell with a format keeps it. withFormat's
    // cache makes repeated writes reuse one clone.
    if (!formatIfGeneral.isEmpty() && d->styles.isGeneral(c->style))
        c->style = d->styles.withFormat(c->style, toUtf8(formatIfGeneral));
    return Status::Ok;
}

WorkbookDocument::Status WorkbookDocument::setCellFormula(int id, int row, int column,
                                                          const QString& formula)
{
    SW_SHEET_OR_FAIL(s, id)
    if (!validCell(row, column)) {
        d->error = QStringLiteral("row %1, column %2 is outside the sheet").arg(row).arg(column);
        return Status::BadArgument;
    }
    Cell* c = d->cell(*s, row, column, true);
    d->dropFormula(*s, *c);
    Formula f;
    // A leading '=' is stripped, so "=A1+1" and "A1+1" store the same text.
    f.text = toUtf8(formula.startsWith(QLatin1Char('=')) ? formula.mid(1) : formula);
    f.row = row;
    f.col = column;
    c->kind = CellKind::Formula;
    // The cell holds the index of its formula in the sheet's list, which the new formula is
    // appended to.
    c->formula = int(s->formulas.size());
    s->formulas.push_back(std::move(f));
    d->cellsChanged();
    return Status::Ok;
}

int WorkbookDocument::usedRowCount(int id) const
{
    const Sheet* s = d->sheet(id);
    if (!s)
        return 0;
    // Returns the number of the last row that has cells, not how many rows have cells, and 0 for
    // an empty sheet.
    for (auto it = s->rows.rbegin(); it != s->rows.rend(); ++it)
        if (!it->cells.empty())
            return it->r;
    return 0;
}

std::vector<std::pair<int, int>> WorkbookDocument::cellPositions(int id,
                                                                 const CellRange& area) const
{
    std::vector<std::pair<int, int>> positions;
    const Sheet* s = d->sheet(id);
    if (!s)
        return positions;
    // The binary search relies on the rows being sorted by number.
    const auto firstRow = std::lower_bound(s->rows.begin(), s->rows.end(), area.top,
                                           [](const Row& row, int r) { return row.r < r; });
    // Stops at the first row past the area. Columns are filtered cell by cell.
    for (auto row = firstRow; row != s->rows.end() && row->r <= area.bottom; ++row) {
        for (const Cell& cell : row->cells) {
            if (cell.col >= area.left && cell.col <= area.right)
                positions.emplace_back(row->r, cell.col);
        }
    }
    return positions;
}

int WorkbookDocument::usedColumnCount(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? s->maxCol : 0;
}

std::vector<CellRange> WorkbookDocument::mergedCells(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? s->merges : std::vector<CellRange>();
}

CellRange WorkbookDocument::selection(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? s->selection : CellRange();
}

WorkbookDocument::Status WorkbookDocument::setSelection(int id, const CellRange& range)
{
    Sheet* s = d->sheet(id);
    if (!s) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    // Both corners must lie in the sheet, with top not below bottom and left not right of right.
    if (!validCell(range.top, range.left) || !validCell(range.bottom, range.right) ||
        range.top > range.bottom || range.left > range.right) {
        d->error = QStringLiteral("not a range of the sheet");
        return Status::BadArgument;
    }
    s->selection = range;
    return Status::Ok;
}

void WorkbookDocument::setEvaluationCheck(std::function<bool()> keepGoing)
{
    // Stores the callback for the evaluator to consult.
    d->keepEvaluating = std::move(keepGoing);
}

QByteArray WorkbookDocument::partData(const QString& partName) const
{
    // generating a part touches only caches of the XML trees, not the workbook's content
    const std::string data = const_cast<Private&>(*d).partContent(toUtf8(partName));
    return QByteArray(data.data(), qsizetype(data.size()));
}

QStringList WorkbookDocument::partNames() const
{
    QStringList out;
    // Names come in the package's stored part order.
    for (const std::string& n : d->package.order)
        out << fromUtf8(n);
    return out;
}

bool WorkbookDocument::parseRange(const QString& text, CellRange* range)
{
    // Whitespace around the text is ignored.
    return parseRangeText(toUtf8(text.trimmed()), range);
}

}  // namespace sw::xl
