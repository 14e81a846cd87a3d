// SPDX-License-Identifier: MIT
#pragma once

// What lies behind the WorkbookDocument facade: the package's parts and the parsed model. Each
// of the engine's source files implements one group of Private's members (see the README).

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formulaeval.h"
#include "numberformat.h"
#include "sheetmodel_p.h"
#include "workbookdocument.h"

namespace sw::xl {

using namespace detail;

struct WorkbookDocument::Private {
    // package
    std::vector<std::string> order;                      // part names in archive order
    std::unordered_map<std::string, std::string> parts;  // raw bytes of parts kept as read
    pugi::xml_document contentTypes;
    pugi::xml_document workbook;
    pugi::xml_document workbookRels;
    pugi::xml_document styles;
    std::string workbookPart;
    std::string stylesPart;
    std::string sstPart;
    std::string relPrefix = "r:";  // prefix of the relationships namespace in workbook.xml
    std::string wbPrefix;          // prefix of workbook.xml's elements

    std::vector<std::unique_ptr<Sheet>> sheets;  // in tab order
    std::vector<Sheet*> byId;
    int activeId = 0;
    bool date1904 = false;
    // The engine owns the workbook's request for a full recalculation: set by every change of
    // cells (any formula may depend on them, across sheets and through names too) and by a
    // loaded file that asked for one. The request is then saved exactly when some formula has no
    // value the engine computed (formulavalues.cpp).
    bool recalc = false;
    // Every change of cells starts a new generation: a formula's cached result counts only when
    // it was computed (or loaded) in the current one.
    uint32_t generation = 1;
    uint32_t evalRun = 0;
    uint32_t completeGeneration = 0;  // computeAllFormulas ran in this generation
    bool allFormulasHaveValues = false;
    std::unordered_map<std::string, std::shared_ptr<const sw::formula::Expression>> parsedFormulas;
    std::unordered_map<std::string, int> sheetIdByLowerName;  // for formulas, per generation
    std::unordered_map<std::string, std::vector<const DefinedName*>> namesByUpperName;
    uint32_t formulaIndexGeneration = 0;

    void cellsChanged()
    {
        recalc = true;
        ++generation;
    }

    SharedStrings sst;
    RowAttributes rowAttributes;
    std::vector<DefinedName> names;

    std::vector<int> xfNumFmt;                     // numFmtId of each cellXfs entry
    std::unordered_map<int, std::string> numFmts;  // custom format codes
    std::map<std::pair<uint32_t, std::string>, uint32_t> styleCache;

    // parts parsed because the model changes them (drawing anchors, comment cells)
    std::unordered_map<std::string, std::unique_ptr<pugi::xml_document>> liveXml;
    int nextVmlBlock = 0;  // shape id block for the next copied VML drawing, 0 until looked up
    bool tablesKnown = false;
    unsigned maxTableId = 0;
    std::set<std::string> tableNames;                                // lower case, workbook-wide
    std::vector<std::pair<std::string, std::string>> renamedTables;  // of the copy being made
    bool chartsKnown = false;
    std::vector<pugi::xml_node>
        chartRefs;  // <c:f> of charts anywhere in the package: they follow rows

    QString error;

    // Lookups that would otherwise walk every sheet, part or relationship: a report with one
    // sheet per record makes thousands of copies, and each copy needs a free name of each kind.
    // The sheet index is rebuilt when a name changes other than by a copy; the number hints are
    // where the search for a free copy number starts (forgotten when a name or part is freed).
    mutable QHash<QString, int> sheetByFoldedName;
    mutable bool sheetIndexValid = false;
    QHash<QString, int> nextCopyNumber;                            // by folded base name
    mutable std::unordered_map<std::string, int> nextPartNumber;  // by stem and extension
    std::unordered_set<std::string> workbookRelIds;
    bool workbookRelIdsKnown = false;
    int nextWorkbookRelNumber = 1;
    int maxSheetIdAttr = -1;  // the highest sheetId of the workbook, -1 until looked up

    void forgetSheetNames()
    {
        sheetIndexValid = false;
        nextCopyNumber.clear();
    }

