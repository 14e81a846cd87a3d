// SPDX-License-Identifier: MIT
#include "workbookdocument_p.h"

#include <algorithm>

#include "xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// saving

void WorkbookDocument::Private::writeSheet(Sheet& s,
                                           const std::function<void(const std::string&)>& sink)
{
    pugi::xml_node root = s.dom.document_element();
    int maxCol = 0;
    for (const Row& r : s.rows)
        if (!r.cells.empty())
            maxCol = std::max(maxCol, r.cells.back().col);
    CellRange used{1, 1, 1, 1};
    int minCol = kMaxColumns;
    for (const Row& r : s.rows)
        if (!r.cells.empty())
            minCol = std::min(minCol, r.cells.front().col);
    if (maxCol > 0) {
        int top = 0, bottom = 0;
        for (const Row& r : s.rows)
            if (!r.cells.empty()) {
                if (!top)
                    top = r.r;
                bottom = r.r;
            }
        used = {top, minCol, bottom, maxCol};
    }
    pugi::xml_node dim = ensureChild(root, kWorksheetOrder, "dimension", s.prefix);
    if (!dim.attribute("ref"))
        dim.append_attribute("ref");
    dim.attribute("ref") = rangeName(used).c_str();

    if (pugi::xml_node views = childLocal(root, "sheetViews")) {
        for (pugi::xml_node v : views.children()) {
            if (!isLocal(v, "sheetView"))
                continue;
            if (s.id == activeId) {
                if (!v.attribute("tabSelected"))
                    v.prepend_attribute("tabSelected");
                v.attribute("tabSelected") = 1;
            } else {
                v.remove_attribute("tabSelected");
            }
        }
    }
    pugi::xml_node mc;
    if (!s.merges.empty()) {
        mc = ensureChild(root, kWorksheetOrder, "mergeCells", s.prefix);
        mc.append_attribute("count") = unsigned(s.merges.size());
        const std::string name = s.prefix + "mergeCell";
        for (const CellRange& m : s.merges)
            mc.append_child(name.c_str()).append_attribute("ref") = rangeName(m).c_str();
    }
    std::string xml = serializeDocument(s.dom);
    if (mc)
        root.remove_child(mc);
    const std::string marker = "<" + s.prefix + "sheetData/>";
    const size_t at = xml.find(marker);
    if (at == std::string::npos || s.rows.empty()) {
        sink(xml);
        return;
    }
    std::string buf = xml.substr(0, at);
    buf += "<" + s.prefix + "sheetData>";
    const std::string& p = s.prefix;
    const bool plain = p.empty();
    for (const Row& r : s.rows) {
        if (r.cells.empty() && !r.attrs)
            continue;
        buf += '<';
        buf += p;
        buf += "row r=\"";
        appendInt(buf, r.r);
        buf += '"';
        if (r.attrs) {
            buf += ' ';
            buf += rowAttributes.text(r.attrs);
        }
        if (r.cells.empty()) {
            buf += "/>";
            continue;
        }
        buf += '>';
        for (const Cell& c : r.cells) {
            buf += plain ? "<c r=\"" : ("<" + p + "c r=\"").c_str();
            appendColumn(buf, c.col);
            appendInt(buf, r.r);
            buf += '"';
            if (c.style) {
                buf += " s=\"";
                appendInt(buf, c.style);
                buf += '"';
            }
            const std::string v = "<" + p + "v>", ve = "</" + p + "v></" + p + "c>";
            switch (c.kind) {
            case CellKind::Blank: buf += "/>"; break;
            case CellKind::Number:
                buf += '>';
                buf += v;
                appendDouble(buf, c.num);
                buf += ve;
                break;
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
            case CellKind::Error:
                buf += " t=\"e\">";
                buf += v;
                appendEscaped(buf, sst.text(c.str), false);
                buf += ve;
                break;
            case CellKind::Formula: {
                const Formula& f = s.formulas[size_t(c.formula)];
                const CellKind cached = cachedKind(f);
                switch (cached) {
                case CellKind::String: buf += " t=\"str\""; break;
                case CellKind::Boolean: buf += " t=\"b\""; break;
                case CellKind::Error: buf += " t=\"e\""; break;
                default: break;
                }
                buf += f.cellAttrs;
                buf += "><" + p + "f";
                if (!f.type.empty()) {
                    buf += " t=\"" + f.type + "\" ref=\"";
                    appendEscaped(buf, f.ref, true);
                    buf += '"';
                }
                buf += f.extraAttrs;
                buf += '>';
                appendEscaped(buf, f.text, false);
                buf += "</" + p + "f>";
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
                break;
            }
            }
        }
        buf += "</";
        buf += p;
        buf += "row>";
        if (buf.size() > (1u << 20)) {
            sink(buf);
            buf.clear();
        }
    }
    buf += "</" + p + "sheetData>";
    buf.append(xml, at + marker.size(), std::string::npos);
    sink(buf);
}

