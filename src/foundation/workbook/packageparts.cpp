// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>

#include "workbook/packageparts_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

namespace detail {

// Content types of a new workbook: defaults for relationship and XML parts, plus overrides for the
// workbook, its one sheet, the styles and the app properties. The override names match the part
// names used by the templates below.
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
// Root relationships of a new package, pointing at the workbook as the main document and at the
// app properties.
const char* const kNewRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";
// App properties that give the name of the writing application.
const char* const kNewApp =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Sheetwise</Application></Properties>)";
// A new workbook with one sheet, "Sheet1", shown as the active tab. Its r:id rId1 matches the
// worksheet relationship in kNewWorkbookRels.
const char* const kNewWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView activeTab="0"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* const kNewWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
// A minimal style sheet: one font, the fills none and gray125, one empty border, and a single cell
// format 0 linked to the Normal style.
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
// An empty, selected sheet whose used range is given as A1.
const char* const kNewSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<dimension ref="A1"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)"
    R"(<sheetFormatPr defaultRowHeight="15"/><sheetData/>)"
    R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";

}  // namespace detail

namespace detail {

// The name is appended to order even when the part already exists. A second add of the same name
// therefore leaves it twice in order while parts keeps only the last content, and since
// writePackage walks order, that would write two archive entries.
void PackageParts::add(const std::string& part, std::string content)
{
    parts[part] = std::move(content);
    order.push_back(part);
}

// Parses the part with kParseFlags into doc. A missing part and a failed parse each set error to a
// message naming the file and return false; for a failed parse the message also gives pugixml's
// description and the byte offset.
bool PackageParts::parse(const std::string& part, pugi::xml_document& doc, const QString& fileName,
                         QString& error) const
{
    auto it = parts.find(part);
    if (it == parts.end()) {
        error = QStringLiteral("%1: the workbook part %2 is missing").arg(fileName, fromUtf8(part));
        return false;
    }
    const pugi::xml_parse_result r =
        doc.load_buffer(it->second.data(), it->second.size(), kParseFlags);
    if (!r) {
        error = QStringLiteral("%1: the workbook part %2 is damaged (%3 at byte %4)")
                    .arg(fileName, fromUtf8(part), QString::fromUtf8(r.description()))
                    .arg(r.offset);
        return false;
    }
    return true;
}

// Finds a free name by stripping trailing digits from the stem and counting up. For
// "xl/worksheets/sheet3.xml" the stem becomes "xl/worksheets/sheet" and the first candidate is
// "xl/worksheets/sheet1.xml". A name without a dot keeps all of it as the stem and has an empty
// extension.
std::string PackageParts::uniquePartName(const std::string& like) const
{
    const size_t dot = like.rfind('.');
    std::string stem = like.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : like.substr(dot);
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9')
        stem.pop_back();
    // A NUL byte separates the stem from the extension in the key, so two different pairs cannot
    // produce the same key. The map remembers the next number to try for each pair, so repeated
    // calls do not rescan from 1.
    const std::string key = stem + '\0' + ext;
    auto hint = m_nextPartNumber.find(key);
    for (int n = hint == m_nextPartNumber.end() ? 1 : hint->second;; ++n) {
        std::string candidate = stem + std::to_string(n) + ext;
        if (!parts.count(candidate)) {
            // the caller takes the name at once; the next search starts past it
            m_nextPartNumber[key] = n + 1;
            return candidate;
        }
    }
}

// Returns the ContentType of the Override whose PartName is the part with a leading slash, or an
// empty string when there is none. Default entries by extension are not consulted.
std::string PackageParts::contentTypeOverride(const std::string& part) const
{
    const std::string want = "/" + part;
    for (pugi::xml_node o : contentTypes.document_element().children())
        if (isLocal(o, "Override") && want == o.attribute("PartName").value())
            return o.attribute("ContentType").value();
    return {};
}

// Appends without looking for an existing override of the part; setOverride is the form that
// replaces one.
void PackageParts::addOverride(const std::string& part, const std::string& type)
{
    pugi::xml_node o = contentTypes.document_element().append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type.c_str();
}

// The first matching override is changed in place and keeps its position. A new one is added only
// when none matches.
void PackageParts::setOverride(const std::string& part, const std::string& type)
{
    const std::string want = "/" + part;
    for (pugi::xml_node o : contentTypes.document_element().children()) {
        if (isLocal(o, "Override") && want == o.attribute("PartName").value()) {
            o.attribute("ContentType").set_value(type.c_str());
            return;
        }
    }
    addOverride(part, type);
}

// Ids already present in the workbook relationships are gathered once and kept in a set. New ids
// are tried as rId1, rId2 and so on, starting after the last one handed out. For example, with
// rId1 and rId2 taken, the first call returns rId3 and the next starts at rId4.
std::string PackageParts::addWorkbookRel(const std::string& type, const std::string& targetPart)
{
    pugi::xml_node root = workbookRels.document_element();
    // removePart clears the flag, so the next call here rebuilds the id set from the relationships
    // that remain and starts counting from 1 again.
    if (!m_workbookRelIdsKnown) {
        m_workbookRelIds.clear();
        for (pugi::xml_node r : root.children())
            m_workbookRelIds.insert(r.attribute("Id").value());
        m_workbookRelIdsKnown = true;
        m_nextWorkbookRelNumber = 1;
    }
    std::string id;
    for (int n = m_nextWorkbookRelNumber;; ++n) {
        id = "rId" + std::to_string(n);
        if (!m_workbookRelIds.count(id)) {
            m_nextWorkbookRelNumber = n + 1;
            break;
        }
    }
    m_workbookRelIds.insert(id);
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type.c_str();
    // The target is stored relative to the workbook part rather than from the package root.
    r.append_attribute("Target") = relativeTarget(workbookPart, targetPart).c_str();
    return id;
}

// Both caches are reset because removal can free part numbers and take out relationships. The part
// leaves parts, the live documents and order. Every content type entry with this PartName goes
// too; Default entries have no PartName and stay.
void PackageParts::removePart(const std::string& part)
{
    m_nextPartNumber.clear();
    m_workbookRelIdsKnown = false;
    parts.erase(part);
    m_live.erase(part);
    order.erase(std::remove(order.begin(), order.end(), part), order.end());
    const std::string want = "/" + part;
    pugi::xml_node types = contentTypes.document_element();
    // next is read before the removal because remove_child frees o.
    for (pugi::xml_node o = types.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        if (want == o.attribute("PartName").value())
            types.remove_child(o);
        o = next;
    }
    pugi::xml_node rels = workbookRels.document_element();
    for (pugi::xml_node r = rels.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        // Relationships with TargetMode External are not resolved as part names, so they are never
        // removed here.
        if (std::strcmp(r.attribute("TargetMode").value(), "External") != 0 &&
            resolveTarget(workbookPart, r.attribute("Target").value()) == part)
            rels.remove_child(r);
        r = next;
    }
}

// The styles part always gets the fixed name xl/styles.xml, whatever folder the workbook is in.
void PackageParts::addDefaultStylesPart(const char* content)
{
    stylesPart = "xl/styles.xml";
    auto existing = parts.find(stylesPart);
    if (existing == parts.end()) {
        add(stylesPart, content);
        addOverride(stylesPart, kCtStyles);
    } else {
        // The workbook lost only its relationship to its styles (readers that look for the part
        // by name still use it): it is relinked, and replaced only when it is no style sheet.
        // Adding a second part of that name would save two archive entries of one name.
        pugi::xml_document doc;
        // An existing part that does not parse, or whose root element is not styleSheet, is
        // overwritten with the given content. A valid style sheet keeps its content.
        if (!doc.load_buffer(existing->second.data(), existing->second.size(), kParseFlags) ||
            !isLocal(doc.document_element(), "styleSheet"))
            existing->second = content;
        setOverride(stylesPart, kCtStyles);
    }
    // In both cases a new styles relationship is added to the workbook.
    addWorkbookRel(kRelStyles, stylesPart);
}

// The shared strings part goes beside the workbook, e.g. xl/sharedStrings.xml for xl/workbook.xml,
// or at the root when the workbook has no folder. If a part of that name already exists,
// uniquePartName picks another, e.g. xl/sharedStrings1.xml.
void PackageParts::addSharedStringsPart()
{
    sstPart = folderOf(workbookPart).empty() ? "sharedStrings.xml"
                                             : folderOf(workbookPart) + "/sharedStrings.xml";
    sstPart = parts.count(sstPart) ? uniquePartName(sstPart) : sstPart;
    // The part starts empty; writePackage writes its content from the shared strings table when
    // the file is saved.
    add(sstPart, std::string());
    addOverride(sstPart, kCtSst);
    addWorkbookRel(kRelSst, sstPart);
}

// Returns the part as a parsed document that callers edit in place, parsed on first use and
// cached. A missing part or one that fails to parse gives nullptr.
pugi::xml_document* PackageParts::live(const std::string& part)
{
    auto it = m_live.find(part);
    if (it != m_live.end())
        return it->second.get();
    auto raw = parts.find(part);
    std::unique_ptr<pugi::xml_document> doc;
    if (raw != parts.end()) {
        doc = std::make_unique<pugi::xml_document>();
        // a part that does not parse (legacy VML may not be XML) is left as it is
        if (!doc->load_buffer(raw->second.data(), raw->second.size(), kParseFlags))
            doc.reset();
    }
    // A null result is cached as well, so a part that failed to parse is not parsed again on later
    // calls.
    return (m_live[part] = std::move(doc)).get();
}

// Content for writing: a live document is serialized with any edits made to it. Without one,
// including when the cached entry is null, the raw bytes are returned, or an empty string for an
// unknown part.
std::string PackageParts::storedPartContent(const std::string& part) const
{
    auto lv = m_live.find(part);
    if (lv != m_live.end() && lv->second)
        return serializeDocument(*lv->second);
    auto it = parts.find(part);
    return it == parts.end() ? std::string() : it->second;
}

}  // namespace detail

}  // namespace sw::xl
