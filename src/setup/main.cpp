// SPDX-License-Identifier: MIT
#include <QApplication>
#include <memory>

#include "packsetupu.h"
#include "payload.h"
#include "prompt.h"
#include "windowless.h"

int main(int argc, char* argv[])
{
    // Building installers from scripts needs no window system; messages go to standard error.
    const bool windowless = sw::isWindowless();
    std::unique_ptr<QCoreApplication> app;
    if (windowless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("packsetup"));

    try {
        if (!setup::PrepareRun(QCoreApplication::arguments().mid(1),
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
