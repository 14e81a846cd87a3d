// SPDX-License-Identifier: MIT
#include "desktop/windowchannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "core/paths.h"

namespace sw {

WindowMessageServer::WindowMessageServer(QObject* parent) : QObject(parent) {}

WindowMessageServer::~WindowMessageServer()
{
    close();
}

// The class name is appended to runtimeDir() as it stands.
QString WindowMessageServer::socketPath(const QString& className)
{
    const QString dir = runtimeDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + className;
}

bool WindowMessageServer::listen(const QString& className)
{
    // Closing first lets listen() be called again on a server already listening, which replaces
    // the old mailbox.
    close();
    m_errorString.clear();
    const QString path = socketPath(className);
    if (path.isEmpty()) {
        m_errorString =
            QStringLiteral("No private runtime folder for the window %1").arg(className);
        return false;
    }

    // A socket that still answers belongs to a running window; one that does not is left over
    // from a program that ended without closing it.
    QLocalSocket probe;
    // A connection within 100 ms is the only test of a live window; the probe is dropped without
    // sending anything.
    probe.connectToServer(path);
    if (probe.waitForConnected(100)) {
        probe.disconnectFromServer();
        m_errorString = QStringLiteral("%1: another window already answers here").arg(path);
        return false;
    }
    // Removes the stale socket file, which would otherwise make listen() fail on the existing
    // path.
    QLocalServer::removeServer(path);

    m_server = new QLocalServer(this);
    // Only the owning user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_errorString = QStringLiteral("%1: %2").arg(path, m_server->errorString());
        // m_server stays null whenever the server is not listening, and close() and isListening()
        // rely on that.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &WindowMessageServer::acceptConnections);
    return true;
}

void WindowMessageServer::close()
{
    if (m_server) {
        m_server->close();  // also removes the socket file
        delete m_server;
        m_server = nullptr;
    }
}

bool WindowMessageServer::isListening() const
{
    return m_server && m_server->isListening();
}

void WindowMessageServer::acceptConnections()
{
    // Drains every pending connection. A client may have written its line before readyRead was
    // connected, so data already waiting is read at once.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        if (socket->canReadLine())
            readMessage(socket);
    }
}

void WindowMessageServer::readMessage(QLocalSocket* socket)
{
    // A line that is not a number drops the connection without an answer, so the sender's wait for
    // a reply fails.
    QPointer<QLocalSocket> guard(socket);
    while (guard && guard->canReadLine()) {
        bool ok = false;
        const int message = guard->readLine().trimmed().toInt(&ok);
        if (!ok) {
            guard->abort();
            return;
        }
        emit messageReceived(message);
        // The handler may have closed this server (and with it the socket).
        if (!guard)
            return;
        // The reply is written only after the emit returns, and the sender waits for exactly this.
        guard->write("0\n");
        guard->flush();
    }
}

// Each of the three waits has its own timeoutMs, so the whole call can take up to three times
// that. Any answered line counts as success, and its content is not checked.
bool sendWindowMessage(const QString& className, int message, int timeoutMs)
{
    const QString path = WindowMessageServer::socketPath(className);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QByteArray::number(message) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

}  // namespace sw
