// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace desk {

// What the template builder needs of a report before it can start.
struct BlankInputs {
    QString fileName;      // FileName
    QString databaseText;  // alias box text in alias mode, directory label in path mode
    QString tableText;     // table box text in alias mode, table-name edit in path mode
    bool aliasMode = false;
    QString templatePath;  // TemplatePath
};

// The first check that fails: the message's title and text. `passed` when all four hold.
struct BlankCheck {
    bool passed = true;
    QString title;
    QString text;
};

// In this order: saved at least once (no "No Name " in the file name), a database (not empty and
// without "FALSE", case-sensitive), a table (in path mode blanks alone count as none), a template
// path.
BlankCheck checkBlankBuilder(const BlankInputs& inputs);

}  // namespace desk
