// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>

namespace sw {

// A plain message box with the given caption, text and buttons; returns the button pressed. Without
// windows (isWindowless()) it prints "caption: text" on standard error and takes the answer that
// ends the run safely: Cancel, else No, else Abort, else OK, else the first button offered.
// `defaultButton` is the one Enter presses (NoButton: the box chooses).
int messageBox(const QString& caption, const QString& text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::Icon icon = QMessageBox::NoIcon,
               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The answer messageBox takes without windows.
QMessageBox::StandardButton safeAnswer(QMessageBox::StandardButtons buttons);

}  // namespace sw
