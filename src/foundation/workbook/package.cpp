// SPDX-License-Identifier: MIT
#include "workbookdocument_p.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "packagerepair_p.h"
#include "xmlutil_p.h"
#include "ziparchive.h"

namespace sw::xl {

namespace detail {

// The content types of a new one-sheet workbook. The rels and xml extensions get defaults, plus
// one Override for each of the workbook, sheet1, styles and app parts that the constants below
// hold.
const char* const kNewContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
    R"(</Types>)";
// rId1 is the relationship loadParts looks for: its Type ends in "/officeDocument" and its Target
// names the workbook part.
const char* const kNewRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";
const char* const kNewApp =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Sheetwise</Application></Properties>)";
// The single sheet's r:id rId1 is resolved through kNewWorkbookRels to worksheets/sheet1.xml, and
// activeTab 0 makes it the active sheet.
const char* const kNewWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView activeTab="0"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// These Targets are relative to xl/workbook.xml, so they name xl/worksheets/sheet1.xml and
// xl/styles.xml.
const char* const kNewWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
// One font, the two fills none and gray125, one border and one cell format. loadParts also gives
// this stylesheet to a loaded workbook that has no styles part.
const char* const kNewStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";
const char* const kNewSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<dimension ref="A1"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)"
    R"(<sheetFormatPr defaultRowHeight="15"/><sheetData/>)"
    R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";

}  // namespace detail

