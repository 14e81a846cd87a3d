// SPDX-License-Identifier: MIT
#include <QApplication>

#include "p_r2.h"
#include "windowless.h"

int main(int argc, char* argv[])
{
    // Run from a script or a scheduler there is no display: work on an offscreen one.
    if (sw::isWindowless() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SHEETFILL"));
    QApplication::setQuitOnLastWindowClosed(false);

    fill::TForm1 form(QApplication::arguments().mid(1));
    QObject::connect(&form, &fill::TForm1::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    if (!sw::isWindowless())
        form.show();
    return app.exec();
}
