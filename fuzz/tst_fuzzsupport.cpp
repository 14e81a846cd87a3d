// SPDX-License-Identifier: MIT
// The harness's files: an input lives in no folder, and a run killed in the middle leaves
// nothing behind in /dev/shm or the temporary folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <csignal>

#include "fuzzsupport.h"

namespace {

const uint8_t kInput[] = {'B', 'M', 0, 1, 2, 3, 0xff};

QStringList harnessEntries()
{
    QStringList entries;
    for (const QString& parent : {fuzz::scratchParent(), QDir::tempPath()})
        for (const QString& name :
             QDir(parent).entryList({QStringLiteral("sw-fuzz-*")}, QDir::AllEntries | QDir::System))
            entries << parent + QLatin1Char('/') + name;
    entries.removeDuplicates();
    return entries;
}

}  // namespace

class TestFuzzSupport : public QObject {
    Q_OBJECT

private slots:
    // The first scratch folder of a run removes what killed runs left; that happens here, before
    // the tests count the entries.
    void initTestCase() { const fuzz::ScratchFolder first; }

    void inputIsAnAnonymousFile()
    {
        const QStringList before = harnessEntries();
        const QString path = fuzz::inputFile("GLYPH.BMP", kInput, sizeof kInput);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(file.size(), qint64(sizeof kInput));
        const uchar* mapped = file.map(0, file.size());  // the dBASE reader maps its file
        QVERIFY(mapped);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(mapped), int(sizeof kInput)),
                 QByteArray(reinterpret_cast<const char*>(kInput), int(sizeof kInput)));
        file.close();
        // The next input replaces it, shorter ones included.
        QCOMPARE(fuzz::inputFile("GLYPH.BMP", kInput, 2), path);
        QCOMPARE(QFileInfo(path).size(), qint64(2));
        QCOMPARE(harnessEntries(), before);
    }

    void scratchFolderGoesWithItsInput()
    {
        const QStringList before = harnessEntries();
        QString written;
        {
            const fuzz::ScratchFolder folder;
            written = folder.writeFile("report.pr", kInput, sizeof kInput);
            QCOMPARE(QFileInfo(written).size(), qint64(sizeof kInput));
        }
        QVERIFY(!QFileInfo::exists(QFileInfo(written).path()));
        QCOMPARE(harnessEntries(), before);
    }

    // This program again, killed (SIGKILL) right after it put an input into a file: nothing of
    // it stays. A scratch folder a killed run leaves is removed by the next run's first one.
    void killedRunLeavesNothing()
    {
        const QStringList before = harnessEntries();
        const auto runChild = [](const char* step) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("SW_FUZZ_CHILD_STEP"), QString::fromLatin1(step));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {"childStep"});
            if (!child.waitForFinished(60000))
                return QStringLiteral("did not end");
            return child.exitStatus() == QProcess::CrashExit ? QStringLiteral("killed")
                                                             : QStringLiteral("ended");
        };
        QCOMPARE(runChild("input"), QStringLiteral("killed"));
        QCOMPARE(harnessEntries(), before);
        QCOMPARE(runChild("scratch"), QStringLiteral("killed"));
        QCOMPARE(harnessEntries().size(), before.size() + 1);
        QCOMPARE(runChild("next run"), QStringLiteral("ended"));
        QCOMPARE(harnessEntries(), before);
    }

    // The child's part of killedRunLeavesNothing.
    void childStep()
    {
        const QByteArray step = qgetenv("SW_FUZZ_CHILD_STEP");
        if (step.isEmpty())
            QSKIP("run by killedRunLeavesNothing only");
        if (step == "input") {
            fuzz::inputFile("INSTALLER", kInput, sizeof kInput);
            ::raise(SIGKILL);
        }
        const fuzz::ScratchFolder folder;
        folder.writeFile("report.pr", kInput, sizeof kInput);
        if (step == "scratch")
            ::raise(SIGKILL);
    }
};

QTEST_GUILESS_MAIN(TestFuzzSupport)
#include "tst_fuzzsupport.moc"
