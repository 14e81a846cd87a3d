// SPDX-License-Identifier: MIT
#include "workbookdocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "formulabridge_p.h"
#include "numberformat.h"
#include "sheetmodel_p.h"
#include "ziparchive.h"

namespace sw::xl {

using namespace detail;

namespace {

constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kRelStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kRelSst =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
constexpr const char* kCtWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kCtStyles =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr const char* kCtSst =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

// ---------------------------------------------------------------------------------------------
// small text helpers

const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isLocal(const pugi::xml_node& n, const char* local)
{
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

pugi::xml_node childLocal(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (isLocal(c, local))
            return c;
    return {};
}

void appendEscaped(std::string& out, std::string_view s, bool attribute)
{
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default:
            // control characters are not allowed in XML 1.0; spreadsheets write them escaped
            if (uchar(c) < 0x20) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "_x%04X_", unsigned(uchar(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
}

void appendInt(std::string& out, long long v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendDouble(std::string& out, double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendColumn(std::string& out, int col)
{
    char buf[4];
    int n = 0;
    while (col > 0) {
        const int m = (col - 1) % 26;
        buf[n++] = char('A' + m);
        col = (col - 1) / 26;
    }
    while (n > 0)
        out += buf[--n];
}

std::string cellName(int row, int col)
{
    std::string s;
    appendColumn(s, col);
    appendInt(s, row);
    return s;
}

std::string rangeName(const CellRange& r)
{
    std::string s = cellName(r.top, r.left);
    if (r.top != r.bottom || r.left != r.right) {
        s += ':';
        s += cellName(r.bottom, r.right);
    }
    return s;
}

// "B12" -> column 2, row 12. Missing parts stay 0. Returns false on anything else.
bool parseCellName(std::string_view s, int* row, int* col)
{
    size_t i = 0;
    int c = 0;
    if (i < s.size() && s[i] == '$')
        ++i;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        c = c * 26 + ((s[i] | 0x20) - 'a' + 1);
        if (c > kMaxColumns)
            return false;
        ++i;
    }
    if (i < s.size() && s[i] == '$')
        ++i;
    int r = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        r = r * 10 + (s[i] - '0');
        if (r > kMaxRows)
            return false;
        ++i;
    }
    if (i != s.size())
        return false;
    *row = r;
    *col = c;
    return true;
}

bool parseRangeText(std::string_view s, CellRange* out)
{
    const size_t colon = s.find(':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!parseCellName(s.substr(0, colon), &r1, &c1))
        return false;
    if (colon == std::string_view::npos) {
        r2 = r1;
        c2 = c1;
    } else if (!parseCellName(s.substr(colon + 1), &r2, &c2)) {
        return false;
    }
    if ((r1 == 0) != (r2 == 0) || (c1 == 0) != (c2 == 0) || (r1 == 0 && c1 == 0))
        return false;
    CellRange r;
    r.top = r1 ? std::min(r1, r2) : 1;
    r.bottom = r1 ? std::max(r1, r2) : kMaxRows;
    r.left = c1 ? std::min(c1, c2) : 1;
    r.right = c1 ? std::max(c1, c2) : kMaxColumns;
    *out = r;
    return true;
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

std::string serialize(const pugi::xml_node& node)
{
    StringWriter w;
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

std::string serializeDocument(const pugi::xml_document& doc)
{
    StringWriter w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

std::string innerXml(const pugi::xml_node& node)
{
    std::string s;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        s += serialize(c);
    return s;
}

// Text of <t> runs under a node: plain string items and rich text alike, phonetic runs skipped.
bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// At i: an escaped character of string items, "_x000D_"?
bool isXEscape(std::string_view s, size_t i)
{
    return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && isHex(s[i + 2]) &&
           isHex(s[i + 3]) && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
}

// String items escape characters XML cannot carry as "_xHHHH_" (and "_x" itself as "_x005F_").
std::string decodeXstring(std::string_view s)
{
    if (s.find("_x") == std::string_view::npos)
        return std::string(s);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isXEscape(s, i)) {
            out += s[i];
            continue;
        }
        const unsigned cp = unsigned(std::stoul(std::string(s.substr(i + 2, 4)), nullptr, 16));
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            out += s[i];
            continue;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
        i += 6;
    }
    return out;
}

void appendXstring(std::string& out, std::string_view s)
{
    if (s.find("_x") == std::string_view::npos) {
        appendEscaped(out, s, false);
        return;
    }
    std::string kept;
    for (size_t i = 0; i < s.size(); ++i) {
        if (isXEscape(s, i))
            kept += "_x005F_";  // the underscore itself, escaped
        else
            kept += s[i];
    }
    appendEscaped(out, kept, false);
}

void collectText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (isLocal(c, "t"))
            out += decodeXstring(c.text().get());
        else if (isLocal(c, "r"))
            collectText(c, out);
    }
}

// Part names: "xl/worksheets/sheet1.xml" and its relationships
// "xl/worksheets/_rels/sheet1.xml.rels".
std::string relsNameFor(const std::string& part)
{
    const size_t slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

std::string folderOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

std::string resolveTarget(const std::string& sourcePart, const std::string& target)
{
    std::vector<std::string> segs;
    std::string path = target;
    if (!path.empty() && path[0] == '/') {
        path.erase(0, 1);
    } else {
        const std::string folder = folderOf(sourcePart);
        if (!folder.empty())
            path = folder + "/" + path;
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string seg = path.substr(start, end - start);
        if (seg == "..") {
            if (!segs.empty())
                segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segs) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

std::string relativeTarget(const std::string& sourcePart, const std::string& targetPart)
{
    const std::string from = folderOf(sourcePart);
    std::vector<std::string> a, b;
    auto split = [](const std::string& p, std::vector<std::string>& v) {
        size_t s = 0;
        while (s < p.size()) {
            size_t e = p.find('/', s);
            if (e == std::string::npos)
                e = p.size();
            v.push_back(p.substr(s, e - s));
            s = e + 1;
        }
    };
    split(from, a);
    split(targetPart, b);
    size_t common = 0;
    while (common < a.size() && common + 1 < b.size() && a[common] == b[common])
        ++common;
    std::string out;
    for (size_t i = common; i < a.size(); ++i)
        out += "../";
    for (size_t i = common; i < b.size(); ++i) {
        out += b[i];
        if (i + 1 < b.size())
            out += '/';
    }
    return out;
}

// Element order of a worksheet, for the elements the model adds.
const char* const kWorksheetOrder[] = {"sheetPr",
                                       "dimension",
                                       "sheetViews",
                                       "sheetFormatPr",
                                       "cols",
                                       "sheetData",
                                       "sheetCalcPr",
                                       "sheetProtection",
                                       "protectedRanges",
                                       "scenarios",
                                       "autoFilter",
                                       "sortState",
                                       "dataConsolidate",
                                       "customSheetViews",
                                       "mergeCells",
                                       "phoneticPr",
                                       "conditionalFormatting",
                                       "dataValidations",
                                       "hyperlinks",
                                       "printOptions",
                                       "pageMargins",
                                       "pageSetup",
                                       "headerFooter",
                                       "rowBreaks",
                                       "colBreaks",
                                       "customProperties",
                                       "cellWatches",
                                       "ignoredErrors",
                                       "smartTags",
                                       "drawing",
                                       "legacyDrawing",
                                       "legacyDrawingHF",
                                       "drawingHF",
                                       "picture",
                                       "oleObjects",
                                       "controls",
                                       "webPublishItems",
                                       "tableParts",
                                       "extLst"};

const char* const kWorkbookOrder[] = {"fileVersion",    "fileSharing",
                                      "workbookPr",     "workbookProtection",
                                      "bookViews",      "sheets",
                                      "functionGroups", "externalReferences",
                                      "definedNames",   "calcPr",
                                      "oleSize",        "customWorkbookViews",
                                      "pivotCaches",    "smartTagPr",
                                      "smartTagTypes",  "webPublishing",
                                      "fileRecoveryPr", "webPublishObjects",
                                      "extLst"};

template <size_t N>
int orderOf(const char* const (&order)[N], const char* local)
{
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(order[i], local) == 0)
            return int(i);
    return -1;
}

// The child `local` of root, created at its place in the schema order when absent.
template <size_t N>
pugi::xml_node ensureChild(pugi::xml_node root, const char* const (&order)[N], const char* local,
                           const std::string& prefix)
{
    if (pugi::xml_node n = childLocal(root, local))
        return n;
    const int want = orderOf(order, local);
    const std::string name = prefix + local;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const int have = orderOf(order, localName(c.name()));
        if (have > want)
            return root.insert_child_before(name.c_str(), c);
    }
    return root.append_child(name.c_str());
}

std::string elementPrefix(const pugi::xml_node& n)
{
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, size_t(colon - name + 1)) : std::string();
}

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toUtf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

}  // namespace

uint64_t SharedStrings::hashOf(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

int64_t SharedStrings::find(std::string_view text, uint64_t hash) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    const uint64_t tag = hash >> 32;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (!slot)
            return -1;
        const uint32_t entry = uint32_t(slot & 0xffffffffu) - 1;
        if ((slot >> 32) == tag && entries[entry].text == text)
            return entry;
    }
}

void SharedStrings::index(uint64_t hash, uint32_t entry)
{
    if ((m_used + 1) * 2 > m_slots.size()) {
        std::vector<uint64_t> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(1024, old.size() * 2), 0);
        m_used = 0;
        for (uint64_t slot : old)
            if (slot) {
                const uint32_t e = uint32_t(slot & 0xffffffffu) - 1;
                index(hashOf(entries[e].text), e);
            }
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    while (m_slots[i])
        i = (i + 1) & mask;
    m_slots[i] = ((hash >> 32) << 32) | (uint64_t(entry) + 1);
    ++m_used;
}

uint32_t SharedStrings::add(std::string text)
{
    const uint64_t hash = hashOf(text);
    const int64_t found = find(text, hash);
    if (found >= 0)
        return uint32_t(found);
    entries.push_back({std::move(text), {}});
    const uint32_t i = uint32_t(entries.size() - 1);
    index(hash, i);
    return i;
}

void SharedStrings::addLoaded(std::string text, std::string xml)
{
    const bool plain = xml.empty();
    entries.push_back({std::move(text), std::move(xml)});
    const uint32_t i = uint32_t(entries.size() - 1);
    if (!plain)
        return;
    const uint64_t hash = hashOf(entries.back().text);
    if (find(entries.back().text, hash) < 0)
        index(hash, i);
}

uint32_t SharedStrings::addRich(std::string text, std::string xml)
{
    entries.push_back({std::move(text), std::move(xml)});
    return uint32_t(entries.size() - 1);
}

// ---------------------------------------------------------------------------------------------

struct WorkbookDocument::Private {
    // package
    std::vector<std::string> order;                      // part names in archive order
    std::unordered_map<std::string, std::string> parts;  // raw bytes of parts kept as read
    pugi::xml_document contentTypes;
    pugi::xml_document workbook;
    pugi::xml_document workbookRels;
    pugi::xml_document styles;
    std::string workbookPart;
    std::string stylesPart;
    std::string sstPart;
    std::string relPrefix = "r:";  // prefix of the relationships namespace in workbook.xml
    std::string wbPrefix;          // prefix of workbook.xml's elements

    std::vector<std::unique_ptr<Sheet>> sheets;  // in tab order
    std::vector<Sheet*> byId;
    int activeId = 0;
    bool date1904 = false;
    bool recalc = false;  // cached formula values may be stale: ask for a recalculation on open

    SharedStrings sst;
    std::vector<DefinedName> names;

    std::vector<int> xfNumFmt;                     // numFmtId of each cellXfs entry
    std::unordered_map<int, std::string> numFmts;  // custom format codes
    std::map<std::pair<uint32_t, std::string>, uint32_t> styleCache;

    // parts parsed because the model changes them (drawing anchors, comment cells)
    std::unordered_map<std::string, std::unique_ptr<pugi::xml_document>> liveXml;
    int nextVmlBlock = 0;  // shape id block for the next copied VML drawing, 0 until looked up
    bool tablesKnown = false;
    unsigned maxTableId = 0;
    std::set<std::string> tableNames;                                // lower case, workbook-wide
    std::vector<std::pair<std::string, std::string>> renamedTables;  // of the copy being made
    bool chartsKnown = false;
    std::vector<pugi::xml_node>
        chartRefs;  // <c:f> of charts anywhere in the package: they follow rows

    QString error;

    Sheet* sheet(int id) const
    {
        return (id >= 0 && size_t(id) < byId.size()) ? byId[size_t(id)] : nullptr;
    }
    int position(const Sheet* s) const
    {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i].get() == s)
                return int(i);
        return -1;
    }

