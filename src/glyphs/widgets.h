// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <array>

// The small controls of the glyph browser that Qt lacks in this form.
namespace glyphs {

// A picture control: the picture at its natural size from the top-left corner, or stretched to
// the control's bounds pixel for pixel (no smoothing, so a doubled glyph shows its pixels).
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(bool stretch, QWidget* parent = nullptr);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_stretch;
    QImage m_picture;
};

// A status bar of fixed-width panels; the last one takes the rest of the bar.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    struct Panel {
        int width;
        Qt::Alignment alignment;
        bool lowered;
    };
    TStatusBar(const QList<Panel>& panels, QWidget* parent = nullptr);

    int panelCount() const { return static_cast<int>(m_labels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<Panel> m_panels;
    QList<QLabel*> m_labels;
};

// A vertical separator line of a tool bar.
class TBevel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glyphs
