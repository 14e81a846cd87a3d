// SPDX-License-Identifier: MIT
#include <cstring>
#include <map>

#include "core/settings.h"
#include "workbook/workbookdocument_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl {

// ---------------------------------------------------------------------------------------------
// loading: the workbook part, its relationships, and through them the shared strings, styles,
// sheets and names

namespace {

// What the model holds per cell once loaded: the cell (16 bytes) with its share of the row and
// of the row's spare capacity. Formulas and texts come on top but are counted elsewhere.
constexpr uint64_t kCellBytes = 32;

// The cells a worksheet part holds: its <c> elements (whatever their prefix), counted in the
// text before any of them is built.
uint64_t countCells(std::string_view xml)
{
    uint64_t cells = 0;
    for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
        size_t end = at + 1;
        size_t local = end;
        while (end < xml.size()) {
            const char c = xml[end];
            if (c == ':')
                local = end + 1;
            else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.'))
                break;
            ++end;
        }
        if (end == local + 1 && xml[local] == 'c')
            ++cells;
    }
    return cells;
}

// One load of the workbook part into the document; each step says what it failed on in
// d.error.
class WorkbookLoader {
public:
    WorkbookLoader(WorkbookDocument::Private& d, const QString& fileName) : d(d), fileName(fileName)
    {}

    bool findWorkbookPart();
    bool readWorkbookRoot();
    void readWorkbookRels();
    bool loadSharedStrings();
    bool loadStyles();
    bool loadSheets();
    // loadSheets() refused a workbook whose cells would need more memory than the limit.
    bool tooLarge() const { return m_tooLarge; }
    void readCalcRequest();
    void readDefinedNames();
    void readActiveTab();
    void dropCalcChain();

private:
    bool fail(const QString& message)
    {
        d.error = message;
        return false;
    }

    struct Relationship {
        std::string type;
        std::string part;
    };

    WorkbookDocument::Private& d;
    const QString& fileName;
    bool m_tooLarge = false;
    pugi::xml_node root;                       // of the workbook part
    std::map<std::string, Relationship> rels;  // the workbook part's, by id
};

// The package's root relationships name the workbook part.
bool WorkbookLoader::findWorkbookPart()
{
    pugi::xml_document rootRels;
    if (!d.parsePart("_rels/.rels", rootRels, fileName))
        return false;
    for (pugi::xml_node r : rootRels.document_element().children()) {
        const std::string type = r.attribute("Type").value();
        if (type.size() > 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0)
            d.package.workbookPart = resolveTarget("", r.attribute("Target").value());
    }
    if (d.package.workbookPart.empty())
        return fail(QStringLiteral("%1 is not a spreadsheet workbook: it has no workbook part")
                        .arg(fileName));
    return true;
}

bool WorkbookLoader::readWorkbookRoot()
{
    PackageParts& package = d.package;
    if (!d.parsePart(package.workbookPart, d.workbook, fileName))
        return false;
    if (!d.parsePart(relsNameFor(package.workbookPart), package.workbookRels, fileName))
        return false;
    root = d.workbook.document_element();
    if (!isLocal(root, "workbook"))
        return fail(
            QStringLiteral("%1: the workbook part is not a spreadsheet workbook").arg(fileName));
    d.wbPrefix = elementPrefix(root);
    bool relDeclared = false;
    for (pugi::xml_attribute a : root.attributes()) {
        if (std::strcmp(a.value(), kRelNs) == 0 && std::strncmp(a.name(), "xmlns:", 6) == 0) {
            d.relPrefix = std::string(a.name() + 6) + ":";
            relDeclared = true;
        }
    }
    if (!relDeclared) {
        // Some writers declare the namespace on each <sheet> only; the <sheet> elements written
        // back need it on the root.
        std::string prefix = "r";
        while (root.attribute(("xmlns:" + prefix).c_str()))
            prefix += "r";
        root.append_attribute(("xmlns:" + prefix).c_str()) = kRelNs;
        d.relPrefix = prefix + ":";
    }
    if (pugi::xml_node pr = childLocal(root, "workbookPr")) {
        const std::string v = pr.attribute("date1904").value();
        d.date1904 = v == "1" || v == "true";
    }
    return true;
}

