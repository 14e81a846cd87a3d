// SPDX-License-Identifier: MIT
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "desktop/windowchannel.h"

class TestWindowChannel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripWaitsForTheHandler();
    void noWindowMeansNoMessage();
    void leftOverSocketIsReplaced();
    void secondWindowIsRefused();

private:
    // A new directory per test function, made in init, so no socket file from an earlier test is
    // seen by the next one.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWindowChannel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Socket files are looked up under XDG_RUNTIME_DIR; roundTripWaitsForTheHandler checks that
    // socketPath resolves to the window's name inside this directory.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
}

void TestWindowChannel::cleanup()
{
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestWindowChannel::roundTripWaitsForTheHandler()
{
    sw::WindowMessageServer server;
    QVERIFY2(server.listen(QStringLiteral("TMainForm")), qPrintable(server.errorString()));
    QCOMPARE(sw::WindowMessageServer::socketPath(QStringLiteral("TMainForm")),
             m_dir->filePath(QStringLiteral("TMainForm")));

    // Atomics, since the sender thread writes and the main thread reads these flags, and the
    // reverse for handled.
    std::atomic<bool> handled{false};
    std::atomic<bool> handledBeforeAnswer{false};
    QList<int> received;
    // The handler runs on the main thread, inside the event loop that QTRY_VERIFY_WITH_TIMEOUT
    // keeps turning below.
    connect(&server, &sw::WindowMessageServer::messageReceived, this, [&](int message) {
        received << message;
        QTest::qWait(50);  // the sender must still be waiting now
        handled = true;
    });

    // The sender blocks like a synchronous window message, so it runs beside this event loop.
    std::atomic<int> result{-1};
    std::thread sender([&] {
        const bool first =
            sw::sendWindowMessage(QStringLiteral("TMainForm"), sw::kMsgBuilderRelocated);
        // handled is read right after the first send returns; it is true only if sendWindowMessage
        // waited until the handler, including its 50 ms wait, had finished.
        handledBeforeAnswer = handled.load();
        const bool second =
            sw::sendWindowMessage(QStringLiteral("TMainForm"), sw::kMsgBuilderClosed);
        // result stays -1 until both sends are done, then holds 1 only when both succeeded.
        result = first && second ? 1 : 0;
    });
    // Polls for up to 10 seconds while processing events, so the server on this thread can take
    // and answer each message.
    QTRY_VERIFY_WITH_TIMEOUT(result != -1, 10000);
    sender.join();
    QCOMPARE(result.load(), 1);
    QVERIFY(handledBeforeAnswer);
    // kMsgBuilderRelocated arrives as 1029 and kMsgBuilderClosed as 1025, in the order they were
    // sent.
    QCOMPARE(received, QList<int>({1029, 1025}));
}

void TestWindowChannel::noWindowMeansNoMessage()
{
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!sw::sendWindowMessage(QStringLiteral("TMainForm"), sw::kMsgBuilderClosed));

    // A closed window leaves nothing to talk to either.
    {
        sw::WindowMessageServer server;
        QVERIFY(server.listen(QStringLiteral("TMainForm")));
    }
    // Destroying a listening server removes its socket file, so a later send finds nothing to
    // connect to.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("TMainForm"))));
    QVERIFY(!sw::sendWindowMessage(QStringLiteral("TMainForm"), sw::kMsgBuilderClosed));
    // Both failed sends together took under a second, so a missing socket is reported without
    // waiting out any timeout.
    QVERIFY(timer.elapsed() < 1000);  // at once, not after the timeout
}

void TestWindowChannel::leftOverSocketIsReplaced()
{
    // A socket file that nobody listens on any more, as a crashed program leaves it.
    const QString path = m_dir->filePath(QStringLiteral("TMainForm"));
    {
        QLocalServer dead;
        dead.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(dead.listen(path));
        // Leave the file behind: close() would remove it.
        QVERIFY(QFile::rename(path, path + QStringLiteral(".keep")));
        // close() now acts on the renamed file; renaming it back leaves a socket file with no
        // listener behind it.
        dead.close();
        QVERIFY(QFile::rename(path + QStringLiteral(".keep"), path));
    }
    QVERIFY(QFile::exists(path));
    QVERIFY(!sw::sendWindowMessage(QStringLiteral("TMainForm"), sw::kMsgBuilderClosed));

    sw::WindowMessageServer server;
    // listen must succeed over the stale file and take the name again.
    QVERIFY2(server.listen(QStringLiteral("TMainForm")), qPrintable(server.errorString()));
    QSignalSpy spy(&server, &sw::WindowMessageServer::messageReceived);
    std::atomic<int> result{-1};
    std::thread sender(
        [&] { result = sw::sendWindowMessage(QStringLiteral("TMainForm"), 1025) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(result != -1, 10000);
    sender.join();
    QCOMPARE(result.load(), 1);
    QCOMPARE(spy.count(), 1);
}

void TestWindowChannel::secondWindowIsRefused()
{
    sw::WindowMessageServer first;
    QVERIFY(first.listen(QStringLiteral("TMainForm")));
    sw::WindowMessageServer second;
    // The name is still held by a live server, so the second listen fails, its error names the
    // window, and the first keeps listening.
    QVERIFY(!second.listen(QStringLiteral("TMainForm")));
    QVERIFY(second.errorString().contains(QStringLiteral("TMainForm")));
    QVERIFY(first.isListening());
}

QTEST_GUILESS_MAIN(TestWindowChannel)
#include "tst_windowchannel.moc"
