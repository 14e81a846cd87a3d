// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/numberformat.h"
#include "workbook/styletable_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl::detail {

// A cellXfs entry's position in m_xfNumFmt is its style index. Entries not named xf are skipped,
// so they take no index.
void StyleTable::load()
{
    pugi::xml_node root = xml.document_element();
    if (pugi::xml_node nf = childLocal(root, "numFmts")) {
        for (pugi::xml_node f : nf.children())
            if (isLocal(f, "numFmt"))
                m_numFmts[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
    }
    m_xfNumFmt.clear();
    if (pugi::xml_node xfs = childLocal(root, "cellXfs")) {
        for (pugi::xml_node xf : xfs.children())
            if (isLocal(xf, "xf"))
                m_xfNumFmt.push_back(xf.attribute("numFmtId").as_int(0));
    }
}

std::string StyleTable::numberFormat(uint32_t style) const
{
    // A style past the end of the list reads as format 0. A custom code wins over the built-in
    // code of the same id.
    const int id = style < m_xfNumFmt.size() ? m_xfNumFmt[style] : 0;
    auto it = m_numFmts.find(id);
    if (it != m_numFmts.end())
        return it->second;
    return std::string(builtinNumberFormat(id));
}

bool StyleTable::isGeneral(uint32_t style) const
{
    return isGeneralFormat(numberFormat(style));
}

uint32_t StyleTable::withFormat(uint32_t style, const std::string& code)
{
    // The (style, code) pair is cached, so asking again returns the same cloned style instead of
    // adding another one.
    const auto key = std::make_pair(style, code);
    auto cached = m_withFormat.find(key);
    if (cached != m_withFormat.end())
        return cached->second;
    pugi::xml_node root = xml.document_element();
    const std::string prefix = elementPrefix(root);
    int fmtId = -1;
    // A built-in id 0 to 49 that no custom format redefines is tried first, then any existing
    // custom format with the same code.
    for (int id = 0; id < 50 && fmtId < 0; ++id)
        if (!m_numFmts.count(id) && builtinNumberFormat(id) == code)
            fmtId = id;
    for (const auto& [id, c] : m_numFmts)
        if (fmtId < 0 && c == code)
            fmtId = id;
    if (fmtId < 0) {
        // New ids start at 164 and go one past the highest custom id. For example, custom ids 164
        // and 170 give 171.
        fmtId = 164;
        for (const auto& [id, c] : m_numFmts)
            fmtId = std::max(fmtId, id + 1);
        pugi::xml_node nf = childLocal(root, "numFmts");
        // A missing <numFmts> is created as the root's first child.
        if (!nf)
            nf = root.prepend_child((prefix + "numFmts").c_str());
        pugi::xml_node f = nf.append_child((prefix + "numFmt").c_str());
        f.append_attribute("numFmtId") = fmtId;
        f.append_attribute("formatCode") = code.c_str();
        m_numFmts[fmtId] = code;
        // The count attribute is recounted from the children, not incremented.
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
    // Copying the existing xf keeps its font, fill and border. A style past the end gets a bare xf
    // that uses entry 0 of each.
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
    // The new style's index is the number of xf entries before the append, so it matches the slot
    // pushed onto m_xfNumFmt.
    const uint32_t index = uint32_t(list.size());
    if (!xfs.attribute("count"))
        xfs.append_attribute("count");
    xfs.attribute("count") = index + 1;
    m_xfNumFmt.push_back(fmtId);
    m_withFormat.emplace(key, index);
    return index;
}

}  // namespace sw::xl::detail
