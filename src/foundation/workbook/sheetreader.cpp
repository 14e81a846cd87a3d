// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "workbook/formulabridge_p.h"
#include "workbook/packagerepair_p.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// a worksheet part into the cell model

namespace {

// Used with stable sorts, so cells of equal column keep their order in the file and
// dropDuplicateRowsAndCells can keep the first.
bool byColumn(const Cell& a, const Cell& b)
{
    return a.col < b.col;
}

// One worksheet part read into its sheet; each step says what it failed on in d.error.
class SheetLoader {
public:
    // The loader holds references only: d, s and fileName must outlive it.
    SheetLoader(WorkbookDocument::Private& d, Sheet& s, const QString& fileName)
        : d(d), s(s), fileName(fileName)
    {}

    // loadSheet calls these in order: readRoot, readRows, dropDuplicateRowsAndCells,
    // expandSharedFormulas, readMerges, readSelection; each step needs what the previous ones set
    // up.
    bool readRoot();
    bool readRows();
    void dropDuplicateRowsAndCells();
    bool expandSharedFormulas();
    void readMerges();
    void readSelection();

private:
    // A cell's value as the file stores it, before it goes into a cell or a formula's cache.
    struct StoredValue {
        CellKind kind = CellKind::Blank;
        double num = 0;
        std::string text;
        uint32_t sIndex = 0;  // for shared and inline strings
        // Points at the cell's t attribute in the sheet's tree; "" when the cell has none.
        const char* type = "";
    };

    bool fail(const QString& message)
    {
        d.error = message;
        return false;
    }
    bool readRow(pugi::xml_node rn, int& rowNo);
    std::string rowAttributes(pugi::xml_node rn) const;
    bool readCell(pugi::xml_node cn, int r, int& colNo, Cell& cell);
    bool readValue(pugi::xml_node cn, int r, int cc, StoredValue& value);
    void addFormula(pugi::xml_node cn, pugi::xml_node f, int r, int cc, const StoredValue& value,
                    Cell& cell);
    void setValue(const StoredValue& value, Cell& cell);

    WorkbookDocument::Private& d;
    Sheet& s;
    const QString& fileName;
    pugi::xml_node root;
    pugi::xml_node data;  // <sheetData>

