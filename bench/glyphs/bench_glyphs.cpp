// SPDX-License-Identifier: MIT
// Times the glyph browser's two costly steps:
//  - painting one full page of the designed window (325 glyphs, every file read from disk), for
//    bitmaps of three sizes;
//  - reading directories of 1,000, 10,000 and 100,000 small bitmaps (enumeration and the
//    locale-aware sort), with the time per file so that growth that is not linear shows.
// Usage: bench_glyphs [largest directory size, default 100000]
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bmpfixture.h"
#include "glyphs/glyphbrowser.h"

namespace {

// Each timing table keeps this many runs; the loops below run once more and drop the first.
constexpr int kRuns = 10;

// Process CPU time in milliseconds: steadier than wall time on a shared, loaded machine.
double cpuMs()
{
    // CLOCK_PROCESS_CPUTIME_ID counts CPU time across all threads of the process, so time spent
    // waiting on disk is left out.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    // The vector is taken by value, so sorting leaves the caller's samples alone. It must not be
    // empty; for an even count this picks the upper middle, e.g. values[5] of the ten kept runs.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Names in mixed case and scattered order, so that the sort has work to do.
QString fileName(int i)
{
    // Unsigned multiplication wraps modulo 2^32, so consecutive i give widely spread hex prefixes
    // and creation order is not sort order. Example: i = 0 gives h = 0 and "glyph_00000000_0.bmp",
    // unchanged because both low bits are clear; the trailing i keeps every name distinct.
    const quint32 h = quint32(i) * 2654435761u;
    QString name = QStringLiteral("glyph_%1_%2.bmp").arg(h, 8, 16, QLatin1Char('0')).arg(i);
    // Bit 0 of h capitalises the first letter and bit 1 the extension, so all four case
    // combinations occur.
    if (h & 1)
        name[0] = u'G';
    if (h & 2)
        name.replace(QStringLiteral(".bmp"), QStringLiteral(".BMP"));
    return name;
}

bool fill(const QString& dir, int count, const QByteArray& bytes)
{
    // Stops at the first file that cannot be written, leaving the files written so far in place.
    for (int i = 0; i < count; ++i) {
        if (!glyphs::fixture::writeFile(dir + u'/' + fileName(i), bytes))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Offscreen lets the benchmark run without a display; a platform the caller already set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A non-numeric argument gives 0, which skips the directory table, as does any value below
    // 1000.
    const int largest = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_glyphs: no temporary directory\n");
        return 1;
    }

    std::printf("Painting one page of the designed window (536 x 348, 325 glyphs), median of %d\n",
                kRuns);
    std::printf("%-12s %10s %10s %14s\n", "bitmap", "ms/page", "cpu ms", "cpu us/glyph");
    for (const QSize size : {QSize(16, 16), QSize(32, 16), QSize(160, 160)}) {
        const QString dir =
            root.filePath(QStringLiteral("page%1x%2").arg(size.width()).arg(size.height()));
        QDir().mkpath(dir);
        // All 325 files hold the same bitmap, whose pixels are (x ^ y) & 15, so they use 16
        // values.
        if (!fill(dir, 325, glyphs::fixture::bitmap4(size.width(), size.height(), [](int x, int y) {
                      return (x ^ y) & 15;
                  }))) {
            std::fprintf(stderr, "bench_glyphs: cannot write %s\n", qPrintable(dir));
            return 1;
        }
        // The directory is read once, outside the timing, so only paint is measured.
        glyphs::GlyphBrowser browser;
        browser.readDirectory(dir);
        QImage window(536, 348, QImage::Format_RGB32);
        std::vector<double> ms;
        std::vector<double> cpu;
        // With kRuns = 10 this makes eleven runs; run 0 is painted and checked, but neither of its
        // times is kept.
        for (int run = 0; run <= kRuns; ++run) {
            // Clearing before each run gives every paint the same starting image; the QPainter is
            // made after the fill and ends with the loop body.
            window.fill(Qt::lightGray);
            QPainter painter(&window);
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = cpuMs();
            const auto result = browser.paint(painter, 536, 44, 329);
            const double elapsed = double(timer.nsecsElapsed()) / 1e6;
            if (run > 0)
                cpu.push_back(cpuMs() - cpuStart);
            if (!result.errors.isEmpty()) {
                std::fprintf(stderr, "bench_glyphs: %s\n", qPrintable(result.errors.first()));
                return 1;
            }
            if (run > 0)  // the first run only warms the file cache
                ms.push_back(elapsed);
        }
        const double c = median(cpu);
        // CPU time per glyph in microseconds: e.g. a 6.5 ms median gives 6.5 * 1000 / 325 = 20.0.
        std::printf("%-12s %10.2f %10.2f %14.1f\n",
                    qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())),
                    median(ms), c, c * 1000.0 / 325.0);
    }

    std::printf("\nReading a directory (list and sort), median of %d\n", kRuns);
    std::printf("%10s %12s %12s %14s\n", "files", "ms", "cpu ms", "cpu us/file");
    const QByteArray small = glyphs::fixture::plainBitmap4(16, 16, 9);
    // Sizes grow tenfold from 1,000 up to largest, so the default gives 1,000, 10,000 and 100,000.
    for (int count = 1000; count <= largest; count *= 10) {
        const QString dir = root.filePath(QStringLiteral("dir%1").arg(count));
        QDir().mkpath(dir);
        if (!fill(dir, count, small)) {
            std::fprintf(stderr, "bench_glyphs: cannot write %s\n", qPrintable(dir));
            return 1;
        }
        std::vector<double> ms;
        std::vector<double> cpu;
        for (int run = 0; run <= kRuns; ++run) {
            // A new browser each run, so every run lists and sorts the whole directory from
            // nothing.
            glyphs::GlyphBrowser browser;
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = cpuMs();
            browser.readDirectory(dir);
            const double elapsed = double(timer.nsecsElapsed()) / 1e6;
            if (run > 0)
                cpu.push_back(cpuMs() - cpuStart);
            // Checks that every name, the upper-case ".BMP" ones included, was listed.
            if (browser.GlyphFiles.count() != count) {
                std::fprintf(stderr, "bench_glyphs: %d of %d files listed\n",
                             browser.GlyphFiles.count(), count);
                return 1;
            }
            if (run > 0)
                ms.push_back(elapsed);
        }
        const double c = median(cpu);
        // us/file stays flat when cost grows linearly; e.g. 50 ms for 10,000 files prints 5.00.
        std::printf("%10d %12.1f %12.1f %14.2f\n", count, median(ms), c, c * 1000.0 / count);
    }
    return 0;
}
