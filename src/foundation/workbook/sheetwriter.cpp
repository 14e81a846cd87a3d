// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// saving

namespace {

// The block of rows and columns that holds cells, A1 for an empty sheet.
CellRange usedRange(const Sheet& s)
{
    // Takes each row's last cell as its rightmost one, and at 26 its first cell as its leftmost
    // one, so the bounds rely on the cells of a row being kept in column order.
    int maxCol = 0;
    for (const Row& r : s.rows)
        if (!r.cells.empty())
            maxCol = std::max(maxCol, r.cells.back().col);
    CellRange used{1, 1, 1, 1};
    // Starting at kMaxColumns lets the first row with cells lower the value; it is only used when
    // some cell exists.
    int minCol = kMaxColumns;
    for (const Row& r : s.rows)
        if (!r.cells.empty())
            minCol = std::min(minCol, r.cells.front().col);
    // maxCol stays 0 only when no row has a cell. For example, rows 3 (columns 2 to 4) and 7
    // (columns 1 to 3) give rows 3 to 7 and columns 1 to 4.
    if (maxCol > 0) {
        int top = 0, bottom = 0;
        for (const Row& r : s.rows)
            if (!r.cells.empty()) {
                // 0 marks "not yet found", so the first row with cells sets the top and later rows
                // only move the bottom. This takes the rows to be in ascending order.
                if (!top)
                    top = r.r;
                bottom = r.r;
            }
        used = {top, minCol, bottom, maxCol};
    }
    return used;
}

// The rows of a sheet as the XML of <sheetData>, written by hand: building a tree for 100,000
// rows costs several times more.
class RowWriter {
public:
    // Builds the value tags once, so each cell only appends ready strings. `p` refers to the
    // sheet's own prefix string, so the writer must not outlive the sheet.
    RowWriter(const WorkbookDocument::Private& d, const Sheet& s)
        : d(d), s(s), p(s.prefix), v("<" + p + "v>"), ve("</" + p + "v></" + p + "c>")
    {}

    // Appends the row; false for a row without cells.
    bool append(std::string& buf, const Row& r) const;

private:
    void appendCell(std::string& buf, const Cell& c, int row) const;
    void appendFormula(std::string& buf, const Formula& f) const;

