// SPDX-License-Identifier: MIT
#pragma once

// The workbook's sheets in tab order with their ids, the active sheet, and the defined names.
// Sheets are found by name through an index of folded names, and copies are numbered from a
// hint per base name: a report with one sheet per record makes thousands of copies, and each
// needs a free name.

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "workbook/sheetmodel_p.h"

namespace sw::xl::detail {

class SheetIndex {
public:
    std::vector<std::unique_ptr<Sheet>> sheets;  // in tab order
    std::vector<DefinedName> names;              // scoped by sheet id
    int activeId = 0;

    Sheet* sheet(int id) const
    {
        return (id >= 0 && size_t(id) < m_byId.size()) ? m_byId[size_t(id)] : nullptr;
    }
    int position(const Sheet* s) const;
    // The id the next new sheet gets.
    int nextId() const { return int(m_byId.size()); }
    // A new sheet after the last one.
    Sheet* append();
    // A sheet made with nextId() and named, before `before` (null: after the last one).
    Sheet* insert(std::unique_ptr<Sheet> sheet, const Sheet* before);

    // The id of the sheet named `name` in any letter case, -1 for none.
    int find(const QString& name) const;
    // After a sheet's name changed other than by a copy.
    void forgetNames()
    {
        m_foldedValid = false;
        m_nextCopyNumber.clear();
    }
    // "REPORT" -> "REPORT (2)", "REPORT (2)" -> "REPORT (3)", within 31 characters: the
    // lowest free number.
    QString copyName(const QString& name);
    // The sheetId attribute of a new sheet: past the highest of the workbook.
    int nextSheetIdAttr();

private:
    std::vector<Sheet*> m_byId;
    mutable QHash<QString, int> m_byFoldedName;
    mutable bool m_foldedValid = false;
    QHash<QString, int> m_nextCopyNumber;  // by folded base name
    int m_maxSheetIdAttr = -1;             // -1 until looked up
};

}  // namespace sw::xl::detail
