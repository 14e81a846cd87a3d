// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

namespace sw {

// True when the programs must show no window: SHEETWISE_BATCH=1, or no display at all (neither
// DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM set).
bool isWindowless();


// Puts one message on standard error as one line: caption, ": ", text, exactly as given (blanks
// kept; the lines of a text of several lines joined with " / "). This is how a dialog speaks
// when there is no window.
void printWindowlessMessage(const QString& caption, const QString& text);

// Tests catch the lines here instead of on standard error; an empty function restores standard
// error.
using WindowlessSink = std::function<void(const QString& line)>;
void setWindowlessSink(WindowlessSink sink);

// For the programs that need a person at a window: when isWindowless(), says on standard error (or
// to the sink) that `program` needs a display and returns true; the caller then exits with
// status 1.
bool refuseWithoutDisplay(const QString& program);

}  // namespace sw
