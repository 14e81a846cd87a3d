// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMutex>
#include <QThread>

#include "desktop/windowchannel.h"

// The builder shell's main window as blankmaker sees it: a mailbox under the class name
// TMainForm that records every message number. It answers on a thread of its own, since the
// sender waits for the answer as for a synchronous window message.
class FakeMainForm {
public:
    FakeMainForm()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_server = new sw::WindowMessageServer;
                m_listening = m_server->listen(QStringLiteral("TMainForm"));
                QObject::connect(m_server, &sw::WindowMessageServer::messageReceived,
                                 [this](int message) {
                                     QMutexLocker lock(&m_mutex);
                                     m_messages << message;
                                 });
            },
            Qt::BlockingQueuedConnection);
    }
    ~FakeMainForm()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool isListening() const { return m_listening; }
    QList<int> messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    QThread m_thread;
    QObject m_context;
    sw::WindowMessageServer* m_server = nullptr;
    bool m_listening = false;
    mutable QMutex m_mutex;
    QList<int> m_messages;
};
