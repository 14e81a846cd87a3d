// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/copyids_p.h"
#include "workbook/formulabridge_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl::detail {

namespace {

// The numbers of a VML drawing's shape id block: <o:idmap data="1,3"/>.
std::vector<int> vmlBlocks(const std::string& vml)
{
    std::vector<int> out;
    // The data attribute is searched only after "idmap", so a data=" that appears earlier in the
    // drawing is not taken. Without an idmap, the list is empty.
    const size_t map = vml.find("idmap");
    const size_t data = map == std::string::npos ? map : vml.find("data=\"", map);
    if (data == std::string::npos)
        return out;
    // The list runs from just past data=" (6 characters) up to the closing quote.
    const size_t end = vml.find('"', data + 6);
    std::string list = vml.substr(data + 6, end - data - 6);
    // Each comma-separated piece is read with atoi, so data="1,3" gives {1, 3}. A piece that does
    // not start with digits reads as 0.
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
std::string CopyIds::renumberVml(std::string vml, const PackageParts& package)
{
    // The highest block used by any .vml part of the package is looked up once per CopyIds. If
    // blocks 1 and 3 are found, the first copy takes block 4 and each later copy takes the next
    // one, without looking again. With no blocks found, numbering starts at 1.
    if (m_nextVmlBlock == 0) {
        m_nextVmlBlock = 1;
        for (const auto& [name, data] : package.parts)
            if (name.ends_with(".vml"))
                for (int b : vmlBlocks(data))
                    m_nextVmlBlock = std::max(m_nextVmlBlock, b + 1);
    }
    // The counter moves on even when the drawing has no idmap to write the block into.
    const int block = m_nextVmlBlock++;
    const size_t map = vml.find("idmap");
    const size_t data = map == std::string::npos ? map : vml.find("data=\"", map);
    if (data != std::string::npos) {
        const size_t end = vml.find('"', data + 6);
        // The whole list is replaced by the single new block, so "1,3" becomes, say, "4".
        vml.replace(data + 6, end - data - 6, std::to_string(block));
    }
    // Shape ids look like _x0000_s1025: an 8-character prefix, then digits.
    for (size_t at = vml.find("_x0000_s"); at != std::string::npos;
         at = vml.find("_x0000_s", at + 8)) {
        size_t digits = at + 8;
        while (digits < vml.size() && vml[digits] >= '0' && vml[digits] <= '9')
            ++digits;
        // A prefix with no digits after it is left alone, and the search goes on past it.
        if (digits == at + 8)
            continue;
        const long old = std::atol(vml.c_str() + at + 8);
        // An id keeps its place within its block and moves to the new block. With block 4,
        // _x0000_s1025 (1025 % 1024 = 1) becomes _x0000_s4097.
        vml.replace(at + 8, digits - at - 8, std::to_string(long(block) * 1024 + old % 1024));
    }
    return vml;
}

// A copied table needs an id and a name of its own in the workbook: "Sales" becomes "Sales_2".
std::string CopyIds::retitleTable(const std::string& xml, const PackageParts& package)
{
    // Only ASCII letters are lowered, the same way names are stored in m_tableNames, so
    // comparisons ignore letter case.
    const auto lower = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return t;
    };
    // Ids and names of every table part (its .rels parts skipped) are read once. A part that does
    // not parse adds nothing.
    if (!m_tablesKnown) {
        m_tablesKnown = true;
        for (const auto& [name, data] : package.parts) {
            if (name.find("/tables/table") == std::string::npos ||
                name.find("_rels") != std::string::npos)
                continue;
            pugi::xml_document t;
            if (!t.load_buffer(data.data(), data.size(), kParseFlags))
                continue;
            pugi::xml_node root = t.document_element();
            m_maxTableId = std::max(m_maxTableId, root.attribute("id").as_uint());
            // Both name and displayName are reserved, so a new name clashes with neither.
            m_tableNames.insert(lower(root.attribute("name").value()));
            m_tableNames.insert(lower(root.attribute("displayName").value()));
        }
    }
    pugi::xml_document t;
    if (!t.load_buffer(xml.data(), xml.size(), kParseFlags))
        return xml;
    pugi::xml_node root = t.document_element();
    const std::string old = root.attribute("displayName").value();
    std::string base = old;
    // A trailing underscore with digits is dropped before numbering, so copying "Sales_2" gives
    // "Sales_3" rather than "Sales_2_2". "Sales_" keeps its underscore because no digits follow
    // it.
    const size_t us = base.rfind('_');
    if (us != std::string::npos && us + 1 < base.size() &&
        std::all_of(base.begin() + std::ptrdiff_t(us) + 1, base.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        base.erase(us);
    std::string name;
    // Numbering starts at 2 and takes the lowest suffix not in use in any letter case. With Sales
    // and Sales_2 taken, the copy becomes Sales_3.
    for (int n = 2;; ++n) {
        name = base + "_" + std::to_string(n);
        if (!m_tableNames.count(lower(name)))
            break;
    }
    // The new name is reserved at once, so the next copy in the same run cannot pick it too.
    m_tableNames.insert(lower(name));
    // The id is one past the highest seen, counting the ids given to earlier copies.
    root.attribute("id") = ++m_maxTableId;
    // name is set only when the table has one; displayName is always set.
    if (root.attribute("name"))
        root.attribute("name") = name.c_str();
    root.attribute("displayName") = name.c_str();
    // Calculated-column and totals-row formulas name their own table, so they are rewritten from
    // the old name to the new one.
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
    // Recorded so that sheetCopied can point the copied sheet's formulas at the renamed table.
    renamedTables.emplace_back(old, name);
    return serializeDocument(t);
}

}  // namespace sw::xl::detail