std::string WorkbookDocument::Private::workbookXml()
{
    pugi::xml_node wb = workbook.document_element();
    const std::string& p = wbPrefix;
    pugi::xml_node sheetsNode = ensureChild(wb, kWorkbookOrder, "sheets", p);
    sheetsNode.remove_children();
    for (const auto& s : sheets) {
        pugi::xml_node n = sheetsNode.append_child((p + "sheet").c_str());
        n.append_attribute("name") = s->name.c_str();
        n.append_attribute("sheetId") = s->sheetIdAttr;
        if (!s->state.empty())
            n.append_attribute("state") = s->state.c_str();
        n.append_attribute((relPrefix + "id").c_str()) = s->relId.c_str();
    }
    if (pugi::xml_node old = childLocal(wb, "definedNames"))
        wb.remove_child(old);
    pugi::xml_node namesNode;
    if (!names.empty()) {
        // the scope is kept as a sheet id and written as the sheet's position of the moment
        namesNode = ensureChild(wb, kWorkbookOrder, "definedNames", p);
        for (const DefinedName& n : names) {
            pugi::xml_node e = namesNode.append_child((p + "definedName").c_str());
            for (const auto& [k, v] : n.attrs) {
                e.append_attribute(k.c_str()) = v.c_str();
                if (k == "name" && n.sheetId >= 0)
                    e.append_attribute("localSheetId") = position(sheet(n.sheetId));
            }
            e.text().set(n.formula.c_str());
        }
    }
    const int activePos = position(sheet(activeId));
    pugi::xml_node views = ensureChild(wb, kWorkbookOrder, "bookViews", p);
    pugi::xml_node view = childLocal(views, "workbookView");
    if (!view)
        view = views.append_child((p + "workbookView").c_str());
    if (!view.attribute("activeTab"))
        view.append_attribute("activeTab");
    view.attribute("activeTab") = activePos;
    if (view.attribute("firstSheet").as_int(0) > activePos)
        view.attribute("firstSheet") = activePos;
    // Readers that do not calculate show the stored values; the request to recalculate is there
    // for the formulas without one.
    if (!computeAllFormulas()) {
        pugi::xml_node calc = ensureChild(wb, kWorkbookOrder, "calcPr", p);
        if (!calc.attribute("fullCalcOnLoad"))
            calc.append_attribute("fullCalcOnLoad");
        calc.attribute("fullCalcOnLoad") = 1;
    } else if (recalc) {
        if (pugi::xml_node calc = childLocal(wb, "calcPr"))
            calc.remove_attribute("fullCalcOnLoad");
    }
    std::string xml = serializeDocument(workbook);
    if (namesNode)
        wb.remove_child(namesNode);
    return xml;
}

std::string WorkbookDocument::Private::partContent(const std::string& name, bool mayBeSheet)
{
    computeAllFormulas();
    if (name == "[Content_Types].xml")
        return serializeDocument(contentTypes);
    if (name == workbookPart)
        return workbookXml();
    if (name == relsNameFor(workbookPart))
        return serializeDocument(workbookRels);
    if (name == stylesPart)
        return serializeDocument(styles);
    if (!sstPart.empty() && name == sstPart) {
        std::string out;
        writeSst([&out](const std::string& chunk) { out += chunk; });
        return out;
    }
    for (size_t i = 0; mayBeSheet && i < sheets.size(); ++i) {
        if (sheets[i]->worksheet && sheets[i]->part == name) {
            std::string out;
            writeSheet(*sheets[i], [&out](const std::string& chunk) { out += chunk; });
            return out;
        }
    }
    return storedPartContent(name);
}

std::string WorkbookDocument::Private::storedPartContent(const std::string& name) const
{
    auto lv = liveXml.find(name);
    if (lv != liveXml.end() && lv->second)
        return serializeDocument(*lv->second);
    auto it = parts.find(name);
    return it == parts.end() ? std::string() : it->second;
}

}  // namespace sw::xl
