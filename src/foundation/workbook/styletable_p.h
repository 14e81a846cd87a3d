// SPDX-License-Identifier: MIT
#pragma once

// The workbook's cell styles: the styles part and the number format of each cell style
// (`cellXfs` entry). A typed write on a General cell asks for a clone of its style with another
// number format, so that fonts, borders and fills stay.

#include <cstdint>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sw::xl::detail {

class StyleTable {
public:
    pugi::xml_document xml;  // the styles part

    // The number formats of `xml`'s styles; called once the part is parsed.
    void load();
    uint32_t count() const { return uint32_t(m_xfNumFmt.size()); }
    // The style, or the default one for a style past the end of the list.
    uint32_t known(uint32_t style) const { return style < m_xfNumFmt.size() ? style : 0; }
    std::string numberFormat(uint32_t style) const;
    bool isGeneral(uint32_t style) const;
    // The style like `style` with the number format `code`: a new one the first time.
    uint32_t withFormat(uint32_t style, const std::string& code);

private:
    std::vector<int> m_xfNumFmt;                     // numFmtId of each cellXfs entry
    std::unordered_map<int, std::string> m_numFmts;  // custom format codes
    std::map<std::pair<uint32_t, std::string>, uint32_t> m_withFormat;
};

}  // namespace sw::xl::detail
