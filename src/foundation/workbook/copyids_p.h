// SPDX-License-Identifier: MIT
#pragma once

// What must stay unique across the workbook when a sheet's parts are copied: the shape id
// blocks of VML drawings and the ids and names of tables. The numbers in use are looked up once,
// on the first copy.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "workbook/packageparts_p.h"

namespace sw::xl::detail {

class CopyIds {
public:
    // The tables renamed by the sheet copy being made, old name and new; cleared by each copy.
    std::vector<std::pair<std::string, std::string>> renamedTables;

    // A copied VML drawing with a shape id block of its own.
    std::string renumberVml(std::string vml, const PackageParts& package);
    // A copied table with an id and a name of its own: "Sales" becomes "Sales_2".
    std::string retitleTable(const std::string& xml, const PackageParts& package);

private:
    int m_nextVmlBlock = 0;  // 0 until looked up
    bool m_tablesKnown = false;
    unsigned m_maxTableId = 0;
    std::set<std::string> m_tableNames;  // lower case, workbook-wide
};

}  // namespace sw::xl::detail
