// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "fill/p_r2.h"
#include "fillfixture.h"

using namespace filltest;

namespace {

// Returns the file's whole content, or an empty array when it cannot be opened; used to show that
// a cancelled run left the workbook unchanged byte for byte.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers every modal dialog with its default button and notes "title|text" of each.
class DialogAnswerer : public QObject {
public:
    // One entry per answered dialog, in order: the title, a bar, then the text of its child QLabel
    // named "Label1", or nothing after the bar when there is no such label.
    QStringList seen;
    // Called on every tick before the dialog check, even when no dialog is open, so a test can act
    // on the form while the run is under way.
    std::function<void()> onTick;

    DialogAnswerer()
    {
        // A zero interval fires on each pass of whichever event loop is running, including
        // QSignalSpy::wait and a dialog's modal loop, so a dialog is answered as soon as it
        // appears.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (onTick)
                onTick();
            // Null when no modal widget is active or when the active one is not a QDialog.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* label = dialog->findChild<QLabel*>(QStringLiteral("Label1"));
            seen << dialog->windowTitle() + QLatin1Char('|') + (label ? label->text() : QString());
            // accept() ends the dialog's modal loop with an accepted result, as its default button
            // would.
            dialog->accept();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

}  // namespace

class TestProgressWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so every test gets a new fixture and a new report definition.
    void init()
    {
        // These tests watch the real window, offscreen.
        qunsetenv("SHEETWISE_BATCH");
        fx = std::make_unique<Fixture>();
        definition = fx->peopleReport({{1, 1, "~NAME"}, {1, 2, "~AGE"}}, {{"REPORT/View", "1"},
                                                                          {"FormSize/ROW", "2"},
                                                                          {"FormSize/COL", "2"},
                                                                          {"REPORT/To", "5"}});
        fx->setShowFlag(false);
    }
    void cleanup() { fx.reset(); }

    void generatesAndCloses();
    void stopBeforeTheScanKeepsTheWindowOpen();
    void stopDuringFillingSavesWhatWasFilled();
    void closeDuringTheRunCancels_data();
    void closeDuringTheRunCancels();

private:
    std::unique_ptr<Fixture> fx;
    QString definition;
};

void TestProgressWindow::generatesAndCloses()
{
    DialogAnswerer answerer;
    fill::TForm1 form({definition});
    QSignalSpy finished(&form, &fill::TForm1::finished);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Sheetwise  v.2.5"));
    // The answerer's timer keeps answering the closing dialog while this wait runs.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toInt(), 0);
    QCOMPARE(form.findChild<QLabel*>("Label3")->text(), QStringLiteral("People"));
    QCOMPARE(form.findChild<QLabel*>("Label4")->text(), QStringLiteral("DB is open"));
    QCOMPARE(form.findChild<QLabel*>("Label5")->text(), fx->path("people.xls"));
    QCOMPARE(form.findChild<QLabel*>("Label7")->text(), QStringLiteral("5"));
    QCOMPARE(answerer.seen,
             QStringList{" ATTENTION  |The report is generated. MS Excel will be closed."});
    QVERIFY(!form.isVisible());
}

void TestProgressWindow::stopBeforeTheScanKeepsTheWindowOpen()
{
    DialogAnswerer answerer;
    fill::TForm1 form({definition});
    QSignalSpy finished(&form, &fill::TForm1::finished);
    form.show();
    // Clicked right after show, before the scan; for the half second that follows, the run does
    // not finish, no dialog appears and the window stays open.
    form.findChild<QPushButton*>("Button1")->click();
    QTest::qWait(500);
    QVERIFY(finished.isEmpty());
    QVERIFY(form.isVisible());
    QVERIFY(answerer.seen.isEmpty());
    form.close();
    // finished has already been recorded, with code 1, by the time close returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 1);
    QCOMPARE(answerer.seen, QStringList());  // nothing was generated, so nothing is claimed
    // No filled copy was added next to the REPORT sheet.
    QCOMPARE(sheetNames(fx->path("people.xls")), QStringList{"REPORT"});
}

void TestProgressWindow::stopDuringFillingSavesWhatWasFilled()
{
    DialogAnswerer answerer;
    fill::TForm1 form({definition});
    form.generation().setEventInterval(0);  // events at every record, for the timer below
    QSignalSpy finished(&form, &fill::TForm1::finished);
    // A click on Stop once record 2 is shown: it is seen when record 3 comes.
    answerer.onTick = [&form] {
        auto* label = form.findChild<QLabel*>("Label7");
        auto* stop = form.findChild<QPushButton*>("Button1");
        // The stopRequested check keeps later ticks from clicking again while Label7 still reads
        // 2.
        if (label->text() == QLatin1String("2") && !form.generation().stopRequested())
            stop->click();
    };
    form.show();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toInt(), 1);  // saved, but not the whole report
    QCOMPARE(sheetTexts(fx->path("people.xls"), "REPORT (2)", 4, 1),
             (QStringList{"1,1=Ann", "2,1=Bob 'the' Builder"}));
    // The stop adds a second line to the message, counting the 2 records kept out of 5.
    QCOMPARE(answerer.seen, QStringList{" ATTENTION  |The report is generated. MS Excel will be "
                                        "closed.\nStopped: the report holds 2 of 5 records."});
}

