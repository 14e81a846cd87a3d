// SPDX-License-Identifier: MIT
#include "fill/piegauge.h"

#include <QPainter>
#include <algorithm>

namespace fill {

PieGauge::PieGauge(QWidget* parent) : QWidget(parent)
{
    setFixedSize(100, 100);
}

void PieGauge::setMaxValue(qint64 maxValue)
{
    // An unchanged maximum returns early and skips the repaint.
    if (m_maxValue == maxValue)
        return;
    m_maxValue = maxValue;
    update();
}

void PieGauge::setProgress(qint64 progress)
{
    if (m_progress == progress)
        return;
    // The percentage is taken before the store so the two values can be compared. Only a change of
    // whole percent schedules a repaint.
    const int before = percentDone();
    m_progress = progress;
    if (percentDone() != before)  // a redraw per record would cost more than the record
        update();
}

int PieGauge::percentDone() const
{
    if (m_maxValue <= 0)
        return 0;
    // For progress 250 of maximum 1000, this gives 250*100/1000 = 25. Negative progress counts as
    // 0, and anything past the maximum is held at 100.
    const qint64 percent = std::max<qint64>(m_progress, 0) * 100 / m_maxValue;
    return int(std::min<qint64>(percent, 100));
}

void PieGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel inset keeps the 1-pixel outline inside the widget's 100x100 area.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawEllipse(box);
    const int percent = percentDone();
    if (percent > 0) {
        painter.setBrush(palette().color(QPalette::Highlight));
        // Qt counts angles in 1/16 degree, counter-clockwise from three o'clock.
        painter.drawPie(box, 90 * 16, -percent * 360 * 16 / 100);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(percent));
}

}  // namespace fill
