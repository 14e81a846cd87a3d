// SPDX-License-Identifier: MIT
#include "messagebox.h"

#include <QApplication>

#include "windowless.h"

namespace sw {

QMessageBox::StandardButton safeAnswer(QMessageBox::StandardButtons buttons)
{
    for (QMessageBox::StandardButton button :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok}) {
        if (buttons.testFlag(button))
            return button;
    }
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons.toInt() & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::NoButton;
}

int messageBox(const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
               QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton)
{
    if (isWindowless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        printWindowlessMessage(caption, text);
        return safeAnswer(buttons);
    }
    QMessageBox box(icon, caption, text, buttons);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace sw
