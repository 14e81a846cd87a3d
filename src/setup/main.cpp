// SPDX-License-Identifier: MIT
#include <QApplication>
#include <memory>

#include "core/programoptions.h"
#include "desktop/displaycheck.h"
#include "dialogs/programicon.h"
#include "setup/packsetupu.h"
#include "setup/payload.h"
#include "setup/prompt.h"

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

    // The start's questions and messages: boxes, or standard error without windows.
    std::unique_ptr<setup::UserChannel> channel;
    if (windowless)
        channel = std::make_unique<setup::WindowlessChannel>();
    else
        channel = std::make_unique<setup::MessageBoxes>();
    const setup::RunStart start = setup::PrepareRun(
        sw::programArguments(), QCoreApplication::applicationFilePath(), *channel, windowless);
    channel->tell(start.messages);
    if (!start.showWizard)
        return start.exitCode;

    QApplication::setQuitOnLastWindowClosed(false);
    setup::TForm1 form;
    QObject::connect(&form, &setup::TForm1::finished, app.get(), &QCoreApplication::exit,
                     Qt::QueuedConnection);
    form.show();
    return app->exec();
}
