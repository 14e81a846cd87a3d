// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QtTest>

#include "blank/insert.h"
#include "core/inifile.h"
#include "fakemainform.h"
#include "fill/generation.h"
#include "fillfixture.h"
#include "templatekit.h"
#include "workbook/workbookdocument.h"
#include "workbook/workbookwindow.h"
#include "workbook/xlapplication.h"
#include "xserver.h"

using namespace filltest;
using namespace xtest;

/*
 * A template laid out in the engine's own window as a person does it, under a real X server with
 * a window manager: keys and clicks go through the server (xdotool). A total typed as a formula
 * stays one through blankmaker's Close and the generator, with its value stored. Without Xvfb
 * every test skips. The screenshots go to tst_typed_template-shots beside the test program, or
 * to the folder SW_TEST_SHOTS names.
 */
class TestTypedTemplate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void totalTypedAsFormulaReachesTheReport();

private:
    void shot(const QString& name);
    void click(const QPoint& at);
    void type(const QString& text);
    QWidget* workbookWindow() const;

    QStringList m_boxes;  // the text of every message box, answered as it opened
    QTimer m_boxCloser;
};

void TestTypedTemplate::initTestCase()
{
    if (!xServer().problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no X server: ") + xServer().problem));
    QVERIFY2(xServer().windowManager > 0, "openbox is not installed (package openbox)");
    QVERIFY2(xdotool({"version"}).has_value(), "xdotool is not installed (package xdotool)");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(!property32(rootWindow(), "_NET_SUPPORTING_WM_CHECK").isEmpty(),
                             10000);
    connect(&m_boxCloser, &QTimer::timeout, this, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            m_boxes << box->text();
            box->accept();
        }
    });
    m_boxCloser.start(100);
}

void TestTypedTemplate::shot(const QString& name)
{
    // kept beside the test program unless SW_TEST_SHOTS names another folder
    QString folder = qEnvironmentVariable("SW_TEST_SHOTS");
    if (folder.isEmpty())
        folder =
            QCoreApplication::applicationDirPath() + QStringLiteral("/tst_typed_template-shots");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name +
                                                                 QStringLiteral(".png")));
}

void TestTypedTemplate::click(const QPoint& at)
{
    // the pointer comes to rest first, as a hand's does
    QVERIFY(xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
    QTest::qWait(200);
    QVERIFY(xdotool({"click", "1"}));
    QTest::qWait(300);
}

void TestTypedTemplate::type(const QString& text)
{
    QVERIFY(xdotool({"type", "--delay", "60", "--", text}));
    QTest::qWait(200);
}

QWidget* TestTypedTemplate::workbookWindow() const
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("WorkbookWindow") && w->isVisible())
            return w;
    return nullptr;
}

