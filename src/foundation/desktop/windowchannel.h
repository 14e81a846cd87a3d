// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace sw {

// Window messages the template builder sends to the builder shell's main window.
inline constexpr int kWmUser = 0x0400;
inline constexpr int kMsgBuilderClosed = kWmUser + 1;     // 1025: enable and restore
inline constexpr int kMsgBuilderRelocated = kWmUser + 5;  // 1029: also re-read REPORT Excel

/*
 * A main window's mailbox under its class name: a local socket named after the class in
 * runtimeDir(). A sender writes one message number as a text line; the server emits
 * messageReceived() and answers only after the connected handlers have run, so the sender waits as
 * for a synchronous window message.
 */
class WindowMessageServer : public QObject {
    Q_OBJECT

public:
    explicit WindowMessageServer(QObject* parent = nullptr);
    ~WindowMessageServer() override;

    // Opens the mailbox. Fails when the runtime folder is unusable or another live window already
    // answers under this class name; a socket left behind by a dead program is replaced.
    [[nodiscard]] bool listen(const QString& className);
    void close();
    bool isListening() const;
    QString errorString() const { return m_errorString; }

    // Where the socket for a class name lives; empty when the runtime folder is unusable.
    static QString socketPath(const QString& className);

signals:
    void messageReceived(int message);

private:
    void acceptConnections();
    void readMessage(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QString m_errorString;
};

// Sends `message` to the window of class `className` and waits for it to be handled. False at once
// when no such window runs; false too when it gives no answer within timeoutMs.
bool sendWindowMessage(const QString& className, int message, int timeoutMs = 5000);

}  // namespace sw
