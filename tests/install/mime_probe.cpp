// SPDX-License-Identifier: MIT
// Prints the MIME type a desktop gives each file named on the command line, one a line, as
// Qt's database of the shared MIME info (XDG_DATA_DIRS) sees it.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QMimeDatabase db;
    for (const QString& path : QCoreApplication::arguments().mid(1))
        std::printf("%s\n", qPrintable(db.mimeTypeForFile(path).name()));
    return 0;
}
