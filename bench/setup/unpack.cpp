// SPDX-License-Identifier: MIT
// The installer's unpacking without the wizard: `payload INSTALLER` copies the payload into the
// work folder as install mode does; `extract FOLDER` extracts the work folder's package there as
// the installation step does.
#include <QCoreApplication>
#include <cstdio>

#include "setup/package.h"
#include "setup/payload.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    setup::WindowlessChannel channel;
    if (args[1] == QLatin1String("payload")) {
        const setup::Result<qint32> length = setup::ReadTrailer(args[2]);
        if (!length.ok()) {
            channel.tell(length.fatal());
            return length.fatal().exitCode;
        }
        const setup::Result<QString> copied = setup::UnpackPayload(args[2], *length);
        if (!copied.ok()) {
            channel.tell(copied.fatal());
            return copied.fatal().exitCode;
        }
        return 0;
    }
    const setup::Result<setup::UnzipResult> result = setup::UnzipPackage(args[2], channel);
    if (!result.ok()) {
        channel.tell(result.fatal());
        return result.fatal().exitCode;
    }
    if (!result->extracted)
        std::fprintf(stderr, "%s\n", qPrintable(result->error));
    return result->extracted ? 0 : 1;
}
