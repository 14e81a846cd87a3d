// SPDX-License-Identifier: MIT
#include <QApplication>
#include <cstdio>

#include "mainform.h"
#include "windowless.h"

int main(int argc, char* argv[])
{
    // The builder needs a person at a screen; from a script it says so and ends.
    if (sw::isWindowless()) {
        std::fputs("sheetdesk: needs a display (unset SHEETWISE_BATCH or set DISPLAY)\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sheetdesk"));
    desk::TMainForm form;
    form.show();
    return app.exec();
}
