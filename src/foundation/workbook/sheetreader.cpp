// SPDX-License-Identifier: MIT
#include "workbookdocument_p.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "formulabridge_p.h"
#include "packagerepair_p.h"
#include "xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// a worksheet part into the cell model

bool WorkbookDocument::Private::loadSheet(Sheet& s, const QString& fileName)
{
    if (!parsePart(s.part, s.dom, fileName))
        return false;
    pugi::xml_node root = s.dom.document_element();
    if (!isLocal(root, "worksheet")) {
        error =
            QStringLiteral("%1: the part %2 is not a worksheet").arg(fileName, fromUtf8(s.part));
        return false;
    }
    s.prefix = elementPrefix(root);
    if (pugi::xml_node cols = childLocal(root, "cols"))
        if (!mendColumns(cols, styles.count()))
            root.remove_child(cols);
    pugi::xml_node data = childLocal(root, "sheetData");
    if (!data)
        data = ensureChild(root, kWorksheetOrder, "sheetData", s.prefix);

    std::unordered_map<std::string, std::pair<std::string, std::pair<int, int>>> sharedMasters;
    struct Follower {
        int formula;
        std::string si;
    };
    std::vector<Follower> followers;

    int rowNo = 0;
    for (pugi::xml_node rn = data.first_child(); rn; rn = rn.next_sibling()) {
        if (!isLocal(rn, "row"))
            continue;
        const int r = rn.attribute("r").as_int(rowNo + 1);
        if (r < 1 || r > kMaxRows) {
            error = QStringLiteral("%1: sheet %2 has a row number out of range")
                        .arg(fileName, fromUtf8(s.name));
            return false;
        }
        rowNo = r;
        Row row;
        row.r = r;
        std::string attrs;
        for (pugi::xml_attribute a : rn.attributes()) {
            if (std::strcmp(a.name(), "r") == 0 || std::strcmp(a.name(), "spans") == 0)
                continue;
            if (!attrs.empty())
                attrs += ' ';
            attrs += a.name();
            attrs += "=\"";
            if (std::strcmp(a.name(), "s") == 0 && styles.known(a.as_uint()) != a.as_uint())
                attrs += '0';  // a style past the end of the list: the default one
            else
                appendEscaped(attrs, a.value(), true);
            attrs += '"';
        }
        row.attrs = rowAttributes.add(std::move(attrs));
        int colNo = 0;
        for (pugi::xml_node cn = rn.first_child(); cn; cn = cn.next_sibling()) {
            if (!isLocal(cn, "c"))
                continue;
            int cr = 0, cc = colNo + 1;
            if (pugi::xml_attribute ra = cn.attribute("r")) {
                if (!parseCellName(ra.value(), &cr, &cc) || cc == 0) {
                    error = QStringLiteral("%1: sheet %2 has a bad cell reference %3")
                                .arg(fileName, fromUtf8(s.name), QString::fromUtf8(ra.value()));
                    return false;
                }
            }
            colNo = cc;
            s.maxCol = std::max(s.maxCol, cc);
            Cell cell{};
            cell.col = cc;
            cell.style = styles.known(cn.attribute("s").as_uint(0));
            cell.kind = CellKind::Blank;
            const char* t = cn.attribute("t").value();
            pugi::xml_node v = childLocal(cn, "v");
            pugi::xml_node f = childLocal(cn, "f");
            CellKind valueKind = CellKind::Blank;
            double num = 0;
            std::string text;
            uint32_t sIndex = 0;
            if (std::strcmp(t, "s") == 0) {
                if (v) {
                    sIndex = uint32_t(v.text().as_uint());
                    if (sIndex >= sst.size()) {
                        error = QStringLiteral("%1: sheet %2 refers to a missing shared string")
                                    .arg(fileName, fromUtf8(s.name));
                        return false;
                    }
                    valueKind = CellKind::String;
                }
            } else if (std::strcmp(t, "inlineStr") == 0) {
                pugi::xml_node is = childLocal(cn, "is");
                collectText(is, text);
                pugi::xml_node first = is.first_child();
                if (first && !(isLocal(first, "t") && !first.next_sibling()))
                    sIndex = sst.addRich(text, innerXml(is));
                else
                    sIndex = sst.add(text);
                valueKind = CellKind::String;
            } else if (std::strcmp(t, "b") == 0) {
                if (v) {
                    valueKind = CellKind::Boolean;
                    num = v.text().as_int() ? 1 : 0;
                }
            } else if (std::strcmp(t, "e") == 0) {
                if (v) {
                    valueKind = CellKind::Error;
                    text = v.text().get();
                }
            } else if (std::strcmp(t, "str") == 0 || std::strcmp(t, "d") == 0) {
                if (v) {
                    valueKind = CellKind::String;
                    text = v.text().get();
                }
            } else if (v && *v.text().get()) {  // other writers leave a formula's <v> empty
                const char* vt = v.text().get();
                const char* end = vt + std::strlen(vt);
                while (vt < end && *vt == ' ')
                    ++vt;
                auto res = std::from_chars(vt, end, num);
                if (res.ec != std::errc()) {
                    error = QStringLiteral("%1: sheet %2 cell %3 holds no number")
                                .arg(fileName, fromUtf8(s.name), fromUtf8(cellName(r, cc)));
                    return false;
                }
                valueKind = CellKind::Number;
            }
            if (f) {
                Formula fo;
                fo.row = r;
                fo.col = cc;
                fo.text = f.text().get();
                fo.cachedKind = valueKind;
                fo.valueGeneration = valueKind == CellKind::Blank ? 0 : generation;
                fo.cachedNum = num;
                fo.cachedText = valueKind == CellKind::String && std::strcmp(t, "s") == 0
                                    ? std::string(sst.text(sIndex))
                                    : text;
                if (valueKind == CellKind::Error)
                    fo.cachedText = text;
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
            } else {
                cell.kind = valueKind;
                if (valueKind == CellKind::String)
                    cell.str = std::strcmp(t, "s") == 0 || std::strcmp(t, "inlineStr") == 0
                                   ? sIndex
                                   : sst.add(text);
                else if (valueKind == CellKind::Error)
                    cell.str = sst.add(text);
                else
                    cell.num = num;
            }
            row.cells.push_back(cell);
        }
        if (!std::is_sorted(row.cells.begin(), row.cells.end(),
                            [](const Cell& a, const Cell& b) { return a.col < b.col; }))
            std::stable_sort(row.cells.begin(), row.cells.end(),
                             [](const Cell& a, const Cell& b) { return a.col < b.col; });
        s.rows.push_back(std::move(row));
    }
    // other programs write rows and cells out of order or twice; spreadsheets keep the first
    const auto byRow = [](const Row& a, const Row& b) { return a.r < b.r; };
    if (!std::is_sorted(s.rows.begin(), s.rows.end(), byRow))
        std::stable_sort(s.rows.begin(), s.rows.end(), byRow);
    for (size_t i = 1; i < s.rows.size(); ++i) {
        if (s.rows[i].r != s.rows[i - 1].r)
            continue;
        auto& into = s.rows[i - 1].cells;
        into.insert(into.end(), s.rows[i].cells.begin(), s.rows[i].cells.end());
        std::stable_sort(into.begin(), into.end(),
                         [](const Cell& a, const Cell& b) { return a.col < b.col; });
        s.rows.erase(s.rows.begin() + std::ptrdiff_t(i--));
    }
    for (Row& row : s.rows) {
        size_t kept = 0;
        for (size_t i = 0; i < row.cells.size(); ++i) {
            if (kept > 0 && row.cells[kept - 1].col == row.cells[i].col) {
                if (row.cells[i].kind == CellKind::Formula)
                    s.formulas[size_t(row.cells[i].formula)].live = false;
                continue;
            }
            row.cells[kept++] = row.cells[i];
        }
        row.cells.resize(kept);
    }
    // shared formulas become plain formulas, each translated from its master
    for (const Follower& fw : followers) {
        Formula& fo = s.formulas[size_t(fw.formula)];
        auto m = sharedMasters.find(fw.si);
        if (m == sharedMasters.end()) {
            error = QStringLiteral("%1: sheet %2 has a shared formula without its master")
                        .arg(fileName, fromUtf8(s.name));
            return false;
        }
        fo.text = translateFormula(m->second.first, fo.row - m->second.second.first,
                                   fo.col - m->second.second.second);
    }
    data.remove_children();

    if (pugi::xml_node mc = childLocal(root, "mergeCells")) {
        for (pugi::xml_node m : mc.children()) {
            CellRange range;
            if (isLocal(m, "mergeCell") && parseRangeText(m.attribute("ref").value(), &range))
                s.merges.push_back(range);
        }
        root.remove_child(mc);
    }
    if (pugi::xml_node views = childLocal(root, "sheetViews")) {
        pugi::xml_node sel = childLocal(childLocal(views, "sheetView"), "selection");
        CellRange range;
        std::string sq = sel.attribute("sqref").value();
        sq = sq.substr(0, sq.find(' '));
        if (!sq.empty() && parseRangeText(sq, &range))
            s.selection = range;
    }
    return true;
}

}  // namespace sw::xl
