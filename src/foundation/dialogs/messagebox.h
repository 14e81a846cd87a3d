// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace sw {

// A plain message box with the given caption, text and buttons over `window` (see boxOwner());
// returns the button pressed. Without windows (isWindowless()) it prints "caption: text" on
// standard error and takes the answer that ends the run safely: Cancel, else No, else Abort, else
// OK, else the first button offered. `defaultButton` is the one Enter presses (NoButton: the box
// chooses).
int messageBox(QWidget* window, const QString& caption, const QString& text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::Icon icon = QMessageBox::NoIcon,
               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The same over the active window, for code that does not know its window.
int messageBox(const QString& caption, const QString& text,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::Icon icon = QMessageBox::NoIcon,
               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The window a box opens over: `window`, or the active window when none is given. A minimised
// window is brought back first: a box over a window the user cannot see stands alone on the
// screen, and some window managers hide it along with its window.
QWidget* boxOwner(QWidget* window);
// Gives a box its owner: the box is the owner's transient and stays above it, also above an owner
// that stays on top of other windows. Call before the box is shown.
void placeAbove(QWidget* box, QWidget* owner);

// The answer messageBox takes without windows.
QMessageBox::StandardButton safeAnswer(QMessageBox::StandardButtons buttons);

}  // namespace sw
