// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "workbook/formulabridge_p.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// what follows each structural edit: merges, formulas of every sheet, defined names, and the
// sheet XML and parts that point at cells (conditional formats, validations, hyperlinks, auto
// filter, row breaks, tables, drawings, comments, note shapes, charts)

namespace {

// Case-insensitive substring test for ASCII letters. It is a cheap filter before the costlier
// formula rewrites: a text that never mentions a sheet's name cannot refer to that sheet.
bool containsNoCase(const std::string& hay, const std::string& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) ==
                      (b >= 'A' && b <= 'Z' ? b | 0x20 : b);
           }) != hay.end();
}

// A range starting at or below the inserted row moves down whole. One that straddles it grows at
// its bottom, and one above it stays. Both ends are clamped at kMaxRows. Inserting 3 rows at 5
// turns B5:C6 into B8:C9 and B4:C6 into B4:C9.
void shiftRange(CellRange& r, int row, int count)
{
    if (r.top >= row) {
        r.top = std::min(r.top + count, kMaxRows);
        r.bottom = std::min(r.bottom + count, kMaxRows);
    } else if (r.bottom >= row) {
        r.bottom = std::min(r.bottom + count, kMaxRows);
    }
}

}  // namespace

void WorkbookDocument::Private::rowsInserted(Sheet& s, int row, int count)
{
    // Merges whose top would pass kMaxRows are dropped first, since clamping would otherwise
    // squeeze them onto the last row.
    std::erase_if(s.merges,
                  [&](const CellRange& m) { return m.top >= row && m.top + count > kMaxRows; });
    for (CellRange& m : s.merges)
        shiftRange(m, row, count);
    // the selection keeps its address: after an insert it holds the new rows
    for (const auto& t : index.sheets) {
        // Formulas on the shifted sheet are always looked at, because their unqualified references
        // point there. Formulas on other sheets are looked at only when their text mentions the
        // sheet's name. Formulas that are not live are skipped.
        const bool same = t.get() == &s;
        for (Formula& f : t->formulas) {
            if (!f.live || (!same && !containsNoCase(f.text, s.name)))
                continue;
            // shiftFormula gets both the formula's own sheet name and the shifted sheet's name, so
            // it can tell which references point at the shifted sheet.
            std::string shifted = shiftFormula(f.text, t->name, s.name, row, count);
            if (shifted != f.text)
                f.text = std::move(shifted);
            // The range a formula covers (f.ref) lies on its own sheet, so it moves only for
            // formulas of the shifted sheet.
            if (same && !f.ref.empty())
                f.ref = shiftRangeList(f.ref, row, count);
        }
    }
    for (DefinedName& n : index.names) {
        if (!containsNoCase(n.formula, s.name))
            continue;
        // A sheet-scoped name resolves unqualified references against its sheet. A workbook name,
        // or a scope id that is not found, gets an empty sheet name.
        const Sheet* scope = sheet(n.sheetId);
        n.formula =
            shiftFormula(n.formula, scope ? scope->name : std::string(), s.name, row, count);
    }
    // Rules, links, filters and breaks in the sheet XML move first; then drawings, tables,
    // comments, note shapes and chart references move.
    shiftSheetXml(s, row, count);
    shiftAnchors(s, row, count);
}

// Every live formula of every sheet, and every defined name, that mentions the old name is
// rewritten. The substring test only skips texts that cannot hold a reference to the sheet.
void WorkbookDocument::Private::sheetRenamed(const std::string& oldName, const std::string& newName)
{
    // references to the sheet follow its new name, as in a spreadsheet program
    for (const auto& t : index.sheets)
        for (Formula& f : t->formulas)
            if (f.live && containsNoCase(f.text, oldName))
                f.text = renameSheet(f.text, oldName, newName);
    for (DefinedName& n : index.names)
        if (containsNoCase(n.formula, oldName))
            n.formula = renameSheet(n.formula, oldName, newName);
}