    // loading
    WorkbookDocument::Status loadParts(const QString& fileName);
    WorkbookDocument::Status fail(WorkbookDocument::Status st, const QString& message)
    {
        error = message;
        return st;
    }
    bool parsePart(const std::string& name, pugi::xml_document& doc, const QString& fileName);
    bool loadSheet(Sheet& s, const QString& fileName);
    void loadStyles();

    // saving
    std::string partContent(const std::string& name);
    void writeSheet(Sheet& s, const std::function<void(const std::string&)>& sink);
    void writeSst(const std::function<void(const std::string&)>& sink) const;
    std::string workbookXml();
    void prepareStyles();

    // cells
    Row* row(Sheet& s, int r, bool create);
    Cell* cell(Sheet& s, int r, int c, bool create);
    const Cell* findCell(const Sheet& s, int r, int c) const;
    std::string numberFormat(uint32_t style) const;
    uint32_t styleWithFormat(uint32_t style, const std::string& code);
    std::string shownText(const Cell& cell, const Sheet& s) const;
    void dropFormula(Sheet& s, Cell& c);

    // package edits
    std::string uniquePartName(const std::string& like) const;
    std::string contentTypeOverride(const std::string& part) const;
    void addOverride(const std::string& part, const std::string& type);
    std::string addWorkbookRel(const std::string& type, const std::string& targetPart);
    std::string copyPartTree(const std::string& part, const std::string& oldSheet,
                             const std::string& newSheet);
    std::string renumberVml(std::string vml);
    std::string retitleTable(const std::string& xml);
    void removePart(const std::string& part);

    void shiftSheetXml(Sheet& s, int row, int count);
    void pasteRules(Sheet& src, const CellRange& block, Sheet& dst, int dr, int dc);
    void shiftAnchors(Sheet& s, int row, int count);
    pugi::xml_document* live(const std::string& part);
};

namespace {

Sheet* newSheetIn(WorkbookDocument::Private& d)
{
    auto s = std::make_unique<Sheet>();
    s->id = int(d.byId.size());
    d.byId.push_back(s.get());
    Sheet* raw = s.get();
    d.sheets.push_back(std::move(s));
    return raw;
}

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
const char* const kNewRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";
const char* const kNewApp =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Sheetwise</Application></Properties>)";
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// loading

bool WorkbookDocument::Private::parsePart(const std::string& name, pugi::xml_document& doc,
                                          const QString& fileName)
{
    auto it = parts.find(name);
    if (it == parts.end()) {
        error = QStringLiteral("%1: the workbook part %2 is missing").arg(fileName, fromUtf8(name));
        return false;
    }
    const pugi::xml_parse_result r =
        doc.load_buffer(it->second.data(), it->second.size(), kParseFlags);
    if (!r) {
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
    for (pugi::xml_node r : rootRels.document_element().children()) {
        const std::string type = r.attribute("Type").value();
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
        while (wb.attribute(("xmlns:" + prefix).c_str()))
            prefix += "r";
        wb.append_attribute(("xmlns:" + prefix).c_str()) = kRelNs;
        relPrefix = prefix + ":";
    }
    if (pugi::xml_node pr = childLocal(wb, "workbookPr")) {
        const std::string v = pr.attribute("date1904").value();
        date1904 = v == "1" || v == "true";
    }

    // relationships of the workbook part
    std::map<std::string, std::pair<std::string, std::string>> rels;  // id -> (type, part)
    for (pugi::xml_node r : workbookRels.document_element().children()) {
        if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const std::string type = r.attribute("Type").value();
        const std::string part = resolveTarget(workbookPart, r.attribute("Target").value());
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
            const bool plain = first && isLocal(first, "t") && !first.next_sibling();
            sst.addLoaded(std::move(text), plain || !first ? std::string() : innerXml(si));
        }
    } else {
        sstPart.clear();
    }

    // styles
    if (stylesPart.empty() || !parts.count(stylesPart)) {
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
        Sheet* s = newSheetIn(*this);
        s->name = sn.attribute("name").value();
        s->state = sn.attribute("state").value();
        if (s->state == "visible")
            s->state.clear();
        s->sheetIdAttr = sn.attribute("sheetId").as_int();
        s->relId = sn.attribute((relPrefix + "id").c_str()).value();
        auto rel = rels.find(s->relId);
        if (rel == rels.end())
            return fail(
                damaged,
                QStringLiteral("%1: sheet %2 has no part").arg(fileName, fromUtf8(s->name)));
        s->part = rel->second.second;
        s->worksheet = rel->second.first == kRelWorksheet;
        if (s->worksheet && !loadSheet(*s, fileName))
            return damaged;
    }
    if (sheets.empty())
        return fail(damaged, QStringLiteral("%1: the workbook has no sheets").arg(fileName));

    // defined names, scoped by sheet position
    if (pugi::xml_node dn = childLocal(wb, "definedNames")) {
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
            names.push_back(std::move(name));
        }
        wb.remove_child(dn);
    }

