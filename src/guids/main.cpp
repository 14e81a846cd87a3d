// SPDX-License-Identifier: MIT
#include <QApplication>

#include "core/programoptions.h"
#include "desktop/displaycheck.h"
#include "dialogs/programicon.h"
#include "guids/form1.h"

int main(int argc, char* argv[])
{
    const sw::ProgramUsage usage{
        QStringLiteral("idmint"),
        QStringLiteral("Lists freshly generated GUIDs in batches of eight, "
                       "in the registry's text form."),
        QString()};
    // Help and version are answered before the display check, so they need no window system; a
    // returned status ends the program at once.
    if (const auto status = sw::answerHelpOrVersion(argc, argv, usage))
        return *status;
    if (sw::refuseWithoutDisplay(usage.name))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("idmint"));
    sw::setProgramIcon(usage.name);
    // Constructing the form already appends the first batch.
    guids::TForm1 form;
    form.show();
    return app.exec();
}
