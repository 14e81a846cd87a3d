// SPDX-License-Identifier: MIT
#include <QApplication>

#include "core/programoptions.h"
#include "desktop/displaycheck.h"
#include "dialogs/programicon.h"
#include "glyphs/about.h"
#include "glyphs/glyphwindow.h"

int main(int argc, char* argv[])
{
    const sw::ProgramUsage usage{
        QStringLiteral("iconscope"),
        QStringLiteral("Browses the bitmaps of a directory as a paged grid of their top-left "
                       "16 x 16 pixels and previews a picked one."),
        QString(), QStringLiteral("file version " ICONSCOPE_FILE_VERSION)};
    // Help or version requests are answered here, and the program quits with the returned status
    // before any window or display is touched.
    if (const auto status = sw::answerHelpOrVersion(argc, argv, usage))
        return *status;
    // Without a display the program stops with status 1, before QApplication is constructed.
    if (sw::refuseWithoutDisplay(usage.name))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("iconscope"));
    sw::setProgramIcon(usage.name);
    glyphs::TfrmMain frmMain;
    // Declared after the window, the About box is destroyed before it once exec has returned; the
    // window keeps only a pointer to it.
    glyphs::TAboutBox aboutBox;
    frmMain.setAboutBox(&aboutBox);
    frmMain.show();
    return app.exec();
}
