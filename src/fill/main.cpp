// SPDX-License-Identifier: MIT
#include <QApplication>

#include "p_r2.h"
#include "windowless.h"
#include "windowlesshost.h"

int main(int argc, char* argv[])
{
    // From a script or a scheduler: no window system at all, messages on standard error.
    if (sw::isWindowless()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("SHEETFILL"));
        return fill::runWindowless(QCoreApplication::arguments().mid(1));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SHEETFILL"));
    QApplication::setQuitOnLastWindowClosed(false);
    fill::TForm1 form(QApplication::arguments().mid(1));
    QObject::connect(&form, &fill::TForm1::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
