// SPDX-License-Identifier: MIT
// Reading a report definition as the generator does, followed by ever more blank lines (editors
// and scripts leave them): time and peak memory of the whole reading process, and the cost per MB.
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "childrun.h"
#include "core/reportdefinition.h"

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        const sw::FillDefinition d = sw::readFillDefinition(QString::fromLocal8Bit(argv[2]));
        return d.name == QLatin1String("Sales") && d.col == 6 ? 0 : 2;
    }
    QTemporaryDir dir;
    std::printf("%12s %10s %10s %12s\n", "blank MB", "seconds", "peak MB", "ms per MB");
    for (const int tenthsMb : {1, 10, 100}) {
        const QString path = dir.filePath(QStringLiteral("report.pr"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("[REPORT]\nName=Sales\nPath=/data\nDB=sales.dbf\n[FormSize]\nROW=4\nCOL=6\n");
        const QByteArray blanks(100 * 1024, '\n');
        for (int i = 0; i < tenthsMb; ++i)  // 100 KB each
            file.write(blanks);
        file.write("[SQL]\nOnOff=0\n");
        file.close();
        const bench::ChildResult r =
            bench::runChild({argv[0], "--read", QFile::encodeName(path).toStdString()});
        const double mb = tenthsMb / 10.0;
        std::printf("%12.1f %10.3f %10.1f %12.2f%s\n", mb, r.seconds, r.peakMb,
                    r.seconds * 1000 / mb, r.status == 0 ? "" : "  (failed)");
    }
    return 0;
}
