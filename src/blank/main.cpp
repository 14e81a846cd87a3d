// SPDX-License-Identifier: MIT
#include <QApplication>
#include <cstdio>

#include "insert.h"
#include "windowless.h"

int main(int argc, char* argv[])
{
    // The template is laid out by a person: without a display there is nothing to do.
    if (sw::isWindowless()) {
        std::fputs("blankmaker: needs a display to show its windows; none is available\n", stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("blankmaker"));
    QApplication::setQuitOnLastWindowClosed(false);
    blank::TInsertForm form(QApplication::arguments().mid(1));
    QObject::connect(&form, &blank::TInsertForm::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
