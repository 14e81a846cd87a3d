// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QLabel>

namespace glyphs {

// A label drawn as a link (underlined, in the link colour, with the pointing-hand cursor) that
// opens its target when the left button is pressed on it, before the button is released.
class TVqzLinkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor LinkColor READ LinkColor WRITE setLinkColor)
    Q_PROPERTY(QString LinkTo READ LinkTo WRITE setLinkTo)
public:
    explicit TVqzLinkLabel(QWidget* owner = nullptr);

    QColor LinkColor() const { return m_linkColor; }
    // Also the text colour, repainted at once.
    void setLinkColor(const QColor& color);

    QString LinkTo() const { return m_linkTo; }
    void setLinkTo(const QString& target) { m_linkTo = target; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_linkColor;
    QString m_linkTo;
};

}  // namespace glyphs