    activeId = sheets.front()->id;
    if (pugi::xml_node bv = childLocal(wb, "bookViews")) {
        const int tab = childLocal(bv, "workbookView").attribute("activeTab").as_int(0);
        if (tab >= 0 && size_t(tab) < sheets.size())
            activeId = sheets[size_t(tab)]->id;
    }
    // stale calculation chains confuse spreadsheet programs after rows move; they rebuild it
    for (auto it = rels.begin(); it != rels.end(); ++it) {
        if (it->second.first.size() > 10 &&
            it->second.first.compare(it->second.first.size() - 10, 10, "/calcChain") == 0)
            removePart(it->second.second);
    }
    return Status::Ok;
}

void WorkbookDocument::Private::loadStyles()
{
    pugi::xml_node root = styles.document_element();
    if (pugi::xml_node nf = childLocal(root, "numFmts")) {
        for (pugi::xml_node f : nf.children())
            if (isLocal(f, "numFmt"))
                numFmts[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    }
    xfNumFmt.clear();
    if (pugi::xml_node xfs = childLocal(root, "cellXfs")) {
        for (pugi::xml_node xf : xfs.children())
            if (isLocal(xf, "xf"))
                xfNumFmt.push_back(xf.attribute("numFmtId").as_int(0));
    }
}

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
        for (pugi::xml_attribute a : rn.attributes()) {
            if (std::strcmp(a.name(), "r") == 0 || std::strcmp(a.name(), "spans") == 0)
                continue;
            if (!row.attrs.empty())
                row.attrs += ' ';
            row.attrs += a.name();
            row.attrs += "=\"";
            appendEscaped(row.attrs, a.value(), true);
            row.attrs += '"';
        }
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
            cell.style = cn.attribute("s").as_uint(0);
            cell.formula = -1;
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
                    if (sIndex >= sst.entries.size()) {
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
                fo.cachedNum = num;
                fo.cachedText = valueKind == CellKind::String && std::strcmp(t, "s") == 0
                                    ? sst.entries[sIndex].text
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

// ---------------------------------------------------------------------------------------------
// package edits

std::string WorkbookDocument::Private::uniquePartName(const std::string& like) const
{
    const size_t dot = like.rfind('.');
    std::string stem = like.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : like.substr(dot);
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9')
        stem.pop_back();
    for (int n = 1;; ++n) {
        std::string candidate = stem + std::to_string(n) + ext;
        if (!parts.count(candidate))
            return candidate;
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
    pugi::xml_node o = contentTypes.document_element().append_child("Override");
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type.c_str();
}

std::string WorkbookDocument::Private::addWorkbookRel(const std::string& type,
                                                      const std::string& targetPart)
{
    std::set<std::string> ids;
    pugi::xml_node root = workbookRels.document_element();
    for (pugi::xml_node r : root.children())
        ids.insert(r.attribute("Id").value());
    std::string id;
    for (int n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!ids.count(id))
            break;
    }
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type.c_str();
    r.append_attribute("Target") = relativeTarget(workbookPart, targetPart).c_str();
    return id;
}

void WorkbookDocument::Private::removePart(const std::string& part)
{
    parts.erase(part);
    liveXml.erase(part);
    order.erase(std::remove(order.begin(), order.end(), part), order.end());
    const std::string want = "/" + part;
    pugi::xml_node types = contentTypes.document_element();
    for (pugi::xml_node o = types.first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        if (want == o.attribute("PartName").value())
            types.remove_child(o);
        o = next;
    }
    pugi::xml_node rels = workbookRels.document_element();
    for (pugi::xml_node r = rels.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (std::strcmp(r.attribute("TargetMode").value(), "External") != 0 &&
            resolveTarget(workbookPart, r.attribute("Target").value()) == part)
            rels.remove_child(r);
        r = next;
    }
}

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
        for (const auto& [name, data] : parts)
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

namespace {

// "Sales[Amount]" -> "Sales_2[Amount]": structured references to a table that was copied.
std::string renameTableRefs(const std::string& formula, const std::string& from,
                            const std::string& to)
{
    if (from.empty() || formula.find(from + "[") == std::string::npos)
        return formula;
    const auto word = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || uchar(c) >= 0x80;
    };
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < formula.size();) {
        if (formula[i] == '"')
            quoted = !quoted;
        if (!quoted && formula.compare(i, from.size() + 1, from + "[") == 0 &&
            (i == 0 || !word(formula[i - 1]))) {
            out += to;
            i += from.size();
            continue;
        }
        out += formula[i++];
    }
    return out;
}

}  // namespace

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
        for (const auto& [name, data] : parts) {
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
    const std::string copy = uniquePartName(part);
    parts[copy] = partContent(part);
    if (copy.ends_with(".vml"))
        parts[copy] = renumberVml(std::move(parts[copy]));
    if (copy.find("/tables/table") != std::string::npos)
        parts[copy] = retitleTable(parts[copy]);
    if (copy.find("/charts/chart") != std::string::npos)
        chartsKnown = false;
    if (copy.find("/charts/chart") != std::string::npos &&
        parts[copy].find(oldSheet) != std::string::npos) {
        // a chart of the copied sheet shows the copy's cells, as in a spreadsheet program
        pugi::xml_document chart;
        if (chart.load_buffer(parts[copy].data(), parts[copy].size(), kParseFlags)) {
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
            parts[copy] = serializeDocument(chart);
        }
    }
    order.push_back(copy);
    const std::string type = contentTypeOverride(part);
    if (!type.empty())
        addOverride(copy, type);
    const std::string relsName = relsNameFor(part);
    auto rels = parts.find(relsName);
    if (rels == parts.end())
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
        if (shared || !parts.count(target))
            continue;
        const std::string targetCopy = copyPartTree(target, oldSheet, newSheet);
        r.attribute("Target").set_value(relativeTarget(copy, targetCopy).c_str());
    }
    const std::string copyRels = relsNameFor(copy);
    parts[copyRels] = serializeDocument(doc);
    order.push_back(copyRels);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// cells

Row* WorkbookDocument::Private::row(Sheet& s, int r, bool create)
{
    auto& rows = s.rows;
    // reports write row after row: the row last used or the one after it is the likely one
    const size_t hint = s.rowHint;
    if (hint < rows.size() && rows[hint].r == r)
        return &rows[hint];
    if (hint + 1 < rows.size() && rows[hint + 1].r == r)
        return &rows[s.rowHint = hint + 1];
    if (rows.empty() || rows.back().r < r) {
        if (!create)
            return nullptr;
        rows.push_back(Row{r, {}, {}});
        s.rowHint = rows.size() - 1;
        return &rows.back();
    }
    auto it =
        std::lower_bound(rows.begin(), rows.end(), r, [](const Row& a, int v) { return a.r < v; });
    if (it == rows.end() || it->r != r) {
        if (!create)
            return nullptr;
        it = rows.insert(it, Row{r, {}, {}});
    }
    s.rowHint = size_t(it - rows.begin());
    return &*it;
}

