// SPDX-License-Identifier: MIT
#include "dialogs/formdlglayout.h"

#include <algorithm>

namespace sw {

FormDlgLayout layoutFormDlg(const FormDlgLayoutInput& in)
{
    FormDlgLayout out;
    out.ok = {0, 0, true};
    out.cancel = {1, 0, true};
    out.help = {2, 0, true};

    // n counts the visible buttons, OK and NO to start with; asking for fewer than two hides NO
    // and moves HELP into slot 1, next to OK.
    int n = 2;
    if (in.buttonCount < 2) {
        n = 1;
        out.cancel.visible = false;
        out.help.slot = 1;
    }
    if (in.helpContext != 0)
        ++n;
    else
        out.help.visible = false;
    out.buttons = n;

    const int required = std::max(in.titleWidth + 40, in.textWidth + 2 * in.labelLeft);
    out.outerWidth = std::max(in.outerWidth, required);

    // C++ integer division truncates toward zero, as the layout always has.
    out.gap = (out.outerWidth - in.okWidth * n) / (n + 1);
    // With an outer width of 310, OK 70 wide and two buttons, the gap is (310 - 140) / 3 = 56, so
    // OK goes to 56 and NO to 70 + 2 x 56 = 182.
    const auto place = [&out](FormDlgButton& button, int width) {
        button.left = button.slot * width + out.gap * (button.slot + 1);
    };
    place(out.ok, in.okWidth);
    place(out.cancel, in.cancelWidth);
    place(out.help, in.helpWidth);
    return out;
}

}  // namespace sw
