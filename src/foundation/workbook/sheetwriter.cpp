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
            if (s.id == index.activeId) {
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

std::string WorkbookDocument::Private::partContent(const std::string& name, bool mayBeSheet)
{
    computeAllFormulas();
    if (name == "[Content_Types].xml")
        return serializeDocument(package.contentTypes);
    if (name == package.workbookPart)
        return workbookXml();
    if (name == relsNameFor(package.workbookPart))
        return serializeDocument(package.workbookRels);
    if (name == package.stylesPart)
        return serializeDocument(styles.xml);
    if (!package.sstPart.empty() && name == package.sstPart) {
        std::string out;
        sst.write([&out](const std::string& chunk) { out += chunk; });
        return out;
    }
    for (size_t i = 0; mayBeSheet && i < index.sheets.size(); ++i) {
        if (index.sheets[i]->worksheet && index.sheets[i]->part == name) {
            std::string out;
            writeSheet(*index.sheets[i], [&out](const std::string& chunk) { out += chunk; });
            return out;
        }
    }
    return package.storedPartContent(name);
}

}  // namespace sw::xl
