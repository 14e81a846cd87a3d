// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace desk {

/*
 * What Save as under a new name takes along from the definition the report was saved as before:
 * its template workbook, copied beside the new definition under the name that definition derives
 * (so the saved Excel names a workbook that exists), and its marked area (FormSize), which a Save
 * never writes. Without them Generate would fail and the template would have to be laid out again.
 */
class SaveAsCopy {
public:
    // `oldDefinition`: the file the report was saved as (empty or never saved: nothing to take).
    SaveAsCopy(const QString& oldDefinition, const QString& newDefinition);

    // The template to copy: the old definition's workbook, when it exists and is not the one the
    // new definition derives. Empty when there is nothing to copy.
    QString sourceTemplate() const { return m_source; }
    // Where the copy goes: the new definition's derived template path.
    QString targetTemplate() const { return m_target; }
    // A workbook is already there: the caller asks before copyTemplate() replaces it.
    bool targetExists() const;

    // Copies the template atomically (a temporary file beside the target, then renamed).
    [[nodiscard]] bool copyTemplate(QString* error) const;
    // Writes the old definition's FormSize ROW and COL into the new definition, when it had them.
    [[nodiscard]] bool copyFormSize(QString* error) const;

private:
    QString m_oldDefinition;
    QString m_newDefinition;
    QString m_source;
    QString m_target;
};

}  // namespace desk
