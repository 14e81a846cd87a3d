// SPDX-License-Identifier: MIT
// bench_setup_entries [FOLDER]: extracts packages of 1,000, 10,000 and 100,000 small entries
// (16 bytes each) into an empty folder, then again over the files of the first run written in
// other letter case, so that every entry is found through the case-insensitive lookup. It prints
// the time per entry: a flat column means the cost grows with the number of entries, not with
// its square. Runs: 5, 2 and 1 of the three sizes; the fastest run counts. A few minutes at most.
#include <sys/resource.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "setup/package.h"
#include "zip/ziparchive.h"

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto sec = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(usage.ru_utime) + sec(usage.ru_stime);
}

bool writeArchive(const QString& path, int entries, bool upperCase)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    sw::zip::ZipWriter zip(&file);
    sw::zip::ZipEntryOptions stored;
    stored.level = 0;
    if (!zip.open())
        return false;
    for (int i = 0; i < entries; ++i) {
        QByteArray name = "entry" + QByteArray::number(i).rightJustified(6, '0') + ".dat";
        if (upperCase)
            name = name.toUpper();
        const QByteArray data = QByteArray::number(i).rightJustified(16, '.');
        if (!zip.addEntry(name, data.constData(), data.size(), stored))
            return false;
    }
    return zip.finish();
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

bool extract(const QString& archive, const QString& folder, Timing* timing)
{
    setup::Package package(archive, folder);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuSeconds();
    if (!package.open() || !package.extractAll()) {
        std::fprintf(stderr, "%s\n", qPrintable(package.errorString()));
        return false;
    }
    timing->wall = double(clock.nsecsElapsed()) / 1e9;
    timing->cpu = cpuSeconds() - cpuStart;
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_setup_entries-XXXXXX"));
    if (!dir.isValid())
        return 1;
    std::printf("%-8s %-6s %9s %9s %12s %12s\n", "entries", "into", "wall s", "cpu s",
                "wall us/ent", "cpu us/ent");
    const std::pair<int, int> sizes[] = {{1000, 5}, {10000, 2}, {100000, 1}};
    for (const auto& [entries, runs] : sizes) {
        const QString lower = dir.filePath(QStringLiteral("lower.zip"));
        const QString upper = dir.filePath(QStringLiteral("upper.zip"));
        if (!writeArchive(lower, entries, false) || !writeArchive(upper, entries, true))
            return 1;
        Timing bestFresh, bestOver;
        for (int run = 0; run < runs; ++run) {
            const QString folder = dir.filePath(QStringLiteral("target"));
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            Timing fresh, over;
            if (!extract(lower, folder, &fresh) || !extract(upper, folder, &over))
                return 1;
            if (run == 0 || fresh.cpu < bestFresh.cpu)
                bestFresh = fresh;
            if (run == 0 || over.cpu < bestOver.cpu)
                bestOver = over;
            QDir(folder).removeRecursively();
        }
        for (const auto& [label, t] : {std::pair{"empty", bestFresh}, std::pair{"full", bestOver}})
            std::printf("%-8d %-6s %9.3f %9.3f %12.1f %12.1f\n", entries, label, t.wall, t.cpu,
                        t.wall * 1e6 / entries, t.cpu * 1e6 / entries);
        std::fflush(stdout);
        QFile::remove(lower);
        QFile::remove(upper);
    }
    return 0;
}
