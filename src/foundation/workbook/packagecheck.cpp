// SPDX-License-Identifier: MIT
#include <set>

#include "workbook/packagerepair_p.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// damaged packages: what is plainly broken is mended or refused, never written back as it came

namespace {

// The main content type given to the workbook part when it has none of the four types that
// isWorkbookType accepts.
constexpr const char* kCtWorkbook =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// True for the workbook's main content type in its plain, macro-enabled, template and
// macro-enabled template forms. An empty string, which is what an absent override yields, is
// false.
bool isWorkbookType(const std::string& type)
{
    return type == kCtWorkbook || type == "application/vnd.ms-excel.sheet.macroEnabled.main+xml" ||
           type ==
               "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml" ||
           type == "application/vnd.ms-excel.template.macroEnabled.main+xml";
}

}  // namespace

// Other programs find the workbook and its sheets by their content types: entries that are
// broken, doubled or point nowhere go, and the parts the model writes get their own types.
void WorkbookDocument::Private::typeModelParts()
{
    // The mender is given a lookup into the package so that it can drop entries naming parts the
    // package does not contain.
    detail::mendContentTypes(package.contentTypes,
                             [this](const std::string& part) { return package.contains(part); });
    // A workbook part that already carries one of the accepted types keeps it, so a macro-enabled
    // workbook or a template is not retyped as a plain workbook.
    if (!isWorkbookType(package.contentTypeOverride(package.workbookPart)))
        package.setOverride(package.workbookPart, kCtWorkbook);
    package.setOverride(package.stylesPart, kCtStyles);
    // An empty sstPart means the package has no shared strings part, so no override is made for
    // it.
    if (!package.sstPart.empty())
        package.setOverride(package.sstPart, kCtSst);
    // Only sheets with a loaded worksheet are typed here, since the model writes those parts
    // itself.
    for (const auto& sh : index.sheets)
        if (sh->worksheet)
            package.setOverride(sh->part, kCtWorksheet);
}

// Parts the model keeps as read are checked too: document properties that are not usable are
// dropped (they only describe the file), any other XML part that is not XML refuses the file.
WorkbookDocument::Status WorkbookDocument::Private::checkOtherParts(const QString& fileName)
{
    // These are the parts the model reads and writes itself, and the XML check below skips them.
    // When sstPart is empty it adds an empty name, which matches no part.
    std::set<std::string> interpreted = {"[Content_Types].xml", "_rels/.rels",
                                         package.workbookPart,  relsNameFor(package.workbookPart),
                                         package.stylesPart,    package.sstPart};
    for (const auto& sh : index.sheets)
        if (sh->worksheet)
            interpreted.insert(sh->part);

    // The result of this parse is ignored. A failed parse leaves an empty document with no
    // children, and then only the three fixed property names are checked.
    pugi::xml_document rootRels;
    const std::string& rootRelsData = package.parts["_rels/.rels"];
    (void)rootRels.load_buffer(rootRelsData.data(), rootRelsData.size(), kParseFlags);
    // properties starts with the three usual names, so they are checked even when no relationship
    // points at them. core holds only the names whose content is mended as core properties.
    std::set<std::string> properties, core;
    for (const char* name : {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"})
        properties.insert(name);
    core.insert("docProps/core.xml");
    // Property parts named by the root relationships are added too. Their targets are resolved
    // from the package root, giving names such as "docProps/core.xml".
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
        auto it = package.parts.find(name);
        if (it == package.parts.end())
            continue;
        bool usable = false;
        // Core properties are mended in place and count as usable when the mender reports success.
        // Other property parts only need to parse.
        if (core.count(name)) {
            usable = mendCoreProperties(it->second);
        } else {
            pugi::xml_document doc;
            usable = bool(doc.load_buffer(it->second.data(), it->second.size(), kParseFlags));
        }
        if (!usable)
            dropped.push_back(name);
    }
    // Parts are walked in archive order. parse_minimal checks only that the part is well-formed
    // XML, not what it contains.
    for (const std::string& name : package.order) {
        if (!isXmlPartName(name) || interpreted.count(name) || properties.count(name))
            continue;
        const std::string& data = package.parts[name];
        pugi::xml_document doc;
        const pugi::xml_parse_result r =
            doc.load_buffer(data.data(), data.size(), pugi::parse_minimal);
        // The first damaged part ends the check with Damaged, reporting its parse error and byte
        // offset, and nothing is dropped in that case.
        if (!r)
            return fail(Status::Damaged,
                        QStringLiteral("%1: the workbook part %2 is damaged (%3 at byte %4)")
                            .arg(fileName, fromUtf8(name), QString::fromUtf8(r.description()))
                            .arg(r.offset));
    }
    if (dropped.empty())
        return Status::Ok;
    // Each dropped part is removed along with its content type and workbook relationships. Every
    // root relationship whose target resolves to it is also taken out, and the root relationships
    // are then stored again as XML. next is read first because remove_child frees r.
    for (const std::string& name : dropped) {
        package.removePart(name);
        pugi::xml_node root = rootRels.document_element();
        for (pugi::xml_node r = root.first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            if (resolveTarget("", r.attribute("Target").value()) == name)
                root.remove_child(r);
            r = next;
        }
    }
    package.parts["_rels/.rels"] = serializeDocument(rootRels);
    return Status::Ok;
}

}  // namespace sw::xl
