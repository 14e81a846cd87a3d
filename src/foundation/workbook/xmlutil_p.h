// SPDX-License-Identifier: MIT
#pragma once

// Small XML, text and part name helpers the workbook engine's files share.

#include <QString>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/workbookdocument.h"

namespace sw::xl::detail {

// Namespace of relationship attributes such as r:id, which point from one part to another.
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Type values of relationships listed in .rels parts.
constexpr const char* kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kRelStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kRelSst =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
// ContentType values that the content types part gives these parts.
constexpr const char* kCtWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kCtStyles =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr const char* kCtSst =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// parse_declaration keeps the XML declaration as a node, so saving writes it back.
// parse_ws_pcdata_single keeps a whitespace-only text node where it is an element's only child, so
// a text of a single space is not lost.
constexpr unsigned kParseFlags =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

// element names, whatever their namespace prefix
const char* localName(const char* name);
bool isLocal(const pugi::xml_node& n, const char* local);
pugi::xml_node childLocal(const pugi::xml_node& parent, const char* local);
std::string elementPrefix(const pugi::xml_node& n);

// text appended as XML; numbers and cell names appended as text
void appendEscaped(std::string& out, std::string_view s, bool attribute);
void appendInt(std::string& out, long long v);
void appendDouble(std::string& out, double v);
void appendColumn(std::string& out, int col);
std::string cellName(int row, int col);
std::string rangeName(const CellRange& r);
// On text that is not a cell or range reference, both functions return false and leave their
// outputs untouched.
bool parseCellName(std::string_view s, int* row, int* col);
bool parseRangeText(std::string_view s, CellRange* out);

// trees as text
std::string serialize(const pugi::xml_node& node);
// serializeDocument writes through the document's save; serialize writes one node and its subtree
// through print.
std::string serializeDocument(const pugi::xml_document& doc);
std::string innerXml(const pugi::xml_node& node);

// the text of string items
std::string decodeXstring(std::string_view s);
// appendXstring escapes whatever decodeXstring would otherwise read as an escape, so such text
// reads back as written.
void appendXstring(std::string& out, std::string_view s);
void collectText(const pugi::xml_node& node, std::string& out);

// part names and relationship targets
std::string relsNameFor(const std::string& part);
std::string folderOf(const std::string& part);
// resolveTarget gives a path from the package root without a leading slash. relativeTarget turns
// such a path back into a target relative to the source part's folder.
std::string resolveTarget(const std::string& sourcePart, const std::string& target);
std::string relativeTarget(const std::string& sourcePart, const std::string& targetPart);

// formula text
std::string renameTableRefs(const std::string& formula, const std::string& from,
                            const std::string& to);

// Conversions between QString and the UTF-8 std::string in which these helpers handle XML text.
QString fromUtf8(const std::string& s);
std::string toUtf8(const QString& s);

// Element order of a worksheet, for the elements the model adds.
inline const char* const kWorksheetOrder[] = {"sheetPr",
                                              "dimension",
                                              "sheetViews",
                                              "sheetFormatPr",
                                              "cols",
                                              "sheetData",
                                              "sheetCalcPr",
                                              "sheetProtection",
                                              "protectedRanges",
                                              "scenarios",
                                              "autoFilter",
                                              "sortState",
                                              "dataConsolidate",
                                              "customSheetViews",
                                              "mergeCells",
                                              "phoneticPr",
                                              "conditionalFormatting",
                                              "dataValidations",
                                              "hyperlinks",
                                              "printOptions",
                                              "pageMargins",
                                              "pageSetup",
                                              "headerFooter",
                                              "rowBreaks",
                                              "colBreaks",
                                              "customProperties",
                                              "cellWatches",
                                              "ignoredErrors",
                                              "smartTags",
                                              "drawing",
                                              "legacyDrawing",
                                              "legacyDrawingHF",
                                              "drawingHF",
                                              "picture",
                                              "oleObjects",
                                              "controls",
                                              "webPublishItems",
                                              "tableParts",
                                              "extLst"};

// Children of the workbook part's root in schema order. As with the worksheet list above,
// ensureChild uses an element's index in this list to place an element it adds.
inline const char* const kWorkbookOrder[] = {"fileVersion",    "fileSharing",
                                             "workbookPr",     "workbookProtection",
                                             "bookViews",      "sheets",
                                             "functionGroups", "externalReferences",
                                             "definedNames",   "calcPr",
                                             "oleSize",        "customWorkbookViews",
                                             "pivotCaches",    "smartTagPr",
                                             "smartTagTypes",  "webPublishing",
                                             "fileRecoveryPr", "webPublishObjects",
                                             "extLst"};

// Finds the index of local by linear search, or -1 when it is not listed.
template <size_t N>
int orderOf(const char* const (&order)[N], const char* local)
{
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(order[i], local) == 0)
            return int(i);
    return -1;
}

// The child `local` of root, created at its place in the schema order when absent.
template <size_t N>
pugi::xml_node ensureChild(pugi::xml_node root, const char* const (&order)[N], const char* local,
                           const std::string& prefix)
{
    // An existing child is returned whatever its prefix, so a second one is never created.
    if (pugi::xml_node n = childLocal(root, local))
        return n;
    // A name missing from the list gets -1, so the new child lands before the first listed
    // element.
    const int want = orderOf(order, local);
    const std::string name = prefix + local;
    // Non-elements are skipped, and an unlisted element (-1) never stops the search. For example,
    // adding "mergeCells" (14) to a sheet holding sheetData (5) and pageMargins (20) puts it
    // between those two.
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const int have = orderOf(order, localName(c.name()));
        if (have > want)
            return root.insert_child_before(name.c_str(), c);
    }
    // When no later element exists, the new child goes last. prefix + local gives it the root's
    // prefix when the caller passes elementPrefix(root).
    return root.append_child(name.c_str());
}

}  // namespace sw::xl::detail
