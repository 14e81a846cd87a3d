// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cstring>
#include <functional>

#include "workbook/sharedstrings_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl::detail {

// The high 32 bits of this hash serve as a tag stored in the slot; the low bits pick where probing
// starts.
uint64_t SharedStrings::hashOf(std::string_view text)
{
    return std::hash<std::string_view>()(text);
}

// Linear probing over a power-of-two table. Each slot holds the tag in its high half and entry + 1
// in its low half, so 0 means empty. The tag is compared before the text, and the loop ends
// because the table is never more than three quarters full.
int64_t SharedStrings::find(std::string_view text, uint64_t hash) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    const uint64_t tag = hash >> 32;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const uint64_t slot = m_slots[i];
        if (!slot)
            return -1;
        const uint32_t entry = uint32_t(slot & 0xffffffffu) - 1;
        if ((slot >> 32) == tag && this->text(entry) == text)
            return entry;
    }
}

void SharedStrings::index(uint64_t hash, uint32_t entry)
{
    // Growth comes first: an empty table becomes 1024 slots, and 768 used in 1024 slots gives 3076
    // > 3072, so it doubles to 2048. Every entry is then rehashed from its text into the new
    // table.
    if ((m_used + 1) * 4 > m_slots.size() * 3) {  // at most three quarters full
        std::vector<uint64_t> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(1024, old.size() * 2), 0);
        m_used = 0;
        for (uint64_t slot : old)
            if (slot) {
                const uint32_t e = uint32_t(slot & 0xffffffffu) - 1;
                index(hashOf(text(e)), e);
            }
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(hash) & mask;
    while (m_slots[i])
        i = (i + 1) & mask;
    m_slots[i] = ((hash >> 32) << 32) | (uint64_t(entry) + 1);
    ++m_used;
}

// Texts are copied into blocks of at least 1 MiB that never move, so entry pointers stay valid as
// blocks are added. What is left of a block too small for the next text goes unused. Empty text
// points to "" and takes no space. rich is 0 for none, else index + 1 into m_rich.
uint32_t SharedStrings::append(std::string_view text, std::string xml)
{
    constexpr size_t kBlockSize = 1 << 20;
    const char* data = "";
    if (!text.empty()) {
        if (text.size() > m_blockFree) {
            // a text longer than a block gets a block of its own size
            const size_t size = std::max(kBlockSize, text.size());
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            m_blockNext = m_blocks.back().get();
            m_blockFree = size;
        }
        std::memcpy(m_blockNext, text.data(), text.size());
        data = m_blockNext;
        m_blockNext += text.size();
        m_blockFree -= text.size();
    }
    uint32_t rich = 0;
    if (!xml.empty()) {
        m_rich.push_back(std::move(xml));
        rich = uint32_t(m_rich.size());
    }
    m_entries.push_back({data, uint32_t(text.size()), rich});
    return uint32_t(m_entries.size() - 1);
}

// Plain text is deduplicated: a text already indexed returns its existing number.
uint32_t SharedStrings::add(std::string_view text)
{
    const uint64_t hash = hashOf(text);
    const int64_t found = find(text, hash);
    if (found >= 0)
        return uint32_t(found);
    const uint32_t i = append(text, {});
    index(hash, i);
    return i;
}

// Every loaded entry is appended so indices follow the part's order, which cells refer to. Of
// duplicate plain texts only the first is indexed, and rich entries never are, so add() never
// returns a rich entry.
void SharedStrings::addLoaded(std::string_view text, std::string xml)
{
    const bool plain = xml.empty();
    const uint32_t i = append(text, std::move(xml));
    if (!plain)
        return;
    const uint64_t hash = hashOf(text);
    if (find(text, hash) < 0)
        index(hash, i);
}

// Always a new entry: rich text is never matched against existing entries.
uint32_t SharedStrings::addRich(std::string_view text, std::string xml)
{
    return append(text, std::move(xml));
}

// ---------------------------------------------------------------------------------------------
// the part

void SharedStrings::load(const pugi::xml_node& sst)
{
    for (pugi::xml_node si : sst.children()) {
        // Non-si children take no index. An si whose only child is a t becomes plain text, and an
        // empty si plain empty text. Anything else keeps its inner XML beside its collected text.
        if (!isLocal(si, "si"))
            continue;
        std::string text;
        collectText(si, text);
        pugi::xml_node first = si.first_child();
        const bool plain = first && isLocal(first, "t") && !first.next_sibling();
        addLoaded(std::move(text), plain || !first ? std::string() : innerXml(si));
    }
}

void SharedStrings::write(const std::function<void(const std::string&)>& sink) const
{
    std::string out =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"";
    appendInt(out, (long long)size());
    out += "\">";
    for (uint32_t i = 0; i < size(); ++i) {
        const std::string_view xml = this->xml(i);
        const std::string_view text = this->text(i);
        if (!xml.empty()) {
            out += "<si>";
            out += xml;
            out += "</si>";
        } else {
            // Leading or trailing spaces, a leading tab or any newline need xml:space="preserve".
            // Example: " a" gets it, while "a\t" does not.
            const bool preserve = !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                                    text.find('\n') != std::string_view::npos ||
                                                    text.front() == '\t');
            out += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            appendXstring(out, text);
            out += "</t></si>";
        }
        // Output goes to the sink in chunks once it passes 1 MiB. The last chunk, with the closing
        // tag, is always sent, even when there are no strings.
        if (out.size() > (1u << 20)) {
            sink(out);
            out.clear();
        }
    }
    out += "</sst>";
    sink(out);
}

}  // namespace sw::xl::detail
