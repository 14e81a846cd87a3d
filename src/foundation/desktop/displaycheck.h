// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace sw {

// Whether the display the window system would open answers. A display that is set but does not
// (a stale DISPLAY after ssh, a stopped X server) would make the toolkit abort the program.
struct DisplayCheck {
    bool reachable = true;
    QString name;    // the display as set: ":0", "localhost:10.0", "wayland-0"
    QString reason;  // why it could not be opened
};
// X11 (DISPLAY, for the xcb platform) is checked by connecting to it, Wayland by connecting to its
// socket; any other platform (offscreen, minimal) counts as reachable. Call it only when
// isWindowless() is false.
DisplayCheck checkDisplay();

// For the programs that need a person at a window, first thing in main(): when isWindowless(), says
// on standard error (or to the sink) that `program` needs a display; when the display is set but
// cannot be opened, says so and names it. Either way it returns true and the caller exits with
// status 1.
bool refuseWithoutDisplay(const QString& program);

// For the programs that may work unattended (SHEETFILL, packsetup's build mode), first thing in
// main(): true when `program` is to run without windows, because isWindowless() or because the
// display cannot be opened; in the latter case it says so on standard error, naming the display,
// and isWindowless() is true from then on.
bool runsWindowless(const QString& program);

}  // namespace sw
