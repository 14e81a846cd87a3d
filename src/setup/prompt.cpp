// SPDX-License-Identifier: MIT
#include "prompt.h"

#include <QCoreApplication>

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
        QMessageBox::Icon icon)
{
    if (hook())
        return hook()(caption, text, buttons);
    return sw::messageBox(caption, text, buttons, icon);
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
