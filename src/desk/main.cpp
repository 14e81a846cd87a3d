// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QFileInfo>

#include "core/programoptions.h"
#include "desk/mainform.h"
#include "desktop/displaycheck.h"
#include "dialogs/programicon.h"

int main(int argc, char* argv[])
{
    const sw::ProgramUsage usage{
        QStringLiteral("sheetdesk"),
        QStringLiteral("The report builder: creates, edits and saves report definitions, and "
                       "starts blankmaker and SHEETFILL for them.\nEach definition named on the "
                       "command line is opened as Open would."),
        QStringLiteral("[DEFINITION.pr ...]")};
    // A status back means the arguments were answered already, and the program ends with it before
    // any display is needed.
    if (const auto status = sw::answerHelpOrVersion(argc, argv, usage))
        return *status;
    // The builder needs a person at a screen; from a script it says so and ends.
    if (sw::refuseWithoutDisplay(usage.name))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sheetdesk"));
    sw::setProgramIcon(usage.name);
    desk::TMainForm form;
    form.show();
    // Paths are made absolute first, so the stored folder and recent entry do not depend on the
    // directory the program was started from. Each opens after the window is shown, so its error
    // dialog has a visible parent.
    for (const QString& path : sw::programArguments())
        form.openChosenReport(QFileInfo(path).absoluteFilePath());
    return app.exec();
}
