// SPDX-License-Identifier: MIT
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstring>
#include <vector>

namespace xtest {

namespace {

// Runs a private Xvfb, and openbox where it is installed, as child processes, and queries the
// toolkit's X connection for tests. startXServer fills the one shared XServer record that
// xServer() returns and stopXServer() ends; problem is set when Xvfb is missing, no pipe can be
// made or no display number arrives. The xcb helpers all go through connection(), so they work
// only once the application is connected to that server. stackedBelow reads the root window's
// stacking list through property32, which looks its name up through atom.
XServer g_server;

// Starts `program` with `arguments`; it dies with this process however this one ends.
pid_t spawn(const QByteArray& program, const QList<QByteArray>& arguments)
{
    // The parent gets the child's pid, or -1 when fork fails, and returns; only the child goes on.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The child's standard streams go to /dev/null, so the servers' messages stay out of the test
    // log.
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    ::execv(program.constData(), argv.data());
    ::_exit(127);
}

void stopProcess(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // Up to 50 checks 100 ms apart, about five seconds, for the process to exit after SIGTERM.
    for (int i = 0; i < 50 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        ::usleep(100000);
    // Still there after the wait: it is killed outright and reaped, so it does not remain as a
    // zombie.
    if (::kill(pid, 0) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // The slot is marked empty, so a second stop does nothing.
    pid = -1;
}

}  // namespace

XServer& xServer()
{
    return g_server;
}

// Xvfb picks a free display itself (-displayfd) and says which once it accepts connections.
XServer& startXServer(const QByteArray& screen)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        g_server.problem = QStringLiteral("Xvfb is not installed (package xvfb)");
        return g_server;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        g_server.problem = QStringLiteral("no pipe for Xvfb");
        return g_server;
    }
    // Xvfb inherits the pipe's write end and writes its display number and a newline to it once it
    // is ready.
    g_server.xvfb = spawn(QFile::encodeName(xvfb), {"-displayfd", QByteArray::number(fds[1]),
                                                    "-screen", "0", screen, "-nolisten", "tcp"});
    ::close(fds[1]);
    // As the parent's write end is closed just above, read sees end of file when Xvfb dies before
    // writing; each byte is awaited for up to 20 s. E.g. "99\n" gives "99".
    QByteArray number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.isEmpty()) {
        g_server.problem = QStringLiteral("Xvfb did not start");
        stopProcess(g_server.xvfb);
        return g_server;
    }
    // For the number 99 this is ":99", which the toolkit later reads from DISPLAY.
    g_server.display = ':' + number;
    qputenv("DISPLAY", g_server.display);
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    // Without openbox the tests run with no window manager, and windowManager stays -1.
    if (!openbox.isEmpty())
        g_server.windowManager = spawn(QFile::encodeName(openbox), {"--sm-disable"});
    return g_server;
}

void stopXServer()
{
    // The window manager is stopped before the server it is connected to.
    stopProcess(g_server.windowManager);
    stopProcess(g_server.xvfb);
}

std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // Nothing is returned on a timeout after 20 s, on a crash or on a nonzero exit code.
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

xcb_connection_t* connection()
{
    // Null when the application is not running on X11.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name)
{
    // only_if_exists is 0, so a name the server does not know yet is created, not answered with
    // none.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

QList<quint32> property32(xcb_window_t window, const char* name)
{
    QList<quint32> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(),
        xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    // Only 32-bit properties are read; a missing property or another format gives an empty list.
    // The value length is in bytes, hence the division by four, and at most 4096 32-bit values are
    // asked for.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    free(reply);
    return values;
}

xcb_window_t rootWindow()
{
    // The root window of the setup's first screen.
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

bool stackedBelow(xcb_window_t lower, xcb_window_t upper)
{
    // The EWMH stacking list runs from bottom to top, so a lower index means stacked lower; false
    // when either window is not in the list.
    const QList<quint32> stacking = property32(rootWindow(), "_NET_CLIENT_LIST_STACKING");
    const qsizetype a = stacking.indexOf(lower);
    const qsizetype b = stacking.indexOf(upper);
    return a >= 0 && b >= 0 && a < b;
}

}  // namespace xtest
