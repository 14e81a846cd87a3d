// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/copyname_p.h"
#include "workbook/sheetindex_p.h"
#include "workbook/xmlutil_p.h"

namespace sw::xl::detail {

int SheetIndex::position(const Sheet* s) const
{
    for (size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].get() == s)
            return int(i);
    return -1;
}

Sheet* SheetIndex::append()
{
    auto s = std::make_unique<Sheet>();
    s->id = nextId();
    m_byId.push_back(s.get());
    Sheet* raw = s.get();
    sheets.push_back(std::move(s));
    return raw;
}

Sheet* SheetIndex::insert(std::unique_ptr<Sheet> sheet, const Sheet* before)
{
    Sheet* raw = sheet.get();
    m_byId.push_back(raw);
    if (m_foldedValid)
        m_byFoldedName.insert(fromUtf8(raw->name).toCaseFolded(), raw->id);
    auto pos = sheets.end();
    if (before)
        pos = sheets.begin() + position(before);
    sheets.insert(pos, std::move(sheet));
    return raw;
}

int SheetIndex::find(const QString& name) const
{
    if (!m_foldedValid) {
        m_byFoldedName.clear();
        // in reverse so that, were two names equal, the first in tab order wins as before
        for (auto it = sheets.rbegin(); it != sheets.rend(); ++it)
            m_byFoldedName.insert(fromUtf8((*it)->name).toCaseFolded(), (*it)->id);
        m_foldedValid = true;
    }
    return m_byFoldedName.value(name.toCaseFolded(), -1);
}

// The hint remembers where the search for a base name ended; names are only taken between two
// calls unless the hints were forgotten, so no lower number can be free.
QString SheetIndex::copyName(const QString& name)
{
    return sheetCopyName(name, m_nextCopyNumber,
                         [this](const QString& candidate) { return find(candidate) >= 0; });
}

int SheetIndex::nextSheetIdAttr()
{
    if (m_maxSheetIdAttr < 0)
        for (const auto& s : sheets)
            m_maxSheetIdAttr = std::max(m_maxSheetIdAttr, s->sheetIdAttr);
    return ++m_maxSheetIdAttr;
}

}  // namespace sw::xl::detail
