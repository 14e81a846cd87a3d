// SPDX-License-Identifier: MIT
#include "setup/prompt.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "dialogs/messagebox.h"

namespace setup {

namespace {

// The hook is a function-local static, so it exists on first use from any caller. setPromptHook
// replaces it, and showBox checks it on every call. An empty std::function tests false, so the
// real boxes are used then.
PromptHook& hook()
{
    static PromptHook h;
    return h;
}

// One table maps the five buttons both ways. boxButton, boxButtons and answerOf all search it, so
// a button added here becomes known to all three at once.
constexpr std::pair<Button, QMessageBox::StandardButton> kButtons[] = {
    {Button::Ok, QMessageBox::Ok},         {Button::Yes, QMessageBox::Yes},
    {Button::No, QMessageBox::No},         {Button::Retry, QMessageBox::Retry},
    {Button::Cancel, QMessageBox::Cancel},
};

QMessageBox::Icon boxIcon(Icon icon)
{
    switch (icon) {
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::None: break;
    }
    // Icon::None, and any value the switch does not name, gives a box without an icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton boxButton(Button button)
{
    for (const auto& [ours, box] : kButtons) {
        if (ours == button)
            return box;
    }
    // A button that is not in the table, such as Button::None, leaves the box without a default
    // button.
    return QMessageBox::NoButton;
}

int showBox(const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton)
{
    // With a hook set, the icon and default button are not passed on, and the hook's int is taken
    // as the box button that was pressed.
    if (hook())
        return hook()(caption, text, buttons);
    // A box asks for the user: never under the busy cursor of the work that raised it.
    const bool busy = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                      QGuiApplication::overrideCursor();
    // The arrow is pushed onto the override-cursor stack and popped after the box, so the busy
    // cursor comes back when the box closes. The qobject_cast skips this when the application has
    // no GUI.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = sw::messageBox(caption, text, buttons, icon, defaultButton);
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    return answer;
}

}  // namespace

void setPromptHook(PromptHook h)
{
    hook() = std::move(h);
}

QMessageBox::StandardButtons boxButtons(ButtonSet buttons)
{
    QMessageBox::StandardButtons result;
    // Each flag set in `buttons` adds its box button; for example, Yes|No gives
    // QMessageBox::Yes|QMessageBox::No.
    for (const auto& [ours, box] : kButtons) {
        if (buttons.testFlag(ours))
            result |= box;
    }
    return result;
}

Button answerOf(int boxButton)
{
    for (const auto& [ours, box] : kButtons) {
        if (box == boxButton)
            return ours;
    }
    // Any int that is not in the table, such as a hook's 0, answers Button::None.
    return Button::None;
}

Button MessageBoxes::ask(const Question& question)
{
    return answerOf(showBox(question.caption, question.text, boxButtons(question.buttons),
                            boxIcon(question.icon), boxButton(question.defaultButton)));
}

void MessageBoxes::tell(const Message& message)
{
    // The box's answer is dropped, since the only button is OK.
    showBox(message.caption, message.text, QMessageBox::Ok, QMessageBox::NoIcon,
            QMessageBox::NoButton);
}

}  // namespace setup
