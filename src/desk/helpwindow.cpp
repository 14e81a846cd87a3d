// SPDX-License-Identifier: MIT
#include "desk/helpwindow.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace desk {

// Qt::Window makes this a top-level window of its own while the parent still owns it, so it is
// deleted with the main window.
HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Sheetwise Builder Help"));
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links are not handed to the desktop's browser; the page's own anchors still move within it.
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(560, 480);
}

void HelpWindow::showTopic(int helpContext)
{
    QUrl url(pageUrl());
    // Context 12 gives qrc:/desk/sheetdesk.html#context-12; 0 or less opens the page at its top.
    if (helpContext > 0)
        url.setFragment(QStringLiteral("context-%1").arg(helpContext));
    m_browser->setSource(url);
    // Show, raise and activate together bring a help window that is already open, perhaps behind
    // others, to the front.
    show();
    raise();
    activateWindow();
}

}  // namespace desk
