// SPDX-License-Identifier: MIT
#include "setup/outcome.h"

#include "core/windowless.h"

namespace setup {

Button safeAnswer(ButtonSet buttons)
{
    // Cancel, then No, then Ok are preferred; for example, Yes|No gives No.
    for (const Button button : {Button::Cancel, Button::No, Button::Ok}) {
        if (buttons.testFlag(button))
            return button;
    }
    // Otherwise the lowest set bit from Ok up to Cancel wins, so Yes|Retry gives Yes; an empty set
    // gives None.
    for (int bit = int(Button::Ok); bit <= int(Button::Cancel); bit <<= 1) {
        if (buttons.toInt() & bit)
            return Button(bit);
    }
    return Button::None;
}

void UserChannel::tell(const QList<Message>& messages)
{
    for (const Message& message : messages)
        tell(message);
}

void UserChannel::tell(const Fatal& fatal)
{
    if (fatal.message)
        tell(*fatal.message);
}

Button WindowlessChannel::ask(const Question& question)
{
    // Answers at once, without reading any input.
    sw::printWindowlessMessage(question.caption, question.text);
    return safeAnswer(question.buttons);
}

void WindowlessChannel::tell(const Message& message)
{
    sw::printWindowlessMessage(message.caption, message.text);
}

Fatal fatalError(const QString& text, const QString& file)
{
    // Errors made here always carry exit code 1.
    return Fatal{Message{QStringLiteral("packsetup"), text, file}, 1};
}

}  // namespace setup