Cell* WorkbookDocument::Private::cell(Sheet& s, int r, int c, bool create)
{
    Row* rw = row(s, r, create);
    if (!rw)
        return nullptr;
    auto& cells = rw->cells;
    if (create)
        s.maxCol = std::max(s.maxCol, c);
    if (cells.empty() || cells.back().col < c) {
        if (!create)
            return nullptr;
        Cell n{};
        n.col = c;
        n.formula = -1;
        n.kind = CellKind::Blank;
        cells.push_back(n);
        return &cells.back();
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), c,
                               [](const Cell& a, int v) { return a.col < v; });
    if (it != cells.end() && it->col == c)
        return &*it;
    if (!create)
        return nullptr;
    Cell n{};
    n.col = c;
    n.formula = -1;
    n.kind = CellKind::Blank;
    return &*cells.insert(it, n);
}

const Cell* WorkbookDocument::Private::findCell(const Sheet& s, int r, int c) const
{
    auto it = std::lower_bound(s.rows.begin(), s.rows.end(), r,
                               [](const Row& a, int v) { return a.r < v; });
    if (it == s.rows.end() || it->r != r)
        return nullptr;
    auto ct = std::lower_bound(it->cells.begin(), it->cells.end(), c,
                               [](const Cell& a, int v) { return a.col < v; });
    if (ct == it->cells.end() || ct->col != c)
        return nullptr;
    return &*ct;
}

std::string WorkbookDocument::Private::numberFormat(uint32_t style) const
{
    const int id = style < xfNumFmt.size() ? xfNumFmt[style] : 0;
    auto it = numFmts.find(id);
    if (it != numFmts.end())
        return it->second;
    return std::string(builtinNumberFormat(id));
}

uint32_t WorkbookDocument::Private::styleWithFormat(uint32_t style, const std::string& code)
{
    const auto key = std::make_pair(style, code);
    auto cached = styleCache.find(key);
    if (cached != styleCache.end())
        return cached->second;
    pugi::xml_node root = styles.document_element();
    const std::string prefix = elementPrefix(root);
    int fmtId = -1;
    for (int id = 0; id < 50 && fmtId < 0; ++id)
        if (!numFmts.count(id) && builtinNumberFormat(id) == code)
            fmtId = id;
    for (const auto& [id, c] : numFmts)
        if (fmtId < 0 && c == code)
            fmtId = id;
    if (fmtId < 0) {
        fmtId = 164;
        for (const auto& [id, c] : numFmts)
            fmtId = std::max(fmtId, id + 1);
        pugi::xml_node nf = childLocal(root, "numFmts");
        if (!nf)
            nf = root.prepend_child((prefix + "numFmts").c_str());
        pugi::xml_node f = nf.append_child((prefix + "numFmt").c_str());
        f.append_attribute("numFmtId") = fmtId;
        f.append_attribute("formatCode") = code.c_str();
        numFmts[fmtId] = code;
        int count = 0;
        for (pugi::xml_node c : nf.children())
            count += isLocal(c, "numFmt");
        if (!nf.attribute("count"))
            nf.prepend_attribute("count");
        nf.attribute("count") = count;
    }
    pugi::xml_node xfs = childLocal(root, "cellXfs");
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node xf : xfs.children())
        if (isLocal(xf, "xf"))
            list.push_back(xf);
    pugi::xml_node copy;
    if (style < list.size()) {
        copy = xfs.append_copy(list[style]);
    } else {
        copy = xfs.append_child((prefix + "xf").c_str());
        copy.append_attribute("fontId") = 0;
        copy.append_attribute("fillId") = 0;
        copy.append_attribute("borderId") = 0;
        copy.append_attribute("xfId") = 0;
    }
    if (!copy.attribute("numFmtId"))
        copy.prepend_attribute("numFmtId");
    copy.attribute("numFmtId") = fmtId;
    if (!copy.attribute("applyNumberFormat"))
        copy.append_attribute("applyNumberFormat");
    copy.attribute("applyNumberFormat") = 1;
    const uint32_t index = uint32_t(list.size());
    if (!xfs.attribute("count"))
        xfs.append_attribute("count");
    xfs.attribute("count") = index + 1;
    xfNumFmt.push_back(fmtId);
    styleCache.emplace(key, index);
    return index;
}

std::string WorkbookDocument::Private::shownText(const Cell& c, const Sheet& s) const
{
    switch (c.kind) {
    case CellKind::Blank: return {};
    case CellKind::Number: return formatNumber(c.num, numberFormat(c.style), date1904);
    case CellKind::String:
    case CellKind::Error: return sst.entries[c.str].text;
    case CellKind::Boolean: return c.num != 0 ? "TRUE" : "FALSE";
    case CellKind::Formula: {
        const Formula& f = s.formulas[size_t(c.formula)];
        switch (f.cachedKind) {
        case CellKind::Number: return formatNumber(f.cachedNum, numberFormat(c.style), date1904);
        case CellKind::Boolean: return f.cachedNum != 0 ? "TRUE" : "FALSE";
        case CellKind::String:
        case CellKind::Error: return f.cachedText;
        default: return {};
        }
    }
    }
    return {};
}

