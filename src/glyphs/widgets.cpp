// SPDX-License-Identifier: MIT
#include "glyphs/widgets.h"

#include <QPainter>

namespace glyphs {

// The stretch choice is fixed at construction; setPicture only swaps the image, so a control
// cannot change between stretched and natural size later.
TImage::TImage(bool stretch, QWidget* parent) : QWidget(parent), m_stretch(stretch) {}

void TImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    // Schedules a repaint instead of painting now, so several pictures set before the next paint
    // cost a single paint.
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    // A null image paints nothing and leaves the widget's background as it is.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // Without smoothing, a stretched image repeats pixels: a 16x16 glyph in a 32x32 control shows
    // each of its pixels as a 2x2 block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_stretch)
        painter.drawImage(rect(), m_picture);
    else
        painter.drawImage(QPoint(0, 0), m_picture);
}

TStatusBar::TStatusBar(const QList<Panel>& panels, QWidget* parent)
    : QWidget(parent), m_panels(panels)
{
    for (int i = 0; i < panels.size(); ++i) {
        auto* label = new QLabel(this);
        // Names run Panel0, Panel1 and so on, in the order of the panel list.
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setAlignment(panels[i].alignment | Qt::AlignVCenter);
        label->setFrameStyle(panels[i].lowered ? (QFrame::Panel | QFrame::Sunken)
                                               : QFrame::NoFrame);
        label->setContentsMargins(2, 0, 2, 0);
        m_labels.append(label);
    }
}

QString TStatusBar::panelText(int index) const
{
    return m_labels.at(index)->text();
}

void TStatusBar::setPanelText(int index, const QString& text)
{
    m_labels.at(index)->setText(text);
}

void TStatusBar::resizeEvent(QResizeEvent*)
{
    // Panels sit side by side with 2 pixels between them, 2 pixels from the bar's edges.
    int x = 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool last = i == m_labels.size() - 1;
        // Example: widths 100, 60 and 80 on a 300-pixel bar put the labels at x 0, 100 and 160,
        // and the last takes max(80, 140) = 140. Each label is 2 pixels narrower than its slot.
        const int w = last ? qMax(m_panels[i].width, width() - x) : m_panels[i].width;
        m_labels[i]->setGeometry(x, 2, w - 2, height() - 2);
        x += w;
    }
}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int x = width() / 2 - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(x, 0, x, height() - 1);
    painter.setPen(palette().color(QPalette::Light));
    // A dark line with a light one just right of it, near the middle: at width 6 they fall on
    // columns 2 and 3.
    painter.drawLine(x + 1, 0, x + 1, height() - 1);
}

}  // namespace glyphs
