// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QLatin1String>
#include <QRect>
#include <QString>

class QWidget;

namespace sw {

// Gives a control (or a menu action) the design's name, by which the program and its tests find
// it, and hands it back, so that a control is created and named in one expression.
template <typename T>
T* named(T* control, const char* name)
{
    control->setObjectName(QLatin1String(name));
    return control;
}

// A control of type T on `parent`, named and placed where the design puts it.
template <typename T>
T* namedAt(QWidget* parent, const char* name, const QRect& geometry)
{
    T* control = named(new T(parent), name);
    control->setGeometry(geometry);
    return control;
}

// A named label with its text, placed where the design puts it.
inline QLabel* namedLabel(QWidget* parent, const char* name, const QRect& geometry,
                          const QString& text = {})
{
    QLabel* label = namedAt<QLabel>(parent, name, geometry);
    label->setText(text);
    return label;
}

}  // namespace sw