void WorkbookDocument::Private::dropFormula(Sheet& s, Cell& c)
{
    if (c.kind == CellKind::Formula && c.formula >= 0)
        s.formulas[size_t(c.formula)].live = false;
    c.formula = -1;
}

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
        if (r.cells.empty() && r.attrs.empty())
            continue;
        buf += '<';
        buf += p;
        buf += "row r=\"";
        appendInt(buf, r.r);
        buf += '"';
        if (!r.attrs.empty()) {
            buf += ' ';
            buf += r.attrs;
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
                appendEscaped(buf, sst.entries[c.str].text, false);
                buf += ve;
                break;
            case CellKind::Formula: {
                const Formula& f = s.formulas[size_t(c.formula)];
                switch (f.cachedKind) {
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
                switch (f.cachedKind) {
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

void WorkbookDocument::Private::writeSst(const std::function<void(const std::string&)>& sink) const
{
    std::string out =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"";
    appendInt(out, (long long)sst.entries.size());
    out += "\">";
    for (const SharedString& e : sst.entries) {
        if (!e.xml.empty()) {
            out += "<si>";
            out += e.xml;
            out += "</si>";
        } else {
            const bool preserve =
                !e.text.empty() &&
                (e.text.front() == ' ' || e.text.back() == ' ' ||
                 e.text.find('\n') != std::string::npos || e.text.front() == '\t');
            out += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            appendXstring(out, e.text);
            out += "</t></si>";
        }
        if (out.size() > (1u << 20)) {
            sink(out);
            out.clear();
        }
    }
    out += "</sst>";
    sink(out);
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
    if (recalc) {
        pugi::xml_node calc = ensureChild(wb, kWorkbookOrder, "calcPr", p);
        if (!calc.attribute("fullCalcOnLoad"))
            calc.append_attribute("fullCalcOnLoad");
        calc.attribute("fullCalcOnLoad") = 1;
    }
    std::string xml = serializeDocument(workbook);
    if (namesNode)
        wb.remove_child(namesNode);
    return xml;
}

void WorkbookDocument::Private::prepareStyles()
{
    if (!sst.entries.empty() && sstPart.empty()) {
        sstPart = folderOf(workbookPart).empty() ? "sharedStrings.xml"
                                                 : folderOf(workbookPart) + "/sharedStrings.xml";
        sstPart = parts.count(sstPart) ? uniquePartName(sstPart) : sstPart;
        parts[sstPart] = std::string();
        order.push_back(sstPart);
        addOverride(sstPart, kCtSst);
        addWorkbookRel(kRelSst, sstPart);
    }
}

std::string WorkbookDocument::Private::partContent(const std::string& name)
{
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
    for (const auto& s : sheets) {
        if (s->worksheet && s->part == name) {
            std::string out;
            writeSheet(*s, [&out](const std::string& chunk) { out += chunk; });
            return out;
        }
    }
    auto lv = liveXml.find(name);
    if (lv != liveXml.end() && lv->second)
        return serializeDocument(*lv->second);
    auto it = parts.find(name);
    return it == parts.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------------------------------------
// sheet XML that follows its rows

namespace {

bool containsNoCase(const std::string& hay, const std::string& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) ==
                      (b >= 'A' && b <= 'Z' ? b | 0x20 : b);
           }) != hay.end();
}

void shiftRange(CellRange& r, int row, int count)
{
    if (r.top >= row) {
        r.top = std::min(r.top + count, kMaxRows);
        r.bottom = std::min(r.bottom + count, kMaxRows);
    } else if (r.bottom >= row) {
        r.bottom = std::min(r.bottom + count, kMaxRows);
    }
}

// False when every range of the list was pushed off the sheet: the element goes then.
bool shiftAttr(pugi::xml_node n, const char* attr, int row, int count)
{
    pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        return true;
    const std::string shifted = shiftRangeList(a.value(), row, count);
    a.set_value(shifted.c_str());
    return !shifted.empty();
}

}  // namespace

void WorkbookDocument::Private::shiftSheetXml(Sheet& s, int row, int count)
{
    pugi::xml_node root = s.dom.document_element();
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (isLocal(n, "conditionalFormatting")) {
            if (!shiftAttr(n, "sqref", row, count))
                gone.push_back(n);
            for (pugi::xml_node rule : n.children())
                for (pugi::xml_node f : rule.children())
                    if (isLocal(f, "formula"))
                        f.text().set(
                            shiftFormula(f.text().get(), s.name, s.name, row, count).c_str());
        } else if (isLocal(n, "dataValidations")) {
            for (pugi::xml_node v : n.children()) {
                if (!shiftAttr(v, "sqref", row, count))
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
                const std::string* sheet;
                int row, count;
                bool for_each(pugi::xml_node& e) override
                {
                    if (isLocal(e, "sqref"))
                        e.text().set(shiftRangeList(e.text().get(), row, count).c_str());
                    else if (isLocal(e, "f"))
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
                if (id && id.as_int() >= row)
                    id = id.as_int() + count;
            }
        }
    }
    if (!gone.empty())
        s.lastPastedFormat = pugi::xml_node();  // it may be among them
    for (pugi::xml_node n : gone) {
        pugi::xml_node parent = n.parent();
        parent.remove_child(n);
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
    pugi::xml_node root = dst.dom.document_element();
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
            copy = root.insert_copy_before(p.node, at);
            root.remove_child(at);
        }
        dst.lastPastedFormat = copy;
        copy.attribute("sqref").set_value(rangeListText(p.pieces).c_str());
        const int rowShift = p.pieces.front().top - p.first.top;
        const int colShift = p.pieces.front().left - p.first.left;
        for (pugi::xml_node rule : copy.children()) {
            if (pugi::xml_attribute prio = rule.attribute("priority"))
                prio = ++dst.maxFormatPriority;
            translateChildren(rule, {"formula"}, rowShift, colShift);
        }
    }
    for (const Pending& p : validations) {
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

pugi::xml_document* WorkbookDocument::Private::live(const std::string& part)
{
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

namespace {

// Zero-based row numbers of drawing anchors.
void shiftDrawingAnchors(pugi::xml_node node, int row0, int count)
{
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* local = localName(n.name());
        if (std::strcmp(local, "twoCellAnchor") == 0 || std::strcmp(local, "oneCellAnchor") == 0) {
            pugi::xml_node from = childLocal(childLocal(n, "from"), "row");
            pugi::xml_node to = childLocal(childLocal(n, "to"), "row");
            const std::string editAs = n.attribute("editAs").value();
            const bool sizes = editAs.empty() || editAs == "twoCell";
            if (from && from.text().as_int() >= row0) {
                from.text() = from.text().as_int() + count;
                if (to)
                    to.text() = to.text().as_int() + count;
            } else if (to && sizes && to.text().as_int() >= row0) {
                to.text() = to.text().as_int() + count;
            }
        } else if (std::strcmp(local, "AlternateContent") == 0 ||
                   std::strcmp(local, "Choice") == 0 || std::strcmp(local, "Fallback") == 0) {
            shiftDrawingAnchors(n, row0, count);
        }
    }
}

void shiftVmlNotes(pugi::xml_node node, int row0, int count)
{
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (isLocal(n, "ClientData")) {
            pugi::xml_node r = childLocal(n, "Row");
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
                if (v.size() == 8) {
                    std::string out;
                    for (size_t i = 0; i < 8; ++i) {
                        if (i)
                            out += ", ";
                        const int num = std::atoi(v[i].c_str());
                        out += std::to_string((i == 2 || i == 6) ? num + count : num);
                    }
                    anchor.text() = out.c_str();
                }
            }
        } else {
            shiftVmlNotes(n, row0, count);
        }
    }
}

}  // namespace

void WorkbookDocument::Private::shiftAnchors(Sheet& s, int row, int count)
{
    if (!s.anchorsKnown) {
        s.anchorsKnown = true;
        auto rels = parts.find(relsNameFor(s.part));
        pugi::xml_document doc;
        if (rels != parts.end() &&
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
        for (const std::string& name : order)
            if (name.find("/charts/chart") != std::string::npos && name.ends_with(".xml"))
                if (pugi::xml_document* doc = live(name))
                    doc->traverse(walker);
    }
    for (pugi::xml_node f : chartRefs)
        if (containsNoCase(f.text().get(), s.name))
            f.text().set(shiftFormula(f.text().get(), std::string(), s.name, row, count).c_str());
    for (const std::string& part : s.anchoredParts) {
        pugi::xml_document* doc = live(part);
        if (!doc)
            continue;
        pugi::xml_node root = doc->document_element();
        if (isLocal(root, "wsDr")) {
            shiftDrawingAnchors(root, row - 1, count);
        } else if (isLocal(root, "table")) {
            shiftAttr(root, "ref", row, count);
            shiftAttr(childLocal(root, "autoFilter"), "ref", row, count);
            shiftAttr(childLocal(root, "sortState"), "ref", row, count);
        } else if (isLocal(root, "comments")) {
            for (pugi::xml_node c : childLocal(root, "commentList").children()) {
                int r = 0, col = 0;
                pugi::xml_attribute ref = c.attribute("ref");
                if (ref && parseCellName(ref.value(), &r, &col) && r >= row)
                    ref.set_value(cellName(std::min(r + count, kMaxRows), col).c_str());
            }
        } else {
            shiftVmlNotes(root, row - 1, count);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// public interface

WorkbookDocument::WorkbookDocument() : d(std::make_unique<Private>())
{
    d->parts = {{"[Content_Types].xml", kNewContentTypes},
                {"_rels/.rels", kNewRootRels},
                {"docProps/app.xml", kNewApp},
                {"xl/workbook.xml", kNewWorkbook},
                {"xl/_rels/workbook.xml.rels", kNewWorkbookRels},
                {"xl/styles.xml", kNewStyles},
                {"xl/worksheets/sheet1.xml", kNewSheet}};
    d->order = {
        "[Content_Types].xml",        "_rels/.rels",   "docProps/app.xml",        "xl/workbook.xml",
        "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml"};
    const Status st = d->loadParts(QStringLiteral("new workbook"));
    Q_ASSERT(st == Status::Ok);
    Q_UNUSED(st);
}

WorkbookDocument::~WorkbookDocument() = default;

WorkbookDocument::Status WorkbookDocument::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        d->error = QStringLiteral("%1: cannot open the workbook: %2").arg(path, file.errorString());
        return Status::FileError;
    }
    const QByteArray head = file.peek(8);
    static const char ole2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray(ole2, 8)) {
        d->error =
            QStringLiteral(
                "%1 is an Excel 97-2003 workbook. Open it in a spreadsheet program and save it "
                "as an Excel 2007 or later workbook (.xlsx) under the same name.")
                .arg(path);
        return Status::WrongFormat;
    }
    zip::ZipReader reader(&file);
    if (!reader.open()) {
        d->error = QStringLiteral("%1 is not an Excel workbook or is damaged: %2")
                       .arg(path, reader.errorString());
        return Status::Damaged;
    }
    auto next = std::make_unique<Private>();
    for (int i = 0; i < int(reader.entries().size()); ++i) {
        const zip::ZipEntry& e = reader.entries()[size_t(i)];
        if (e.name.endsWith(QLatin1Char('/')))
            continue;
        QByteArray data;
        if (!reader.read(i, &data)) {
            d->error = QStringLiteral("%1 is damaged: %2").arg(path, reader.errorString());
            return Status::Damaged;
        }
        if (e.name == QLatin1String("mimetype") &&
            data.startsWith("application/vnd.oasis.opendocument")) {
            d->error =
                QStringLiteral(
                    "%1 is an OpenDocument file. Open it in a spreadsheet program and save it as "
                    "an Excel 2007 or later workbook (.xlsx) under the same name.")
                    .arg(path);
            return Status::WrongFormat;
        }
        const std::string name(e.rawName.constData(), size_t(e.rawName.size()));
        if (!next->parts.count(name))
            next->order.push_back(name);
        next->parts[name] = std::string(data.constData(), size_t(data.size()));
    }
    if (!next->parts.count("[Content_Types].xml")) {
        d->error =
            QStringLiteral("%1 is not an Excel workbook (an archive without workbook content)")
                .arg(path);
        return Status::Damaged;
    }
    const Status st = next->loadParts(path);
    if (st != Status::Ok) {
        d->error = next->error;
        return st;
    }
    d = std::move(next);
    return Status::Ok;
}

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
            const qint64 written = QSaveFile::writeData(data + done, length - done);
            if (written <= 0) {
                if (firstWriteError.isEmpty())
                    firstWriteError = errorString();
                return -1;
            }
            done += written;
        }
        return done;
    }
};

}  // namespace

