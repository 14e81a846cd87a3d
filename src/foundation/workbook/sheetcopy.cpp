// SPDX-License-Identifier: MIT
#include "workbookdocument_p.h"

#include <algorithm>
#include <cstring>

#include "formulabridge_p.h"
#include "xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// parts copied with a sheet

namespace {

// The numbers of a VML drawing's shape id block: <o:idmap data="1,3"/>.
std::vector<int> vmlBlocks(const std::string& vml)
{
    std::vector<int> out;
    const size_t map = vml.find("idmap");
    const size_t data = map == std::string::npos ? map : vml.find("data=\"", map);
    if (data == std::string::npos)
        return out;
    const size_t end = vml.find('"', data + 6);
    std::string list = vml.substr(data + 6, end - data - 6);
    for (size_t start = 0; start < list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        out.push_back(std::atoi(list.c_str() + start));
        start = comma + 1;
    }
    return out;
}

}  // namespace

// Shapes of legacy drawings (comment notes) are numbered in blocks of 1024 per drawing across
// the workbook; a copied drawing gets a block of its own so that ids stay unique.
std::string WorkbookDocument::Private::renumberVml(std::string vml)
{
    if (nextVmlBlock == 0) {
        nextVmlBlock = 1;
        for (const auto& [name, data] : package.parts)
            if (name.ends_with(".vml"))
                for (int b : vmlBlocks(data))
                    nextVmlBlock = std::max(nextVmlBlock, b + 1);
    }
    const int block = nextVmlBlock++;
    const size_t map = vml.find("idmap");
    const size_t data = map == std::string::npos ? map : vml.find("data=\"", map);
    if (data != std::string::npos) {
        const size_t end = vml.find('"', data + 6);
        vml.replace(data + 6, end - data - 6, std::to_string(block));
    }
    for (size_t at = vml.find("_x0000_s"); at != std::string::npos;
         at = vml.find("_x0000_s", at + 8)) {
        size_t digits = at + 8;
        while (digits < vml.size() && vml[digits] >= '0' && vml[digits] <= '9')
            ++digits;
        if (digits == at + 8)
            continue;
        const long old = std::atol(vml.c_str() + at + 8);
        vml.replace(at + 8, digits - at - 8, std::to_string(long(block) * 1024 + old % 1024));
    }
    return vml;
}

