// SPDX-License-Identifier: MIT
#pragma once

// What lies behind the WorkbookDocument facade: the package's parts and the parsed model. Each
// of the engine's source files implements one group of Private's members (see the README).

#include <QString>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/formulaeval.h"
#include "workbook/copyids_p.h"
#include "workbook/formulaindex_p.h"
#include "workbook/numberformat.h"
#include "workbook/packageparts_p.h"
#include "workbook/sharedstrings_p.h"
#include "workbook/sheetindex_p.h"
#include "workbook/sheetmodel_p.h"
#include "workbook/styletable_p.h"
#include "workbook/workbookdocument.h"

namespace sw::xl {

using namespace detail;

// The Private composes the package, the style table, the shared strings, the sheet index and
// the formulas' lookups, each of which owns its state, and holds what ties them together: the
// workbook part, the generation of the cells, the chart references that follow rows.
struct WorkbookDocument::Private {
    PackageParts package;
    StyleTable styles;
    SharedStrings sst;
    SheetIndex index;
    RowAttributes rowAttributes;

    // the workbook part
    pugi::xml_document workbook;
    std::string relPrefix = "r:";  // prefix of the relationships namespace in workbook.xml
    std::string wbPrefix;          // prefix of workbook.xml's elements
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
    FormulaIndex formulaIndex;
    // shared by the formulas of one generation: running totals and lookup indexes
    sw::formula::EvaluationCache evaluationCache;
    uint32_t cacheGeneration = 0;
    // asked now and then while formulas are computed; false stops the computing for the rest
    // of the generation, and the formulas not reached keep no value
    std::function<bool()> keepEvaluating;
    uint32_t stoppedGeneration = 0;
    bool evaluationStopped()
    {
        if (stoppedGeneration == generation)
            return true;
        if (keepEvaluating && !keepEvaluating()) {
            stoppedGeneration = generation;
            return true;
        }
        return false;
    }

    void cellsChanged()
    {
        recalc = true;
        ++generation;
    }

    CopyIds copyIds;  // of the related parts sheet copies make
    bool chartsKnown = false;
    std::vector<pugi::xml_node>
        chartRefs;  // <c:f> of charts anywhere in the package: they follow rows

    QString error;

    Sheet* sheet(int id) const { return index.sheet(id); }
    int position(const Sheet* s) const { return index.position(s); }

    // loading: workbookpart.cpp, sheetreader.cpp (loadSheet)
    WorkbookDocument::Status loadParts(const QString& fileName);
    WorkbookDocument::Status fail(WorkbookDocument::Status st, const QString& message)
    {
        error = message;
        return st;
    }
    bool parsePart(const std::string& name, pugi::xml_document& doc, const QString& fileName)
    {
        return package.parse(name, doc, fileName, error);
    }
    bool loadSheet(Sheet& s, const QString& fileName);

    // damaged packages: packagecheck.cpp
    void typeModelParts();
    WorkbookDocument::Status checkOtherParts(const QString& fileName);

    // saving: sheetwriter.cpp
    // `mayBeSheet` false: the caller knows the part is no worksheet, so the sheets are not searched
    std::string partContent(const std::string& name, bool mayBeSheet = true);
    void writeSheet(Sheet& s, const std::function<void(const std::string&)>& sink);
    std::string workbookXml();
    // The shared string part, when texts were written to a workbook without one.
    void ensureSharedStringsPart()
    {
        if (!sst.empty() && package.sstPart.empty())
            package.addSharedStringsPart();
    }

    // cells: sheetmodel.cpp
    Row* row(Sheet& s, int r, bool create);
    Cell* cell(Sheet& s, int r, int c, bool create);
    const Cell* findCell(const Sheet& s, int r, int c) const;
    CellKind cachedKind(const Formula& f) const
    {
        return f.valueGeneration == generation ? f.cachedKind : CellKind::Blank;
    }
    std::string shownText(const Cell& cell, const Sheet& s) const;

    // formula values: formulavalues.cpp
    const sw::formula::Expression& parsedFormula(const std::string& text)
    {
        return formulaIndex.parsed(text);
    }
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
    int sheetIdForFormula(std::string_view name)
    {
        return formulaIndex.sheetId(name, index, generation);
    }
    const DefinedName* definedNameFor(std::string_view upperName, int sheetId)
    {
        return formulaIndex.definedName(upperName, sheetId, index, generation);
    }
    void dropFormula(Sheet& s, Cell& c);

    // copies of related parts: sheetcopy.cpp
    std::string copyPartTree(const std::string& part, const std::string& oldSheet,
                             const std::string& newSheet);

    // what depends on the cells, after each edit: dependentparts.cpp
    void rowsInserted(Sheet& s, int row, int count);
    void sheetRenamed(const std::string& oldName, const std::string& newName);
    void sheetCopied(const Sheet& src, Sheet& copy);
    void shiftSheetXml(Sheet& s, int row, int count);
    void pasteRules(Sheet& src, const CellRange& block, Sheet& dst, int dr, int dc);
    void shiftAnchors(Sheet& s, int row, int count);
};

namespace detail {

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