WorkbookDocument::Status WorkbookDocument::save(const QString& path)
{
    d->prepareStyles();
    WorkbookSaveFile file(path);
    // Unbuffered: the zip writer hands over large blocks, and each failure is seen where it occurs.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        d->error =
            QStringLiteral("%1: cannot write the workbook: %2").arg(path, file.errorString());
        return Status::FileError;
    }
    zip::ZipWriter writer(&file);
    bool ok = writer.open();
    for (size_t i = 0; ok && i < d->order.size(); ++i) {
        const std::string& name = d->order[i];
        const QByteArray zipName = QByteArray::fromStdString(name);
        Sheet* sheet = nullptr;
        for (const auto& s : d->sheets)
            if (s->worksheet && s->part == name)
                sheet = s.get();
        const auto sink = [&](const std::string& chunk) {
            ok = ok && writer.write(chunk.data(), qint64(chunk.size()));
        };
        if (sheet) {
            ok = writer.beginEntry(zipName);
            d->writeSheet(*sheet, sink);
            ok = ok && writer.endEntry();
        } else if (name == d->sstPart) {
            ok = writer.beginEntry(zipName);
            d->writeSst(sink);
            ok = ok && writer.endEntry();
        } else {
            const std::string data = d->partContent(name);
            ok = writer.addEntry(zipName, data.data(), qint64(data.size()));
        }
    }
    // The last buffered bytes are written out here, so that a disk that fills up with them
    // keeps the old file too.
    ok = ok && writer.finish() && file.flush();
    if (!ok || !file.commit()) {
        // The device's own reason, taken before cancelWriting() puts its "canceled" in its place.
        const QString reason = !file.firstWriteError.isEmpty()        ? file.firstWriteError
                               : file.error() != QFileDevice::NoError ? file.errorString()
                                                                      : writer.errorString();
        file.cancelWriting();
        d->error = QStringLiteral("%1: cannot write the workbook: %2").arg(path, reason);
        return Status::FileError;
    }
    return Status::Ok;
}

QString WorkbookDocument::errorString() const
{
    return d->error;
}

int WorkbookDocument::sheetCount() const
{
    return int(d->sheets.size());
}

int WorkbookDocument::sheetId(int position) const
{
    return position >= 0 && size_t(position) < d->sheets.size() ? d->sheets[size_t(position)]->id
                                                                : -1;
}

int WorkbookDocument::sheetPosition(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? d->position(s) : -1;
}

int WorkbookDocument::findSheet(const QString& name) const
{
    for (const auto& s : d->sheets)
        if (fromUtf8(s->name).compare(name, Qt::CaseInsensitive) == 0)
            return s->id;
    return -1;
}

QString WorkbookDocument::sheetName(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? fromUtf8(s->name) : QString();
}

