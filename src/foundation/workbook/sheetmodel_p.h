// SPDX-License-Identifier: MIT
#pragma once

// The in-memory model behind WorkbookDocument. Cells live in rows sorted by row number, each
// row's cells sorted by column: writing near the end of a sheet and inserting rows near the
// end cost what lies below the insertion point, not the whole sheet.

#include <cstdint>
#include <deque>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbookdocument.h"

namespace sw::xl::detail {

enum class CellKind : uint8_t { Blank, Number, String, Boolean, Error, Formula };

struct Cell {
    union {
        double num;    // Number, Boolean (0/1)
        uint32_t str;  // String, Error: shared string index
    };
    int32_t col;
    uint32_t style;
    int32_t formula;  // index into Sheet::formulas for Formula cells, else -1
    CellKind kind;
};

struct Row {
    int32_t r = 0;
    std::string attrs;  // the row element's other attributes as XML text (ht, customHeight, s ...)
    std::vector<Cell> cells;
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
    int maxCol = 0;                   // the largest column that ever held a cell, for views
    size_t rowHint = 0;               // the row used last: where the next write most likely goes
    pugi::xml_node lastPastedFormat;  // where the next pasted conditional format goes
    int maxFormatPriority = -1;       // of conditional format rules, -1 until looked up
    bool anchorsKnown = false;
    std::vector<std::string> anchoredParts;  // drawings, comments, VML that point at cells
};

struct SharedString {
    std::string text;  // plain text as shown
    std::string xml;   // the <si> content when it is rich text, else empty
};

// The shared string table. Plain texts are found again through an open-addressing index of
// (hash, entry) pairs: one probe into a flat array per lookup, since every text cell written
// goes through it.
class SharedStrings {
public:
    std::deque<SharedString> entries;

    uint32_t add(std::string text);                       // an equal plain entry is reused
    uint32_t addRich(std::string text, std::string xml);  // never shared
    void addLoaded(std::string text, std::string xml);    // as read: in order, first one found

private:
    static uint64_t hashOf(std::string_view text);
    int64_t find(std::string_view text, uint64_t hash) const;
    void index(uint64_t hash, uint32_t entry);

    std::vector<uint64_t> m_slots;  // high 32 bits of the hash | entry + 1; 0 is free
    size_t m_used = 0;
};

struct DefinedName {
    int sheetId = -1;  // scope: -1 for the workbook
    std::string formula;
    std::vector<std::pair<std::string, std::string>> attrs;  // name, hidden, comment ... in order
};

}  // namespace sw::xl::detail
