// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace sw {

// True when the programs must show no window: SHEETWISE_BATCH=1, or no display at all (neither
// DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set).
bool isWindowless();

// For the programs that need a person at a window: when there is no display (isWindowless()),
// says so on standard error, naming the program, and returns true; the program then exits with
// status 1 instead of letting the window system abort it.
bool refuseWithoutDisplay(const QString& program);

// Puts one message on standard error as one line: caption, ": ", text, exactly as given (blanks
// kept). This is how a dialog speaks when there is no window.
void printWindowlessMessage(const QString& caption, const QString& text);

// Tests catch the lines here instead of on standard error; an empty function restores standard
// error.
using WindowlessSink = std::function<void(const QString& line)>;
void setWindowlessSink(WindowlessSink sink);

}  // namespace sw
