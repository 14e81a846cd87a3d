// SPDX-License-Identifier: MIT
#include "workbook/formulaindex_p.h"

namespace sw::xl::detail {

namespace fx = sw::formula;

namespace {

// Only A to Z are folded, byte by byte. UTF-8 sequences pass through unchanged, so two sheet names
// that differ only in the case of non-ASCII letters stay distinct keys.
std::string asciiLower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}
std::string asciiUpper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

}  // namespace

// The key is the exact text, so texts that differ only in spacing or letter case are parsed and
// stored separately. Do not hold a returned reference across trimParsed, which can empty the map.
const fx::Expression& FormulaIndex::parsed(const std::string& text)
{
    auto it = m_parsed.find(text);
    if (it == m_parsed.end())
        it = m_parsed.emplace(text, fx::parseFormula(text)).first;
    return *it->second;
}

// Past the limit the whole map is dropped, not its oldest entries; the next parsed call starts
// from empty.
void FormulaIndex::trimParsed()
{
    if (m_parsed.size() > 16384)
        m_parsed.clear();
}

// Both indexes are rebuilt together, whenever the generation differs or the sheet count changed.
// Sheets are walked last to first, so when two names fold to the same key the earliest sheet's id
// is the one kept. The stored name pointers point into sheets.names, so that vector must not
// change without a new generation.
int FormulaIndex::sheetId(std::string_view name, const SheetIndex& sheets, uint32_t generation)
{
    if (m_generation != generation || m_sheetIdByLowerName.size() != sheets.sheets.size()) {
        m_sheetIdByLowerName.clear();
        m_namesByUpperName.clear();
        for (auto it = sheets.sheets.rbegin(); it != sheets.sheets.rend(); ++it)
            m_sheetIdByLowerName[asciiLower((*it)->name)] = (*it)->id;
        for (const DefinedName& n : sheets.names) {
            for (const auto& [k, v] : n.attrs)
                if (k == "name")
                    m_namesByUpperName[asciiUpper(v)].push_back(&n);
        }
        m_generation = generation;
    }
    const auto it = m_sheetIdByLowerName.find(asciiLower(name));
    return it == m_sheetIdByLowerName.end() ? -1 : it->second;
}

const DefinedName* FormulaIndex::definedName(std::string_view upperName, int sheetId,
                                             const SheetIndex& sheets, uint32_t generation)
{
    // The empty name is only a way to run the rebuild check; the id it returns is discarded.
    this->sheetId({}, sheets, generation);  // brings the indexes up to date
    const auto it = m_namesByUpperName.find(std::string(upperName));
    if (it == m_namesByUpperName.end())
        return nullptr;
    // A scoped match returns at once; otherwise the last workbook-wide entry in list order wins.
    // Example: X scoped to sheet 2 and a global X; asked from sheet 2 gives the scoped one, from
    // sheet 5 the global, and with neither a null pointer.
    const DefinedName* global = nullptr;
    for (const DefinedName* n : it->second) {
        if (n->sheetId == sheetId)
            return n;
        if (n->sheetId < 0)
            global = n;
    }
    return global;
}

}  // namespace sw::xl::detail
