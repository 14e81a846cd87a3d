// SPDX-License-Identifier: MIT
// LibreOffice's lock file beside a document: a lock left by one of our own offices that died is
// removed; any other lock stays and is described.
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "workbook/officelock_p.h"

using namespace sw::xl::calc;

class TestOfficeLock : public QObject {
    Q_OBJECT
private slots:
    // Each row writes a lock file beside report.xls and, if asked, starts a process naming the
    // lock's profile. It then checks whether removeStaleOfficeLock deletes the file or keeps it
    // and returns it with the expected description.
    void staleLocksOfOurOfficesGoOthersStay_data();
    void staleLocksOfOurOfficesGoOthersStay();
};

void TestOfficeLock::staleLocksOfOurOfficesGoOthersStay_data()
{
    const QString host = QSysInfo::machineHostName();
    const QString uid = QString::number(::getuid());
    // The profile URL has the shape of our private office profiles: the uid twice and then a
    // process number. Both %1 placeholders take the uid, so this row's profile belongs to this
    // user.
    const QString dead =
        QStringLiteral("file:///run/user/%1/sheetwise-calc-%1-999999-dead").arg(uid);
    QTest::addColumn<QString>("content");  // of ".~lock.report.xls#"; %h is this host
    QTest::addColumn<bool>("live");        // a process runs with the lock's profile
    QTest::addColumn<QString>("left");     // describe() of the lock left; empty: removed
    // A lock from this host naming our profile form, with no process running that profile, is
    // stale: the file is removed and left is empty.
    QTest::newRow("our office, gone") << ",joe,%h,18.12.2026 03:00," + dead + ";" << false << "";
    // A trailing slash on the URL and a line break after the semicolon must still match the same
    // profile and lead to removal.
    QTest::newRow("our office, profile URL with a slash")
        << ",joe,%h,18.12.2026 03:00," + dead + "/;\n"
        << false << "";
    QTest::newRow("our office, still running")
        << ",joe,%h,18.12.2026 03:00," + dead + ";" << true
        << "locked by joe on %h since 18.12.2026 03:00 (lock file %l)";
    QTest::newRow("a desktop office")
        << "Joe Bloggs,joe,%h,17.12.2026 09:15,file:///home/joe/.config/libreoffice/4;" << false
        << "locked by Joe Bloggs on %h since 17.12.2026 09:15 (lock file %l)";
    // The profile has our name form but another uid, so it is not treated as ours and the lock
    // stays.
    QTest::newRow("another user's private office")
        << ",ann,%h,17.12.2026 09:15,file:///run/user/4242/sheetwise-calc-4242-999999-dead;"
        << false << "locked by ann on %h since 17.12.2026 09:15 (lock file %l)";
    // This is the first row's profile but another host. Only locks from this host are judged
    // stale, so it stays.
    QTest::newRow("our profile name on another host")
        << ",joe,elsewhere.example,18.12.2026 03:00," + dead + ";" << false
        << "locked by joe on elsewhere.example since 18.12.2026 03:00 (lock file %l)";
    // The backslash-escaped comma belongs to the name field rather than separating fields, and
    // describe() shows it without the backslash.
    QTest::newRow("escaped comma in the name")
        << "Bloggs\\, Joe,joe,%h,1.1.2027 10:00,file:///x;" << false
        << "locked by Bloggs, Joe on %h since 1.1.2027 10:00 (lock file %l)";
    // Content with no commas becomes the name as it stands, and the description has no host or
    // time clause.
    QTest::newRow("damaged: no fields")
        << "\x01\x02" << false << "locked by \x01\x02 (lock file %l)";
    // An empty file still counts as a lock; with no name to show, describe() falls back to an
    // unknown user.
    QTest::newRow("empty") << "" << false << "locked by an unknown user (lock file %l)";
}

void TestOfficeLock::staleLocksOfOurOfficesGoOthersStay()
{
    QFETCH(QString, content);
    QFETCH(bool, live);
    QFETCH(QString, left);
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("report.xls"));
    const QString lockPath = dir.filePath(QStringLiteral(".~lock.report.xls#"));
    QFile lockFile(lockPath);
    QVERIFY(lockFile.open(QIODevice::WriteOnly));
    // %h is replaced in the fetched copy, so the lock names this machine just as a lock written by
    // a local office would.
    lockFile.write(content.replace(QLatin1String("%h"), QSysInfo::machineHostName()).toUtf8());
    lockFile.close();

    // A process whose command line names the profile stands in for the office using it.
    QProcess office;
    if (live) {
        // With sh -c, the argument after the script text becomes $0 and is never run. It only puts
        // the profile URL into this process's command line.
        office.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("sleep 30"),
                      QStringLiteral("-env:UserInstallation=file:///run/user/%1/"
                                     "sheetwise-calc-%1-999999-dead")
                          .arg(::getuid())});
        QVERIFY(office.waitForStarted());
    }
    // readOfficeLock finds the file in every row, the empty and damaged ones included, before
    // removal is attempted.
    QVERIFY(readOfficeLock(document).exists());
    const OfficeLock remaining = removeStaleOfficeLock(document);
    if (live) {
        office.kill();
        office.waitForFinished();
    }
    // The returned lock exists exactly when the file is still on disk, and both follow whether a
    // description was expected.
    QCOMPARE(remaining.exists(), !left.isEmpty());
    QCOMPARE(QFile::exists(lockPath), !left.isEmpty());
    if (!left.isEmpty())
        QCOMPARE(remaining.describe(),
                 left.replace(QLatin1String("%h"), QSysInfo::machineHostName())
                     .replace(QLatin1String("%l"), lockPath));
    // No lock file: nothing to describe.
    QFile::remove(lockPath);
    // Once the file is gone, the call returns a lock whose exists() is false rather than failing.
    QVERIFY(!removeStaleOfficeLock(document).exists());
}

QTEST_GUILESS_MAIN(TestOfficeLock)
#include "tst_workbook_officelock.moc"