void WorkbookLoader::readWorkbookRels()
{
    PackageParts& package = d.package;
    for (pugi::xml_node r : package.workbookRels.document_element().children()) {
        if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const std::string type = r.attribute("Type").value();
        const std::string part = resolveTarget(package.workbookPart, r.attribute("Target").value());
        rels[r.attribute("Id").value()] = {type, part};
        if (type == kRelStyles)
            package.stylesPart = part;
        else if (type == kRelSst)
            package.sstPart = part;
    }
}

bool WorkbookLoader::loadSharedStrings()
{
    PackageParts& package = d.package;
    if (package.sstPart.empty() || !package.contains(package.sstPart)) {
        package.sstPart.clear();
        return true;
    }
    pugi::xml_document sst;
    if (!d.parsePart(package.sstPart, sst, fileName))
        return false;
    d.sst.load(sst.document_element());
    return true;
}

bool WorkbookLoader::loadStyles()
{
    PackageParts& package = d.package;
    if (package.stylesPart.empty() || !package.contains(package.stylesPart))
        package.addDefaultStylesPart(kNewStyles);
    if (!d.parsePart(package.stylesPart, d.styles.xml, fileName))
        return false;
    d.styles.load();
    return true;
}

bool WorkbookLoader::loadSheets()
{
    SheetIndex& index = d.index;
    const uint64_t limitMb = uint64_t(sw::readWorkbookMemoryLimit());
    uint64_t cells = 0;
    for (pugi::xml_node sn : childLocal(root, "sheets").children()) {
        if (!isLocal(sn, "sheet"))
            continue;
        Sheet* s = index.append();
        s->name = sn.attribute("name").value();
        index.forgetNames();
        s->state = sn.attribute("state").value();
        if (s->state == "visible")
            s->state.clear();
        s->sheetIdAttr = sn.attribute("sheetId").as_int();
        s->relId = sn.attribute((d.relPrefix + "id").c_str()).value();
        auto rel = rels.find(s->relId);
        if (rel == rels.end())
            return fail(
                QStringLiteral("%1: sheet %2 has no part").arg(fileName, fromUtf8(s->name)));
        s->part = rel->second.part;
        s->worksheet = rel->second.type == kRelWorksheet;
        if (!s->worksheet)
            continue;
        // Refused before its cells are built: a workbook within the package's limits can still
        // hold more cells than the machine has memory for.
        if (auto part = d.package.parts.find(s->part); part != d.package.parts.end())
            cells += countCells(part->second);
        if (const uint64_t neededMb = (cells * kCellBytes + (1 << 20) - 1) >> 20;
            neededMb > limitMb) {
            m_tooLarge = true;
            return fail(QStringLiteral("%1: its cells would need about %2 MB of memory, more than "
                                       "the limit of %3 MB (%4 in section %5 of %6)")
                            .arg(fileName)
                            .arg(neededMb)
                            .arg(limitMb)
                            .arg(QLatin1String(sw::kWorkbookMemoryLimitKey),
                                 QLatin1String(sw::kExcelSection), sw::settingsFilePath()));
        }
        if (!d.loadSheet(*s, fileName))
            return false;
    }
    if (index.sheets.empty())
        return fail(QStringLiteral("%1: the workbook has no sheets").arg(fileName));
    // The cells and the trees hold the sheets now, and their parts are written anew on save:
    // the parts' text, as large as the cells themselves, goes.
    for (const auto& s : index.sheets)
        if (s->worksheet)
            if (auto part = d.package.parts.find(s->part); part != d.package.parts.end())
                std::string().swap(part->second);
    return true;
}

