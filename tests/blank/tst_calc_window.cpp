// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

using namespace filltest;

/*
 * blankmaker on LibreOffice Calc as a person uses it: a real X server (Xvfb) with a window
 * manager (openbox), Calc's own window, clicks made through the X server (xdotool). main() starts
 * the server before the toolkit connects to it and ends it afterwards; without Xvfb every test
 * skips. SW_TEST_SHOTS=<folder> keeps a screenshot of each step there.
 */

namespace {

struct XServer {
    pid_t xvfb = -1;
    pid_t windowManager = -1;
    QByteArray display;
    QString problem;  // why there is no server; empty when it runs
};

XServer g_server;

// Starts `program` with `arguments`; it dies with this process however this one ends.
pid_t spawn(const QByteArray& program, const QList<QByteArray>& arguments)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    ::execv(program.constData(), argv.data());
    ::_exit(127);
}

void stopProcess(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        ::usleep(100000);
    if (::kill(pid, 0) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// Xvfb picks a free display itself (-displayfd) and says which once it accepts connections.
void startServer()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        g_server.problem = QStringLiteral("Xvfb is not installed (package xvfb)");
        return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        g_server.problem = QStringLiteral("no pipe for Xvfb");
        return;
    }
    g_server.xvfb =
        spawn(QFile::encodeName(xvfb), {"-displayfd", QByteArray::number(fds[1]), "-screen", "0",
                                        "1280x1024x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    QByteArray number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.isEmpty()) {
        g_server.problem = QStringLiteral("Xvfb did not start");
        stopProcess(g_server.xvfb);
        return;
    }
    g_server.display = ':' + number;
    qputenv("DISPLAY", g_server.display);
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (!openbox.isEmpty())
        g_server.windowManager = spawn(QFile::encodeName(openbox), {"--sm-disable"});
}

void stopServer()
{
    stopProcess(g_server.windowManager);
    stopProcess(g_server.xvfb);
}

// Runs xdotool; its output, or nothing when it failed.
std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

xcb_connection_t* connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// The values of a window's property of type ATOM or WINDOW (32-bit lists).
QList<quint32> property32(xcb_window_t window, const char* name)
{
    QList<quint32> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(),
        xcb_get_property(connection(), 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values << data[i];
    }
    free(reply);
    return values;
}

xcb_window_t rootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// Whether the window manager stacks `lower` below `upper` (by their client windows).
bool stackedBelow(xcb_window_t lower, xcb_window_t upper)
{
    const QList<quint32> stacking = property32(rootWindow(), "_NET_CLIENT_LIST_STACKING");
    const qsizetype a = stacking.indexOf(lower);
    const qsizetype b = stacking.indexOf(upper);
    return a >= 0 && b >= 0 && a < b;
}

}  // namespace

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
    if (!g_server.problem.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no X server for Calc's window: ") + g_server.problem));
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    QVERIFY2(g_server.windowManager > 0, "openbox is not installed (package openbox)");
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
    startServer();
    if (g_server.problem.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("SHEETWISE_BATCH");
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        TestCalcWindow test;
        status = QTest::qExec(&test, argc, argv);
    }
    stopServer();
    return status;
}

#include "tst_calc_window.moc"