namespace {

bool validSheetName(const QString& name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return false;
    for (QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

}  // namespace

WorkbookDocument::Status WorkbookDocument::setSheetName(int id, const QString& name)
{
    Sheet* s = d->sheet(id);
    if (!s) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    if (!validSheetName(name)) {
        d->error = QStringLiteral("\"%1\" is not a valid sheet name").arg(name);
        return Status::BadArgument;
    }
    const int other = findSheet(name);
    if (other >= 0 && other != id) {
        d->error = QStringLiteral("a sheet named \"%1\" exists already").arg(name);
        return Status::BadArgument;
    }
    const std::string oldName = s->name;
    const std::string newName = toUtf8(name);
    if (oldName == newName)
        return Status::Ok;
    // references to the sheet follow its new name, as in a spreadsheet program
    for (const auto& t : d->sheets)
        for (Formula& f : t->formulas)
            if (f.live && containsNoCase(f.text, oldName))
                f.text = renameSheet(f.text, oldName, newName);
    for (DefinedName& n : d->names)
        if (containsNoCase(n.formula, oldName))
            n.formula = renameSheet(n.formula, oldName, newName);
    s->name = newName;
    return Status::Ok;
}

bool WorkbookDocument::sheetVisible(int id) const
{
    const Sheet* s = d->sheet(id);
    return s && s->state.empty();
}

WorkbookDocument::Status WorkbookDocument::setSheetVisible(int id, bool visible)
{
    Sheet* s = d->sheet(id);
    if (!s) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    if (!visible) {
        int shown = 0;
        for (const auto& t : d->sheets)
            shown += t->state.empty();
        if (shown == 1 && s->state.empty()) {
            d->error = QStringLiteral("the last visible sheet cannot be hidden");
            return Status::BadArgument;
        }
    }
    s->state = visible ? std::string() : std::string("hidden");
    if (!visible && d->activeId == id) {
        // a hidden sheet cannot stay the active one: the next visible sheet takes over
        const int pos = d->position(s);
        for (size_t k = 1; k < d->sheets.size(); ++k) {
            const Sheet* t = d->sheets[(size_t(pos) + k) % d->sheets.size()].get();
            if (t->state.empty()) {
                d->activeId = t->id;
                break;
            }
        }
    }
    return Status::Ok;
}

int WorkbookDocument::activeSheet() const
{
    return d->activeId;
}

WorkbookDocument::Status WorkbookDocument::setActiveSheet(int id)
{
    if (!d->sheet(id)) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    d->activeId = id;
    return Status::Ok;
}

QString WorkbookDocument::cellText(int id, int row, int column) const
{
    const Sheet* s = d->sheet(id);
    const Cell* c = s ? d->findCell(*s, row, column) : nullptr;
    return c ? fromUtf8(d->shownText(*c, *s)) : QString();
}

WorkbookDocument::CellValue WorkbookDocument::cellValue(int id, int row, int column) const
{
    CellValue v;
    const Sheet* s = d->sheet(id);
    const Cell* c = s ? d->findCell(*s, row, column) : nullptr;
    if (!c)
        return v;
    v.numberFormat = fromUtf8(d->numberFormat(c->style));
    CellKind kind = c->kind;
    double num = c->num;
    std::string text;
    if (kind == CellKind::String || kind == CellKind::Error)
        text = d->sst.entries[c->str].text;
    if (kind == CellKind::Formula) {
        const Formula& f = s->formulas[size_t(c->formula)];
        v.formula = fromUtf8(f.text);
        kind = f.cachedKind;
        num = f.cachedNum;
        text = f.cachedText;
    }
    switch (kind) {
    case CellKind::Number:
        v.kind = CellValue::Number;
        v.number = num;
        break;
    case CellKind::String:
        v.kind = CellValue::Text;
        v.text = fromUtf8(text);
        break;
    case CellKind::Boolean:
        v.kind = CellValue::Boolean;
        v.number = num;
        v.text = num ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        break;
    case CellKind::Error:
        v.kind = CellValue::Error;
        v.text = fromUtf8(text);
        break;
    default: break;
    }
    return v;
}

namespace {

bool validCell(int row, int column)
{
    return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
}

}  // namespace

#define SW_SHEET_OR_FAIL(s, id)                         \
    Sheet* s = d->sheet(id);                            \
    if (!s || !s->worksheet) {                          \
        d->error = QStringLiteral("no such worksheet"); \
        return Status::NoSuchSheet;                     \
    }

WorkbookDocument::Status WorkbookDocument::setCellText(int id, int row, int column,
                                                       const QString& text)
{
    SW_SHEET_OR_FAIL(s, id)
    if (!validCell(row, column)) {
        d->error = QStringLiteral("row %1, column %2 is outside the sheet").arg(row).arg(column);
        return Status::BadArgument;
    }
    Cell* c = d->cell(*s, row, column, true);
    d->dropFormula(*s, *c);
    if (text.isEmpty()) {
        c->kind = CellKind::Blank;
        c->num = 0;
    } else {
        c->kind = CellKind::String;
        c->str = d->sst.add(toUtf8(text));
    }
    return Status::Ok;
}

WorkbookDocument::Status WorkbookDocument::setCellNumber(int id, int row, int column, double value,
                                                         const QString& formatIfGeneral)
{
    SW_SHEET_OR_FAIL(s, id)
    if (!validCell(row, column) || !std::isfinite(value)) {
        d->error = QStringLiteral("row %1, column %2 cannot take the number").arg(row).arg(column);
        return Status::BadArgument;
    }
    Cell* c = d->cell(*s, row, column, true);
    d->dropFormula(*s, *c);
    c->kind = CellKind::Number;
    c->num = value;
    if (!formatIfGeneral.isEmpty()) {
        const int fmt = c->style < d->xfNumFmt.size() ? d->xfNumFmt[c->style] : 0;
        if (fmt == 0)
            c->style = d->styleWithFormat(c->style, toUtf8(formatIfGeneral));
    }
    return Status::Ok;
}

WorkbookDocument::Status WorkbookDocument::setCellFormula(int id, int row, int column,
                                                          const QString& formula)
{
    SW_SHEET_OR_FAIL(s, id)
    if (!validCell(row, column)) {
        d->error = QStringLiteral("row %1, column %2 is outside the sheet").arg(row).arg(column);
        return Status::BadArgument;
    }
    Cell* c = d->cell(*s, row, column, true);
    d->dropFormula(*s, *c);
    Formula f;
    f.text = toUtf8(formula.startsWith(QLatin1Char('=')) ? formula.mid(1) : formula);
    f.row = row;
    f.col = column;
    c->kind = CellKind::Formula;
    c->formula = int(s->formulas.size());
    s->formulas.push_back(std::move(f));
    d->recalc = true;
    return Status::Ok;
}

int WorkbookDocument::usedRowCount(int id) const
{
    const Sheet* s = d->sheet(id);
    if (!s)
        return 0;
    for (auto it = s->rows.rbegin(); it != s->rows.rend(); ++it)
        if (!it->cells.empty())
            return it->r;
    return 0;
}

int WorkbookDocument::usedColumnCount(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? s->maxCol : 0;
}

std::vector<std::pair<int, int>> WorkbookDocument::cellPositions(int id,
                                                                 const CellRange& area) const
{
    std::vector<std::pair<int, int>> positions;
    const Sheet* s = d->sheet(id);
    if (!s)
        return positions;
    const auto firstRow = std::lower_bound(s->rows.begin(), s->rows.end(), area.top,
                                           [](const Row& row, int r) { return row.r < r; });
    for (auto row = firstRow; row != s->rows.end() && row->r <= area.bottom; ++row) {
        for (const Cell& cell : row->cells) {
            if (cell.col >= area.left && cell.col <= area.right)
                positions.emplace_back(row->r, cell.col);
        }
    }
    return positions;
}

namespace {

// "REPORT" -> "REPORT (2)", "REPORT (2)" -> "REPORT (3)", within 31 characters.
QString copyName(const QString& name, const WorkbookDocument& doc)
{
    QString base = name;
    const int open = base.lastIndexOf(QLatin1String(" ("));
    if (open > 0 && base.endsWith(QLatin1Char(')'))) {
        bool ok = false;
        base.mid(open + 2, base.size() - open - 3).toInt(&ok);
        if (ok)
            base.truncate(open);
    }
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        const QString candidate = base.left(31 - suffix.size()) + suffix;
        if (doc.findSheet(candidate) < 0)
            return candidate;
    }
}

}  // namespace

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
    copy->id = int(d->byId.size());
    copy->name = toUtf8(copyName(fromUtf8(src->name), *this));
    copy->state = src->state;
    copy->dom.reset(src->dom);
    copy->prefix = src->prefix;
    copy->rows = src->rows;
    copy->formulas = src->formulas;
    copy->merges = src->merges;
    copy->selection = src->selection;
    copy->maxCol = src->maxCol;
    copy->part = d->uniquePartName(src->part);
    d->parts[copy->part] = std::string();
    d->order.push_back(copy->part);
    d->addOverride(copy->part, kCtWorksheet);

    // the sheet's own relationships: drawings, comments, printer settings get copies; tables
    // and pivot tables carry workbook-wide names and are left with the original
    const std::string relsName = relsNameFor(src->part);
    auto rels = d->parts.find(relsName);
    if (rels != d->parts.end()) {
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
                } else if (!external && d->parts.count(target) &&
                           type.find("/image") == std::string::npos) {
                    const std::string targetCopy = d->copyPartTree(target, src->name, copy->name);
                    r.attribute("Target").set_value(relativeTarget(copy->part, targetCopy).c_str());
                }
                r = next;
            }
            const std::string copyRels = relsNameFor(copy->part);
            d->parts[copyRels] = serializeDocument(doc);
            d->order.push_back(copyRels);
        }
    }
    copy->relId = d->addWorkbookRel(kRelWorksheet, copy->part);
    int maxSheetId = 0;
    for (const auto& s : d->sheets)
        maxSheetId = std::max(maxSheetId, s->sheetIdAttr);
    copy->sheetIdAttr = maxSheetId + 1;

    for (Formula& f : copy->formulas) {
        if (f.live && containsNoCase(f.text, src->name))
            f.text = renameSheet(f.text, src->name, copy->name);
        for (const auto& [from, to] : d->renamedTables)
            if (f.live)
                f.text = renameTableRefs(f.text, from, to);
    }
    const size_t nameCount = d->names.size();
    for (size_t i = 0; i < nameCount; ++i) {
        if (d->names[i].sheetId != src->id)
            continue;
        DefinedName n = d->names[i];
        n.sheetId = copy->id;
        n.formula = renameSheet(n.formula, src->name, copy->name);
        d->names.push_back(std::move(n));
    }

    Sheet* raw = copy.get();
    d->byId.push_back(raw);
    auto pos = d->sheets.end();
    if (before)
        pos = d->sheets.begin() + d->position(before);
    d->sheets.insert(pos, std::move(copy));
    d->activeId = raw->id;
    return raw->id;
}