// The copy's formulas and names refer to the copy, and to the copies of its tables.
void WorkbookDocument::Private::sheetCopied(const Sheet& src, Sheet& copy)
{
    // The copy's formulas hold the source's texts, so references naming the source sheet are
    // pointed at the copy.
    for (Formula& f : copy.formulas) {
        if (f.live && containsNoCase(f.text, src.name))
            f.text = renameSheet(f.text, src.name, copy.name);
        // Each table renamed during this copy, as recorded by retitleTable, is then renamed in the
        // formula text.
        for (const auto& [from, to] : copyIds.renamedTables)
            if (f.live)
                f.text = renameTableRefs(f.text, from, to);
    }
    // The count is taken before the loop so that names appended inside it are not visited.
    const size_t nameCount = index.names.size();
    for (size_t i = 0; i < nameCount; ++i) {
        if (index.names[i].sheetId != src.id)
            continue;
        // Names are reached by index and copied by value, because push_back can reallocate the
        // vector.
        DefinedName n = index.names[i];
        n.sheetId = copy.id;
        // Only names scoped to the source sheet are duplicated, with the copy as their scope.
        // Workbook-scoped names are shared and left as they are.
        n.formula = renameSheet(n.formula, src.name, copy.name);
        index.names.push_back(std::move(n));
    }
}

// ---------------------------------------------------------------------------------------------
// sheet XML that follows its rows

namespace {

// False when every range of the list was pushed off the sheet: the element goes then.
bool shiftAttr(pugi::xml_node n, const char* attr, int row, int count)
{
    // A missing attribute counts as kept, so the element stays.
    pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        return true;
    // shiftRangeList gives an empty list when all ranges fall off. The empty value is written, and
    // the caller then removes the element.
    const std::string shifted = shiftRangeList(a.value(), row, count);
    a.set_value(shifted.c_str());
    return !shifted.empty();
}

// Rules over the row above an insertion take in the inserted rows, as those rows take that
// row's format ("format same as above"): a report's rows 2..n keep the highlighting and the
// drop-downs of the marker row.
std::string coverInsertedRows(const std::string& list, int row, int count)
{
    // Inserting at row 1 leaves no row above to extend.
    if (row <= 1)
        return list;
    std::string out;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(' ', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string_view piece(list.data() + start, end - start);
        if (!out.empty())
            out += ' ';
        CellRange r;
        // Only a range ending exactly on the row above grows. With 3 rows inserted at 5, A2:C4
        // becomes A2:C7. Pieces that do not parse are kept as typed.
        if (parseRangeText(piece, &r) && r.bottom == row - 1) {
            r.bottom = std::min(row - 1 + count, kMaxRows);
            out += rangeName(r);
        } else {
            out += piece;
        }
        start = end + 1;
    }
    return out;
}

// The ranges of a conditional format or validation: moved, and grown over inserted rows.
bool shiftRuleRanges(pugi::xml_node n, int row, int count)
{
    // Shift first, then grow. A range already crossing the insertion has its bottom moved by the
    // shift and no longer ends on the row above, so it is not grown twice. For example, A2:C6
    // becomes A2:C9.
    if (!shiftAttr(n, "sqref", row, count))
        return false;
    if (pugi::xml_attribute a = n.attribute("sqref"))
        a.set_value(coverInsertedRows(a.value(), row, count).c_str());
    return true;
}

}  // namespace