namespace {

// The new sheet's id is its index in byId at the time it is added. sheets owns the sheet, and byId
// keeps a raw pointer to it.
Sheet* newSheetIn(WorkbookDocument::Private& d)
{
    auto s = std::make_unique<Sheet>();
    s->id = int(d.byId.size());
    d.byId.push_back(s.get());
    Sheet* raw = s.get();
    d.sheets.push_back(std::move(s));
    return raw;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// loading

bool WorkbookDocument::Private::parsePart(const std::string& name, pugi::xml_document& doc,
                                          const QString& fileName)
{
    // A missing part and a part that does not parse both set error and return false; every caller
    // here turns false into Status::Damaged.
    auto it = parts.find(name);
    if (it == parts.end()) {
        error = QStringLiteral("%1: the workbook part %2 is missing").arg(fileName, fromUtf8(name));
        return false;
    }
    const pugi::xml_parse_result r =
        doc.load_buffer(it->second.data(), it->second.size(), kParseFlags);
    if (!r) {
        // r.offset is the byte position in the part's data where pugixml stopped.
        error = QStringLiteral("%1: the workbook part %2 is damaged (%3 at byte %4)")
                    .arg(fileName, fromUtf8(name), QString::fromUtf8(r.description()))
                    .arg(r.offset);
        return false;
    }
    return true;
}

WorkbookDocument::Status WorkbookDocument::Private::loadParts(const QString& fileName)
{
    const Status damaged = Status::Damaged;
    if (!parsePart("[Content_Types].xml", contentTypes, fileName))
        return damaged;
    pugi::xml_document rootRels;
    if (!parsePart("_rels/.rels", rootRels, fileName))
        return damaged;
    // Each relationship whose Type ends in "/officeDocument" sets workbookPart, so the last one
    // wins. Its Target is resolved from the package root.
    for (pugi::xml_node r : rootRels.document_element().children()) {
        const std::string type = r.attribute("Type").value();
        // Requiring more than 15 characters keeps the compare's start position inside the string.
        if (type.size() > 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0)
            workbookPart = resolveTarget("", r.attribute("Target").value());
    }
    if (workbookPart.empty())
        return fail(damaged,
                    QStringLiteral("%1 is not a spreadsheet workbook: it has no workbook part")
                        .arg(fileName));
    if (!parsePart(workbookPart, workbook, fileName))
        return damaged;
    const std::string wbRelsName = relsNameFor(workbookPart);
    if (!parsePart(wbRelsName, workbookRels, fileName))
        return damaged;
    pugi::xml_node wb = workbook.document_element();
    if (!isLocal(wb, "workbook"))
        return fail(
            damaged,
            QStringLiteral("%1: the workbook part is not a spreadsheet workbook").arg(fileName));
    wbPrefix = elementPrefix(wb);
    bool relDeclared = false;
    // Every xmlns: attribute bound to the relationships namespace sets relPrefix, so the last one
    // wins. For example, xmlns:r gives "r:".
    for (pugi::xml_attribute a : wb.attributes()) {
        if (std::strcmp(a.value(), kRelNs) == 0 && std::strncmp(a.name(), "xmlns:", 6) == 0) {
            relPrefix = std::string(a.name() + 6) + ":";
            relDeclared = true;
        }
    }
    if (!relDeclared) {
        // Some writers declare the namespace on each <sheet> only; the <sheet> elements written
        // back need it on the root.
        std::string prefix = "r";
        // If "r" is already declared for some other namespace, "rr", then "rrr" and so on are
        // tried until a prefix is free.
        while (wb.attribute(("xmlns:" + prefix).c_str()))
            prefix += "r";
        wb.append_attribute(("xmlns:" + prefix).c_str()) = kRelNs;
        relPrefix = prefix + ":";
    }
    if (pugi::xml_node pr = childLocal(wb, "workbookPr")) {
        const std::string v = pr.attribute("date1904").value();
        // Only "1" or "true" switch on the 1904 date system. Any other value clears it, and a
        // workbook without workbookPr leaves date1904 as it was.
        date1904 = v == "1" || v == "true";
    }

    // relationships of the workbook part
    std::map<std::string, std::pair<std::string, std::string>> rels;  // id -> (type, part)
    for (pugi::xml_node r : workbookRels.document_element().children()) {
        // External targets, such as links to other files, are not parts of the package and are
        // left out of rels.
        if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const std::string type = r.attribute("Type").value();
        const std::string part = resolveTarget(workbookPart, r.attribute("Target").value());
        // With a duplicated Id the later relationship replaces the earlier one, and a second
        // styles or shared-strings relationship overrides the first.
        rels[r.attribute("Id").value()] = {type, part};
        if (type == kRelStyles)
            stylesPart = part;
        else if (type == kRelSst)
            sstPart = part;
    }

    // shared strings
    if (!sstPart.empty() && parts.count(sstPart)) {
        pugi::xml_document sd;
        if (!parsePart(sstPart, sd, fileName))
            return damaged;
        for (pugi::xml_node si : sd.document_element().children()) {
            if (!isLocal(si, "si"))
                continue;
            std::string text;
            collectText(si, text);
            pugi::xml_node first = si.first_child();
            // A string that is a single <t> is kept as text only. Rich text also keeps the inner
            // XML of its <si>, and an empty <si/> keeps neither.
            const bool plain = first && isLocal(first, "t") && !first.next_sibling();
            sst.addLoaded(std::move(text), plain || !first ? std::string() : innerXml(si));
        }
    } else {
        // A shared-strings part that is named but absent from the archive is forgotten, so it is
        // neither typed nor written.
        sstPart.clear();
    }

    // styles
    if (stylesPart.empty() || !parts.count(stylesPart)) {
        // The default stylesheet is added as a new part, with its content type and a workbook
        // relationship, so the parse below always has a styles part.
        stylesPart = "xl/styles.xml";
        parts[stylesPart] = kNewStyles;
        order.push_back(stylesPart);
        addOverride(stylesPart, kCtStyles);
        addWorkbookRel(kRelStyles, stylesPart);
    }
    if (!parsePart(stylesPart, styles, fileName))
        return damaged;
    loadStyles();

    // sheets
    pugi::xml_node sheetsNode = childLocal(wb, "sheets");
    std::map<int, int> positionToId;
    for (pugi::xml_node sn : sheetsNode.children()) {
        if (!isLocal(sn, "sheet"))
            continue;
        // Sheets are created in the order of the <sheet> elements, so while loading, a sheet's id
        // equals its position.
        Sheet* s = newSheetIn(*this);
        s->name = sn.attribute("name").value();
        forgetSheetNames();
        s->state = sn.attribute("state").value();
        // "visible" is the default state, so it is stored as empty, the same as an absent
        // attribute.
        if (s->state == "visible")
            s->state.clear();
        s->sheetIdAttr = sn.attribute("sheetId").as_int();
        // The relationship id is read under the prefix found or added above.
        s->relId = sn.attribute((relPrefix + "id").c_str()).value();
        // A sheet whose id has no internal relationship refuses the whole file.
        auto rel = rels.find(s->relId);
        if (rel == rels.end())
            return fail(
                damaged,
                QStringLiteral("%1: sheet %2 has no part").arg(fileName, fromUtf8(s->name)));
        s->part = rel->second.second;
        // Only sheets whose relationship type is a worksheet are parsed here; other sheet types
        // are not loaded.
        s->worksheet = rel->second.first == kRelWorksheet;
        if (s->worksheet && !loadSheet(*s, fileName))
            return damaged;
    }
    if (sheets.empty())
        return fail(damaged, QStringLiteral("%1: the workbook has no sheets").arg(fileName));
    // a workbook that asks for a full recalculation says its stored values may be stale
    if (pugi::xml_node calc = childLocal(wb, "calcPr")) {
        // Marking the cells changed makes the stored values count as out of date.
        const std::string full = calc.attribute("fullCalcOnLoad").value();
        if (full == "1" || full == "true")
            cellsChanged();
    }

    // defined names, scoped by sheet position
    if (pugi::xml_node dn = childLocal(wb, "definedNames")) {
        for (pugi::xml_node n : dn.children()) {
            if (!isLocal(n, "definedName"))
                continue;
            DefinedName name;
            for (pugi::xml_attribute a : n.attributes()) {
                if (std::strcmp(a.name(), "localSheetId") == 0) {
                    // localSheetId is a position among the <sheets> elements and is stored as that
                    // sheet's id. A negative or out-of-range value leaves sheetId unchanged. Every
                    // other attribute is kept in its original order.
                    const int pos = a.as_int(-1);
                    if (pos >= 0 && size_t(pos) < sheets.size())
                        name.sheetId = sheets[size_t(pos)]->id;
                } else {
                    name.attrs.emplace_back(a.name(), a.value());
                }
            }
            name.formula = n.text().get();
            names.push_back(std::move(name));
        }
        // The names now live in `names`, so the element is removed and the tree no longer holds a
        // second copy of them.
        wb.remove_child(dn);
    }

    activeId = sheets.front()->id;
    if (pugi::xml_node bv = childLocal(wb, "bookViews")) {
        // Only the first workbookView counts. For example, activeTab="2" in a workbook with two
        // sheets is out of range and leaves the first sheet active.
        const int tab = childLocal(bv, "workbookView").attribute("activeTab").as_int(0);
        if (tab >= 0 && size_t(tab) < sheets.size())
            activeId = sheets[size_t(tab)]->id;
    }
    // stale calculation chains confuse spreadsheet programs after rows move; they rebuild it
    for (auto it = rels.begin(); it != rels.end(); ++it) {
        // rels is a local copy, so removePart editing workbookRels does not disturb this loop.
        // Each part whose type ends in "/calcChain" goes, together with its content type and
        // workbook relationship.
        if (it->second.first.size() > 10 &&
            it->second.first.compare(it->second.first.size() - 10, 10, "/calcChain") == 0)
            removePart(it->second.second);
    }
    // Content types are settled last, after every part this function adds or removes.
    typeModelParts();
    return Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// damaged packages: what is plainly broken is mended or refused, never written back as it came

namespace {

constexpr const char* kCtWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

bool isWorkbookType(const std::string& type)
{
    // The main-part types accepted are the workbook, the macro-enabled workbook, the template and
    // the macro-enabled template. typeModelParts replaces any other type with kCtWorkbook.
    return type == kCtWorkbook || type == "application/vnd.ms-excel.sheet.macroEnabled.main+xml" ||
           type ==
               "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml" ||
           type == "application/vnd.ms-excel.template.macroEnabled.main+xml";
}

}  // namespace

void WorkbookDocument::Private::setOverride(const std::string& part, const std::string& type)
{
    // PartName values carry a leading slash, while the keys of parts do not.
    const std::string want = "/" + part;
    for (pugi::xml_node o : contentTypes.document_element().children()) {
        if (isLocal(o, "Override") && want == o.attribute("PartName").value()) {
            o.attribute("ContentType").set_value(type.c_str());
            return;
        }
    }
    // A part with no Override yet gets one appended.
    addOverride(part, type);
}

// Other programs find the workbook and its sheets by their content types: entries that are
// broken, doubled or point nowhere go, and the parts the model writes get their own types.
void WorkbookDocument::Private::typeModelParts()
{
    // The callback tells mendContentTypes which part names actually exist in the package.
    detail::mendContentTypes(contentTypes,
                             [this](const std::string& part) { return parts.count(part) > 0; });
    // The workbook keeps any of the four accepted types it already has, for example a
    // macro-enabled one. Styles, shared strings and worksheets are always set to the types the
    // model writes.
    if (!isWorkbookType(contentTypeOverride(workbookPart)))
        setOverride(workbookPart, kCtWorkbook);
    setOverride(stylesPart, kCtStyles);
    if (!sstPart.empty())
        setOverride(sstPart, kCtSst);
    for (const auto& sh : sheets)
        if (sh->worksheet)
            setOverride(sh->part, kCtWorksheet);
}

// Parts the model keeps as read are checked too: document properties that are not usable are
// dropped (they only describe the file), any other XML part that is not XML refuses the file.
WorkbookDocument::Status WorkbookDocument::Private::checkOtherParts(const QString& fileName)
{
    // These are the parts the model parses itself; every other part is only checked below.
    std::set<std::string> interpreted = {"[Content_Types].xml",     "_rels/.rels", workbookPart,
                                         relsNameFor(workbookPart), stylesPart,    sstPart};
    for (const auto& sh : sheets)
        if (sh->worksheet)
            interpreted.insert(sh->part);

    pugi::xml_document rootRels;
    // This part already parsed in loadParts, so the result of this load is not checked.
    const std::string& rootRelsData = parts["_rels/.rels"];
    (void)rootRels.load_buffer(rootRelsData.data(), rootRelsData.size(), kParseFlags);
    std::set<std::string> properties, core;
    // The usual property part names are checked even when no relationship names them, and so are
    // the targets of any property relationships.
    for (const char* name : {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"})
        properties.insert(name);
    core.insert("docProps/core.xml");
    for (pugi::xml_node r : rootRels.document_element().children()) {
        const std::string type = r.attribute("Type").value();
        if (!type.ends_with("/core-properties") && !type.ends_with("/extended-properties") &&
            !type.ends_with("/custom-properties"))
            continue;
        const std::string target = resolveTarget("", r.attribute("Target").value());
        properties.insert(target);
        if (type.ends_with("/core-properties"))
            core.insert(target);
    }
    std::vector<std::string> dropped;
    for (const std::string& name : properties) {
        auto it = parts.find(name);
        if (it == parts.end())
            continue;
        bool usable = false;
        // Core properties may be mended in place. The other property parts only have to parse.
        if (core.count(name)) {
            usable = mendCoreProperties(it->second);
        } else {
            pugi::xml_document doc;
            usable = bool(doc.load_buffer(it->second.data(), it->second.size(), kParseFlags));
        }
        if (!usable)
            dropped.push_back(name);
    }
    for (const std::string& name : order) {
        // Every other part with an XML name is parsed with parse_minimal, because only whether it
        // is well formed matters; one that fails refuses the file.
        if (!isXmlPartName(name) || interpreted.count(name) || properties.count(name))
            continue;
        const std::string& data = parts[name];
        pugi::xml_document doc;
        const pugi::xml_parse_result r =
            doc.load_buffer(data.data(), data.size(), pugi::parse_minimal);
        if (!r)
            return fail(Status::Damaged,
                        QStringLiteral("%1: the workbook part %2 is damaged (%3 at byte %4)")
                            .arg(fileName, fromUtf8(name), QString::fromUtf8(r.description()))
                            .arg(r.offset));
    }
    if (dropped.empty())
        return Status::Ok;
    // removePart clears a dropped part's content type and workbook relationships, and the loop
    // also drops root relationships pointing at it. The root rels are rewritten only when
    // something was dropped.
    for (const std::string& name : dropped) {
        removePart(name);
        pugi::xml_node root = rootRels.document_element();
        for (pugi::xml_node r = root.first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            if (resolveTarget("", r.attribute("Target").value()) == name)
                root.remove_child(r);
            r = next;
        }
    }
    parts["_rels/.rels"] = serializeDocument(rootRels);
    return Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// package edits

std::string WorkbookDocument::Private::uniquePartName(const std::string& like) const
{
    // Trailing digits are stripped from the stem. For example, "xl/worksheets/sheet12.xml" gives
    // stem "xl/worksheets/sheet" and ext ".xml", and the first free name among sheet1.xml,
    // sheet2.xml and so on is returned. A name without a dot keeps the whole name as its stem and
    // has no ext.
    const size_t dot = like.rfind('.');
    std::string stem = like.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : like.substr(dot);
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9')
        stem.pop_back();
    // The NUL keeps stem and ext apart in the key, so different pairs cannot give the same key.
    const std::string key = stem + '\0' + ext;
    auto hint = nextPartNumber.find(key);
    // Counting starts at the number remembered for this stem and ext; removePart clears those
    // numbers because it may free a lower one.
    for (int n = hint == nextPartNumber.end() ? 1 : hint->second;; ++n) {
        std::string candidate = stem + std::to_string(n) + ext;
        if (!parts.count(candidate)) {
            // the caller takes the name at once; the next search starts past it
            nextPartNumber[key] = n + 1;
            return candidate;
        }
    }
}

std::string WorkbookDocument::Private::contentTypeOverride(const std::string& part) const
{
    const std::string want = "/" + part;
    for (pugi::xml_node o : contentTypes.document_element().children())
        if (isLocal(o, "Override") && want == o.attribute("PartName").value())
            return o.attribute("ContentType").value();
    return {};
}

void WorkbookDocument::Private::addOverride(const std::string& part, const std::string& type)
{
    // This appends without looking for an existing entry for the part; setOverride is the function
    // that updates one in place.
    pugi::xml_node o = contentTypes.document_element().append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type.c_str();
}

std::string WorkbookDocument::Private::addWorkbookRel(const std::string& type,
                                                      const std::string& targetPart)
{
    pugi::xml_node root = workbookRels.document_element();
    // The set of ids in use is built from the relationships part on the first call after loading
    // or after removePart, and counting restarts at 1. For example, with rId1, rId2 and rId5
    // present, calls return rId3, rId4, then rId6.
    if (!workbookRelIdsKnown) {
        workbookRelIds.clear();
        for (pugi::xml_node r : root.children())
            workbookRelIds.insert(r.attribute("Id").value());
        workbookRelIdsKnown = true;
        nextWorkbookRelNumber = 1;
    }
    std::string id;
    for (int n = nextWorkbookRelNumber;; ++n) {
        id = "rId" + std::to_string(n);
        if (!workbookRelIds.count(id)) {
            nextWorkbookRelNumber = n + 1;
            break;
        }
    }
    workbookRelIds.insert(id);
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type.c_str();
    // The stored Target is relative to the workbook part, matching how resolveTarget reads
    // relationships back.
    r.append_attribute("Target") = relativeTarget(workbookPart, targetPart).c_str();
    return id;
}

void WorkbookDocument::Private::removePart(const std::string& part)
{
    // Removing a part may free a part name or a relationship id, so both caches are reset.
    nextPartNumber.clear();
    workbookRelIdsKnown = false;
    parts.erase(part);
    liveXml.erase(part);
    order.erase(std::remove(order.begin(), order.end(), part), order.end());
    const std::string want = "/" + part;
    pugi::xml_node types = contentTypes.document_element();
    for (pugi::xml_node o = types.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        // Entries are matched by PartName whatever their element name, so each entry for the part
        // goes.
        if (want == o.attribute("PartName").value())
            types.remove_child(o);
        o = next;
    }
    pugi::xml_node rels = workbookRels.document_element();
    for (pugi::xml_node r = rels.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        // External relationships are skipped, since their Targets are not part names.
        if (std::strcmp(r.attribute("TargetMode").value(), "External") != 0 &&
            resolveTarget(workbookPart, r.attribute("Target").value()) == part)
            rels.remove_child(r);
        r = next;
    }
}

pugi::xml_document* WorkbookDocument::Private::live(const std::string& part)
{
    // A part that is missing or does not parse is cached as null too, so later calls return null
    // without parsing it again.
    auto it = liveXml.find(part);
    if (it != liveXml.end())
        return it->second.get();
    auto raw = parts.find(part);
    std::unique_ptr<pugi::xml_document> doc;
    if (raw != parts.end()) {
        doc = std::make_unique<pugi::xml_document>();
        // a part that does not parse (legacy VML may not be XML) is left as it is
        if (!doc->load_buffer(raw->second.data(), raw->second.size(), kParseFlags))
            doc.reset();
    }
    return (liveXml[part] = std::move(doc)).get();
}

// ---------------------------------------------------------------------------------------------
// reading and writing the file

namespace detail {

// The package of a file into `next`; errors go to `error`.
WorkbookDocument::Status readPackage(const QString& path, WorkbookDocument::Private& next,
                                     QString& error)
{
    using Status = WorkbookDocument::Status;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot open the workbook: %2").arg(path, file.errorString());
        return Status::FileError;
    }
    // peek leaves the bytes unread for the zip reader. A file that starts with these eight bytes
    // is refused with the message for the older format.
    const QByteArray head = file.peek(8);
    static const char ole2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray(ole2, 8)) {
        error = QStringLiteral(
                    "%1 is an Excel 97-2003 workbook. Open it in a spreadsheet program and save it "
                    "as an Excel 2007 or later workbook (.xlsx) under the same name.")
                    .arg(path);
        return Status::WrongFormat;
    }
    zip::ZipReader reader(&file);
    if (!reader.open()) {
        error = QStringLiteral("%1 is not an Excel workbook or is damaged: %2")
                    .arg(path, reader.errorString());
        return Status::Damaged;
    }
    // sizes are checked before anything is inflated: a small file may unpack to gigabytes
    uint64_t total = 0;
    // Every entry is checked before any is inflated: on its own against inflateLimitProblem, and
    // through the running total against kMaxInflatedSize. The first problem found stops the read;
    // the shift by 20 turns the byte limit into MB.
    for (const zip::ZipEntry& e : reader.entries()) {
        std::string problem = inflateLimitProblem(e.compressedSize, e.size);
        total += e.size;
        if (problem.empty() && total > kMaxInflatedSize)
            problem = "with the parts before it, the workbook would inflate to more than " +
                      std::to_string(kMaxInflatedSize >> 20) + " MB";
        if (!problem.empty()) {
            error = QStringLiteral("%1: the workbook part %2 is refused: %3")
                        .arg(path, e.name, fromUtf8(problem));
            return Status::TooLarge;
        }
    }
    for (int i = 0; i < int(reader.entries().size()); ++i) {
        const zip::ZipEntry& e = reader.entries()[size_t(i)];
        // Directory entries hold no data.
        if (e.name.endsWith(QLatin1Char('/')))
            continue;
        QByteArray data;
        if (!reader.read(i, &data)) {
            error = QStringLiteral("%1 is damaged: %2").arg(path, reader.errorString());
            return Status::Damaged;
        }
        // An OpenDocument archive is recognised by its mimetype entry and refused with a message.
        if (e.name == QLatin1String("mimetype") &&
            data.startsWith("application/vnd.oasis.opendocument")) {
            error =
                QStringLiteral(
                    "%1 is an OpenDocument file. Open it in a spreadsheet program and save it as "
                    "an Excel 2007 or later workbook (.xlsx) under the same name.")
                    .arg(path);
            return Status::WrongFormat;
        }
        // the decoded name: one stored in the DOS code page or as broken UTF-8 is written
        // back as UTF-8, which other programs require of a flagged name
        const std::string name = toUtf8(e.name);
        std::string content(data.constData(), size_t(data.size()));
        // The QByteArray is released right away, so each part is held only once as it is stored.
        data = QByteArray();
        if (isXmlPartName(name) && isUtf8Part(content))
            mendUtf8(content);
        // A name that occurs twice keeps its first place in order, and its later data replaces the
        // earlier.
        if (!next.parts.count(name))
            next.order.push_back(name);
        next.parts[name] = std::move(content);
    }
    if (!next.parts.count("[Content_Types].xml")) {
        error = QStringLiteral("%1 is not an Excel workbook (an archive without workbook content)")
                    .arg(path);
        return Status::Damaged;
    }
    // checkOtherParts runs only after loadParts succeeds, because it relies on the part names
    // loadParts found. Either one's message is copied from next.error.
    Status st = next.loadParts(path);
    if (st == Status::Ok)
        st = next.checkOtherParts(path);
    if (st != Status::Ok)
        error = next.error;
    return st;
}

}  // namespace detail

namespace {

// The replaced file's mode and owner go to the new one; the owner only where the user may
// give it (root), the group where the user belongs to it.
void keepModeAndOwner(QSaveFile& file, const QString& path)
{
    struct stat old {};
    // When no file exists at the path yet, the new file keeps the default mode and owner.
    if (::stat(QFile::encodeName(path).constData(), &old) != 0)
        return;
    const int fd = file.handle();
    if (fd < 0)
        return;
    // Changing the owner fails for an ordinary user, and then only the group is set. The mask
    // keeps the permission, setuid, setgid and sticky bits.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

namespace {

// Keeps the reason of the first failed write ("No space left on device"). QFile reports a write
// that stopped part way, as on a disk that fills up, as done with fewer bytes and without a
// reason, and forgets a reason once the device seeks again (the zip writer seeks back to complete
// each entry's header). So the file is written unbuffered, the rest of a short write is tried
// again to learn why it stops, and the first reason is kept.
class WorkbookSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;
    QString firstWriteError;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        qint64 done = 0;
        while (done < length) {
            // A short write is retried with the rest, so a disk that fills up ends in a call
            // returning 0 or -1, whose reason errorString() can still give.
            const qint64 written = QSaveFile::writeData(data + done, length - done);
            if (written <= 0) {
                if (firstWriteError.isEmpty())
                    firstWriteError = errorString();
                // Returning -1 reports the failure to QIODevice, while firstWriteError keeps the
                // first reason however many writes fail after it.
                return -1;
            }
            done += written;
        }
        return done;
    }
};

}  // namespace

namespace detail {

WorkbookDocument::Status writePackage(std::unique_ptr<WorkbookDocument::Private>& d,
                                      const QString& path)
{
    using Status = WorkbookDocument::Status;
    // Styles are prepared and formulas computed before the file is opened, so a failure there
    // leaves nothing half written.
    d->prepareStyles();
    d->computeAllFormulas();  // before the sheets are written: a value may come from any sheet
    WorkbookSaveFile file(path);
    // Unbuffered: the zip writer hands over large blocks, and each failure is seen where it occurs.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        d->error =
            QStringLiteral("%1: cannot write the workbook: %2").arg(path, file.errorString());
        return Status::FileError;
    }
    keepModeAndOwner(file, path);
    zip::ZipWriter writer(&file);
    bool ok = writer.open();
    std::unordered_map<std::string, Sheet*> worksheetOfPart;
    for (const auto& s : d->sheets)
        if (s->worksheet)
            worksheetOfPart[s->part] = s.get();
    // Parts go into the archive in the order they were read or added, and the first failure stops
    // the loop through ok.
    for (size_t i = 0; ok && i < d->order.size(); ++i) {
        const std::string& name = d->order[i];
        const QByteArray zipName = QByteArray::fromStdString(name);
        const auto found = worksheetOfPart.find(name);
        Sheet* sheet = found == worksheetOfPart.end() ? nullptr : found->second;
        const auto sink = [&](const std::string& chunk) {
            // After a failed write, the sink skips the remaining chunks, although writeSheet or
            // writeSst still produces them.
            ok = ok && writer.write(chunk.data(), qint64(chunk.size()));
        };
        // The big parts, sheets and shared strings, are deflated on the second core while their
        // XML is made, at level 3: a fifth faster than zlib's default for about 7% more bytes.
        zip::ZipEntryOptions bigPart;
        bigPart.background = true;
        bigPart.level = 3;
        if (sheet) {
            // Assigning ok directly is possible because the loop runs only while ok is true.
            ok = writer.beginEntry(zipName, bigPart);
            d->writeSheet(*sheet, sink);
            ok = ok && writer.endEntry();
        } else if (name == d->sstPart) {
            ok = writer.beginEntry(zipName, bigPart);
            d->writeSst(sink);
            ok = ok && writer.endEntry();
        } else {
            // Every part that is not a worksheet or the shared strings is written whole, as
            // partContent gives it.
            const std::string data = d->partContent(name, false);
            ok = writer.addEntry(zipName, data.data(), qint64(data.size()));
        }
    }
    // The last buffered bytes are written out here, so that a disk that fills up with them
    // keeps the old file too.
    ok = ok && writer.finish() && file.flush();
    // Until commit succeeds the file at path is not replaced, so any failure here leaves the old
    // workbook in place. The reason comes from the first failed write if there was one, otherwise
    // from the device, otherwise from the zip writer.
    if (!ok || !file.commit()) {
        // The device's own reason, taken before cancelWriting() puts its "canceled" in its place.
        const QString reason = !file.firstWriteError.isEmpty()        ? file.firstWriteError
                               : file.error() != QFileDevice::NoError ? file.errorString()
                                                                      : writer.errorString();
        // cancelWriting discards the unfinished new file.
        file.cancelWriting();
        d->error = QStringLiteral("%1: cannot write the workbook: %2").arg(path, reason);
        return Status::FileError;
    }
    return Status::Ok;
}

}  // namespace detail

}  // namespace sw::xl
