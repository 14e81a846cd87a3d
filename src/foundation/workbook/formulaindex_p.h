// SPDX-License-Identifier: MIT
#pragma once

// What formulas look up while their values are computed: each distinct formula text parsed
// once, sheets by name and defined names by name, the last two rebuilt when the cells' generation
// or the number of sheets changed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formula/formulaeval.h"
#include "workbook/sheetindex_p.h"

namespace sw::xl::detail {

class FormulaIndex {
public:
    const sw::formula::Expression& parsed(const std::string& text);
    // After a walk over dependencies: mostly per-row formulas, each read once, so a large cache
    // is dropped (memory over speed).
    void trimParsed();

    // The id of the sheet named `name` (ASCII letters in any case), -1 for none.
    int sheetId(std::string_view name, const SheetIndex& sheets, uint32_t generation);
    // The name `upperName` as seen from the sheet: its own scoped name, else the workbook's.
    const DefinedName* definedName(std::string_view upperName, int sheetId,
                                   const SheetIndex& sheets, uint32_t generation);

private:
    std::unordered_map<std::string, std::shared_ptr<const sw::formula::Expression>> m_parsed;
    std::unordered_map<std::string, int> m_sheetIdByLowerName;
    std::unordered_map<std::string, std::vector<const DefinedName*>> m_namesByUpperName;
    uint32_t m_generation = 0;  // of the two name indexes
};

}  // namespace sw::xl::detail
