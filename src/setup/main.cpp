// SPDX-License-Identifier: MIT
#include <QApplication>
#include <memory>

#include "packsetupu.h"
#include "payload.h"
#include "programicon.h"
#include "programoptions.h"
#include "prompt.h"
#include "windowless.h"

int main(int argc, char* argv[])
{
    const sw::ProgramUsage usage{
        QStringLiteral("packsetup"),
        QStringLiteral("With an archive and an output path, builds an installer: a copy of this "
                       "program with the package archive appended.\nAn installer so built, run "
                       "with any other number of arguments, shows the installation wizard."),
        QStringLiteral("ARCHIVE.zip OUTPUT")};
    if (const auto status = sw::answerHelpOrVersion(argc, argv, usage))
        return *status;

    // Building installers from scripts needs no window system; messages go to standard error.
    // A display that cannot be opened is said once: build mode goes on, the wizard refuses.
    const bool windowless = sw::runsWindowless(usage.name);
    std::unique_ptr<QCoreApplication> app;
    if (windowless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("packsetup"));
    if (!windowless)
        sw::setProgramIcon(usage.name);

    try {
        if (!setup::PrepareRun(sw::programArguments(),
                               QCoreApplication::applicationFilePath(), windowless))
            return 0;
    } catch (const setup::Fatal& fatal) {
        return fatal.exitCode;
    }

    QApplication::setQuitOnLastWindowClosed(false);
    setup::TForm1 form;
    QObject::connect(&form, &setup::TForm1::finished, app.get(), &QCoreApplication::exit,
                     Qt::QueuedConnection);
    form.show();
    return app->exec();
}