using Stage = fill::Generation::Stage;
Q_DECLARE_METATYPE(Stage)

void TestProgressWindow::closeDuringTheRunCancels_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<bool>(
        "posted");  // a close event that waits in the queue, or one handled at once
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("names");  // column A of the first copy; empty: nothing saved
    QTest::addColumn<QStringList>("seen");   // @ stands for the template's path

    const QStringList closing{" ATTENTION  |The report is generated. MS Excel will be closed."};
    // A queued close during the scan gives code 1, no dialog and an untouched file.
    QTest::newRow("during the scan: nothing is saved")
        << Stage::Scan << true << 1 << QStringList() << QStringList();
    // A queued close at record 2 cancels the run: code 1, the file unchanged, and the message
    // names the template's path.
    QTest::newRow("during the filling: cancelled, the template stays as it was")
        << Stage::Record << true << 1 << QStringList()
        << QStringList{closing.first() + "\nCancelled: nothing was saved, @ is as it was."};
    // A close handled at once during the save does not stop it: code 0, the whole report saved,
    // and column A filled on rows 1, 2, 3 and 5.
    QTest::newRow("during the save: the whole report is saved")
        << Stage::Save << false << 0
        << QStringList{"1,1=Ann", "2,1=Bob 'the' Builder", "3,1=Cid", "5,1=Eve"} << closing;
}

void TestProgressWindow::closeDuringTheRunCancels()
{
    QFETCH(Stage, stage);
    QFETCH(bool, posted);
    QFETCH(int, exitCode);
    QFETCH(QStringList, names);
    QFETCH(QStringList, seen);

    const QByteArray before = fileBytes(fx->path("people.xls"));
    DialogAnswerer answerer;
    fill::TForm1 form({definition});
    form.generation().setEventInterval(0);
    QSignalSpy finished(&form, &fill::TForm1::finished);
    // Makes the hook request a close only once, although it is called again for later stages and
    // records.
    bool closed = false;
    form.generation().setStageHook([&](Stage now) {
        if (closed || now != stage)
            return;
        // In the filling: once record 2 is shown, so that record 3 sees the stop.
        if (now == Stage::Record && form.findChild<QLabel*>("Label7")->text() != QLatin1String("2"))
            return;
        closed = true;
        // A queued call reaches the form later from the event loop; a direct call runs close
        // inside the hook, while the run is still in that stage.
        if (posted)
            QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
        else
            form.close();  // as if handled while the workbook is being written
    });
    form.show();
    QVERIFY(finished.wait(30000));
    QVERIFY(closed);
    QTest::qWait(100);  // a second closing would come now
    // Checked after the extra wait: finished arrived exactly once.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), exitCode);
    QVERIFY(!form.isVisible());
    seen.replaceInStrings(QStringLiteral("@"), fx->path("people.xls"));
    QCOMPARE(answerer.seen, seen);
    // An empty names list marks the rows where nothing may be saved.
    if (names.isEmpty())
        QCOMPARE(fileBytes(fx->path("people.xls")), before);  // not a byte changed
    else
        QCOMPARE(sheetTexts(fx->path("people.xls"), "REPORT (2)", 6, 1), names);
}

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
