// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/*
 * A real X server for window tests that need one (stacking, placement, keys typed through the
 * server): Xvfb on a display it picks as free, with openbox managing it. startXServer() runs
 * before the toolkit connects (it sets DISPLAY); without Xvfb, problem() says why and the tests
 * skip.
 */
namespace xtest {

struct XServer {
    pid_t xvfb = -1;
    pid_t windowManager = -1;
    QByteArray display;
    QString problem;  // why there is no server; empty when it runs
};

// `screen` as Xvfb takes it, "1280x1024x24".
XServer& startXServer(const QByteArray& screen = "1280x1024x24");
void stopXServer();
XServer& xServer();

// Runs xdotool; its output, or nothing when it failed.
std::optional<QString> xdotool(const QStringList& arguments);

// The toolkit's connection to the server, the root window, atoms and window properties.
xcb_connection_t* connection();
xcb_window_t rootWindow();
xcb_atom_t atom(const char* name);
// The values of a window's property of type ATOM or WINDOW (32-bit lists).
QList<quint32> property32(xcb_window_t window, const char* name);
// Whether the window manager stacks `lower` below `upper` (by their client windows).
bool stackedBelow(xcb_window_t lower, xcb_window_t upper);

}  // namespace xtest
