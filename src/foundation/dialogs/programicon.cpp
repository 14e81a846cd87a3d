// SPDX-License-Identifier: MIT
#include "dialogs/programicon.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace sw {

QIcon programIcon(const QString& program)
{
    QString picture = QStringLiteral("sheetwise-sheetdesk");
    if (program == QLatin1String("blankmaker") || program == QLatin1String("idmint") ||
        program == QLatin1String("iconscope"))
        picture = QStringLiteral("sheetwise-") + program;
    else if (program != QLatin1String("sheetdesk") && program != QLatin1String("SHEETFILL") &&
             program != QLatin1String("packsetup"))
        return QIcon();

    // Drawn at the sizes title bars, task lists and window switchers ask for, so that no icon
    // engine plugin is needed to read the pictures.
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(picture));
    if (!renderer.isValid())
        return QIcon();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void setProgramIcon(const QString& program)
{
    QApplication::setWindowIcon(programIcon(program));
}

}  // namespace sw
