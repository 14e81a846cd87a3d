// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs `action` on the modal window as soon as it is up (the test itself is inside its exec()).
inline void onModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Real windows for one test: the suite runs with SHEETWISE_BATCH=1.
class RealWindows {
public:
    RealWindows() : m_saved(qgetenv("SHEETWISE_BATCH")) { qunsetenv("SHEETWISE_BATCH"); }
    ~RealWindows()
    {
        if (!m_saved.isNull())
            qputenv("SHEETWISE_BATCH", m_saved);
    }

private:
    QByteArray m_saved;
};
