// SPDX-License-Identifier: MIT
#pragma once

// The in-memory model behind WorkbookDocument. Cells live in rows sorted by row number, each
// row's cells sorted by column: writing near the end of a sheet and inserting rows near the
// end cost what lies below the insertion point, not the whole sheet.

#include <cstdint>
#include <deque>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/workbookdocument.h"

namespace sw::xl::detail {

enum class CellKind : uint8_t { Blank, Number, String, Boolean, Error, Formula };

// 16 bytes: a report of a million records holds millions of cells. A formula cell's cached
// result lives in its Formula, so the value and the formula index share the same bytes.
struct Cell {
    union {
        double num;       // Number, Boolean (0/1)
        uint32_t str;     // String, Error: shared string index
        int32_t formula;  // Formula: index into Sheet::formulas
    };
    int32_t col : 24;  // up to kMaxColumns
    CellKind kind : 8;
    uint32_t style;
};
static_assert(sizeof(Cell) == 16);

struct Row {
    int32_t r = 0;
    // the row element's other attributes (ht, customHeight, s ...) as XML text: an index into
    // the document's RowAttributes, since most rows share one of a few such texts; 0 for none
    uint32_t attrs = 0;
    std::vector<Cell> cells;
};

// The distinct attribute texts of rows, each kept once.
class RowAttributes {
public:
    uint32_t add(std::string text)
    {
        if (text.empty())
            return 0;
        auto [it, added] = m_index.try_emplace(std::move(text), uint32_t(m_texts.size()));
        if (added)
            m_texts.push_back(&it->first);
        return it->second;
    }
    std::string_view text(uint32_t i) const { return i ? std::string_view(*m_texts[i]) : ""; }

private:
    std::unordered_map<std::string, uint32_t> m_index;  // its keys never move
    std::vector<const std::string*> m_texts{nullptr};
};

struct Formula {
    std::string text;  // without '='
    int row = 0;
    int col = 0;
    bool live = true;
    CellKind cachedKind = CellKind::Blank;  // Number, String, Boolean, Error or Blank (none)
    double cachedNum = 0;
    std::string cachedText;
    std::string type;        // "", "array", "dataTable"
    std::string ref;         // for array and data table formulas
    std::string extraAttrs;  // other attributes of <f>, as XML text
    std::string cellAttrs;   // other attributes of the cell (cm of dynamic arrays ...), as XML text
    // The cached result is the formula's value while valueGeneration equals the document's
    // generation; a Blank result then means that the engine could not compute it.
    uint32_t valueGeneration = 0;
    uint32_t visitRun = 0;  // the dependency walk that is computing it, see formulavalues.cpp
    int32_t stackPos = -1;
    bool circular = false;
};

struct Sheet {
    int id = 0;
    std::string name;
    std::string state;  // "", "hidden", "veryHidden"
    std::string part;   // package part name, "xl/worksheets/sheet1.xml"
    std::string relId;  // its relationship in the workbook part
    int sheetIdAttr = 0;
    bool worksheet = true;   // chart and dialog sheets are kept as parts only
    pugi::xml_document dom;  // the sheet part without the rows of sheetData
    std::string prefix;      // namespace prefix of the sheet's elements ("" or "x:")
    std::deque<Row> rows;    // a deque: appending never moves the rows already there
    std::vector<Formula> formulas;
    std::vector<CellRange> merges;
    CellRange selection;
    int maxCol = 0;               // the largest column that ever held a cell, for views
    size_t rowHint = 0;           // the row used last: where the next write most likely goes
    mutable size_t readHint = 0;  // the row formulas read last: formulas go row by row
    // the block that holds every formula of the sheet, as of generation boxGeneration
    mutable CellRange formulaBox{1, 1, 0, 0};
    mutable uint32_t boxGeneration = 0;
    // per column, the row down to which every formula is computed, as of generation
    // computedGeneration: a running total need not walk again what the one above it walked
    mutable std::vector<int> computedThrough;
    mutable uint32_t computedGeneration = 0;
    pugi::xml_node lastPastedFormat;  // where the next pasted conditional format goes
    // Whether the tree holds anything that follows inserted rows (conditional formats,
    // validations, hyperlinks, auto filter, extensions, row breaks): -1 until looked up, and
    // again after a paste adds any. A report inserts a row per record; most sheets hold none.
    int xmlFollowsRows = -1;
    int maxFormatPriority = -1;  // of conditional format rules, -1 until looked up
    bool anchorsKnown = false;
    std::vector<std::string> anchoredParts;  // drawings, comments, VML that point at cells
};

struct DefinedName {
    int sheetId = -1;  // scope: -1 for the workbook
    std::string formula;
    std::vector<std::pair<std::string, std::string>> attrs;  // name, hidden, comment ... in order
};

}  // namespace sw::xl::detail
