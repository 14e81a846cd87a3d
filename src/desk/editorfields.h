// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "core/reportdefinition.h"

namespace desk {

// What an editor window holds of its report, as its controls show it.
struct EditorFields {
    QString reportName;      // Edit1
    bool aliasMode = false;  // RB6 set
    QString aliasText;       // ComboBox1
    QString tableBoxText;    // ComboBox2
    QString directory;       // Label2
    QString tableEdit;       // Edit2, as typed
    bool columnar = false;   // RB2 set
    bool several = false;    // RB4 set
    bool excelForm = false;
    QString fromText;    // Edit3
    QString toText;      // Edit4
    bool sqlOn = false;  // CheckBox1
    QString condition;   // Edit5
    QString selectHead;  // Label13
};

// What a save writes for these fields into `fileName`: the template path is the file's own path
// less three characters plus ".xls", unless the file already records a workbook that this would
// lose (sw::templatePathOnSave); an empty range edit counts as 0.
sw::DeskDefinition definitionToSave(const EditorFields& fields, const QString& fileName);

}  // namespace desk