WorkbookDocument::Status WorkbookDocument::insertRows(int id, int row, int count)
{
    SW_SHEET_OR_FAIL(s, id)
    if (row < 1 || row > kMaxRows || count < 1) {
        d->error = QStringLiteral("cannot insert %1 rows at row %2").arg(count).arg(row);
        return Status::BadArgument;
    }
    if (!s->rows.empty() && s->rows.back().r >= row && s->rows.back().r + count > kMaxRows) {
        d->error = QStringLiteral("rows would move off the end of sheet %1").arg(fromUtf8(s->name));
        return Status::BadArgument;
    }
    auto it = std::lower_bound(s->rows.begin(), s->rows.end(), row,
                               [](const Row& a, int v) { return a.r < v; });
    const size_t at = size_t(it - s->rows.begin());
    for (auto jt = it; jt != s->rows.end(); ++jt)
        jt->r += count;
    // the new rows take the format of the row above, as in a spreadsheet program
    if (at > 0 && s->rows[at - 1].r == row - 1) {
        const Row& above = s->rows[at - 1];
        std::vector<Row> fresh;
        for (int k = 0; k < count; ++k) {
            Row r;
            r.r = row + k;
            r.attrs = above.attrs;
            for (const Cell& c : above.cells) {
                if (!c.style)
                    continue;
                Cell n{};
                n.col = c.col;
                n.style = c.style;
                n.formula = -1;
                n.kind = CellKind::Blank;
                r.cells.push_back(n);
            }
            if (!r.cells.empty() || !r.attrs.empty())
                fresh.push_back(std::move(r));
        }
        if (!fresh
                 .empty())  // libstdc++ self-moves rows on an empty mid-deque insert, emptying them
            s->rows.insert(s->rows.begin() + std::ptrdiff_t(at),
                           std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
    }
    for (Formula& f : s->formulas)
        if (f.live && f.row >= row)
            f.row += count;
    std::erase_if(s->merges,
                  [&](const CellRange& m) { return m.top >= row && m.top + count > kMaxRows; });
    for (CellRange& m : s->merges)
        shiftRange(m, row, count);
    // the selection keeps its address: after an insert it holds the new rows
    for (const auto& t : d->sheets) {
        const bool same = t.get() == s;
        for (Formula& f : t->formulas) {
            if (!f.live || (!same && !containsNoCase(f.text, s->name)))
                continue;
            std::string shifted = shiftFormula(f.text, t->name, s->name, row, count);
            if (shifted != f.text) {
                f.text = std::move(shifted);
                d->recalc = true;
            }
            if (same && !f.ref.empty())
                f.ref = shiftRangeList(f.ref, row, count);
        }
    }
    for (DefinedName& n : d->names) {
        if (!containsNoCase(n.formula, s->name))
            continue;
        const Sheet* scope = d->sheet(n.sheetId);
        n.formula =
            shiftFormula(n.formula, scope ? scope->name : std::string(), s->name, row, count);
    }
    d->shiftSheetXml(*s, row, count);
    d->shiftAnchors(*s, row, count);
    return Status::Ok;
}

WorkbookDocument::Status WorkbookDocument::pasteBlock(int sourceId, const CellRange& source,
                                                      int targetId, int row, int column)
{
    SW_SHEET_OR_FAIL(src, sourceId)
    SW_SHEET_OR_FAIL(dst, targetId)
    // whole rows and whole columns stand for the part of them in use
    CellRange r = source;
    if (r.top == 1 && r.bottom == kMaxRows)
        r.bottom = std::max(r.top, src->rows.empty() ? 1 : int(src->rows.back().r));
    if (r.left == 1 && r.right == kMaxColumns)
        r.right = std::max(r.left, usedColumnCount(sourceId));
    const int dr = row - r.top, dc = column - r.left;
    if (!validCell(row, column) || row + r.rowCount() - 1 > kMaxRows ||
        column + r.columnCount() - 1 > kMaxColumns) {
        d->error =
            QStringLiteral("the block does not fit at row %1, column %2").arg(row).arg(column);
        return Status::BadArgument;
    }
    struct Item {
        int row;
        Cell cell;
        Formula formula;
    };
    std::vector<Item> items;
    std::vector<std::pair<int, std::string>> rowAttrs;
    auto it = std::lower_bound(src->rows.begin(), src->rows.end(), r.top,
                               [](const Row& a, int v) { return a.r < v; });
    for (; it != src->rows.end() && it->r <= r.bottom; ++it) {
        if (!it->attrs.empty())
            rowAttrs.emplace_back(it->r + dr, it->attrs);
        for (const Cell& c : it->cells) {
            if (c.col < r.left || c.col > r.right)
                continue;
            Item item{it->r + dr, c, {}};
            item.cell.col = c.col + dc;
            if (c.kind == CellKind::Formula)
                item.formula = src->formulas[size_t(c.formula)];
            items.push_back(std::move(item));
        }
    }
    std::vector<CellRange> merges;
    for (const CellRange& m : src->merges)
        if (m.top >= r.top && m.bottom <= r.bottom && m.left >= r.left && m.right <= r.right)
            merges.push_back({m.top + dr, m.left + dc, m.bottom + dr, m.right + dc});

    // the destination block is replaced whole
    const CellRange target{row, column, row + r.rowCount() - 1, column + r.columnCount() - 1};
    auto dt = std::lower_bound(dst->rows.begin(), dst->rows.end(), target.top,
                               [](const Row& a, int v) { return a.r < v; });
    for (; dt != dst->rows.end() && dt->r <= target.bottom; ++dt) {
        auto& cells = dt->cells;
        for (Cell& c : cells)
            if (c.col >= target.left && c.col <= target.right)
                d->dropFormula(*dst, c);
        cells.erase(std::remove_if(cells.begin(), cells.end(),
                                   [&](const Cell& c) {
                                       return c.col >= target.left && c.col <= target.right;
                                   }),
                    cells.end());
    }
    for (Item& item : items) {
        Cell* c = d->cell(*dst, item.row, item.cell.col, true);
        *c = item.cell;
        if (item.cell.kind == CellKind::Formula) {
            Formula f = std::move(item.formula);
            f.text = translateFormula(f.text, dr, dc);
            f.row = item.row;
            f.col = item.cell.col;
            f.live = true;
            if (!f.ref.empty()) {
                CellRange fr;
                if (parseRangeText(f.ref, &fr))
                    f.ref = rangeName({fr.top + dr, fr.left + dc, fr.bottom + dr, fr.right + dc});
            }
            c->formula = int(dst->formulas.size());
            dst->formulas.push_back(std::move(f));
            d->recalc = true;
        }
    }
    for (auto& [rowNo, attrs] : rowAttrs)
        d->row(*dst, rowNo, true)->attrs = attrs;
    dst->merges.erase(std::remove_if(dst->merges.begin(), dst->merges.end(),
                                     [&](const CellRange& m) {
                                         return !(m.bottom < target.top || m.top > target.bottom ||
                                                  m.right < target.left || m.left > target.right);
                                     }),
                      dst->merges.end());
    dst->merges.insert(dst->merges.end(), merges.begin(), merges.end());
    d->pasteRules(*src, r, *dst, dr, dc);
    return Status::Ok;
}

std::vector<CellRange> WorkbookDocument::mergedCells(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? s->merges : std::vector<CellRange>();
}

CellRange WorkbookDocument::selection(int id) const
{
    const Sheet* s = d->sheet(id);
    return s ? s->selection : CellRange();
}

WorkbookDocument::Status WorkbookDocument::setSelection(int id, const CellRange& range)
{
    Sheet* s = d->sheet(id);
    if (!s) {
        d->error = QStringLiteral("no such sheet");
        return Status::NoSuchSheet;
    }
    if (!validCell(range.top, range.left) || !validCell(range.bottom, range.right) ||
        range.top > range.bottom || range.left > range.right) {
        d->error = QStringLiteral("not a range of the sheet");
        return Status::BadArgument;
    }
    s->selection = range;
    return Status::Ok;
}

QByteArray WorkbookDocument::partData(const QString& partName) const
{
    // generating a part touches only caches of the XML trees, not the workbook's content
    const std::string data = const_cast<Private&>(*d).partContent(toUtf8(partName));
    return QByteArray(data.data(), qsizetype(data.size()));
}

QStringList WorkbookDocument::partNames() const
{
    QStringList out;
    for (const std::string& n : d->order)
        out << fromUtf8(n);
    return out;
}

bool WorkbookDocument::parseRange(const QString& text, CellRange* range)
{
    return parseRangeText(toUtf8(text.trimmed()), range);
}

}  // namespace sw::xl