void WorkbookDocument::Private::shiftSheetXml(Sheet& s, int row, int count)
{
    // A value of 0 means an earlier pass found none of the elements handled below, so the walk is
    // skipped.
    if (s.xmlFollowsRows == 0)
        return;
    pugi::xml_node root = s.dom.document_element();
    // Elements whose ranges all fell off are removed only after the walk, so the loops never step
    // on from a removed node.
    std::vector<pugi::xml_node> gone;
    bool follows = false;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (isLocal(n, "conditionalFormatting") || isLocal(n, "dataValidations") ||
            isLocal(n, "hyperlinks") || isLocal(n, "autoFilter") || isLocal(n, "extLst") ||
            isLocal(n, "rowBreaks"))
            follows = true;
        if (isLocal(n, "conditionalFormatting")) {
            if (!shiftRuleRanges(n, row, count))
                gone.push_back(n);
            // Rule formulas are shifted as formulas on this sheet.
            for (pugi::xml_node rule : n.children())
                for (pugi::xml_node f : rule.children())
                    if (isLocal(f, "formula"))
                        f.text().set(
                            shiftFormula(f.text().get(), s.name, s.name, row, count).c_str());
        } else if (isLocal(n, "dataValidations")) {
            for (pugi::xml_node v : n.children()) {
                if (!shiftRuleRanges(v, row, count))
                    gone.push_back(v);
                for (pugi::xml_node f : v.children())
                    if (isLocal(f, "formula1") || isLocal(f, "formula2"))
                        f.text().set(
                            shiftFormula(f.text().get(), s.name, s.name, row, count).c_str());
            }
        } else if (isLocal(n, "hyperlinks")) {
            for (pugi::xml_node h : n.children())
                if (!shiftAttr(h, "ref", row, count))
                    gone.push_back(h);
        } else if (isLocal(n, "autoFilter")) {
            if (!shiftAttr(n, "ref", row, count))
                gone.push_back(n);
        } else if (isLocal(n, "extLst")) {
            // newer conditional formats and validations live in extensions: <xm:sqref>, <xm:f>
            struct Walker : pugi::xml_tree_walker {
                // The walker holds the sheet name and the shift, because for_each receives only
                // the node.
                const std::string* sheet;
                int row, count;
                bool for_each(pugi::xml_node& e) override
                {
                    if (isLocal(e, "sqref")) {
                        std::string list = shiftRangeList(e.text().get(), row, count);
                        // Only sqref lists of conditional formats and validations grow over
                        // inserted rows. Other sqref lists only move.
                        if (isLocal(e.parent(), "conditionalFormatting") ||
                            isLocal(e.parent(), "dataValidation"))
                            list = coverInsertedRows(list, row, count);
                        e.text().set(list.c_str());
                    } else if (isLocal(e, "f"))
                        e.text().set(
                            shiftFormula(e.text().get(), *sheet, *sheet, row, count).c_str());
                    return true;
                }
            } walker;
            walker.sheet = &s.name;
            walker.row = row;
            walker.count = count;
            n.traverse(walker);
        } else if (isLocal(n, "rowBreaks")) {
            for (pugi::xml_node b : n.children()) {
                pugi::xml_attribute id = b.attribute("id");
                // Break ids at or below the inserted row move down by count.
                if (id && id.as_int() >= row)
                    id = id.as_int() + count;
            }
        }
    }
    // Records whether any such element remains, so later inserts on a sheet without them skip the
    // walk.
    s.xmlFollowsRows = follows ? 1 : 0;
    if (!gone.empty())
        s.lastPastedFormat = pugi::xml_node();  // it may be among them
    for (pugi::xml_node n : gone) {
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
        // Removing a validation or hyperlink can empty its list. An empty list is removed too;
        // otherwise its count attribute, when present, is set to the number of element children
        // left.
        if (parent != root) {
            int left = 0;
            for (pugi::xml_node c : parent.children())
                left += c.type() == pugi::node_element;
            if (left == 0)
                root.remove_child(parent);
            else if (pugi::xml_attribute c = parent.attribute("count"))
                c = left;
        }
    }
}

namespace {

// Reads space-separated ranges. Empty pieces and pieces that do not parse are dropped.
std::vector<CellRange> parseRangeList(std::string_view list)
{
    std::vector<CellRange> out;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(' ', start);
        if (end == std::string_view::npos)
            end = list.size();
        CellRange r;
        if (end > start && parseRangeText(list.substr(start, end - start), &r))
            out.push_back(r);
        start = end + 1;
    }
    return out;
}

