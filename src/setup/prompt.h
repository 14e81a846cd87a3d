// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace setup {

// Thrown once a fatal condition has been shown: the program ends at once with this exit code,
// without the wizard's clean-up, so the work folder stays as it is.
struct Fatal {
    int exitCode = 1;
};

// Every message box of the installer goes through here. Tests replace the boxes with a hook that
// records (caption, text, buttons) and returns the button pressed; an empty hook restores the
// real boxes (or standard error when there are no windows).
using PromptHook = std::function<int(const QString& caption, const QString& text,
                                     QMessageBox::StandardButtons buttons)>;
void setPromptHook(PromptHook hook);

// A box with the given buttons; returns the button pressed. Enter presses `defaultButton`
// (NoButton: the box's own choice).
int ask(const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::Icon icon = QMessageBox::Question,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// A plain message box with an OK button, captioned with the program's name.
void say(const QString& text);
// say(text), then the end of the program with exit code 1.
[[noreturn]] void fatal(const QString& text);

}  // namespace setup
