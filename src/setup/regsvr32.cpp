// SPDX-License-Identifier: MIT
// REGSVR32.EXE, the suite's stand-in for the Windows registration program that the installer
// starts with a library's path: it checks that the file is a library and records the
// registration in registrations.log of the Windows folder, for a person to read.
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "core/paths.h"
#include "setup/registration.h"

namespace {

void say(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// $WINDIR when set; else the folder that holds this program's system32 folder.
QString windowsFolder()
{
    const QString windir = qEnvironmentVariable("WINDIR");
    if (!windir.isEmpty())
        return sw::WithoutBackslash(windir);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1 || arguments.first().isEmpty()) {
        say(stderr, QStringLiteral("Usage: REGSVR32.EXE LIBRARY\nRecords the registration of "
                                   "LIBRARY in registrations.log of the Windows folder ($WINDIR, "
                                   "else the folder above this program's)."));
        return 2;
    }
    const setup::Registration done = setup::registerLibrary(arguments.first(), windowsFolder());
    if (!done.registered) {
        say(stderr, QStringLiteral("REGSVR32: ") + done.error);
        return 1;
    }
    say(stdout,
        QStringLiteral("REGSVR32: %1 registered (%2).").arg(arguments.first(), done.logPath));
    return 0;
}
