// SPDX-License-Identifier: MIT
#pragma once

// The package behind a workbook: its parts by name in archive order, their content types, the
// workbook part's relationships, and the names of the parts the model interprets. Every new
// part name is made here.

#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sw::xl::detail {

// The parts of a new workbook.
extern const char* const kNewContentTypes;
extern const char* const kNewRootRels;
extern const char* const kNewApp;
extern const char* const kNewWorkbook;
extern const char* const kNewWorkbookRels;
extern const char* const kNewStyles;
extern const char* const kNewSheet;

class PackageParts {
public:
    std::vector<std::string> order;                      // part names in archive order
    std::unordered_map<std::string, std::string> parts;  // raw bytes of parts kept as read
    pugi::xml_document contentTypes;
    pugi::xml_document workbookRels;
    std::string workbookPart;
    std::string stylesPart;
    std::string sstPart;  // empty while the workbook has no shared string part

    bool contains(const std::string& part) const { return parts.count(part) > 0; }
    // A part appended to the package.
    void add(const std::string& part, std::string content);
    // The part's XML into `doc`; false with the reason in `error` when it is missing or damaged.
    bool parse(const std::string& part, pugi::xml_document& doc, const QString& fileName,
               QString& error) const;

    // A free part name like `like`: its stem with the lowest free number ("sheet3.xml").
    std::string uniquePartName(const std::string& like) const;
    std::string contentTypeOverride(const std::string& part) const;
    void addOverride(const std::string& part, const std::string& type);
    void setOverride(const std::string& part, const std::string& type);
    // A relationship of the workbook part to `targetPart`; returns its id.
    std::string addWorkbookRel(const std::string& type, const std::string& targetPart);
    // The part, its content type and the workbook's relationships to it go.
    void removePart(const std::string& part);

    // The styles part a workbook without one gets.
    void addDefaultStylesPart(const char* content);
    // The shared string part, beside the workbook part, made when the first text needs it.
    void addSharedStringsPart();

    // The parsed tree of a part the model changes (drawing anchors, comment cells), parsed on
    // first use; null for a part that is missing or no XML.
    pugi::xml_document* live(const std::string& part);
    // The part's content, neither worksheet nor model XML: its live tree, else its bytes.
    std::string storedPartContent(const std::string& part) const;

private:
    std::unordered_map<std::string, std::unique_ptr<pugi::xml_document>> m_live;
    // Lookups that would otherwise walk every part or relationship: each sheet copy of a report
    // needs free names. The hints are where the search for a free number starts, forgotten when
    // a part is freed.
    mutable std::unordered_map<std::string, int> m_nextPartNumber;  // by stem and extension
    std::unordered_set<std::string> m_workbookRelIds;
    bool m_workbookRelIdsKnown = false;
    int m_nextWorkbookRelNumber = 1;
};

}  // namespace sw::xl::detail
