// SPDX-License-Identifier: MIT
#include "desk/editorfields.h"

#include "core/inifile.h"

namespace desk {

sw::DeskDefinition definitionToSave(const EditorFields& f, const QString& fileName)
{
    sw::DeskDefinition d;
    // The file's own Excel decides whether the derived path may replace it (see
    // templatePathOnSave); a new file holds none.
    d.excel = sw::templatePathOnSave(
        fileName, sw::IniSnapshot(fileName).readString(sw::def::kReport, sw::def::kExcel));
    d.name = f.reportName;
    d.alias = f.aliasMode;
    d.path = f.aliasMode ? f.aliasText : f.directory;
    d.db = f.aliasMode ? f.tableBoxText : f.tableEdit;
    d.view = f.columnar ? sw::def::kViewColumnar : sw::def::kViewForm;
    d.list = f.several ? sw::def::kListSeveral : sw::def::kListSingle;
    d.excelForm = f.excelForm;
    // The edits take digits only, at most four, so toInt cannot overflow; pasted junk gives 0.
    d.from = f.fromText.toInt();
    d.to = f.toText.toInt();
    d.onOff = f.sqlOn;
    d.sql = f.condition;
    d.select = f.selectHead;
    return d;
}

}  // namespace desk
