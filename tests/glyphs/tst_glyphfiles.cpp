// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <thread>

#include "bmpfixture.h"
#include "glyphs/bitmapfile.h"
#include "glyphs/glyphbrowser.h"
#include "glyphs/glyphlist.h"

using namespace glyphs;

namespace {

// Takes the bytes by value and overwrites four of them, little-endian, at offset. Each damaged row
// therefore starts from its own copy and the shared good file stays intact. The offset is not
// checked against the size.
QByteArray withDword(QByteArray bytes, int offset, quint32 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

// Works like withDword, for a two-byte field.
QByteArray withWord(QByteArray bytes, int offset, quint16 value)
{
    qToLittleEndian(value, bytes.data() + offset);
    return bytes;
}

}  // namespace

class TestGlyphFiles : public QObject {
    Q_OBJECT
private slots:
    void orderIgnoresCase_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("case does not count")
            << QStringList{"b.bmp", "A.bmp", "c.BMP"} << QStringList{"A.bmp", "b.bmp", "c.BMP"};
        // Names that differ only in case collapse to the first one given. The survivor sorts by
        // its folded name, so "close.bmp" comes before "Open.bmp".
        QTest::newRow("equal names once, the first kept")
            << QStringList{"Open.bmp", "open.bmp", "OPEN.BMP", "close.bmp"}
            << QStringList{"close.bmp", "Open.bmp"};
        // The expected order compares characters, not numbers, so "10" precedes "9". The accent
        // does not decide "été" against "eu": folded, e-t-e sorts before e-u.
        QTest::newRow("numbers and accents by the locale")
            << QStringList{"zz.bmp", "\u00e9t\u00e9.bmp", "eu.bmp", "10.bmp", "9.bmp"}
            << QStringList{"10.bmp", "9.bmp", "\u00e9t\u00e9.bmp", "eu.bmp", "zz.bmp"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void orderIgnoresCase()
    {
        QFETCH(QStringList, names);
        // A fixed locale keeps these expectations the same on every machine.
        GlyphList list(QLocale(QLocale::English, QLocale::UnitedStates));
        list.assign(names);
        QTEST(list.names(), "listed");
    }

    // Through the real directory read and the machine's own locale (CTest runs this under
    // LC_ALL=C, C.UTF-8 and en_US.UTF-8 and names the locale Qt must see in SW_EXPECTED_LOCALE):
    // case never counts in the order, and case twins are listed once.
    void orderUnderTheMachineLocale()
    {
        const QString expectedLocale = qEnvironmentVariable("SW_EXPECTED_LOCALE");
        // Without the variable the locale is not checked; only the order rules below are.
        if (!expectedLocale.isEmpty())
            QCOMPARE(QLocale().name(), expectedLocale);
        QTemporaryDir dir;
        // Eight files, of which open.bmp, Open.bmp and OPEN.BMP are one name when case is ignored,
        // so six remain.
        for (const char* name : {"b.bmp", "Zeta.bmp", "A.bmp", "open.bmp", "c.BMP", "Open.bmp",
                                 "alpha.bmp", "OPEN.BMP"})
            QVERIFY(fixture::writeFile(dir.filePath(QString::fromLatin1(name)), "x"));
        GlyphBrowser browser;
        browser.readDirectory(dir.path());
        QStringList folded;
        // Lower-casing checks the order and the single listing without fixing which spelling of
        // open.bmp is kept. Only the first and last entries, which have no twins, are compared as
        // written.
        for (const QString& name : browser.GlyphFiles.names())
            folded << name.toLower();
        QCOMPARE(folded,
                 (QStringList{"a.bmp", "alpha.bmp", "b.bmp", "c.bmp", "open.bmp", "zeta.bmp"}));
        QCOMPARE(browser.GlyphFiles.at(0), QStringLiteral("A.bmp"));
        QCOMPARE(browser.GlyphFiles.at(5), QStringLiteral("Zeta.bmp"));
    }

    // "*.bmp" in any case, every kind of entry; nothing else.
    void directoryEntriesMatchingBmp()
    {
        QTemporaryDir dir;
        const QStringList entries = {"a.bmp",  "B.BMP", "c.Bmp", ".hidden.bmp",
                                     "x.bmpx", "bmp",   "y.png", "z.bmp.txt"};
        for (const QString& name : entries)
            QVERIFY(fixture::writeFile(dir.filePath(name), "x"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.bmp")));
        // A link whose target is missing is still an entry named .bmp, and it is expected in the
        // list.
        QVERIFY(QFile::link(dir.filePath("missing"), dir.filePath("dangling.bmp")));
        QStringList names = bitmapNames(dir.path());
        // The test does not rely on the order bitmapNames gives. QStringList::sort compares
        // case-sensitively, so ".hidden.bmp" ('.') and then "B.BMP" (upper case) come before
        // "a.bmp".
        names.sort();
        QCOMPARE(names, (QStringList{".hidden.bmp", "B.BMP", "a.bmp", "c.Bmp", "dangling.bmp",
                                     "folder.bmp"}));
        // A missing directory yields an empty list, not a failure.
        QCOMPARE(bitmapNames(dir.filePath("no such directory")), QStringList());
    }

    void readsBitmaps_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRgb>("topLeft");
        QTest::addColumn<QRgb>("bottomRight");
        // Pixel (0,0) gets index 12, blue, which is 0xff0000ff once opaque. Elsewhere an odd x + y
        // gives 9 and an even one gives 15, white. The bottom-right of 32 x 16 is (31,15), sum 46,
        // so white; the bottom-right of 5 x 3 is (4,2), sum 6, also white.
        const auto corners = [](int x, int y) {
            return x == 0 && y == 0 ? 12 : (x + y) % 2 ? 9 : 15;
        };
        QTest::newRow("16 colours, 32 x 16 strip")
            << fixture::bitmap4(32, 16, corners) << QSize(32, 16) << QRgb(0xff0000ff)
            << QRgb(0xffffffff);
        // At width 5 the last pixel fills only the high nibble of the third byte, and a fourth
        // byte pads the row.
        QTest::newRow("16 colours, odd width") << fixture::bitmap4(5, 3, corners) << QSize(5, 3)
                                               << QRgb(0xff0000ff) << QRgb(0xffffffff);
    }
    void readsBitmaps()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("glyph.bmp"));
        QVERIFY(fixture::writeFile(path, bytes));
        const BitmapFile bitmap = readBitmap(path);
        QVERIFY2(bitmap.ok(), qPrintable(bitmap.error));
        QTEST(bitmap.image.size(), "size");
        QTEST(bitmap.image.pixel(0, 0), "topLeft");
        QTEST(bitmap.image.pixel(bitmap.image.width() - 1, bitmap.image.height() - 1),
              "bottomRight");
    }

