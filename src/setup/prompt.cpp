// SPDX-License-Identifier: MIT
#include "prompt.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "messagebox.h"

namespace setup {

namespace {
PromptHook& hook()
{
    static PromptHook h;
    return h;
}
}  // namespace

void setPromptHook(PromptHook h)
{
    hook() = std::move(h);
}

int ask(const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton)
{
    if (hook())
        return hook()(caption, text, buttons);
    // A box asks for the user: never under the busy cursor of the work that raised it.
    const bool busy = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                      QGuiApplication::overrideCursor();
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = sw::messageBox(caption, text, buttons, icon, defaultButton);
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    return answer;
}

void say(const QString& text)
{
    ask(QStringLiteral("packsetup"), text, QMessageBox::Ok, QMessageBox::NoIcon);
}

void fatal(const QString& text)
{
    say(text);
    throw Fatal{1};
}

}  // namespace setup
