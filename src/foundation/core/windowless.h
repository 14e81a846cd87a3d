// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace sw {

// True when the programs must show no window: SHEETWISE_BATCH=1, or no display at all (neither
// DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set), or chooseWindowless() was called.
bool isWindowless();

// Makes isWindowless() true for the rest of the run: the display check's answer to a display
// that is set but cannot be opened (desktop/displaycheck.h).
void chooseWindowless();

// Puts one message on standard error as one line: caption, ": ", text, exactly as given (blanks
// kept; the lines of a text of several lines joined with " / "). This is how a dialog speaks
// when there is no window.
void printWindowlessMessage(const QString& caption, const QString& text);

// Tests catch the lines here instead of on standard error; an empty function restores standard
// error.
using WindowlessSink = std::function<void(const QString& line)>;
void setWindowlessSink(WindowlessSink sink);

}  // namespace sw
