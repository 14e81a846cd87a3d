// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "fillfixture.h"
#include "p_r2.h"

using namespace filltest;

namespace {

// Answers every modal dialog with its default button and notes "title|text" of each.
class DialogAnswerer : public QObject {
public:
    QStringList seen;
    std::function<void()> onTick;

    DialogAnswerer()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (onTick)
                onTick();
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* label = dialog->findChild<QLabel*>(QStringLiteral("Label1"));
            seen << dialog->windowTitle() + QLatin1Char('|') + (label ? label->text() : QString());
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
    form.findChild<QPushButton*>("Button1")->click();
    QTest::qWait(500);
    QVERIFY(finished.isEmpty());
    QVERIFY(form.isVisible());
    QVERIFY(answerer.seen.isEmpty());
    form.close();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 1);
    QCOMPARE(answerer.seen,
             QStringList{" ATTENTION  |The report is generated. MS Excel will be closed."});
    QCOMPARE(sheetNames(fx->path("people.xls")), QStringList{"REPORT"});
}

void TestProgressWindow::stopDuringFillingSavesWhatWasFilled()
{
    DialogAnswerer answerer;
    fill::TForm1 form({definition});
    QSignalSpy finished(&form, &fill::TForm1::finished);
    // A click on Stop once record 2 is shown: it is seen when record 3 comes.
    answerer.onTick = [&form] {
        auto* label = form.findChild<QLabel*>("Label7");
        auto* stop = form.findChild<QPushButton*>("Button1");
        if (label->text() == QLatin1String("2") && !form.generation().stopRequested())
            stop->click();
    };
    form.show();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toInt(), 0);
    QCOMPARE(sheetTexts(fx->path("people.xls"), "REPORT (2)", 4, 1),
             (QStringList{"1,1=Ann", "2,1=Bob 'the' Builder"}));
}

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