// A workbook that asks for a full recalculation says its stored values may be stale.
void WorkbookLoader::readCalcRequest()
{
    if (pugi::xml_node calc = childLocal(root, "calcPr")) {
        const std::string full = calc.attribute("fullCalcOnLoad").value();
        if (full == "1" || full == "true")
            d.cellsChanged();
    }
}

// Defined names are kept with their scope as a sheet id: the file gives the sheet's position.
void WorkbookLoader::readDefinedNames()
{
    const auto& sheets = d.index.sheets;
    pugi::xml_node dn = childLocal(root, "definedNames");
    if (!dn)
        return;
    for (pugi::xml_node n : dn.children()) {
        if (!isLocal(n, "definedName"))
            continue;
        DefinedName name;
        for (pugi::xml_attribute a : n.attributes()) {
            if (std::strcmp(a.name(), "localSheetId") == 0) {
                const int pos = a.as_int(-1);
                if (pos >= 0 && size_t(pos) < sheets.size())
                    name.sheetId = sheets[size_t(pos)]->id;
            } else {
                name.attrs.emplace_back(a.name(), a.value());
            }
        }
        name.formula = n.text().get();
        d.index.names.push_back(std::move(name));
    }
    root.remove_child(dn);
}

void WorkbookLoader::readActiveTab()
{
    const auto& sheets = d.index.sheets;
    d.index.activeId = sheets.front()->id;
    if (pugi::xml_node bv = childLocal(root, "bookViews")) {
        const int tab = childLocal(bv, "workbookView").attribute("activeTab").as_int(0);
        if (tab >= 0 && size_t(tab) < sheets.size())
            d.index.activeId = sheets[size_t(tab)]->id;
    }
}

// Stale calculation chains confuse spreadsheet programs after rows move; they rebuild it.
void WorkbookLoader::dropCalcChain()
{
    for (const auto& [id, rel] : rels) {
        if (rel.type.size() > 10 && rel.type.compare(rel.type.size() - 10, 10, "/calcChain") == 0)
            d.package.removePart(rel.part);
    }
}

}  // namespace

WorkbookDocument::Status WorkbookDocument::Private::loadParts(const QString& fileName)
{
    if (!parsePart("[Content_Types].xml", package.contentTypes, fileName))
        return Status::Damaged;
    WorkbookLoader loader(*this, fileName);
    if (!loader.findWorkbookPart() || !loader.readWorkbookRoot())
        return Status::Damaged;
    loader.readWorkbookRels();
    if (!loader.loadSharedStrings() || !loader.loadStyles() || !loader.loadSheets())
        return loader.tooLarge() ? Status::TooLarge : Status::Damaged;
    loader.readCalcRequest();
    loader.readDefinedNames();
    loader.readActiveTab();
    loader.dropCalcChain();
    typeModelParts();
    return Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// saving

std::string WorkbookDocument::Private::workbookXml()
{
    pugi::xml_node wb = workbook.document_element();
    const std::string& p = wbPrefix;
    pugi::xml_node sheetsNode = ensureChild(wb, kWorkbookOrder, "sheets", p);
    sheetsNode.remove_children();
    for (const auto& s : index.sheets) {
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
    if (!index.names.empty()) {
        // the scope is kept as a sheet id and written as the sheet's position of the moment
        namesNode = ensureChild(wb, kWorkbookOrder, "definedNames", p);
        for (const DefinedName& n : index.names) {
            pugi::xml_node e = namesNode.append_child((p + "definedName").c_str());
            for (const auto& [k, v] : n.attrs) {
                e.append_attribute(k.c_str()) = v.c_str();
                if (k == "name" && n.sheetId >= 0)
                    e.append_attribute("localSheetId") = position(sheet(n.sheetId));
            }
            e.text().set(n.formula.c_str());
        }
    }
    const int activePos = position(sheet(index.activeId));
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

}  // namespace sw::xl