// The parts of `ranges` inside `block`, moved by (dr, dc).
std::vector<CellRange> movedPieces(const std::vector<CellRange>& ranges, const CellRange& block,
                                   int dr, int dc)
{
    std::vector<CellRange> out;
    for (const CellRange& r : ranges) {
        // Each range is intersected with the block and then moved. With block B2:D5 moved by (10,
        // 0), a rule over A1:C3 gives B12:C13.
        const CellRange i{std::max(r.top, block.top), std::max(r.left, block.left),
                          std::min(r.bottom, block.bottom), std::min(r.right, block.right)};
        if (i.top <= i.bottom && i.left <= i.right)
            out.push_back({i.top + dr, i.left + dc, i.bottom + dr, i.right + dc});
    }
    return out;
}

std::string rangeListText(const std::vector<CellRange>& ranges)
{
    std::string out;
    for (const CellRange& r : ranges) {
        if (!out.empty())
            out += ' ';
        out += rangeName(r);
    }
    return out;
}

// Rewrites, through translateFormula, the text of each child whose local name is in `names`,
// moving its relative references by (dr, dc).
void translateChildren(pugi::xml_node parent, std::initializer_list<const char*> names, int dr,
                       int dc)
{
    for (pugi::xml_node f : parent.children())
        for (const char* name : names)
            if (isLocal(f, name))
                f.text().set(translateFormula(f.text().get(), dr, dc).c_str());
}

}  // namespace

// Conditional formats and validations over the pasted block come along, as new entries over
// the pasted cells, as a spreadsheet program pastes them. Formulas in them are relative to the
// first range they apply to, so they move by the distance between the first ranges.
void WorkbookDocument::Private::pasteRules(Sheet& src, const CellRange& block, Sheet& dst, int dr,
                                           int dc)
{
    // One rule to paste: its source node, its pieces inside the block (already moved), and its
    // first source range, which its formulas are relative to.
    struct Pending {
        pugi::xml_node node;
        std::vector<CellRange> pieces;
        CellRange first;
    };
    std::vector<Pending> formats, validations;  // gathered first: src may be dst
    for (pugi::xml_node n : src.dom.document_element().children()) {
        if (isLocal(n, "conditionalFormatting")) {
            const std::vector<CellRange> ranges = parseRangeList(n.attribute("sqref").value());
            std::vector<CellRange> pieces = movedPieces(ranges, block, dr, dc);
            // A rule with no part inside the block is not copied.
            if (!pieces.empty())
                formats.push_back({n, std::move(pieces), ranges.front()});
        } else if (isLocal(n, "dataValidations")) {
            for (pugi::xml_node v : n.children()) {
                const std::vector<CellRange> ranges = parseRangeList(v.attribute("sqref").value());
                std::vector<CellRange> pieces = movedPieces(ranges, block, dr, dc);
                if (!pieces.empty())
                    validations.push_back({v, std::move(pieces), ranges.front()});
            }
        }
    }
    if (formats.empty() && validations.empty())
        return;
    // Set so that later row inserts on the destination shift the pasted rules too.
    dst.xmlFollowsRows = 1;
    pugi::xml_node root = dst.dom.document_element();
    // A negative value means not looked up yet. It is read once from the destination's rules, and
    // then each pasted rule takes the next priority.
    if (!formats.empty() && dst.maxFormatPriority < 0) {
        dst.maxFormatPriority = 0;
        for (pugi::xml_node n : root.children())
            if (isLocal(n, "conditionalFormatting"))
                for (pugi::xml_node rule : n.children())
                    dst.maxFormatPriority =
                        std::max(dst.maxFormatPriority, rule.attribute("priority").as_int());
    }
    for (const Pending& p : formats) {
        pugi::xml_node copy;
        // A pasted format goes after the last pasted one, or else after the last existing
        // conditionalFormatting. This keeps the formats together and in paste order.
        if (!dst.lastPastedFormat) {
            for (pugi::xml_node n : root.children())
                if (isLocal(n, "conditionalFormatting"))
                    dst.lastPastedFormat = n;
        }
        if (dst.lastPastedFormat) {
            copy = root.insert_copy_after(p.node, dst.lastPastedFormat);
        } else {
            // none yet: a stand-in finds the place in the element order
            pugi::xml_node at =
                ensureChild(root, kWorksheetOrder, "conditionalFormatting", dst.prefix);
            // ensureChild makes an empty element at the place the worksheet order gives. The copy
            // goes in before it, and the empty element is removed.
            copy = root.insert_copy_before(p.node, at);
            root.remove_child(at);
        }
        dst.lastPastedFormat = copy;
        copy.attribute("sqref").set_value(rangeListText(p.pieces).c_str());
        // Formulas move by the distance from the rule's first source range to its first piece. A
        // rule over A1:C3 whose first piece lands at B12 moves its formulas by 11 rows and 1
        // column.
        const int rowShift = p.pieces.front().top - p.first.top;
        const int colShift = p.pieces.front().left - p.first.left;
        for (pugi::xml_node rule : copy.children()) {
            // Only rules that already have a priority get a new one.
            if (pugi::xml_attribute prio = rule.attribute("priority"))
                prio = ++dst.maxFormatPriority;
            translateChildren(rule, {"formula"}, rowShift, colShift);
        }
    }
    for (const Pending& p : validations) {
        // Validations go into the destination's dataValidations list, which is created in
        // worksheet order if missing. Its count, when present, rises by one for each copy.
        pugi::xml_node list = childLocal(root, "dataValidations");
        if (!list)
            list = ensureChild(root, kWorksheetOrder, "dataValidations", dst.prefix);
        pugi::xml_node copy = list.append_copy(p.node);
        copy.attribute("sqref").set_value(rangeListText(p.pieces).c_str());
        translateChildren(copy, {"formula1", "formula2"}, p.pieces.front().top - p.first.top,
                          p.pieces.front().left - p.first.left);
        if (pugi::xml_attribute count = list.attribute("count"))
            count = count.as_int() + 1;
    }
}

