// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace sw::xl::detail {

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

    // The <si> items of a shared string part, appended in order.
    void load(const pugi::xml_node& sst);
    // The table as a shared string part, in chunks of about 1 MB.
    void write(const std::function<void(const std::string&)>& sink) const;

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
    char* m_blockNext = nullptr;                    // where the next text goes in the last block
    size_t m_blockFree = 0;                         // bytes left there
    std::vector<std::string> m_rich;
    std::vector<uint64_t> m_slots;  // high 32 bits of the hash | entry + 1; 0 is free
    size_t m_used = 0;
};

}  // namespace sw::xl::detail
