// SPDX-License-Identifier: MIT
#include <QApplication>

#include "blank/insert.h"
#include "core/programoptions.h"
#include "desktop/displaycheck.h"
#include "dialogs/programicon.h"

int main(int argc, char* argv[])
{
    const sw::ProgramUsage usage{
        QStringLiteral("blankmaker"),
        QStringLiteral("Puts the field markers of a report definition into its template "
                       "workbook and records the marked area in the definition."),
        QStringLiteral("DEFINITION.pr")};
    // A status means help or version was already answered, so the program ends with it before any
    // display is needed.
    if (const auto status = sw::answerHelpOrVersion(argc, argv, usage))
        return *status;
    // The template is laid out by a person: without a display there is nothing to do.
    if (sw::refuseWithoutDisplay(usage.name))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("blankmaker"));
    sw::setProgramIcon(usage.name);
    // The loop ends only through finished(), which the form emits after FormClose has told the
    // builder shell and quit the spreadsheet program, not merely when its window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    blank::TInsertForm form(sw::programArguments());
    // Queued, the quit runs only after the code that emitted finished() has returned to the event
    // loop.
    QObject::connect(&form, &blank::TInsertForm::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
