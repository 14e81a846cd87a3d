// SPDX-License-Identifier: MIT
#include <QApplication>

#include "form1.h"
#include "windowless.h"

int main(int argc, char* argv[])
{
    if (sw::refuseWithoutDisplay(QStringLiteral("idmint")))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("idmint"));
    guids::TForm1 form;
    form.show();
    return app.exec();
}