    // Supplies the row attribute texts, the shared strings and the cached formula kinds.
    const WorkbookDocument::Private& d;
    // Used to look up a formula cell's Formula by its index.
    const Sheet& s;
    const std::string& p;  // the sheet's namespace prefix
    const std::string v;   // <v>
    const std::string ve;  // </v></c>
};

// The result drives chunking in writeSheet: only a row actually written with cells returns true.
bool RowWriter::append(std::string& buf, const Row& r) const
{
    // A row with neither cells nor attributes produces no output.
    if (r.cells.empty() && !r.attrs)
        return false;
    buf += '<';
    buf += p;
    buf += "row r=\"";
    appendInt(buf, r.r);
    buf += '"';
    if (r.attrs) {
        buf += ' ';
        // r.attrs is a handle whose stored attribute text is copied verbatim. 0 means the row has
        // none.
        buf += d.rowAttributes.text(r.attrs);
    }
    // A row with attributes but no cells is kept as an empty element. It returns false, so a chunk
    // never ends on it.
    if (r.cells.empty()) {
        buf += "/>";
        return false;
    }
    buf += '>';
    for (const Cell& c : r.cells)
        appendCell(buf, c, r.r);
    buf += "</";
    buf += p;
    buf += "row>";
    return true;
}

void RowWriter::appendCell(std::string& buf, const Cell& c, int row) const
{
    // Without a prefix the literal is appended directly, which avoids building a temporary string
    // for every cell.
    buf += p.empty() ? "<c r=\"" : ("<" + p + "c r=\"").c_str();
    // The A1-style reference: the column followed by the row number.
    appendColumn(buf, c.col);
    appendInt(buf, row);
    buf += '"';
    // Style 0 is left out of the output.
    if (c.style) {
        buf += " s=\"";
        appendInt(buf, c.style);
        buf += '"';
    }
    switch (c.kind) {
    case CellKind::Blank: buf += "/>"; break;
    case CellKind::Number:
        buf += '>';
        buf += v;
        appendDouble(buf, c.num);
        buf += ve;
        break;
    // The value written is the cell's shared string index, not the text.
    case CellKind::String:
        buf += " t=\"s\">";
        buf += v;
        appendInt(buf, c.str);
        buf += ve;
        break;
    case CellKind::Boolean:
        buf += " t=\"b\">";
        buf += v;
        buf += c.num != 0 ? '1' : '0';
        buf += ve;
        break;
    // Error cells keep their text in the shared strings, but it is written inline and escaped, not
    // as an index.
    case CellKind::Error:
        buf += " t=\"e\">";
        buf += v;
        appendEscaped(buf, d.sst.text(c.str), false);
        buf += ve;
        break;
    // The <c> start tag is still open here; appendFormula finishes its attributes and closes the
    // cell.
    case CellKind::Formula: appendFormula(buf, s.formulas[size_t(c.formula)]); break;
    }
}

// A formula cell from its type attribute on: the formula, then its value when it has one.
void RowWriter::appendFormula(std::string& buf, const Formula& f) const
{
    // The kind of the last computed value decides both the t attribute and which <v> follows.
    // Numbers need no t attribute.
    const CellKind cached = d.cachedKind(f);
    switch (cached) {
    case CellKind::String: buf += " t=\"str\""; break;
    case CellKind::Boolean: buf += " t=\"b\""; break;
    case CellKind::Error: buf += " t=\"e\""; break;
    default: break;
    }
    // The formula cell's other attributes are appended exactly as stored.
    buf += f.cellAttrs;
    buf += "><" + p + "f";
    // t and ref are written only for a formula with a type. A plain formula gets a bare <f>.
    if (!f.type.empty()) {
        buf += " t=\"" + f.type + "\" ref=\"";
        appendEscaped(buf, f.ref, true);
        buf += '"';
    }
    buf += f.extraAttrs;
    buf += '>';
    appendEscaped(buf, f.text, false);
    buf += "</" + p + "f>";
    // Only the value tag is closed here, because ve would also close the cell, which happens once
    // at the end. A cached kind outside these four writes no <v>.
    switch (cached) {
    case CellKind::Number:
        buf += v;
        appendDouble(buf, f.cachedNum);
        buf += "</" + p + "v>";
        break;
    case CellKind::Boolean:
        buf += v;
        buf += f.cachedNum != 0 ? '1' : '0';
        buf += "</" + p + "v>";
        break;
    case CellKind::String:
    case CellKind::Error:
        buf += v;
        appendEscaped(buf, f.cachedText, false);
        buf += "</" + p + "v>";
        break;
    default: break;
    }
    buf += "</" + p + "c>";
}

// What the sheet's tree says of the model: the used range, whether its tab is selected.
void updateSheetXml(Sheet& s, bool active)
{
    pugi::xml_node root = s.dom.document_element();
    // ensureChild puts <dimension> where kWorksheetOrder says it belongs, so the element order
    // stays valid.
    pugi::xml_node dim = ensureChild(root, kWorksheetOrder, "dimension", s.prefix);
    // Assigning to a missing pugixml attribute does nothing, so the attribute is created first.
    if (!dim.attribute("ref"))
        dim.append_attribute("ref");
    dim.attribute("ref") = rangeName(usedRange(s)).c_str();

    if (pugi::xml_node views = childLocal(root, "sheetViews")) {
        for (pugi::xml_node v : views.children()) {
            if (!isLocal(v, "sheetView"))
                continue;
            if (active) {
                if (!v.attribute("tabSelected"))
                    v.prepend_attribute("tabSelected");
                v.attribute("tabSelected") = 1;
            } else {
                // The attribute is cleared on every other sheet, so only the active sheet's tab
                // reads as selected.
                v.remove_attribute("tabSelected");
            }
        }
    }
}

// The sheet's tree as text, with the merged cells, which the model keeps as a list.
std::string sheetTreeXml(Sheet& s)
{
    // <mergeCells> is added only for the time it takes to serialize.
    pugi::xml_node root = s.dom.document_element();
    pugi::xml_node mc;
    if (!s.merges.empty()) {
        mc = ensureChild(root, kWorksheetOrder, "mergeCells", s.prefix);
        mc.append_attribute("count") = unsigned(s.merges.size());
        const std::string name = s.prefix + "mergeCell";
        for (const CellRange& m : s.merges)
            mc.append_child(name.c_str()).append_attribute("ref") = rangeName(m).c_str();
    }
    std::string xml = serializeDocument(s.dom);
    // Removing it again keeps the stored tree without merges, so a later save does not add the
    // same mergeCell entries a second time.
    if (mc)
        root.remove_child(mc);
    return xml;
}

}  // namespace