    // Damaged files are errors that name the file, never a crash or a partial picture.
    void damagedBitmaps_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A 16 x 16 image at four bits has 8 bytes a row, so 128 bytes of pixels after 118 bytes
        // of headers, 246 bytes in all.
        const QByteArray good = fixture::plainBitmap4(16, 16, 9);
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("file header only") << good.left(14);
        QTest::newRow("cut in the info header") << good.left(30);
        // This cuts 20 bytes into the palette, which is five of its sixteen entries.
        QTest::newRow("cut in the palette") << good.left(14 + 40 + 20);
        // Drops the last 40 bytes, which is five rows of pixels.
        QTest::newRow("cut in the pixels") << good.left(good.size() - 40);
        QTest::newRow("not a bitmap") << QByteArray("GIF89a\x01\x00\x01\x00", 10);
        QTest::newRow("wrong signature") << QByteArray("XY").append(good.mid(2));
        // These field offsets follow bitmap4's write order: 10 is the pixel offset, 14 the info
        // header size, 18 the width, 22 the height, 28 the bits per pixel, 30 the compression and
        // 46 the palette count.
        QTest::newRow("huge width") << withDword(good, 18, 0x7fffffff);
        QTest::newRow("huge height") << withDword(good, 22, 0x7fffffff);
        // Each dimension alone is modest, but rows of 30000 bytes times 60000 rows come to 1.8e9
        // bytes.
        QTest::newRow("width and height 60000") << withDword(withDword(good, 18, 60000), 22, 60000);
        // Stores -16 as its unsigned 32-bit pattern.
        QTest::newRow("negative width") << withDword(good, 18, quint32(-16));
        QTest::newRow("zero width") << withDword(good, 18, 0);
        QTest::newRow("7 bits per pixel") << withWord(good, 28, 7);
        QTest::newRow("unknown compression") << withDword(good, 30, 77);
        QTest::newRow("pixels offset past the end") << withDword(good, 10, 0x7ffffff0);
        QTest::newRow("info header size huge") << withDword(good, 14, 0x7ffffff0);
        QTest::newRow("palette count huge") << withDword(good, 46, 0x7ffffff0);
        QImage png(4, 4, QImage::Format_RGB32);
        png.fill(Qt::red);
        QByteArray pngBytes;
        {
            // The buffer closes at the end of this block, before pngBytes is used.
            QBuffer buffer(&pngBytes);
            buffer.open(QIODevice::WriteOnly);
            png.save(&buffer, "PNG");
        }
        QTest::newRow("a PNG named .bmp") << pngBytes;
    }
    void damagedBitmaps()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.bmp"));
        QVERIFY(fixture::writeFile(path, bytes));
        const BitmapFile bitmap = readBitmap(path);
        QVERIFY(!bitmap.ok());
        // A failed read carries no image at all, and its message begins with the quoted path.
        QVERIFY(bitmap.image.isNull());
        QVERIFY2(
            bitmap.error.startsWith(QStringLiteral("Cannot read the bitmap \"%1\": ").arg(path)),
            qPrintable(bitmap.error));
    }

    void entriesThatAreNoFiles()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.bmp")));
        BitmapFile bitmap = readBitmap(dir.filePath(QStringLiteral("folder.bmp")));
        QVERIFY(bitmap.error.endsWith(QStringLiteral("it is a directory.")));
        bitmap = readBitmap(dir.filePath(QStringLiteral("vanished.bmp")));
        QVERIFY(bitmap.error.endsWith(QStringLiteral("the file does not exist.")));
        // /dev/null is a character device; the error expected for it is the same as for a pipe.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("null.bmp"))));
        bitmap = readBitmap(dir.filePath(QStringLiteral("null.bmp")));
        QVERIFY2(bitmap.error.endsWith(QStringLiteral("it is not a regular file.")),
                 qPrintable(bitmap.error));
    }

    // A named pipe is refused at once instead of waiting for a writer.
    void namedPipeIsNotWaitedFor()
    {
        QTemporaryDir dir;
        const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe.bmp")));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        std::atomic<bool> done{false};
        BitmapFile bitmap;
        // The read runs on its own thread, so an open() that blocks would hold that thread and not
        // the test's event loop.
        std::thread reader([&] {
            bitmap = readBitmap(QFile::decodeName(pipe));
            done = true;
        });
        // Gives the read up to 5 seconds; returned records whether it came back without help.
        const bool returned = QTest::qWaitFor([&] { return done.load(); }, 5000);
        // A writer releases a reader stuck in open() (each time it opens the pipe again), so
        // that the test ends either way.
        while (!done) {
            // With O_NONBLOCK this open fails at once when no reader holds the pipe, so the loop
            // itself never blocks. When a reader is waiting in open(), this open succeeds and
            // releases it.
            const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            QTest::qWait(10);
        }
        // The thread is joined before any check, because it writes bitmap and done by reference. A
        // failing QVERIFY returns from this function, and leaving it with a joinable std::thread
        // would end the program.
        reader.join();
        QVERIFY2(returned, "the read waited for a writer");
        QVERIFY2(bitmap.error.endsWith(QStringLiteral("it is not a regular file.")),
                 qPrintable(bitmap.error));
    }
};

QTEST_MAIN(TestGlyphFiles)
#include "tst_glyphfiles.moc"
