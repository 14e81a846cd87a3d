// SPDX-License-Identifier: MIT
#pragma once

namespace sw {

// One button of the message dialog after layout. Hidden buttons are placed too.
struct FormDlgButton {
    int slot = 0;
    int left = 0;
    bool visible = true;
};

struct FormDlgLayoutInput {
    int titleWidth = 0;   // the title's width in the label's font
    int textWidth = 0;    // the text's width in the label's font
    int buttonCount = 1;  // 2 or more asks for OK and NO, anything less for OK alone
    int helpContext = 0;  // 0: no HELP button
    int outerWidth = 0;   // the dialog's present outer width: its design width on the first showing
    int okWidth = 70;
    int cancelWidth = 70;
    int helpWidth = 85;
    int labelLeft = 8;
};

struct FormDlgLayout {
    int outerWidth = 0;  // never less than the input's outer width
    int buttons = 1;     // visible buttons
    int gap = 0;
    FormDlgButton ok;
    FormDlgButton cancel;
    FormDlgButton help;
};

// The layout the dialog applies each time it is activated. The title needs its width + 40, the text
// its width + twice the label's left; the dialog is widened to the larger need. The gap is
// (outer width - OK's width x buttons) / (buttons + 1), truncated, and every button goes to
// slot x its own width + gap x (slot + 1).
FormDlgLayout layoutFormDlg(const FormDlgLayoutInput& input);

}  // namespace sw
