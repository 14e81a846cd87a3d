// SPDX-License-Identifier: MIT
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include "desktop/displaycheck.h"
#include "fillfixture.h"

namespace {

// An X display number that nothing serves: neither a socket nor a lock file of a server.
QString deadDisplay()
{
    // Tries display numbers 517 to 599 in order and takes the first one with neither an X socket
    // under /tmp/.X11-unix nor a lock file in /tmp, since either file means a server may answer on
    // that number.
    for (int n = 517; n < 600; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    }
    // An empty result means every number in the range is taken; programsWithADeadDisplay checks
    // for that before starting any program.
    return QString();
}

// Sets one environment variable for the scope, or unsets it for a null value.
class EnvScope {
public:
    // The old value is read before anything changes so the destructor can put it back; m_had keeps
    // an unset variable apart from one set to an empty string, which qgetenv returns alike.
    EnvScope(const char* name, const QByteArray& value) : m_name(name), m_saved(qgetenv(name))
    {
        m_had = qEnvironmentVariableIsSet(name);
        // Only a null QByteArray unsets; an empty but non-null one would set the variable to an
        // empty value, which is why checkDisplay turns empty columns into null arrays.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Several EnvScope objects in one function undo their changes in reverse order of
    // construction, so the environment ends as it was before the first one.
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller passes a string
    // literal.
    const char* m_name;
    QByteArray m_saved;
    bool m_had = false;
};

}  // namespace

class TestDisplay : public QObject {
    Q_OBJECT

private slots:
    void checkDisplay_data();
    void checkDisplay();
    void programsWithADeadDisplay_data();
    void programsWithADeadDisplay();
};

void TestDisplay::checkDisplay_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("name");
    const QByteArray dead = deadDisplay().toLatin1();
    // With the offscreen platform the dead DISPLAY does not matter and the check passes; name is
    // not compared for reachable rows, so it stays empty.
    QTest::newRow("offscreen") << QByteArray("offscreen") << dead << QByteArray() << true << "";
    // With no platform asked for, a DISPLAY that nothing serves is unreachable, and the failing
    // name must be exactly that DISPLAY value, e.g. ":517".
    QTest::newRow("dead X display")
        << QByteArray() << dead << QByteArray() << false << QString::fromLatin1(dead);
    QTest::newRow("xcb asked for, dead display")
        << QByteArray("xcb") << dead << QByteArray() << false << QString::fromLatin1(dead);
    QTest::newRow("xcb asked for, no DISPLAY")
        << QByteArray("xcb") << QByteArray() << QByteArray() << false << "";
    QTest::newRow("malformed display name")
        << QByteArray() << QByteArray("no-colon-here") << QByteArray() << false << "no-colon-here";
    // Only WAYLAND_DISPLAY is set, and XDG_RUNTIME_DIR points at a fresh empty directory, so no
    // socket of that name can be there.
    QTest::newRow("wayland socket missing")
        << QByteArray() << QByteArray() << QByteArray("wayland-nothing-here") << false
        << "wayland-nothing-here";
}

void TestDisplay::checkDisplay()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(bool, reachable);
    QFETCH(QString, name);
    // A new empty directory per row keeps the host session's Wayland socket out of reach; it
    // outlives the EnvScope objects declared after it, so it is removed only after the environment
    // is restored.
    QTemporaryDir runtime;
    EnvScope p("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray() : platform);
    EnvScope d("DISPLAY", display.isEmpty() ? QByteArray() : display);
    EnvScope w("WAYLAND_DISPLAY", wayland.isEmpty() ? QByteArray() : wayland);
    EnvScope r("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const sw::DisplayCheck check = sw::checkDisplay();
    QCOMPARE(check.reachable, reachable);
    // On failure the name and a non-empty reason are both required; on success only the flag is
    // compared.
    if (!reachable) {
        QCOMPARE(check.name, name);
        QVERIFY(!check.reason.isEmpty());
    }
}

void TestDisplay::programsWithADeadDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("withReport");  // a runnable report definition as the argument
    QTest::addColumn<int>("exitCode");
    QTest::newRow("sheetdesk") << QStringLiteral(SHEETDESK_PATH) << false << 1;
    QTest::newRow("blankmaker") << QStringLiteral(BLANKMAKER_PATH) << true << 1;
    QTest::newRow("idmint") << QStringLiteral(IDMINT_PATH) << false << 1;
    QTest::newRow("iconscope") << QStringLiteral(ICONSCOPE_PATH) << false << 1;
    // The installer's wizard needs a person; without a payload it ends all the same.
    QTest::newRow("packsetup wizard") << QStringLiteral(PACKSETUP_PATH) << false << 1;
    // The generator says so and makes the report as from a script.
    QTest::newRow("SHEETFILL") << QStringLiteral(SHEETFILL_PATH) << true << 0;
}

void TestDisplay::programsWithADeadDisplay()
{
    QFETCH(QString, program);
    QFETCH(bool, withReport);
    QFETCH(int, exitCode);
    // One dead display is chosen per row and placed in the child's environment below.
    const QString display = deadDisplay();
    QVERIFY(!display.isEmpty());

    filltest::Fixture fx;
    QStringList arguments;
    if (withReport)
        arguments << fx.peopleReport({{1, 1, QStringLiteral("~NAME")}},
                                     {{"FormSize/ROW", "1"}, {"FormSize/COL", "1"}},
                                     {QStringLiteral("REPORT")}, filltest::Backend::DBase);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These inherited variables are removed so the child cannot fall back to another platform or a
    // Wayland session, or be steered by SHEETWISE_BATCH, instead of meeting the dead X display.
    for (const char* name : {"SHEETWISE_BATCH", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("DISPLAY"), display);
    // The child gets an empty runtime directory too, so it cannot find a Wayland socket there.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // The program's path is the failure message, so a hang of up to 60 seconds names the program
    // that hung.
    QVERIFY2(process.waitForFinished(60000), qPrintable(program));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);  // no abort
    QVERIFY2(process.exitCode() == exitCode, qPrintable(errors));
    const QString name = QFileInfo(program).fileName();
    // Standard error must begin with the program's file name and the dead display in quotes, e.g.
    // idmint: cannot open display ":517".
    QVERIFY2(errors.startsWith(name + QStringLiteral(": cannot open display \"") + display + '"'),
             qPrintable(errors));
    // SHEETFILL is the only row expecting exit code 0, so only its output file is checked: more
    // than one sheet in people.xls.
    if (name == QLatin1String("SHEETFILL")) {
        // The report was made: the template's sheet was copied and filled.
        QVERIFY2(filltest::sheetNames(fx.path(QStringLiteral("people.xls"))).size() > 1,
                 qPrintable(errors));
    }
}

QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