    Sheet* sheet(int id) const
    {
        return (id >= 0 && size_t(id) < byId.size()) ? byId[size_t(id)] : nullptr;
    }
    int position(const Sheet* s) const
    {
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i].get() == s)
                return int(i);
        return -1;
    }

    // loading: package.cpp, sheetreader.cpp (loadSheet), styles.cpp (loadStyles)
    WorkbookDocument::Status loadParts(const QString& fileName);
    WorkbookDocument::Status fail(WorkbookDocument::Status st, const QString& message)
    {
        error = message;
        return st;
    }
    bool parsePart(const std::string& name, pugi::xml_document& doc, const QString& fileName);
    bool loadSheet(Sheet& s, const QString& fileName);
    void loadStyles();
    uint32_t knownStyle(uint32_t style) const { return style < xfNumFmt.size() ? style : 0; }

    // damaged packages: package.cpp
    void typeModelParts();
    void setOverride(const std::string& part, const std::string& type);
    WorkbookDocument::Status checkOtherParts(const QString& fileName);

    // saving: sheetwriter.cpp, sharedstrings.cpp (writeSst, prepareStyles)
    // `mayBeSheet` false: the caller knows the part is no worksheet, so the sheets are not searched
    std::string partContent(const std::string& name, bool mayBeSheet = true);
    std::string storedPartContent(const std::string& name) const;  // neither sheet nor model XML
    void writeSheet(Sheet& s, const std::function<void(const std::string&)>& sink);
    void writeSst(const std::function<void(const std::string&)>& sink) const;
    std::string workbookXml();
    void prepareStyles();

    // cells: sheetmodel.cpp, styles.cpp (numberFormat, styleWithFormat)
    Row* row(Sheet& s, int r, bool create);
    Cell* cell(Sheet& s, int r, int c, bool create);
    const Cell* findCell(const Sheet& s, int r, int c) const;
    std::string numberFormat(uint32_t style) const;
    bool isGeneralStyle(uint32_t style) const { return isGeneralFormat(numberFormat(style)); }
    CellKind cachedKind(const Formula& f) const
    {
        return f.valueGeneration == generation ? f.cachedKind : CellKind::Blank;
    }
    uint32_t styleWithFormat(uint32_t style, const std::string& code);
    std::string shownText(const Cell& cell, const Sheet& s) const;

    // formula values: formulavalues.cpp
    const sw::formula::Expression& parsedFormula(const std::string& text);
    // Computes the formula (and what it depends on) unless its value is current.
    void computeFormula(Sheet& s, int formula);
    void computeCell(const Sheet& s, const Cell& c) const
    {
        if (c.kind == CellKind::Formula &&
            s.formulas[size_t(c.formula)].valueGeneration != generation)
            const_cast<Private*>(this)->computeFormula(const_cast<Sheet&>(s), c.formula);
    }
    // Every formula of the workbook; true when each has a value.
    bool computeAllFormulas();
    int sheetIdForFormula(std::string_view name);
    const DefinedName* definedNameFor(std::string_view upperName, int sheetId);
    void dropFormula(Sheet& s, Cell& c);

    // package edits: package.cpp, sheetcopy.cpp (copyPartTree, renumberVml, retitleTable)
    std::string uniquePartName(const std::string& like) const;
    std::string contentTypeOverride(const std::string& part) const;
    void addOverride(const std::string& part, const std::string& type);
    std::string addWorkbookRel(const std::string& type, const std::string& targetPart);
    std::string copyPartTree(const std::string& part, const std::string& oldSheet,
                             const std::string& newSheet);
    std::string renumberVml(std::string vml);
    std::string retitleTable(const std::string& xml);
    void removePart(const std::string& part);

    // what depends on the cells, after each edit: dependentparts.cpp (live: package.cpp)
    void rowsInserted(Sheet& s, int row, int count);
    void sheetRenamed(const std::string& oldName, const std::string& newName);
    void sheetCopied(const Sheet& src, Sheet& copy);
    void shiftSheetXml(Sheet& s, int row, int count);
    void pasteRules(Sheet& src, const CellRange& block, Sheet& dst, int dr, int dc);
    void shiftAnchors(Sheet& s, int row, int count);
    pugi::xml_document* live(const std::string& part);
};

namespace detail {

// The parts of a new workbook.
extern const char* const kNewContentTypes;
extern const char* const kNewRootRels;
extern const char* const kNewApp;
extern const char* const kNewWorkbook;
extern const char* const kNewWorkbookRels;
extern const char* const kNewStyles;
extern const char* const kNewSheet;

// The package of a file into `next`; errors go to `error`.
WorkbookDocument::Status readPackage(const QString& path, WorkbookDocument::Private& next,
                                     QString& error);
// The whole package to `path`, atomically; errors go to d->error.
WorkbookDocument::Status writePackage(std::unique_ptr<WorkbookDocument::Private>& d,
                                      const QString& path);

inline bool validCell(int row, int column)
{
    return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
}

}  // namespace detail

// In a public member of WorkbookDocument: the worksheet of that id, else a NoSuchSheet failure.
#define SW_SHEET_OR_FAIL(s, id)                         \
    Sheet* s = d->sheet(id);                            \
    if (!s || !s->worksheet) {                          \
        d->error = QStringLiteral("no such worksheet"); \
        return Status::NoSuchSheet;                     \
    }

}  // namespace sw::xl
