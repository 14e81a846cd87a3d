// SPDX-License-Identifier: MIT
#include "glyphs/vqzlinklabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace glyphs {

TVqzLinkLabel::TVqzLinkLabel(QWidget* owner) : QLabel(owner)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setLinkColor(Qt::blue);
    setCursor(Qt::PointingHandCursor);
}

void TVqzLinkLabel::setLinkColor(const QColor& color)
{
    m_linkColor = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    if (isVisible())
        repaint();
}

void TVqzLinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Whether anything could open the target is not reported, as with a link on a web page
    // that no program takes.
    if (!m_linkTo.isEmpty())
        QDesktopServices::openUrl(QUrl(m_linkTo));
    event->accept();
}

}  // namespace glyphs
