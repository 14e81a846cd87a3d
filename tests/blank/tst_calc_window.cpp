// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "blank/insert.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "fillfixture.h"
#include "workbook/xlapplication.h"
#include "xserver.h"

using namespace filltest;

/*
 * blankmaker on LibreOffice Calc as a person uses it: a real X server (Xvfb) with a window
 * manager (openbox), Calc's own window, clicks made through the X server (xdotool). main() starts
 * the server before the toolkit connects to it and ends it afterwards; without Xvfb every test
 * skips. SW_TEST_SHOTS=<folder> keeps a screenshot of each step there.
 */

using namespace xtest;

class TestCalcWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void markersPlacedByClicksInCalc();

private:
    void shot(const QString& step);
    // Clicks through the X server at a point of the screen.
    void click(const QPoint& at);

    std::unique_ptr<Fixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<blank::TInsertForm> m_form;
    QStringList m_boxes;  // the text of every message box, closed as it opened
    QTimer m_boxCloser;
};

void TestCalcWindow::initTestCase()
{
    if (!xServer().problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no X server for Calc's window: ") + xServer().problem));
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    QVERIFY2(xServer().windowManager > 0, "openbox is not installed (package openbox)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (package xdotool)");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // openbox manages the screen once it announces itself on the root window
    QTRY_VERIFY_WITH_TIMEOUT(!property32(rootWindow(), "_NET_SUPPORTING_WM_CHECK").isEmpty(),
                             10000);
    // A box would wait for a click that no one makes: each one is noted and closed.
    connect(&m_boxCloser, &QTimer::timeout, this, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            m_boxes << box->text();
            box->reject();
        }
    });
    m_boxCloser.start(100);
}

void TestCalcWindow::init()
{
    m_fx = std::make_unique<Fixture>();
    m_runtime = std::make_unique<QTemporaryDir>();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    m_fx->writeTable(Backend::DBase, peopleColumns(), peopleRecords());
    m_boxes.clear();
}

void TestCalcWindow::cleanup()
{
    m_form.reset();
    m_runtime.reset();
    m_fx.reset();
}

void TestCalcWindow::shot(const QString& step)
{
    const QString folder = qEnvironmentVariable("SW_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + step +
                                                         QStringLiteral(".png"));
}

void TestCalcWindow::click(const QPoint& at)
{
    // the pointer comes to rest first, as a hand's does: a press that arrives with the move into
    // another program's window may reach it before that window takes input
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
    QTest::qWait(300);
    QVERIFY(xdotool({"click", "1"}));
}