// A copied table needs an id and a name of its own in the workbook: "Sales" becomes "Sales_2".
std::string WorkbookDocument::Private::retitleTable(const std::string& xml)
{
    const auto lower = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return t;
    };
    if (!tablesKnown) {
        tablesKnown = true;
        for (const auto& [name, data] : package.parts) {
            if (name.find("/tables/table") == std::string::npos ||
                name.find("_rels") != std::string::npos)
                continue;
            pugi::xml_document t;
            if (!t.load_buffer(data.data(), data.size(), kParseFlags))
                continue;
            pugi::xml_node root = t.document_element();
            maxTableId = std::max(maxTableId, root.attribute("id").as_uint());
            tableNames.insert(lower(root.attribute("name").value()));
            tableNames.insert(lower(root.attribute("displayName").value()));
        }
    }
    pugi::xml_document t;
    if (!t.load_buffer(xml.data(), xml.size(), kParseFlags))
        return xml;
    pugi::xml_node root = t.document_element();
    const std::string old = root.attribute("displayName").value();
    std::string base = old;
    const size_t us = base.rfind('_');
    if (us != std::string::npos && us + 1 < base.size() &&
        std::all_of(base.begin() + std::ptrdiff_t(us) + 1, base.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        base.erase(us);
    std::string name;
    for (int n = 2;; ++n) {
        name = base + "_" + std::to_string(n);
        if (!tableNames.count(lower(name)))
            break;
    }
    tableNames.insert(lower(name));
    root.attribute("id") = ++maxTableId;
    if (root.attribute("name"))
        root.attribute("name") = name.c_str();
    root.attribute("displayName") = name.c_str();
    struct Walker : pugi::xml_tree_walker {
        const std::string* from;
        const std::string* to;
        bool for_each(pugi::xml_node& n) override
        {
            if (isLocal(n, "calculatedColumnFormula") || isLocal(n, "totalsRowFormula"))
                n.text().set(renameTableRefs(n.text().get(), *from, *to).c_str());
            return true;
        }
    } walker;
    walker.from = &old;
    walker.to = &name;
    t.traverse(walker);
    renamedTables.emplace_back(old, name);
    return serializeDocument(t);
}

// Copies a part with everything it refers to under new names (drawings, comments, charts ...);
// images stay shared. Returns the new part's name.
std::string WorkbookDocument::Private::copyPartTree(const std::string& part,
                                                    const std::string& oldSheet,
                                                    const std::string& newSheet)
{
    const std::string copy = package.uniquePartName(part);
    package.parts[copy] = partContent(part);
    if (copy.ends_with(".vml"))
        package.parts[copy] = renumberVml(std::move(package.parts[copy]));
    if (copy.find("/tables/table") != std::string::npos)
        package.parts[copy] = retitleTable(package.parts[copy]);
    if (copy.find("/charts/chart") != std::string::npos)
        chartsKnown = false;
    if (copy.find("/charts/chart") != std::string::npos &&
        package.parts[copy].find(oldSheet) != std::string::npos) {
        // a chart of the copied sheet shows the copy's cells, as in a spreadsheet program
        pugi::xml_document chart;
        const std::string& xml = package.parts[copy];
        if (chart.load_buffer(xml.data(), xml.size(), kParseFlags)) {
            struct Walker : pugi::xml_tree_walker {
                const std::string* from;
                const std::string* to;
                bool for_each(pugi::xml_node& n) override
                {
                    if (isLocal(n, "f"))
                        n.text().set(renameSheet(n.text().get(), *from, *to).c_str());
                    return true;
                }
            } walker;
            walker.from = &oldSheet;
            walker.to = &newSheet;
            chart.traverse(walker);
            package.parts[copy] = serializeDocument(chart);
        }
    }
    package.order.push_back(copy);
    const std::string type = package.contentTypeOverride(part);
    if (!type.empty())
        package.addOverride(copy, type);
    const std::string relsName = relsNameFor(part);
    auto rels = package.parts.find(relsName);
    if (rels == package.parts.end())
        return copy;
    pugi::xml_document doc;
    if (!doc.load_buffer(rels->second.data(), rels->second.size(), kParseFlags))
        return copy;
    for (pugi::xml_node r : doc.document_element().children()) {
        if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const std::string rtype = r.attribute("Type").value();
        const std::string target = resolveTarget(part, r.attribute("Target").value());
        const bool shared =
            rtype.size() >= 6 && (rtype.compare(rtype.size() - 6, 6, "/image") == 0);
        if (shared || !package.parts.count(target))
            continue;
        const std::string targetCopy = copyPartTree(target, oldSheet, newSheet);
        r.attribute("Target").set_value(relativeTarget(copy, targetCopy).c_str());
    }
    const std::string copyRels = relsNameFor(copy);
    package.parts[copyRels] = serializeDocument(doc);
    package.order.push_back(copyRels);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// the copy

int WorkbookDocument::copySheet(int id, int beforeId)
{
    Sheet* src = d->sheet(id);
    if (!src || !src->worksheet) {
        d->error = QStringLiteral("no such worksheet");
        return -1;
    }
    Sheet* before = beforeId >= 0 ? d->sheet(beforeId) : nullptr;
    if (beforeId >= 0 && !before) {
        d->error = QStringLiteral("no such sheet to insert before");
        return -1;
    }
    d->renamedTables.clear();
    auto copy = std::make_unique<Sheet>();
    copy->id = d->index.nextId();
    copy->name = toUtf8(d->index.copyName(fromUtf8(src->name)));
    copy->state = src->state;
    copy->dom.reset(src->dom);
    copy->prefix = src->prefix;
    copy->rows = src->rows;
    copy->formulas = src->formulas;
    copy->merges = src->merges;
    copy->selection = src->selection;
    copy->maxCol = src->maxCol;
    copy->part = d->package.uniquePartName(src->part);
    d->package.parts[copy->part] = std::string();
    d->package.order.push_back(copy->part);
    d->package.addOverride(copy->part, kCtWorksheet);

    // the sheet's own relationships: drawings, comments, printer settings get copies; tables
    // and pivot tables carry workbook-wide names and are left with the original
    const std::string relsName = relsNameFor(src->part);
    auto rels = d->package.parts.find(relsName);
    if (rels != d->package.parts.end()) {
        pugi::xml_document doc;
        if (doc.load_buffer(rels->second.data(), rels->second.size(), kParseFlags)) {
            pugi::xml_node root = doc.document_element();
            for (pugi::xml_node r = root.first_child(); r;) {
                pugi::xml_node next = r.next_sibling();
                const std::string type = r.attribute("Type").value();
                const bool external =
                    std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
                const std::string target = resolveTarget(src->part, r.attribute("Target").value());
                if (type.find("/pivotTable") != std::string::npos) {
                    root.remove_child(r);
                } else if (!external && d->package.parts.count(target) &&
                           type.find("/image") == std::string::npos) {
                    const std::string targetCopy = d->copyPartTree(target, src->name, copy->name);
                    r.attribute("Target").set_value(relativeTarget(copy->part, targetCopy).c_str());
                }
                r = next;
            }
            const std::string copyRels = relsNameFor(copy->part);
            d->package.parts[copyRels] = serializeDocument(doc);
            d->package.order.push_back(copyRels);
        }
    }
    copy->relId = d->package.addWorkbookRel(kRelWorksheet, copy->part);
    copy->sheetIdAttr = d->index.nextSheetIdAttr();

    d->sheetCopied(*src, *copy);
    ++d->generation;  // references to a sheet of the copy's name now find it

    Sheet* raw = d->index.insert(std::move(copy), before);
    d->index.activeId = raw->id;
    return raw->id;
}

}  // namespace sw::xl
