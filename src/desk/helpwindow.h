// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QTextBrowser;

namespace desk {

// The program's own help: an HTML page built into the program, shown in a window of its own.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page, at the anchor "context-<n>" for a help context above 0.
    void showTopic(int helpContext = 0);
    QTextBrowser* browser() const { return m_browser; }

    static QString pageUrl() { return QStringLiteral("qrc:/desk/sheetdesk.html"); }

private:
    QTextBrowser* m_browser;
};

}  // namespace desk