void TestCalcWindow::markersPlacedByClicksInCalc()
{
    QString error;
    QVERIFY2(sw::writeSpreadsheetProgram(QStringLiteral("libreoffice"), &error), qPrintable(error));
    m_fx->writeTemplate(QStringLiteral("people.xls"), {{1, 1, QStringLiteral("Staff")}});
    const QString excelPath = m_fx->path(QStringLiteral("people.xls"));
    const QString def = m_fx->writeDefinition(
        QStringLiteral("people.pr"),
        {{"REPORT/Excel", excelPath}, {"FormSize/ROW", "10"}, {"FormSize/COL", "2"}});

    m_form = std::make_unique<blank::TInsertForm>(QStringList{def});
    m_form->show();
    QTRY_VERIFY_WITH_TIMEOUT(m_form->builder().application() || !m_boxes.isEmpty(), 60000);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    QCOMPARE(m_form->builder().application()->program(), sw::xl::Program::LibreOffice);

    // Calc shows the template in its own window, maximised, below blankmaker's window
    QString calcWindow;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(calcWindow = xdotool({"search", "--onlyvisible", "--name", "people\\.xls"})
                           .value_or(QString())
                           .section(QLatin1Char('\n'), 0, 0))
             .isEmpty(),
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->isVisible() && !m_form->isMinimized(), 10000);
    const xcb_window_t calc = calcWindow.toUInt();
    QTRY_VERIFY_WITH_TIMEOUT(
        property32(calc, "_NET_WM_STATE").contains(atom("_NET_WM_STATE_MAXIMIZED_VERT")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(stackedBelow(calc, xcb_window_t(m_form->winId())), 10000);
    QTest::qWait(1500);  // Calc paints its grid
    shot(QStringLiteral("1-calc-shown"));

    // Calc's grid at its default zoom (its X11 look): the template's columns are 84 pixels wide,
    // its rows 20 high, and cell A1 begins 37 pixels right of and 104 below the corner that
    // xdotool gives for its window
    const QString geometry =
        xdotool({"getwindowgeometry", "--shell", calcWindow}).value_or(QString());
    const QPoint corner(
        geometry.section(QStringLiteral("X="), 1).section(QLatin1Char('\n'), 0, 0).toInt(),
        geometry.section(QStringLiteral("Y="), 1).section(QLatin1Char('\n'), 0, 0).toInt());
    auto cellCentre = [&](int row, int column) {
        return corner + QPoint(37 + (column - 1) * 84 + 42, 104 + (row - 1) * 20 + 10);
    };
    auto* fields = m_form->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto centreOf = [](QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); };

    // Calc may still be settling after its window appeared and drop the very first click, as
    // it would a person's: the click is made again until Calc's cursor is on the cell
    sw::xl::Application* calcApp = m_form->builder().application();
    auto clickCell = [&](int row, int column) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            click(cellCentre(row, column));
            QTest::qWait(500);
            if (calcApp->selectionRow() == row && calcApp->selectionColumn() == column)
                return;
        }
    };
    clickCell(7, 3);
    shot(QStringLiteral("2-clicked"));
    QCOMPARE(calcApp->selectionRow(), 7);
    QCOMPARE(calcApp->selectionColumn(), 3);
    fields->setCurrentText(QStringLiteral("NAME"));
    click(centreOf(m_form->findChild<QPushButton*>(QStringLiteral("InsertBitBtn"))));
    QTRY_COMPARE(m_form->findChild<QLabel*>(QStringLiteral("Label5"))->text(),
                 QStringLiteral("C7"));
    shot(QStringLiteral("3-first-marker"));

    clickCell(12, 2);
    fields->setCurrentText(QStringLiteral("AGE"));
    click(centreOf(m_form->findChild<QPushButton*>(QStringLiteral("InsertBitBtn"))));
    QTRY_COMPARE(m_form->findChild<QLabel*>(QStringLiteral("Label5"))->text(),
                 QStringLiteral("B12"));
    // the person sees the markers in Calc's window, blankmaker still above it
    QVERIFY(stackedBelow(calc, xcb_window_t(m_form->winId())));
    shot(QStringLiteral("4-second-marker"));

    auto* close = m_form->findChild<QPushButton*>(QStringLiteral("ExitSpeedButton"));
    click(centreOf(close));
    QTRY_VERIFY(m_form->sizePanelVisible());
    QTest::qWait(300);
    shot(QStringLiteral("5-first-close"));
    click(centreOf(close));
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 30000);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));

    const sw::IniFile written(def);
    QCOMPARE(written.readInteger(QStringLiteral("FormSize"), QStringLiteral("ROW"), 0), 12);
    QCOMPARE(written.readInteger(QStringLiteral("FormSize"), QStringLiteral("COL"), 0), 3);
    QCOMPARE(sheetTexts(excelPath, QStringLiteral("REPORT"), 12, 3),
             QStringList({"1,1=Staff", "7,3=~NAME", "12,2=~AGE"}));

    // Calc's window is gone and no LibreOffice process of this test is left
    QTRY_VERIFY_WITH_TIMEOUT(xdotool({"search", "--onlyvisible", "--name", "people\\.xls"})
                                 .value_or(QString())
                                 .isEmpty(),
                             15000);
    const QByteArray mark =
        QStringLiteral("sheetwise-calc-%1-%2-").arg(::getuid()).arg(::getpid()).toUtf8();
    auto officeLeft = [&] {
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mark))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!officeLeft(), 15000);
    shot(QStringLiteral("6-closed"));
}

int main(int argc, char** argv)
{
    startXServer();
    if (xServer().problem.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("SHEETWISE_BATCH");
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        TestCalcWindow test;
        status = QTest::qExec(&test, argc, argv);
    }
    stopXServer();
    return status;
}

#include "tst_calc_window.moc"