// The rows go into the tree's empty <sheetData> as they are written, in chunks of about 1 MB.
void WorkbookDocument::Private::writeSheet(Sheet& s,
                                           const std::function<void(const std::string&)>& sink)
{
    // Refreshes <dimension> and tab selection before serializing, so the text reflects the current
    // cells and active sheet.
    updateSheetXml(s, s.id == index.activeId);
    const std::string xml = sheetTreeXml(s);
    const std::string& p = s.prefix;
    // Serialization gives an empty <sheetData> as this self-closing tag, and the rows are spliced
    // in at its place.
    const std::string marker = "<" + p + "sheetData/>";
    const size_t at = xml.find(marker);
    // With no rows, or when the tag is not found, the tree text is sent unchanged.
    if (at == std::string::npos || s.rows.empty()) {
        sink(xml);
        return;
    }
    std::string buf = xml.substr(0, at);
    buf += "<" + p + "sheetData>";
    const RowWriter rows(*this, s);
    for (const Row& r : s.rows) {
        // a chunk ends after a row of cells
        if (rows.append(buf, r) && buf.size() > (1u << 20)) {
            sink(buf);
            buf.clear();
        }
    }
    buf += "</" + p + "sheetData>";
    // Appends the rest of the tree after the marker.
    buf.append(xml, at + marker.size(), std::string::npos);
    sink(buf);
}

std::string WorkbookDocument::Private::partContent(const std::string& name, bool mayBeSheet)
{
    // Formulas are computed before any part is generated, so sheet output carries current cached
    // values.
    computeAllFormulas();
    if (name == "[Content_Types].xml")
        return serializeDocument(package.contentTypes);
    if (name == package.workbookPart)
        return workbookXml();
    if (name == relsNameFor(package.workbookPart))
        return serializeDocument(package.workbookRels);
    if (name == package.stylesPart)
        return serializeDocument(styles.xml);
    // An empty sstPart means the package has no shared strings part, so the check keeps an empty
    // name from matching it.
    if (!package.sstPart.empty() && name == package.sstPart) {
        std::string out;
        sst.write([&out](const std::string& chunk) { out += chunk; });
        return out;
    }
    for (size_t i = 0; mayBeSheet && i < index.sheets.size(); ++i) {
        // Only sheets flagged as worksheets are generated from the model. A name matching none of
        // these is served from the stored package.
        if (index.sheets[i]->worksheet && index.sheets[i]->part == name) {
            std::string out;
            // Joins the chunks into one string, because the caller needs the whole part.
            writeSheet(*index.sheets[i], [&out](const std::string& chunk) { out += chunk; });
            return out;
        }
    }
    return package.storedPartContent(name);
}

}  // namespace sw::xl
