// SPDX-License-Identifier: MIT
#include <QApplication>

#include "about.h"
#include "mainform.h"
#include "windowless.h"

int main(int argc, char* argv[])
{
    if (sw::refuseWithoutDisplay(QStringLiteral("iconscope")))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("iconscope"));
    glyphs::TfrmMain frmMain;
    glyphs::TAboutBox aboutBox;
    frmMain.setAboutBox(&aboutBox);
    frmMain.show();
    return app.exec();
}
