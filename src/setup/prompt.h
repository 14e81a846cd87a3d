// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

#include "setup/outcome.h"

namespace setup {

// Every message box of the installer goes through here. Tests replace the boxes with a hook that
// records (caption, text, buttons) and returns the button pressed; an empty hook restores the
// real boxes (or standard error when there are no windows).
using PromptHook = std::function<int(const QString& caption, const QString& text,
                                     QMessageBox::StandardButtons buttons)>;
void setPromptHook(PromptHook hook);

// The installer's questions and messages as message boxes over the active window. A box never
// shows under the busy cursor of the work that raised it. A message is a box captioned with its
// caption, without an icon, with an OK button.
class MessageBoxes : public UserChannel {
public:
    Button ask(const Question& question) override;
    void tell(const Message& message) override;
    using UserChannel::tell;
};

// The box's buttons for a question's, and the answer for the box's button pressed.
QMessageBox::StandardButtons boxButtons(ButtonSet buttons);
Button answerOf(int boxButton);

}  // namespace setup
