// SPDX-License-Identifier: MIT
#pragma once

// What the engine accepts of a package, and how it mends what is plainly broken in one, so that
// a workbook it saves is never one that other programs refuse. Each function works on a part's
// bytes or XML tree alone; the document decides which parts to give them.

#include <cstdint>
#include <functional>
#include <pugixml.hpp>
#include <string>

namespace sw::xl::detail {

// Limits checked before a part is inflated: no part, and not all parts together, may inflate
// to more than kMaxInflatedSize; a part larger than kRatioFreeSize may not inflate to more than
// kMaxInflateRatio times its packed size.
constexpr uint64_t kMaxInflatedSize = uint64_t(1) << 30;  // 1 GiB
constexpr uint64_t kMaxInflateRatio = 100;
constexpr uint64_t kRatioFreeSize = uint64_t(10) << 20;  // 10 MiB

// Empty when a part of that packed and inflated size may be read, else why not.
std::string inflateLimitProblem(uint64_t packed, uint64_t inflated);

// True for XML parts (".xml", ".rels").
bool isXmlPartName(const std::string& name);

// True when the part's bytes are UTF-8: no UTF-16 byte order mark and no other encoding named
// in its XML declaration.
bool isUtf8Part(const std::string& data);

// Replaces every byte sequence that is not UTF-8 by U+FFFD. True when it changed anything.
bool mendUtf8(std::string& text);

// Makes a content types document usable: the root in its namespace without prefix, only
// Default and Override entries with their attributes, no duplicates, no Override of a part
// that does not exist, and Defaults for "rels" and "xml".
void mendContentTypes(pugi::xml_document& types,
                      const std::function<bool(const std::string&)>& partExists);

// Core properties: false when the part is not usable at all (not XML, another root); otherwise
// drops dates that are no dates and returns true, `xml` then holding the part to write.
bool mendCoreProperties(std::string& xml);

// Column ranges of a worksheet's <cols>: limits held to 1..16384, ranges that are none dropped,
// styles past the end of the style list reset to the default style. False when <cols> is left
// without columns (it must go then).
bool mendColumns(pugi::xml_node cols, uint32_t styleCount);

}  // namespace sw::xl::detail