namespace {

// Zero-based row numbers of drawing anchors.
void shiftDrawingAnchors(pugi::xml_node node, int row0, int count)
{
    // Drawing anchors count rows from 0, so callers pass row - 1.
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* local = localName(n.name());
        if (std::strcmp(local, "twoCellAnchor") == 0 || std::strcmp(local, "oneCellAnchor") == 0) {
            pugi::xml_node from = childLocal(childLocal(n, "from"), "row");
            pugi::xml_node to = childLocal(childLocal(n, "to"), "row");
            const std::string editAs = n.attribute("editAs").value();
            // An absent editAs, or twoCell, means the shape resizes with its cells.
            const bool sizes = editAs.empty() || editAs == "twoCell";
            // An anchor starting at or below the insertion moves whole. One starting above it but
            // ending at or below grows only if it sizes with its cells. With 2 rows inserted at
            // zero-based row 4, an anchor from 2 to 6 ends at 8 if it sizes, and stays at 6
            // otherwise.
            if (from && from.text().as_int() >= row0) {
                from.text() = from.text().as_int() + count;
                if (to)
                    to.text() = to.text().as_int() + count;
            } else if (to && sizes && to.text().as_int() >= row0) {
                to.text() = to.text().as_int() + count;
            }
        } else if (std::strcmp(local, "AlternateContent") == 0 ||
                   std::strcmp(local, "Choice") == 0 || std::strcmp(local, "Fallback") == 0) {
            // Anchors wrapped in markup-compatibility alternatives are searched in each branch.
            shiftDrawingAnchors(n, row0, count);
        }
    }
}

// Note shapes: each ClientData carries a zero-based Row and an Anchor of comma-separated numbers.
void shiftVmlNotes(pugi::xml_node node, int row0, int count)
{
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (isLocal(n, "ClientData")) {
            pugi::xml_node r = childLocal(n, "Row");
            // Only notes whose row is at or below the insertion move. Other notes, and ClientData
            // without a Row, stay.
            if (!r || r.text().as_int() < row0)
                continue;
            r.text() = r.text().as_int() + count;
            if (pugi::xml_node anchor = childLocal(n, "Anchor")) {
                std::vector<std::string> v;
                std::string text = anchor.text().get();
                size_t start = 0;
                while (start <= text.size()) {
                    size_t end = text.find(',', start);
                    if (end == std::string::npos)
                        end = text.size();
                    v.push_back(text.substr(start, end - start));
                    start = end + 1;
                }
                // The anchor is rewritten only when it splits into exactly eight values.
                if (v.size() == 8) {
                    std::string out;
                    for (size_t i = 0; i < 8; ++i) {
                        if (i)
                            out += ", ";
                        const int num = std::atoi(v[i].c_str());
                        // Positions 2 and 6 hold the top and bottom rows. The values are written
                        // back separated by ", ".
                        out += std::to_string((i == 2 || i == 6) ? num + count : num);
                    }
                    anchor.text() = out.c_str();
                }
            }
        } else {
            // Any other element is searched for ClientData below it.
            shiftVmlNotes(n, row0, count);
        }
    }
}

}  // namespace

