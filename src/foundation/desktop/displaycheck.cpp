// SPDX-License-Identifier: MIT
#include "desktop/displaycheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "core/windowless.h"

namespace sw {
namespace {

// Builds a message such as: cannot open display "localhost:10.0" (the display has no such screen).
QString cannotOpen(const DisplayCheck& check)
{
    return QStringLiteral("cannot open display \"%1\" (%2)").arg(check.name, check.reason);
}

// Turns a code from xcb_connection_has_error into words; a code not listed here is reported by its
// number.
QString xcbError(int code)
{
    switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR: return QStringLiteral("the display name is not valid");
    case XCB_CONN_CLOSED_INVALID_SCREEN: return QStringLiteral("the display has no such screen");
    case XCB_CONN_ERROR:
        return QStringLiteral("no X server answers there, or it refused the connection");
    default: return QStringLiteral("the X server could not be reached (error %1)").arg(code);
    }
}

// The display is reachable unless DISPLAY is empty or the connection reports an error, and the
// connection is only opened and closed. xcb_connect hands back a connection object even on
// failure, so the error test and the disconnect are made on it in every case.
DisplayCheck checkX11()
{
    DisplayCheck check;
    check.name = qEnvironmentVariable("DISPLAY");
    if (check.name.isEmpty()) {
        check.reachable = false;
        check.reason = QStringLiteral("DISPLAY is not set");
        return check;
    }
    // The whole handshake, authorisation included, as the toolkit's own connection does it.
    xcb_connection_t* connection = xcb_connect(check.name.toLocal8Bit().constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0) {
        check.reachable = false;
        check.reason = xcbError(error);
    }
    return check;
}

DisplayCheck checkWayland()
{
    DisplayCheck check;
    // An unset WAYLAND_DISPLAY means "wayland-0". A relative name is looked up inside
    // XDG_RUNTIME_DIR, and with that variable empty the path becomes "/wayland-0".
    check.name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    const QString socketPath =
        QDir::isAbsolutePath(check.name)
            ? check.name
            : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + check.name;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte of sun_path must stay zero to end the path. The zero-initialised address supplies
    // that byte, so a path that would fill the whole array is refused.
    if (path.size() >= qsizetype(sizeof(address.sun_path))) {
        check.reachable = false;
        check.reason = QStringLiteral("the socket path is too long");
        return check;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A successful connect shows only that something listens on the socket. The reason is taken
    // from errno before close() runs.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        check.reachable = false;
        check.reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    // The descriptor is closed whether the connect succeeded or not.
    if (fd >= 0)
        ::close(fd);
    return check;
}

}  // namespace

DisplayCheck checkDisplay()
{
    // The platform the toolkit would load: the first of QT_QPA_PLATFORM's choices, else X11 when
    // DISPLAY is set, else Wayland.
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(';'), 0, 0);
    // Options after ':' are dropped, so "xcb:foo;wayland" gives "xcb". The names are compared with
    // case.
    platform = platform.section(QLatin1Char(':'), 0, 0).trimmed();
    if (platform.isEmpty())
        platform = qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("wayland")
                                                          : QStringLiteral("xcb");
    if (platform == QLatin1String("xcb"))
        return checkX11();
    // Any name starting with "wayland", such as "wayland-egl", gets the socket check.
    if (platform.startsWith(QLatin1String("wayland")))
        return checkWayland();
    // Any other platform gets the default check, which counts as reachable.
    return DisplayCheck{};
}

// Returns false only when the program is not windowless and the display answers; otherwise it
// prints why and returns true.
bool refuseWithoutDisplay(const QString& program)
{
    if (isWindowless()) {
        printWindowlessMessage(
            program, QStringLiteral("needs a display: set DISPLAY or WAYLAND_DISPLAY and leave "
                                    "SHEETWISE_BATCH unset"));
        return true;
    }
    const DisplayCheck check = checkDisplay();
    if (check.reachable)
        return false;
    printWindowlessMessage(program, cannotOpen(check));
    return true;
}

bool runsWindowless(const QString& program)
{
    if (isWindowless())
        return true;
    const DisplayCheck check = checkDisplay();
    if (check.reachable)
        return false;
    // A stale display is no reason to lose the run: it goes on as from a script.
    printWindowlessMessage(program,
                           cannotOpen(check) + QStringLiteral("; going on without windows"));
    // Switching to windowless here makes later isWindowless() calls agree with the answer
    // returned.
    chooseWindowless();
    return true;
}

}  // namespace sw
