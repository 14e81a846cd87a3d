// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "formula/sheetgeometry.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl::detail {

// ---------------------------------------------------------------------------------------------
// small text helpers

const char* localName(const char* name)
{
    // Everything after the first colon, so "x:row" and "row" both give "row"; a name without a
    // colon comes back unchanged.
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isLocal(const pugi::xml_node& n, const char* local)
{
    // Only element nodes match: text, comments and declarations never do, whatever their name.
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

pugi::xml_node childLocal(const pugi::xml_node& parent, const char* local)
{
    // Only direct children are searched, not deeper descendants. When nothing matches, the empty
    // node returned tests false, so callers can write if (auto n = childLocal(...)).
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (isLocal(c, local))
            return c;
    return {};
}

void appendEscaped(std::string& out, std::string_view s, bool attribute)
{
    // In an attribute, quotes, line feeds and tabs become character references so that
    // attribute-value normalisation does not turn them into spaces. A carriage return is escaped
    // everywhere, since XML line-end handling would otherwise read it back as a line feed.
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
    // 24 bytes hold any long long (at most 20 characters with the sign), so to_chars cannot run
    // out of room.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// As spreadsheet programs write numbers: plain digits wherever they need no more than 17 (an
// integer as 1e+05 reads as a float where the program's own file gives an integer), else with an
// exponent; either way the shortest text that reads back as the same double.
void appendDouble(std::string& out, double v)
{
    if (v == 0) {  // negative zero too: no program keeps its sign
        out += '0';
        return;
    }
    char buf[32];
    // Fixed notation is tried first: 100000 gives "100000", six digits, and is kept. A value whose
    // fixed text passes 32 bytes, such as 1e300, fails here and goes to the exponent form.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec == std::errc()) {
        // digits, without the sign and the "0." of a fraction
        const char* digits = buf + (buf[0] == '-' ? 1 : 0);
        // Leading zeros after "0." still count: 1e-20 is "0." followed by 20 digits, more than 17,
        // so it is written "1e-20".
        if (digits[0] == '0' && digits[1] == '.')
            digits += 2;
        const char* end = r.ptr;
        // Only digits are counted, so the point and the sign do not push a number over the limit.
        if (std::count_if(digits, end, [](char c) { return c >= '0' && c <= '9'; }) <= 17) {
            out.append(buf, r.ptr);
            return;
        }
    }
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    out.append(buf, r.ptr);
}

void appendColumn(std::string& out, int col)
{
    sw::formula::appendColumnName(out, col);
}

// cellName(12, 2) gives "B12": the column letters, then the row.
std::string cellName(int row, int col)
{
    std::string s;
    appendColumn(s, col);
    appendInt(s, row);
    return s;
}

std::string rangeName(const CellRange& r)
{
    // A single cell is written without a colon, e.g. "B12" rather than "B12:B12".
    std::string s = cellName(r.top, r.left);
    if (r.top != r.bottom || r.left != r.right) {
        s += ':';
        s += cellName(r.bottom, r.right);
    }
    return s;
}

// "B12" -> column 2, row 12; "B" and "12" leave the missing part 0. False on anything else.
bool parseCellName(std::string_view s, int* row, int* col)
{
    sw::formula::CellRef cell;
    // readCellCorner returns where it stopped reading; anything left over, as in "B12x", makes the
    // name invalid.
    if (sw::formula::readCellCorner(s, 0, &cell) != s.size())
        return false;
    *row = cell.row;
    *col = cell.column;
    return true;
}

bool parseRangeText(std::string_view s, CellRange* out)
{
    const size_t colon = s.find(':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // Without a colon, substr(0, npos) is the whole text, read as the only corner.
    if (!parseCellName(s.substr(0, colon), &r1, &c1))
        return false;
    if (colon == std::string_view::npos) {
        r2 = r1;
        c2 = c1;
    } else if (!parseCellName(s.substr(colon + 1), &r2, &c2)) {
        return false;
    }
    // Both corners must give the same parts: "B:D" (columns only) and "3:5" (rows only) pass,
    // "B3:D" fails, and a corner with neither part fails.
    if ((r1 == 0) != (r2 == 0) || (c1 == 0) != (c2 == 0) || (r1 == 0 && c1 == 0))
        return false;
    CellRange r;
    // A missing part spans the whole sheet, so "B:D" covers rows 1 to kMaxRows. The min and max
    // calls also turn "C5:A1" into A1:C5.
    r.top = r1 ? std::min(r1, r2) : 1;
    r.bottom = r1 ? std::max(r1, r2) : kMaxRows;
    r.left = c1 ? std::min(c1, c2) : 1;
    r.right = c1 ? std::max(c1, c2) : kMaxColumns;
    *out = r;
    return true;
}

namespace {

// Gathers pugixml's output in memory instead of writing it to a file or stream.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

std::string serialize(const pugi::xml_node& node)
{
    StringWriter w;
    // format_raw adds no indentation or line breaks, so no whitespace is added to the text. The
    // node's own tag is included.
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

std::string serializeDocument(const pugi::xml_document& doc)
{
    StringWriter w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

// Only the children are written: the node's own start and end tags are left out.
std::string innerXml(const pugi::xml_node& node)
{
    std::string s;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        s += serialize(c);
    return s;
}

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// At i: an escaped character of string items, "_x000D_"?
bool isXEscape(std::string_view s, size_t i)
{
    // An escape is exactly seven characters: '_', 'x', four hex digits of either case, then '_'.
    // The length check comes first, so no index passes the end.
    return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && isHex(s[i + 2]) &&
           isHex(s[i + 3]) && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
}

}  // namespace

// String items escape characters XML cannot carry as "_xHHHH_" (and "_x" itself as "_x005F_").
std::string decodeXstring(std::string_view s)
{
    // Without "_x" no escape can be present, so the text is copied as it is.
    if (s.find("_x") == std::string_view::npos)
        return std::string(s);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isXEscape(s, i)) {
            out += s[i];
            continue;
        }
        // Four hex digits give at most 0xFFFF, so UTF-8 needs at most three bytes; for example,
        // 0x20AC becomes E2 82 AC.
        const unsigned cp = unsigned(std::stoul(std::string(s.substr(i + 2, 4)), nullptr, 16));
        // A surrogate half has no UTF-8 form of its own. The underscore is kept, and the rest of
        // the sequence follows as ordinary characters.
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
        // Together with the loop's ++i, this steps over all seven characters of the escape.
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
    // Text that merely looks like an escape has its underscore written as "_x005F_": "_x0041_"
    // becomes "_x005F_x0041_", which decodeXstring turns back into "_x0041_".
    for (size_t i = 0; i < s.size(); ++i) {
        if (isXEscape(s, i))
            kept += "_x005F_";  // the underscore itself, escaped
        else
            kept += s[i];
    }
    // appendEscaped then writes control characters in the same _xHHHH_ form.
    appendEscaped(out, kept, false);
}

// Text of <t> runs under a node: plain string items and rich text alike, phonetic runs skipped.
void collectText(const pugi::xml_node& node, std::string& out)
{
    // Appends to out without clearing it. Only t elements directly under the node or inside r runs
    // are read.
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
    // A part at the package root, such as "a.xml", gets "_rels/a.xml.rels".
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

std::string folderOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    // Empty for a part at the package root.
    return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

std::string resolveTarget(const std::string& sourcePart, const std::string& target)
{
    std::vector<std::string> segs;
    std::string path = target;
    // A target starting with '/' counts from the package root; any other target counts from the
    // source part's folder.
    if (!path.empty() && path[0] == '/') {
        path.erase(0, 1);
    } else {
        const std::string folder = folderOf(sourcePart);
        if (!folder.empty())
            path = folder + "/" + path;
    }
    size_t start = 0;
    // The test is <= so that the segment after the last slash is read too; start then passes the
    // end and the loop stops.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string seg = path.substr(start, end - start);
        // ".." drops the previous segment: "../media/image1.png" from "xl/drawings/drawing1.xml"
        // resolves to "xl/media/image1.png". A ".." above the root is dropped, and empty and "."
        // segments are skipped, so "a//b" gives "a/b".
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
    // From "xl/worksheets/sheet1.xml" to "xl/drawings/drawing1.xml", the folders share only "xl".
    // The result is therefore one "../" followed by "drawings/drawing1.xml".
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
    // The common + 1 < b.size() test keeps the target's file name from ever being matched as a
    // shared folder.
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

std::string elementPrefix(const pugi::xml_node& n)
{
    const char* name = n.name();
    const char* colon = std::strchr(name, ':');
    // The prefix keeps its colon ("x:worksheet" gives "x:"), so prefix + local names a new element
    // in the same namespace. It is empty where the element has no prefix.
    return colon ? std::string(name, size_t(colon - name + 1)) : std::string();
}

QString fromUtf8(const std::string& s)
{
    // The size is passed so that the whole string is read, NUL bytes included.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toUtf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// "Sales[Amount]" -> "Sales_2[Amount]": structured references to a table that was copied.
std::string renameTableRefs(const std::string& formula, const std::string& from,
                            const std::string& to)
{
    // There is nothing to rename unless the table name is followed somewhere by '['.
    if (from.empty() || formula.find(from + "[") == std::string::npos)
        return formula;
    // A match right after one of these characters is the end of a longer name: with from "Sales",
    // "MySales[Amount]" is left alone.
    const auto word = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || uchar(c) >= 0x80;
    };
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < formula.size();) {
        // References inside string literals are not renamed. A doubled quote inside a literal
        // flips the flag twice and so leaves it as it was.
        if (formula[i] == '"')
            quoted = !quoted;
        if (!quoted && formula.compare(i, from.size() + 1, from + "[") == 0 &&
            (i == 0 || !word(formula[i - 1]))) {
            // Only the name is replaced; the '[' and everything after it are copied by the
            // following passes.
            out += to;
            i += from.size();
            continue;
        }
        out += formula[i++];
    }
    return out;
}

}  // namespace sw::xl::detail