void WorkbookDocument::Private::shiftAnchors(Sheet& s, int row, int count)
{
    // The sheet's drawing, comments, VML and table parts are listed once, from its relationships
    // part, skipping external targets.
    if (!s.anchorsKnown) {
        s.anchorsKnown = true;
        auto rels = package.parts.find(relsNameFor(s.part));
        pugi::xml_document doc;
        if (rels != package.parts.end() &&
            doc.load_buffer(rels->second.data(), rels->second.size(), kParseFlags)) {
            for (pugi::xml_node r : doc.document_element().children()) {
                const std::string type = r.attribute("Type").value();
                if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
                    continue;
                if (type.ends_with("/drawing") || type.ends_with("/comments") ||
                    type.ends_with("/vmlDrawing") || type.ends_with("/table"))
                    s.anchoredParts.push_back(resolveTarget(s.part, r.attribute("Target").value()));
            }
        }
    }
    // Formula elements of all chart parts are collected once for the workbook and kept as nodes of
    // the live documents, so later inserts reuse them.
    if (!chartsKnown) {
        chartsKnown = true;
        chartRefs.clear();
        struct Walker : pugi::xml_tree_walker {
            std::vector<pugi::xml_node>* refs;
            bool for_each(pugi::xml_node& n) override
            {
                if (isLocal(n, "f"))
                    refs->push_back(n);
                return true;
            }
        } walker;
        walker.refs = &chartRefs;
        for (const std::string& name : package.order)
            if (name.find("/charts/chart") != std::string::npos && name.ends_with(".xml"))
                if (pugi::xml_document* doc = package.live(name))
                    doc->traverse(walker);
    }
    // Chart formulas belong to no sheet, so shiftFormula gets an empty own sheet name. Only
    // formulas mentioning this sheet are rewritten.
    for (pugi::xml_node f : chartRefs)
        if (containsNoCase(f.text().get(), s.name))
            f.text().set(shiftFormula(f.text().get(), std::string(), s.name, row, count).c_str());
    for (const std::string& part : s.anchoredParts) {
        // A part that package.live does not give is skipped.
        pugi::xml_document* doc = package.live(part);
        if (!doc)
            continue;
        pugi::xml_node root = doc->document_element();
        // The root element tells the part's kind. Any part that is not a drawing, table or
        // comments list is treated as a VML drawing.
        if (isLocal(root, "wsDr")) {
            shiftDrawingAnchors(root, row - 1, count);
        } else if (isLocal(root, "table")) {
            // A table's ref moves with the rows, as do the refs of its autoFilter and sortState.
            // For a child that is absent, shiftAttr finds no attribute and changes nothing.
            shiftAttr(root, "ref", row, count);
            shiftAttr(childLocal(root, "autoFilter"), "ref", row, count);
            shiftAttr(childLocal(root, "sortState"), "ref", row, count);
        } else if (isLocal(root, "comments")) {
            for (pugi::xml_node c : childLocal(root, "commentList").children()) {
                int r = 0, col = 0;
                pugi::xml_attribute ref = c.attribute("ref");
                // Comment cells at or below the insertion move down, clamped at kMaxRows.
                if (ref && parseCellName(ref.value(), &r, &col) && r >= row)
                    ref.set_value(cellName(std::min(r + count, kMaxRows), col).c_str());
            }
        } else {
            shiftVmlNotes(root, row - 1, count);
        }
    }
}

}  // namespace sw::xl
