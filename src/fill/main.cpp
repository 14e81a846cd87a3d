// SPDX-License-Identifier: MIT
#include <QApplication>

#include "core/programoptions.h"
#include "desktop/displaycheck.h"
#include "dialogs/programicon.h"
#include "fill/p_r2.h"
#include "fill/windowlesshost.h"

int main(int argc, char* argv[])
{
    const sw::ProgramUsage usage{
        QStringLiteral("SHEETFILL"),
        QStringLiteral("Generates the report of a report definition: runs its query, fills copies "
                       "of the template's sheet \"REPORT\" and saves the workbook.\nWithout a "
                       "display, or with SHEETWISE_BATCH=1, it shows no window: messages go to "
                       "standard error, and the exit status is 0 when the report was saved."),
        QStringLiteral("DEFINITION.pr")};
    if (const auto status = sw::answerHelpOrVersion(argc, argv, usage))
        return *status;

    // From a script or a scheduler: no window system at all, messages on standard error. A
    // display that is set but cannot be opened is said once and the run goes on the same way.
    if (sw::runsWindowless(usage.name)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("SHEETFILL"));
        return fill::runWindowless(sw::programArguments());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SHEETFILL"));
    sw::setProgramIcon(usage.name);
    QApplication::setQuitOnLastWindowClosed(false);
    fill::TForm1 form(sw::programArguments());
    QObject::connect(&form, &fill::TForm1::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