    // Shared formulas: each master's text and cell by its group id, and the formulas that
    // follow a master, expanded once every row is read.
    struct Follower {
        int formula;
        std::string si;
    };
    // Keyed by si; a later master with the same si replaces an earlier one.
    std::unordered_map<std::string, std::pair<std::string, std::pair<int, int>>> sharedMasters;
    std::vector<Follower> followers;
};

bool SheetLoader::readRoot()
{
    if (!d.parsePart(s.part, s.dom, fileName))
        return false;
    root = s.dom.document_element();
    if (!isLocal(root, "worksheet"))
        return fail(
            QStringLiteral("%1: the part %2 is not a worksheet").arg(fileName, fromUtf8(s.part)));
    s.prefix = elementPrefix(root);
    // Columns are checked against the number of styles; a cols element that cannot be mended is
    // removed.
    if (pugi::xml_node cols = childLocal(root, "cols"))
        if (!mendColumns(cols, d.styles.count()))
            root.remove_child(cols);
    data = childLocal(root, "sheetData");
    // A worksheet without sheetData gets an empty one at its place in the element order, so data
    // is always valid after this step.
    if (!data)
        data = ensureChild(root, kWorksheetOrder, "sheetData", s.prefix);
    return true;
}

// The rows move into the cell model; the sheet's tree keeps an empty <sheetData>.
bool SheetLoader::readRows()
{
    // rowNo is the number of the previous row, so a row without r follows it.
    int rowNo = 0;
    for (pugi::xml_node rn = data.first_child(); rn; rn = rn.next_sibling()) {
        if (isLocal(rn, "row") && !readRow(rn, rowNo))
            return false;
    }
    // The rows now live in the cell model; the tree keeps an empty sheetData.
    data.remove_children();
    return true;
}

bool SheetLoader::readRow(pugi::xml_node rn, int& rowNo)
{
    // Example: a row without r read after row 7 becomes row 8.
    const int r = rn.attribute("r").as_int(rowNo + 1);
    if (r < 1 || r > kMaxRows)
        return fail(QStringLiteral("%1: sheet %2 has a row number out of range")
                        .arg(fileName, fromUtf8(s.name)));
    rowNo = r;
    Row row;
    row.r = r;
    // Equal attribute texts share one index in d.rowAttributes; an empty text gives 0.
    row.attrs = d.rowAttributes.add(rowAttributes(rn));
    int colNo = 0;
    for (pugi::xml_node cn = rn.first_child(); cn; cn = cn.next_sibling()) {
        if (!isLocal(cn, "c"))
            continue;
        Cell cell{};
        if (!readCell(cn, r, colNo, cell))
            return false;
        row.cells.push_back(cell);
    }
    // Most files have cells in order already, so sorting happens only when needed.
    if (!std::is_sorted(row.cells.begin(), row.cells.end(), byColumn))
        std::stable_sort(row.cells.begin(), row.cells.end(), byColumn);
    // Rows go in in file order; dropDuplicateRowsAndCells sorts them and merges repeats.
    s.rows.push_back(std::move(row));
    return true;
}

// The row's attributes but its number and spans, as XML text.
std::string SheetLoader::rowAttributes(pugi::xml_node rn) const
{
    std::string attrs;
    for (pugi::xml_attribute a : rn.attributes()) {
        if (std::strcmp(a.name(), "r") == 0 || std::strcmp(a.name(), "spans") == 0)
            continue;
        if (!attrs.empty())
            attrs += ' ';
        attrs += a.name();
        attrs += "=\"";
        // Example: s="999" when fewer styles exist becomes s="0"; all other values are escaped as
        // attribute text.
        if (std::strcmp(a.name(), "s") == 0 && d.styles.known(a.as_uint()) != a.as_uint())
            attrs += '0';  // a style past the end of the list: the default one
        else
            appendEscaped(attrs, a.value(), true);
        attrs += '"';
    }
    return attrs;
}

bool SheetLoader::readCell(pugi::xml_node cn, int r, int& colNo, Cell& cell)
{
    // Without r, a cell takes the column after the previous cell; with r, the column comes from
    // the reference and cr is not compared with the row.
    int cr = 0, cc = colNo + 1;
    if (pugi::xml_attribute ra = cn.attribute("r")) {
        if (!parseCellName(ra.value(), &cr, &cc) || cc == 0)
            return fail(QStringLiteral("%1: sheet %2 has a bad cell reference %3")
                            .arg(fileName, fromUtf8(s.name), QString::fromUtf8(ra.value())));
    } else if (cc > kMaxColumns) {
        // counted on from the row's last cell: a row of more cells than a sheet has columns
        return fail(QStringLiteral("%1: sheet %2 has more cells in row %3 than columns")
                        .arg(fileName, fromUtf8(s.name))
                        .arg(r));
    }
    colNo = cc;
    s.maxCol = std::max(s.maxCol, cc);
    cell.col = cc;
    // styles.known maps the cell's style index, so every cell holds a style the workbook has.
    cell.style = d.styles.known(cn.attribute("s").as_uint(0));
    cell.kind = CellKind::Blank;
    StoredValue value;
    if (!readValue(cn, r, cc, value))
        return false;
    if (pugi::xml_node f = childLocal(cn, "f"))
        addFormula(cn, f, r, cc, value, cell);
    else
        setValue(value, cell);
    return true;
}

bool SheetLoader::readValue(pugi::xml_node cn, int r, int cc, StoredValue& value)
{
    // A cell without t gets "" and falls to the number branch at the end.
    const char* t = cn.attribute("t").value();
    value.type = t;
    pugi::xml_node v = childLocal(cn, "v");
    if (std::strcmp(t, "s") == 0) {
        if (v) {
            value.sIndex = uint32_t(v.text().as_uint());
            // A shared string index past the table fails the whole load rather than pointing at
            // nothing.
            if (value.sIndex >= d.sst.size())
                return fail(QStringLiteral("%1: sheet %2 refers to a missing shared string")
                                .arg(fileName, fromUtf8(s.name)));
            value.kind = CellKind::String;
        }
    } else if (std::strcmp(t, "inlineStr") == 0) {
        pugi::xml_node is = childLocal(cn, "is");
        collectText(is, value.text);
        pugi::xml_node first = is.first_child();
        // An is with exactly one t child is plain text and is shared; anything else, including
        // runs, is kept as rich text and never shared; an empty is counts as plain.
        if (first && !(isLocal(first, "t") && !first.next_sibling()))
            value.sIndex = d.sst.addRich(value.text, innerXml(is));
        else
            value.sIndex = d.sst.add(value.text);
        value.kind = CellKind::String;
    } else if (std::strcmp(t, "b") == 0) {
        if (v) {
            value.kind = CellKind::Boolean;
            // Any nonzero integer is read as true and stored as 1.
            value.num = v.text().as_int() ? 1 : 0;
        }
    } else if (std::strcmp(t, "e") == 0) {
        if (v) {
            value.kind = CellKind::Error;
            value.text = v.text().get();
        }
    } else if (std::strcmp(t, "str") == 0 || std::strcmp(t, "d") == 0) {
        if (v) {
            value.kind = CellKind::String;
            value.text = v.text().get();
        }
    } else if (v && *v.text().get()) {  // other writers leave a formula's <v> empty
        const char* vt = v.text().get();
        const char* end = vt + std::strlen(vt);
        while (vt < end && *vt == ' ')
            ++vt;
        auto res = std::from_chars(vt, end, value.num);
        // "inf" and "nan" are numbers to from_chars, not to other readers
        if (res.ec != std::errc() || !std::isfinite(value.num))
            return fail(QStringLiteral("%1: sheet %2 cell %3 holds no number")
                            .arg(fileName, fromUtf8(s.name), fromUtf8(cellName(r, cc))));
        value.kind = CellKind::Number;
    }
    return true;
}

// A formula cell: the stored value becomes the formula's cached result.
void SheetLoader::addFormula(pugi::xml_node cn, pugi::xml_node f, int r, int cc,
                             const StoredValue& value, Cell& cell)
{
    Formula fo;
    fo.row = r;
    fo.col = cc;
    fo.text = f.text().get();
    fo.cachedKind = value.kind;
    // A stored result counts as computed in the current generation; a formula without one gets
    // generation 0 and so is computed when read.
    fo.valueGeneration = value.kind == CellKind::Blank ? 0 : d.generation;
    fo.cachedNum = value.num;
    // A shared string result is looked up in the table; inline and str results are already in
    // value.text, and an error keeps its text.
    fo.cachedText = value.kind == CellKind::String && std::strcmp(value.type, "s") == 0
                        ? std::string(d.sst.text(value.sIndex))
                        : value.text;
    if (value.kind == CellKind::Error)
        fo.cachedText = value.text;
    // Every cell attribute but r, s and t is kept as escaped XML text, and every f attribute but
    // t, ref and si, so they can be written back.
    for (pugi::xml_attribute a : cn.attributes()) {
        const std::string an = a.name();
        if (an == "r" || an == "s" || an == "t")
            continue;
        fo.cellAttrs += ' ' + an + "=\"";
        appendEscaped(fo.cellAttrs, a.value(), true);
        fo.cellAttrs += '"';
    }
    const std::string ft = f.attribute("t").value();
    for (pugi::xml_attribute a : f.attributes()) {
        const std::string an = a.name();
        if (an == "t" || an == "ref" || an == "si")
            continue;
        fo.extraAttrs += ' ' + an + "=\"";
        appendEscaped(fo.extraAttrs, a.value(), true);
        fo.extraAttrs += '"';
    }
    // In a shared group the master holds the text; a follower with empty text records its own
    // index, which is s.formulas.size() before the push below.
    if (ft == "shared") {
        const std::string si = f.attribute("si").value();
        if (!fo.text.empty()) {
            sharedMasters[si] = {fo.text, {r, cc}};
        } else {
            followers.push_back({int(s.formulas.size()), si});
        }
    } else if (ft == "array" || ft == "dataTable") {
        fo.type = ft;
        fo.ref = f.attribute("ref").value();
    }
    cell.kind = CellKind::Formula;
    cell.formula = int(s.formulas.size());
    s.formulas.push_back(std::move(fo));
}

// Shared and inline strings already have their index; str and d texts and error texts are added to
// the table here; numbers and booleans go into num.
void SheetLoader::setValue(const StoredValue& value, Cell& cell)
{
    cell.kind = value.kind;
    if (value.kind == CellKind::String)
        cell.str = std::strcmp(value.type, "s") == 0 || std::strcmp(value.type, "inlineStr") == 0
                       ? value.sIndex
                       : d.sst.add(value.text);
    else if (value.kind == CellKind::Error)
        cell.str = d.sst.add(value.text);
    else
        cell.num = value.num;
}

// Other programs write rows and cells out of order or twice; spreadsheets keep the first.
void SheetLoader::dropDuplicateRowsAndCells()
{
    // A stable sort keeps repeated rows in file order, so the first one's cells come first after
    // merging.
    const auto byRow = [](const Row& a, const Row& b) { return a.r < b.r; };
    if (!std::is_sorted(s.rows.begin(), s.rows.end(), byRow))
        std::stable_sort(s.rows.begin(), s.rows.end(), byRow);
    for (size_t i = 1; i < s.rows.size(); ++i) {
        if (s.rows[i].r != s.rows[i - 1].r)
            continue;
        auto& into = s.rows[i - 1].cells;
        into.insert(into.end(), s.rows[i].cells.begin(), s.rows[i].cells.end());
        std::stable_sort(into.begin(), into.end(), byColumn);
        // i is stepped back so that the row which moved into position i is compared again.
        s.rows.erase(s.rows.begin() + std::ptrdiff_t(i--));
    }
    for (Row& row : s.rows) {
        size_t kept = 0;
        for (size_t i = 0; i < row.cells.size(); ++i) {
            // Only the first cell of a column is kept; a dropped formula cell's Formula is marked
            // dead but stays, so other indices hold.
            if (kept > 0 && row.cells[kept - 1].col == row.cells[i].col) {
                if (row.cells[i].kind == CellKind::Formula)
                    s.formulas[size_t(row.cells[i].formula)].live = false;
                continue;
            }
            row.cells[kept++] = row.cells[i];
        }
        row.cells.resize(kept);
    }
}

// Shared formulas become plain formulas, each translated from its master.
bool SheetLoader::expandSharedFormulas()
{
    // Expansion runs after all rows are read, so a follower whose master comes later in the file
    // still finds it.
    for (const Follower& fw : followers) {
        Formula& fo = s.formulas[size_t(fw.formula)];
        auto m = sharedMasters.find(fw.si);
        if (m == sharedMasters.end())
            return fail(QStringLiteral("%1: sheet %2 has a shared formula without its master")
                            .arg(fileName, fromUtf8(s.name)));
        // Example: a master at row 2, column 3 and a follower at row 5, column 3 give
        // translateFormula a row offset of 3 and a column offset of 0.
        fo.text = translateFormula(m->second.first, fo.row - m->second.second.first,
                                   fo.col - m->second.second.second);
    }
    return true;
}

void SheetLoader::readMerges()
{
    // Merges move into s.merges and leave the tree; entries that do not parse are skipped.
    if (pugi::xml_node mc = childLocal(root, "mergeCells")) {
        for (pugi::xml_node m : mc.children()) {
            CellRange range;
            if (isLocal(m, "mergeCell") && parseRangeText(m.attribute("ref").value(), &range))
                s.merges.push_back(range);
        }
        root.remove_child(mc);
    }
}

void SheetLoader::readSelection()
{
    if (pugi::xml_node views = childLocal(root, "sheetViews")) {
        pugi::xml_node sel = childLocal(childLocal(views, "sheetView"), "selection");
        CellRange range;
        std::string sq = sel.attribute("sqref").value();
        // Only the first range of the space-separated sqref becomes the selection.
        sq = sq.substr(0, sq.find(' '));
        if (!sq.empty() && parseRangeText(sq, &range))
            s.selection = range;
    }
}

}  // namespace

// On failure d.error tells why, and s may be left partly filled.
bool WorkbookDocument::Private::loadSheet(Sheet& s, const QString& fileName)
{
    SheetLoader loader(*this, s, fileName);
    if (!loader.readRoot() || !loader.readRows())
        return false;
    loader.dropDuplicateRowsAndCells();
    if (!loader.expandSharedFormulas())
        return false;
    loader.readMerges();
    loader.readSelection();
    return true;
}

}  // namespace sw::xl
