// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "core/ext2.h"
#include "core/windowless.h"

// Qt Test slots for the message catalogue, the blank trimming and the windowless output, each
// checked only through the sw functions; every data-driven slot takes its rows from the matching
// _data slot.
class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void catalogueKeepsBlanks_data();
    void catalogueKeepsBlanks();
    void catalogueFitsItsSlots();
    void trimSpaces_data();
    void trimSpaces();
    void windowlessSwitch_data();
    void windowlessSwitch();
    void windowlessMessageGoesToStandardError();
};

// Each row pairs an index constant with the exact text expected, blanks included, so a trimmed or
// padded entry fails; the rows -1 and 25 check that indices outside 0 to 24 give an empty string.
void TestMessages::catalogueKeepsBlanks_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << int(sw::kMsgFileNotFound) << " File was not found ";
    QTest::newRow("3") << int(sw::kMsgSaveQuestion) << " Do you want to save the report? ";
    QTest::newRow("4 two trailing blanks") << int(sw::kMsgAttention) << " ATTENTION  ";
    QTest::newRow("5") << int(sw::kMsgError) << " ERROR ";
    QTest::newRow("7 no trailing blank")
        << int(sw::kMsgDatabaseNotDefined) << " Database does not defined";
    QTest::newRow("10") << int(sw::kMsgCriticalCall001) << " A Critical error of call (001) ";
    QTest::newRow("11") << int(sw::kMsgExcelFileNotFound) << " MS Excel File was not found";
    QTest::newRow("22") << int(sw::kMsgExcelCannotStart) << " Excel cannot be lunched";
    QTest::newRow("23") << int(sw::kMsgScanFormAgain) << " Scan form again!";
    QTest::newRow("24 last") << int(sw::kMsgCloseExcel) << " Close MS Excel";
    QTest::newRow("below range") << -1 << "";
    QTest::newRow("above range") << 25 << "";
}

void TestMessages::catalogueKeepsBlanks()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(sw::catalogue(index), text);
}

void TestMessages::catalogueFitsItsSlots()
{
    // Every entry fits the 50 characters of its slot and starts with its blank.
    for (int i = 0; i < 25; ++i) {
        const QString text = sw::catalogue(i);
        // The index is the failure message, so a failing entry is named by its number.
        QVERIFY2(!text.isEmpty() && text.size() <= 50, qPrintable(QString::number(i)));
        QVERIFY(text.startsWith(QLatin1Char(' ')));
    }
}

// The rows show that only ordinary spaces are removed from the two ends: a tab or a no-break space
// at either end stays, unlike QString::trimmed, which would drop the tab; empty and all-blank
// input both give an empty string.
void TestMessages::trimSpaces_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both sides") << "  ab c  "
                                << "ab c";
    QTest::newRow("leading tab stays") << "\t ab "
                                       << "\t ab";
    QTest::newRow("trailing tab stays") << " ab\t"
                                        << "ab\t";
    QTest::newRow("no-break space stays")
        << QString(QChar(0xA0)) + " a" << QString(QChar(0xA0)) + " a";
    QTest::newRow("all spaces") << "    "
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("catalogue title") << " ATTENTION  "
                                     << "ATTENTION";
}

void TestMessages::trimSpaces()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(sw::TrimSpaces(input), expected);
}

// Each row sets or clears four environment variables, an empty QByteArray meaning unset;
// windowless is expected when the batch variable is "1" or when no display, Wayland display or
// platform is given at all, while "0", a Wayland display or the offscreen platform each give
// false.
void TestMessages::windowlessSwitch_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<bool>("windowless");

    QTest::newRow("batch with a display")
        << QByteArray("1") << QByteArray(":0") << QByteArray() << QByteArray() << true;
    QTest::newRow("batch 0 with a display")
        << QByteArray("0") << QByteArray(":0") << QByteArray() << QByteArray() << false;
    QTest::newRow("no display at all")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << true;
    QTest::newRow("wayland") << QByteArray() << QByteArray() << QByteArray("wayland-0")
                             << QByteArray() << false;
    QTest::newRow("offscreen platform")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("offscreen") << false;
}

void TestMessages::windowlessSwitch()
{
    QFETCH(QByteArray, batch);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, platform);
    QFETCH(bool, windowless);

    const QByteArray names[] = {"SHEETWISE_BATCH", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const QByteArray values[] = {batch, display, wayland, platform};
    // The old values are read before any change so they can be put back; a variable that was set
    // but empty comes back unset, since isEmpty cannot tell the two apart.
    QByteArray saved[4];
    for (int i = 0; i < 4; ++i) {
        saved[i] = qgetenv(names[i].constData());
        if (values[i].isEmpty())
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), values[i]);
    }
    const bool result = sw::isWindowless();
    // The environment is restored before QCOMPARE, because a failing QCOMPARE returns from the
    // slot at once and would leave the variables changed for the slots that follow.
    for (int i = 0; i < 4; ++i) {
        if (saved[i].isEmpty())
            qunsetenv(names[i].constData());
        else
            qputenv(names[i].constData(), saved[i]);
    }
    QCOMPARE(result, windowless);
}

void TestMessages::windowlessMessageGoesToStandardError()
{
    // Catch file descriptor 2 itself: what a user running the program without windows sees.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("stderr.txt")));
    // Flushing first sends anything still buffered for stderr to the real descriptor 2 rather than
    // into the capture file.
    std::fflush(stderr);
    // dup keeps a copy of the original descriptor 2 so dup2 can point 2 back at it after the
    // capture.
    const int saved = ::dup(2);
    std::FILE* capture = std::fopen(path.constData(), "w");
    QVERIFY(capture);
    ::dup2(::fileno(capture), 2);
    sw::printWindowlessMessage(sw::catalogue(sw::kMsgAttention),
                               sw::catalogue(sw::kMsgCriticalCall001));
    sw::printWindowlessMessage(QStringLiteral("Título"), QString());
    // This flush moves the printed text into the capture file before descriptor 2 is pointed back
    // at the saved copy.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);

    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected bytes show the format title, colon, blank, text, newline, with the catalogue's
    // own blanks kept; an empty text still leaves the blank after the colon, and a non-ASCII title
    // is written in the local 8-bit encoding.
    QCOMPARE(file.readAll(), QByteArray(" ATTENTION  :  A Critical error of call (001) \n") +
                                 QStringLiteral("Título: \n").toLocal8Bit());

    QStringList lines;
    // Once a sink is set, lines go to it instead of descriptor 2; the lambda holds lines by
    // reference.
    sw::setWindowlessSink([&lines](const QString& line) { lines << line; });
    sw::printWindowlessMessage(QStringLiteral(" ERROR "), QStringLiteral(" Scan form again!"));
    // A reason on a second line stays on the message's one line of the log.
    sw::printWindowlessMessage(QStringLiteral(" Database does not defined"),
                               QStringLiteral("People\nno such column: NMAE\r\n"));
    // Clearing the sink with an empty function keeps later messages from reaching the lambda once
    // lines goes out of scope.
    sw::setWindowlessSink({});
    // The second expected line shows the reason's inner line break turned into " / " and its
    // trailing CR LF dropped.
    QCOMPARE(lines, (QStringList{QStringLiteral(" ERROR :  Scan form again!"),
                                 QStringLiteral(" Database does not defined: People / no such "
                                                "column: NMAE")}));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
