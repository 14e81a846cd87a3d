// SPDX-License-Identifier: MIT
#include "dialogs/messagebox.h"

#include <QApplication>

#include "core/windowless.h"

namespace sw {

QMessageBox::StandardButton safeAnswer(QMessageBox::StandardButtons buttons)
{
    // The order decides overlaps: Yes|No gives No, and Ok|Cancel gives Cancel.
    for (QMessageBox::StandardButton button :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok}) {
        if (buttons.testFlag(button))
            return button;
    }
    // When none of the four is offered, the lowest button bit present wins, scanning from
    // FirstButton up to LastButton; an empty set gives NoButton.
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons.toInt() & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}

QWidget* boxOwner(QWidget* window)
{
    // A given widget is replaced by its top-level window, so a box asked for over a child control
    // is owned by the whole window.
    QWidget* owner = window ? window->window() : QApplication::activeWindow();
    if (owner && owner->isMinimized())
        owner->showNormal();
    return owner;
}

void placeAbove(QWidget* box, QWidget* owner)
{
    if (!owner)
        return;
    // Reparenting with Qt::Dialog keeps the box a top-level window of its own while making it the
    // owner's child; this is skipped when the box is already the owner's child.
    if (box->parentWidget() != owner)
        box->setParent(owner, box->windowFlags() | Qt::Dialog);
    if (owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

int messageBox(QWidget* window, const QString& caption, const QString& text,
               QMessageBox::StandardButtons buttons, QMessageBox::Icon icon,
               QMessageBox::StandardButton defaultButton)
{
    // Also taken when the application object is no QApplication, since no widget can exist there.
    if (isWindowless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        printWindowlessMessage(caption, text);
        return safeAnswer(buttons);
    }
    QWidget* owner = boxOwner(window);
    QMessageBox box(icon, caption, text, buttons, owner);
    placeAbove(&box, owner);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

int messageBox(const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
               QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton)
{
    return messageBox(nullptr, caption, text, buttons, icon, defaultButton);
}

}  // namespace sw