void TestTypedTemplate::totalTypedAsFormulaReachesTheReport()
{
    Fixture fx;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    fx.setShowFlag(false);
    fx.writeTable(Backend::DBase, peopleColumns(), peopleRecords());
    const QString definition =
        fx.writeDefinition(QStringLiteral("people.pr"),
                           {{"REPORT/View", "1"}, {"REPORT/From", "1"}, {"REPORT/To", "5"}});
    const QString created = fx.path(QStringLiteral("people.xls"));
    FakeMainForm mainForm;

    auto form = std::make_unique<blank::TInsertForm>(QStringList{definition});
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form->builder().application() && workbookWindow(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(form->isVisible() && !form->isMinimized(), 10000);
    QCOMPARE(m_boxes, QStringList{"File EXCEL not found. It make as : " + created});
    m_boxes.clear();
    QWidget* window = workbookWindow();
    auto* view = window->findChild<QTableView*>(QStringLiteral("cells"));
    auto* bar = window->findChild<QLineEdit*>(QStringLiteral("formulaBar"));
    QVERIFY(view && bar);
    QTest::qWait(500);

    // The window lies inside the screen's available area, maximised and as it comes back from
    // being maximised.
    const QRect area = window->screen()->availableGeometry();
    QTRY_VERIFY(window->isMaximized());
    QVERIFY2(area.contains(window->normalGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(window->normalGeometry().x())
                            .arg(window->normalGeometry().y())
                            .arg(window->normalGeometry().width())
                            .arg(window->normalGeometry().height())));

    auto cellAt = [&](int row, int column) {
        const QModelIndex index = view->model()->index(row - 1, column - 1);
        return view->viewport()->mapToGlobal(view->visualRect(index).center());
    };
    auto typeInto = [&](int row, int column, const QString& text) {
        click(cellAt(row, column));
        type(text);
        QVERIFY(xdotool({"key", "Return"}));
        QTest::qWait(300);
    };
    // The first click also closes the field list the start-up dropped down.
    click(cellAt(1, 1));
    typeInto(1, 1, QStringLiteral("Name"));
    typeInto(1, 2, QStringLiteral("Age"));
    typeInto(4, 1, QStringLiteral("Total"));
    typeInto(4, 2, QStringLiteral("=sum(b2:b3)"));
    typeInto(6, 1, QStringLiteral("1.5"));
    typeInto(6, 2, QStringLiteral("=a6*4"));
    QTRY_COMPARE(view->model()->index(5, 1).data().toString(), QStringLiteral("6"));
    click(cellAt(4, 2));
    QTRY_COMPARE(bar->text(), QStringLiteral("=SUM(B2:B3)"));
    shot(QStringLiteral("typed-formula-bar"));
    click(cellAt(6, 2));
    QTRY_COMPARE(bar->text(), QStringLiteral("=A6*4"));
    shot(QStringLiteral("typed-computed-value"));
    typeInto(6, 1, QStringLiteral("x"));  // a slip, taken back
    QVERIFY(xdotool({"key", "ctrl+z"}));
    QTRY_COMPARE(view->model()->index(5, 0).data().toString(), QStringLiteral("1.5"));
    click(cellAt(6, 1));
    QVERIFY(xdotool({"key", "shift+Right"}));
    QVERIFY(xdotool({"key", "Delete"}));
    QTRY_COMPARE(view->model()->index(5, 1).data().toString(), QString());

    // Markers: the cell picked in the window, the field picked by typing its first letters.
    auto* fields = form->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto* insert = form->findChild<QPushButton*>(QStringLiteral("InsertBitBtn"));
    auto centreOf = [](QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); };
    auto insertField = [&](int row, int column, const QString& typed, const QString& field) {
        click(cellAt(row, column));
        click(centreOf(fields));
        type(typed);
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE(fields->currentText(), field);
        click(centreOf(insert));
        QTRY_COMPARE(view->model()->index(row - 1, column - 1).data().toString(),
                     QLatin1Char('~') + field);
    };
    insertField(2, 1, QStringLiteral("N"), QStringLiteral("NAME"));
    insertField(2, 2, QStringLiteral("A"), QStringLiteral("AGE"));

    // Without " on top" the InsertForm goes behind the workbook window, and F6 there brings it
    // back in front.
    click(centreOf(form->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))));
    QTRY_VERIFY(!form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    click(cellAt(8, 4));
    // the native window as it is now: a change of " on top" may have made a new one
    const auto formId = xcb_window_t(form->windowHandle()->winId());
    const auto windowId = xcb_window_t(window->windowHandle()->winId());
    QTRY_VERIFY_WITH_TIMEOUT(stackedBelow(formId, windowId), 10000);
    QVERIFY(xdotool({"key", "F6"}));
    QTRY_VERIFY_WITH_TIMEOUT(stackedBelow(windowId, formId), 10000);
    shot(QStringLiteral("insertform-in-front"));

    // Close twice: the size as shown, written; the workbook saved.
    auto* close = form->findChild<QPushButton*>(QStringLiteral("ExitSpeedButton"));
    click(centreOf(close));
    QTRY_VERIFY(form->sizePanelVisible());
    click(centreOf(close));
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 20000);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    const sw::IniFile written(definition);
    QCOMPARE(written.readInteger("FormSize", "ROW", -1), 2);
    QCOMPARE(written.readInteger("FormSize", "COL", -1), 2);
    form.reset();

    // Generate: the total is a formula over the records, with its value stored.
    RecordingHost host;
    fill::Generation generation(host);
    host.generation = &generation;
    generation.run({definition});
    generation.close();
    QCOMPARE(host.errors, QStringList());
    QVERIFY(generation.reportSaved());
    const QJsonDocument seen = templatekit::runPython(
        QStringLiteral("import sys, json, openpyxl\n"
                       "f = openpyxl.load_workbook(open(sys.argv[1], 'rb'))['report (2)']\n"
                       "v = openpyxl.load_workbook(open(sys.argv[1], 'rb'), data_only=True)"
                       "['report (2)']\n"
                       "print(json.dumps([[c.coordinate, c.value, v[c.coordinate].value]"
                       " for row in f.iter_rows() for c in row if c.data_type == 'f']))\n"),
        created);
    QCOMPARE(seen.array().size(), 1);
    const QJsonArray total = seen.array().at(0).toArray();
    // the records fill rows 2 to 6, the empty row among them, and push the total down
    QCOMPARE(total.at(0).toString(), QStringLiteral("B7"));
    QCOMPARE(total.at(1).toString(), QStringLiteral("=SUM(B2:B6)"));
    QCOMPARE(total.at(2).toDouble(), 94.0);  // 31 - 4 + 0 + 55 + 12

    // The report in the window: the total shown by its value.
    sw::xl::WorkbookDocument report;
    QVERIFY(report.load(created) == sw::xl::WorkbookDocument::Status::Ok);
    QVERIFY(report.setActiveSheet(report.findSheet(QStringLiteral("report (2)"))) ==
            sw::xl::WorkbookDocument::Status::Ok);
    sw::xl::WorkbookWindow shown;
    shown.setDocument(&report);
    shown.showWindow(false);
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    shown.view()->setCurrentIndex(shown.view()->model()->index(6, 1));
    QCOMPARE(shown.view()->model()->index(6, 1).data().toString(), QStringLiteral("94"));
    QCOMPARE(shown.formulaBar()->text(), QStringLiteral("=SUM(B2:B6)"));
    QVERIFY(shown.screen()->availableGeometry().contains(shown.frameGeometry()));
    QTest::qWait(500);
    shot(QStringLiteral("report-total"));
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
        TestTypedTemplate test;
        status = QTest::qExec(&test, argc, argv);
    }
    stopXServer();
    return status;
}

#include "tst_typed_template.moc"
