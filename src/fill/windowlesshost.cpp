// SPDX-License-Identifier: MIT
#include "fill/windowlesshost.h"

#include <QCoreApplication>

#include "core/windowless.h"

namespace fill {

void WindowlessHost::processEvents()
{
    QCoreApplication::processEvents();
}

void WindowlessHost::showMessage(const QString& caption, const QString& text)
{
    // What the message dialog says when there is no window: "caption: text", answered OK.
    sw::printWindowlessMessage(caption, text);
}

void WindowlessHost::showError(const QString& text)
{
    sw::printWindowlessMessage(QCoreApplication::applicationName(), text);
}

void WindowlessHost::noteQuietFailure(const QString& text)
{
    sw::printWindowlessMessage(QCoreApplication::applicationName(), text);
}

int runWindowless(const QStringList& arguments)
{
    WindowlessHost host;
    Generation generation(host);
    generation.run(arguments);
    // Nobody is there to read an open window: every ending closes it at once.
    generation.close();
    return generation.exitStatus();
}

}  // namespace fill
