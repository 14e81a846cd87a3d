// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QString>

namespace sw {

// The suite's icon of a program: the pictures installed under the icon theme (data/icons), built
// into the programs so that a build folder shows them too. SHEETFILL and packsetup, which have no
// menu entry of their own, show the suite's main icon (sheetdesk's). Null for an unknown name.
QIcon programIcon(const QString& program);

// Gives every window of the running program its icon (the application's window icon, which
// windows, dialogs and message boxes take unless they set one of their own).
void setProgramIcon(const QString& program);

}  // namespace sw
