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

#include "workbookdocument.h"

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
    pugi::xml_node lastPastedFormat;  // where the next pasted conditional format goes
    int maxFormatPriority = -1;       // of conditional format rules, -1 until looked up
    bool anchorsKnown = false;
    std::vector<std::string> anchoredParts;  // drawings, comments, VML that point at cells
};

// The shared string table. Plain texts are found again through an open-addressing index of
// (hash, entry) pairs: one probe into a flat array per lookup, since every text cell written
// goes through it. The texts themselves lie end to end in large blocks that never move, so an
// entry costs 16 bytes and its characters: a report of a million records holds millions of
// distinct texts.
class SharedStrings {
public:
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::string_view text(uint32_t i) const  // the plain text as shown
    {
        return {m_entries[i].data, m_entries[i].size};
    }
    std::string_view xml(uint32_t i) const  // the <si> content of rich text, else empty
    {
        return m_entries[i].rich ? std::string_view(m_rich[m_entries[i].rich - 1])
                                 : std::string_view();
    }

    uint32_t add(std::string_view text);                       // an equal plain entry is reused
    uint32_t addRich(std::string_view text, std::string xml);  // never shared
    void addLoaded(std::string_view text, std::string xml);    // as read: in order, first one found

private:
    struct Entry {
        const char* data;
        uint32_t size;
        uint32_t rich;  // 1 + index into m_rich, 0 for plain text
    };

    static uint64_t hashOf(std::string_view text);
    int64_t find(std::string_view text, uint64_t hash) const;
    void index(uint64_t hash, uint32_t entry);
    uint32_t append(std::string_view text, std::string xml);

    std::deque<Entry> m_entries;
    std::vector<std::unique_ptr<char[]>> m_blocks;  // the characters of every entry
    char* m_blockNext = nullptr;                     // where the next text goes in the last block
    size_t m_blockFree = 0;                          // bytes left there
    std::vector<std::string> m_rich;
    std::vector<uint64_t> m_slots;  // high 32 bits of the hash | entry + 1; 0 is free
    size_t m_used = 0;
};

struct DefinedName {
    int sheetId = -1;  // scope: -1 for the workbook
    std::string formula;
    std::vector<std::pair<std::string, std::string>> attrs;  // name, hidden, comment ... in order
};

}  // namespace sw::xl::detail
