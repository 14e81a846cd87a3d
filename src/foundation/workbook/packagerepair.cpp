// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "workbook/packagerepair_p.h"
#include "workbook/workbookdocument.h"

namespace sw::xl::detail {

namespace {

// The namespace the content types root must carry without a prefix. mendContentTypes compares the
// root's xmlns attribute with it byte for byte.
constexpr const char* kContentTypesNs =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// Only the ASCII letters A-Z are lowered. Every other byte, including those of UTF-8 sequences,
// passes through unchanged, so "XML" and "xml" compare equal but accented names do not fold.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c | 0x20);
    return out;
}

// Cuts at the first colon: "ct:Override" gives "Override", and a name without a colon comes back
// whole.
const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Prefixed elements still match, so a prefixed Override is recognised. Text, comment and
// declaration nodes never match.
bool isElement(const pugi::xml_node& n, const char* local)
{
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

// Length of the UTF-8 sequence at i, 0 when there is none (overlong forms and surrogates
// included).
size_t utf8Length(const std::string& s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    size_t len = 0;
    uint32_t cp = 0;
    // 0xC0 and 0xC1 are left out because they can only begin overlong two-byte forms. Lead bytes
    // above 0xF4 could only reach past U+10FFFF. A lone continuation byte (0x80-0xBF) is refused
    // by the final else.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid, not read past the end.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        // Each continuation byte must be 10xxxxxx, and its low six bits are shifted into the code
        // point. Example: E2 82 AC gives 2, then 0x82, then 0x20AC.
        if ((t & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    // Three-byte forms below U+0800 are overlong, and U+D800..U+DFFF are surrogates. Four-byte
    // forms must fall in U+10000..U+10FFFF.
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
        return 0;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
        return 0;
    return len;
}

// Exactly `count` decimal digits from `at`. On failure *value is left untouched, and running past
// the end counts as failure, so callers may test positions beyond a short string.
bool digitsAt(std::string_view s, size_t at, size_t count, int* value)
{
    if (at + count > s.size())
        return false;
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// "2024-02-29" or "2024-02-29T10:15:00Z" (seconds, fraction and zone optional), as the core
// properties store dates; readers refuse the whole workbook over anything else.
bool isW3cDate(std::string_view s)
{
    int y = 0, m = 0, d = 0;
    if (!digitsAt(s, 0, 4, &y) || s.size() < 10 || s[4] != '-' || s[7] != '-' ||
        !digitsAt(s, 5, 2, &m) || !digitsAt(s, 8, 2, &d))
        return false;
    // February allows 29 here, and the leap test rejects 29 February in other years. Example:
    // 1900-02-29 fails (divisible by 100, not 400), while 2000-02-29 passes.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1] || (m == 2 && d == 29 && !leap))
        return false;
    if (s.size() == 10)
        return true;
    int hh = 0, mm = 0, ss = 0;
    // A time must be at least "THH:MM". Anything after the tenth character other than 'T' fails,
    // and so do hours above 23 or minutes above 59.
    if (s[10] != 'T' || !digitsAt(s, 11, 2, &hh) || s.size() < 16 || s[13] != ':' ||
        !digitsAt(s, 14, 2, &mm) || hh > 23 || mm > 59)
        return false;
    size_t i = 16;
    // Seconds are optional, and a fraction is looked for only after them. A '.' must be followed
    // by at least one digit, so "10:15:00." fails.
    if (i < s.size() && s[i] == ':') {
        if (!digitsAt(s, i + 1, 2, &ss) || ss > 59)
            return false;
        i += 3;
        if (i < s.size() && s[i] == '.') {
            ++i;
            const size_t start = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9')
                ++i;
            if (i == start)
                return false;
        }
    }
    // After the time only three things may follow: nothing, a lone 'Z', or an offset of exactly
    // six characters ("+01:00") with hours up to 14. So "…T10:15+0100" fails.
    if (i == s.size())
        return true;
    if (s[i] == 'Z')
        return i + 1 == s.size();
    int zh = 0, zm = 0;
    return (s[i] == '+' || s[i] == '-') && s.size() == i + 6 && digitsAt(s, i + 1, 2, &zh) &&
           s[i + 3] == ':' && digitsAt(s, i + 4, 2, &zm) && zh <= 14 && zm <= 59;
}

}  // namespace

// Sizes in messages are whole MiB, rounded down. Parts of kRatioFreeSize or less are never refused
// for their ratio. The ratio is found by integer division, with a packed size of 0 counted as 1.
// Example: 102400 bytes packed that inflate to 20971520 gives 204, which is at least 100, so the
// part is refused.
std::string inflateLimitProblem(uint64_t packed, uint64_t inflated)
{
    if (inflated > kMaxInflatedSize)
        return "it would inflate to " + std::to_string(inflated >> 20) +
               " MB, more than the limit of " + std::to_string(kMaxInflatedSize >> 20) + " MB";
    if (inflated > kRatioFreeSize && inflated / std::max<uint64_t>(packed, 1) >= kMaxInflateRatio)
        return "it would inflate from " + std::to_string(packed) + " bytes to " +
               std::to_string(inflated >> 20) + " MB, more than " +
               std::to_string(kMaxInflateRatio) + " times its packed size";
    return {};
}

// Matching is by suffix and case-sensitive: "sheet1.XML" is not taken as XML.
bool isXmlPartName(const std::string& name)
{
    return name.ends_with(".xml") || name.ends_with(".rels");
}

bool isUtf8Part(const std::string& data)
{
    // A UTF-16 byte order mark in either byte order rules the part out, whatever follows it.
    if (data.size() >= 2 && ((static_cast<unsigned char>(data[0]) == 0xFF &&
                              static_cast<unsigned char>(data[1]) == 0xFE) ||
                             (static_cast<unsigned char>(data[0]) == 0xFE &&
                              static_cast<unsigned char>(data[1]) == 0xFF)))
        return false;
    const size_t start = data.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // A part without an XML declaration at its start counts as UTF-8, the XML default. The same
    // holds when a UTF-8 byte order mark is skipped first.
    if (data.compare(start, 5, "<?xml") != 0)
        return true;
    const std::string_view decl =
        std::string_view(data).substr(start, data.find("?>", start) - start);
    // A declaration with no encoding attribute also counts as UTF-8. The name found compares
    // case-insensitively: "UTF-8" and "utf8" pass, "windows-1252" fails.
    const size_t enc = decl.find("encoding");
    const size_t quote = enc == std::string_view::npos ? enc : decl.find_first_of("\"'", enc);
    if (quote == std::string_view::npos)
        return true;
    const size_t end = decl.find(decl[quote], quote + 1);
    const std::string name = lower(decl.substr(quote + 1, end - quote - 1));
    return name == "utf-8" || name == "utf8";
}

bool mendUtf8(std::string& text)
{
    // The first pass only finds the first bad byte. When there is none, the text is left alone and
    // no copy is made.
    size_t first = 0;
    while (first < text.size()) {
        const size_t len = utf8Length(text, first);
        if (!len)
            break;
        first += len;
    }
    if (first == text.size())
        return false;
    // The valid prefix is copied in one go. From then on each bad byte, not each bad sequence,
    // becomes one U+FFFD: C0 80 yields two replacement characters.
    std::string out(text, 0, first);
    for (size_t i = first; i < text.size();) {
        const size_t len = utf8Length(text, i);
        if (len) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    text = std::move(out);
    return true;
}

void mendContentTypes(pugi::xml_document& types,
                      const std::function<bool(const std::string&)>& partExists)
{
    pugi::xml_node root = types.document_element();
    if (!root || std::strcmp(root.name(), "Types") != 0 ||
        std::strcmp(root.attribute("xmlns").value(), kContentTypesNs) != 0) {
        // another namespace, a prefix or another root: the usable entries go into a new root
        pugi::xml_document fresh;
        pugi::xml_node decl = fresh.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        pugi::xml_node t = fresh.append_child("Types");
        t.append_attribute("xmlns") = kContentTypesNs;
        // A document with no root copies nothing and ends with an empty Types. Element names lose
        // their prefix, attribute names keep theirs.
        for (pugi::xml_node c : root.children()) {
            if (!isElement(c, "Default") && !isElement(c, "Override"))
                continue;
            pugi::xml_node e = t.append_child(localName(c.name()));
            for (pugi::xml_attribute a : c.attributes())
                e.append_attribute(a.name()) = a.value();
        }
        // The old nodes are gone after the reset, so root must be fetched again.
        types.reset(fresh);
        root = types.document_element();
    }
    std::set<std::string> defaults, overrides;  // lower case, as package names compare
    std::vector<pugi::xml_node> gone;
    // Nodes are collected and removed after the loop, not while iterating their parent. The first
    // Default per extension and the first Override per part name win, both compared
    // case-insensitively. partExists gets the part name without its leading slash, in its original
    // case.
    for (pugi::xml_node c : root.children()) {
        bool keep = false;
        const std::string type = c.attribute("ContentType").value();
        if (c.type() == pugi::node_element && std::strcmp(c.name(), "Default") == 0) {
            const std::string ext = lower(c.attribute("Extension").value());
            keep = !ext.empty() && !type.empty() && defaults.insert(ext).second;
        } else if (c.type() == pugi::node_element && std::strcmp(c.name(), "Override") == 0) {
            const std::string part = c.attribute("PartName").value();
            keep = part.size() > 1 && part[0] == '/' && !type.empty() &&
                   partExists(part.substr(1)) && overrides.insert(lower(part)).second;
        } else {
            // Comments, whitespace and other non-element nodes stay. Elements other than Default
            // and Override go.
            keep = c.type() != pugi::node_element;
        }
        if (!keep)
            gone.push_back(c);
    }
    for (pugi::xml_node c : gone)
        root.remove_child(c);
    // Each missing Default is prepended, so when both are added "rels" ends up before "xml".
    const auto addDefault = [&](const char* ext, const char* type) {
        if (defaults.count(ext))
            return;
        pugi::xml_node d = root.prepend_child("Default");
        d.append_attribute("Extension") = ext;
        d.append_attribute("ContentType") = type;
    };
    addDefault("xml", "application/xml");
    addDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
}

bool mendCoreProperties(std::string& xml)
{
    pugi::xml_document doc;
    // parse_declaration keeps the XML declaration in the tree, so a rewritten part still starts
    // with it.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration) ||
        !isElement(doc.document_element(), "coreProperties"))
        return false;
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node c : doc.document_element().children()) {
        const bool isDate =
            isElement(c, "created") || isElement(c, "modified") || isElement(c, "lastPrinted");
        // For checking, only spaces and newlines are trimmed. A tab or carriage return around a
        // date makes it fail, and the element's own text is never altered.
        std::string_view text = c.text().get();
        while (!text.empty() && (text.front() == ' ' || text.front() == '\n'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
            text.remove_suffix(1);
        if (isDate && !isW3cDate(text))
            gone.push_back(c);
    }
    // With nothing to drop, `xml` stays byte for byte as given rather than being written anew.
    if (gone.empty())
        return true;
    for (pugi::xml_node c : gone)
        doc.document_element().remove_child(c);
    struct Writer : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override
        {
            out.append(static_cast<const char*>(data), size);
        }
    } writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    xml = std::move(writer.out);
    return true;
}

bool mendColumns(pugi::xml_node cols, uint32_t styleCount)
{
    std::vector<pugi::xml_node> gone;
    // Counts the col elements that survive. Non-element children are skipped, and foreign elements
    // are removed.
    int left = 0;
    for (pugi::xml_node c : cols.children()) {
        if (c.type() != pugi::node_element)
            continue;
        if (!isElement(c, "col")) {
            gone.push_back(c);
            continue;
        }
        // A missing or unreadable min or max reads as 0. Examples: min 0, max 20 becomes 1..20;
        // min 5, max 3 is dropped; a col without max is dropped, since its upper limit 0 is below
        // 1.
        const long long min = c.attribute("min").as_llong(0);
        const long long max = c.attribute("max").as_llong(0);
        const long long from = std::max<long long>(min, 1);
        const long long to = std::min<long long>(max, kMaxColumns);
        if (from > to) {
            gone.push_back(c);
            continue;
        }
        if (from != min)
            (c.attribute("min") ? c.attribute("min") : c.append_attribute("min")) = from;
        if (to != max)
            c.attribute("max") = to;
        // A style index at or past the number of styles falls back to 0, the default style.
        if (pugi::xml_attribute style = c.attribute("style");
            style && style.as_ullong(0) >= styleCount)
            style = 0;
        ++left;
    }
    for (pugi::xml_node c : gone)
        cols.remove_child(c);
    return left > 0;
}

}  // namespace sw::xl::detail
