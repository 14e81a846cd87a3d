// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "workbook/formulabridge_p.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// parts copied with a sheet

// Copies a part with everything it refers to under new names (drawings, comments, charts ...);
// images stay shared. Returns the new part's name.
std::string WorkbookDocument::Private::copyPartTree(const std::string& part,
                                                    const std::string& oldSheet,
                                                    const std::string& newSheet)
{
    // The copy gets a name from package.uniquePartName, so it can sit beside the original, and
    // starts from the original's content as partContent returns it.
    const std::string copy = package.uniquePartName(part);
    package.parts[copy] = partContent(part);
    // A VML part is rewritten through copyIds.renumberVml, which is given the whole package.
    if (copy.ends_with(".vml"))
        package.parts[copy] = copyIds.renumberVml(std::move(package.parts[copy]), package);
    // Table parts go through copyIds.retitleTable; copySheet clears copyIds.renamedTables before
    // each copy, so what is recorded there belongs to the current copy only.
    if (copy.find("/tables/table") != std::string::npos)
        package.parts[copy] = copyIds.retitleTable(package.parts[copy], package);
    // A new chart part makes what is known about charts out of date, so chartsKnown is cleared and
    // gathered again when next needed.
    if (copy.find("/charts/chart") != std::string::npos)
        chartsKnown = false;
    // The substring test only decides whether parsing is worth it; a chart that holds the old name
    // anywhere in its text is parsed, but only its f elements are changed.
    if (copy.find("/charts/chart") != std::string::npos &&
        package.parts[copy].find(oldSheet) != std::string::npos) {
        // a chart of the copied sheet shows the copy's cells, as in a spreadsheet program
        pugi::xml_document chart;
        const std::string& xml = package.parts[copy];
        // A chart that does not parse keeps its text exactly as copied.
        if (chart.load_buffer(xml.data(), xml.size(), kParseFlags)) {
            struct Walker : pugi::xml_tree_walker {
                const std::string* from;
                const std::string* to;
                // Every node of the tree is visited; only f elements, matched by local name
                // whatever their prefix, get the old sheet name replaced by the new one, and
                // returning true keeps the walk going to the end.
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
    // The copy gets the same content type override as the original, and none when the original has
    // none.
    const std::string type = package.contentTypeOverride(part);
    if (!type.empty())
        package.addOverride(copy, type);
    // Without a relationships part, or with one that does not parse, the copy keeps the original's
    // references unchanged and the walk ends here.
    const std::string relsName = relsNameFor(part);
    auto rels = package.parts.find(relsName);
    if (rels == package.parts.end())
        return copy;
    pugi::xml_document doc;
    if (!doc.load_buffer(rels->second.data(), rels->second.size(), kParseFlags))
        return copy;
    for (pugi::xml_node r : doc.document_element().children()) {
        // External targets are not parts of the package and stay as they are.
        if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const std::string rtype = r.attribute("Type").value();
        const std::string target = resolveTarget(part, r.attribute("Target").value());
        // A relationship type ending in "/image" marks an image, which both parts keep pointing
        // at; a target missing from the package is left untouched too.
        const bool shared =
            rtype.size() >= 6 && (rtype.compare(rtype.size() - 6, 6, "/image") == 0);
        if (shared || !package.parts.count(target))
            continue;
        // Each internal target is copied by the same function, so a drawing's charts and their own
        // parts get copies too; the relationship is then pointed at the copy, relative to the
        // copied part.
        const std::string targetCopy = copyPartTree(target, oldSheet, newSheet);
        r.attribute("Target").set_value(relativeTarget(copy, targetCopy).c_str());
    }
    // The copy's relationships part is written even when no target changed, so its references
    // resolve from the copy's own name.
    const std::string copyRels = relsNameFor(copy);
    package.parts[copyRels] = serializeDocument(doc);
    package.order.push_back(copyRels);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// the copy

int WorkbookDocument::copySheet(int id, int beforeId)
{
    // Only a sheet loaded as a worksheet can be copied; chart and dialog sheets are kept as parts
    // only and have no cell model to copy.
    Sheet* src = d->sheet(id);
    if (!src || !src->worksheet) {
        d->error = QStringLiteral("no such worksheet");
        return -1;
    }
    // A negative beforeId puts the copy after the last sheet; a non-negative one must name an
    // existing sheet, or nothing is changed.
    Sheet* before = beforeId >= 0 ? d->sheet(beforeId) : nullptr;
    if (beforeId >= 0 && !before) {
        d->error = QStringLiteral("no such sheet to insert before");
        return -1;
    }
    // Table renames are recorded per copy, so what the previous copy recorded is cleared first.
    d->copyIds.renamedTables.clear();
    auto copy = std::make_unique<Sheet>();
    copy->id = d->index.nextId();
    copy->name = toUtf8(d->index.copyName(fromUtf8(src->name)));
    copy->state = src->state;
    // Resetting from the source document copies its tree, which holds the sheet without its rows;
    // the cells, formulas, merges and selection come from the model fields below.
    copy->dom.reset(src->dom);
    copy->prefix = src->prefix;
    copy->rows = src->rows;
    copy->formulas = src->formulas;
    copy->merges = src->merges;
    copy->selection = src->selection;
    copy->maxCol = src->maxCol;
    // The worksheet part starts empty: the copy's content lies in its tree and rows.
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
            // next is taken before r may be removed, since a removed node no longer leads to its
            // sibling.
            for (pugi::xml_node r = root.first_child(); r;) {
                pugi::xml_node next = r.next_sibling();
                const std::string type = r.attribute("Type").value();
                const bool external =
                    std::strcmp(r.attribute("TargetMode").value(), "External") == 0;
                const std::string target = resolveTarget(src->part, r.attribute("Target").value());
                // Pivot table relationships are removed from the copy, so the copy refers to no
                // pivot table.
                if (type.find("/pivotTable") != std::string::npos) {
                    root.remove_child(r);
                } else if (!external && d->package.parts.count(target) &&
                           type.find("/image") == std::string::npos) {
                    // Every other internal, non-image target that exists is copied with its whole
                    // tree; the two sheet names let charts of the copy point at the copy's cells.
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
    // The copy is registered in the workbook part and gets a sheetId past the highest in use.
    copy->relId = d->package.addWorkbookRel(kRelWorksheet, copy->part);
    copy->sheetIdAttr = d->index.nextSheetIdAttr();

    d->sheetCopied(*src, *copy);
    // Raising the generation makes cached formula results stale, so they are computed again.
    ++d->generation;  // references to a sheet of the copy's name now find it

    // index.insert also adds the name to the folded-name index when that index is valid, and the
    // copy becomes the active sheet.
    Sheet* raw = d->index.insert(std::move(copy), before);
    d->index.activeId = raw->id;
    return raw->id;
}

}  // namespace sw::xl
