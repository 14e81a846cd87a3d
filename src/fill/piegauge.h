// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace fill {

// A progress gauge drawn as a pie that fills clockwise from twelve o'clock, with the percentage
// in its middle. Progress beyond the maximum shows a full pie.
class PieGauge : public QWidget {
    Q_OBJECT
public:
    explicit PieGauge(QWidget* parent = nullptr);

    qint64 maxValue() const { return m_maxValue; }
    void setMaxValue(qint64 maxValue);
    qint64 progress() const { return m_progress; }
    void setProgress(qint64 progress);
    // Whole percent done, 0 to 100; 0 while the maximum is 0 or less.
    int percentDone() const;

    QSize sizeHint() const override { return QSize(100, 100); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_maxValue = 100;
    qint64 m_progress = 0;
};

}  // namespace fill
