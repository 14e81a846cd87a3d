// SPDX-License-Identifier: MIT
// The installer's unpacking without the wizard: `payload INSTALLER` copies the payload into the
// work folder as install mode does; `extract FOLDER` extracts the work folder's package there as
// the installation step does.
#include <QCoreApplication>
#include <cstdio>

#include "package.h"
#include "payload.h"
#include "prompt.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    try {
        if (args[1] == QLatin1String("payload")) {
            setup::UnpackPayload(args[2], setup::ReadTrailer(args[2]));
            return 0;
        }
        const setup::UnzipResult result = setup::UnzipPackage(args[2]);
        if (!result.ok)
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return result.ok ? 0 : 1;
    } catch (const setup::Fatal& fatal) {
        return fatal.exitCode;
    }
}
