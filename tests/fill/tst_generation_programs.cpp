// SPDX-License-Identifier: MIT
// The same report from either spreadsheet program: each layout is generated from the same
// template and table by the built-in engine and by LibreOffice Calc, and the saved workbooks are
// compared sheet by sheet and cell by cell.
#include <QProcess>
#include <QtTest>

#include "core/inifile.h"
#include "core/settings.h"
#include "fillfixture.h"

using namespace filltest;
using fill::Generation;

namespace {

// What one run leaves behind, so that two runs can be compared field by field: sheet names, each
// sheet's cell texts, and the host's messages and errors.
struct Report {
    QStringList sheets;
    QStringList texts;  // "sheet!r,c=text" of every sheet
    QStringList messages;
    QStringList errors;
};

// Runs one report in a fresh fixture with the given program: view picks the columnar or form
// template, list picks one sheet or a sheet per record, and records 1 to 5 are filled.
Report generate(const QString& program, int view, int list)
{
    Fixture fx;
    // the settings file is in the fixture's folder (XDG_CONFIG_HOME)
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fx.path(QStringLiteral("config"))));
    // XDG_CONFIG_HOME is set first, so that settingsFilePath() resolves into the fixture. qFatal
    // is used because QVERIFY returns from the function and cannot be used in one that returns a
    // Report.
    if (!QDir().mkpath(fx.path(QStringLiteral("config"))) ||
        !sw::IniFile(sw::settingsFilePath())
             .writeString(QStringLiteral("EXCEL"), QStringLiteral("Program"), program))
        qFatal("cannot write the settings file");

    // The form spans three rows with a "----" line at its foot, matching FormSize/ROW "3". Four
    // columns hold the markers.
    const std::vector<TemplateCell> form = {
        {1, 1, QStringLiteral("Name:")}, {1, 2, QStringLiteral("~NAME")},
        {2, 2, QStringLiteral("~AGE")},  {2, 3, QStringLiteral("~SALARY")},
        {2, 4, QStringLiteral("~BORN")}, {3, 1, QStringLiteral("----")}};
    // The header is in row 1 and the marker row in row 2, matching FormSize/ROW "2". "Total" sits
    // in row 4, below where the filled rows go.
    const std::vector<TemplateCell> columnar = {
        {1, 1, QStringLiteral("Name")},    {1, 2, QStringLiteral("Age")},
        {2, 1, QStringLiteral("~NAME")},   {2, 2, QStringLiteral("~AGE")},
        {2, 3, QStringLiteral("~SALARY")}, {2, 4, QStringLiteral("~BORN")},
        {4, 1, QStringLiteral("Total")}};
    // A nonzero view selects the columnar cells and a block height of 2. A zero view selects the
    // form and a height of 3.
    const QString definition =
        fx.peopleReport(view ? columnar : form, {{"REPORT/View", QString::number(view)},
                                                 {"REPORT/List", QString::number(list)},
                                                 {"FormSize/ROW", view ? "2" : "3"},
                                                 {"FormSize/COL", "4"},
                                                 {"REPORT/From", "1"},
                                                 {"REPORT/To", "5"}});
    RecordingHost host;
    Generation generation(host);
    host.generation = &generation;
    // The outcome is not checked here; the caller judges the run by the recorded errors and
    // messages instead.
    generation.run({definition});
    generation.close();

    Report report;
    report.messages = host.messages;
    report.errors = host.errors;
    const QString output = fx.path(QStringLiteral("people.xls"));
    report.sheets = sheetNames(output);
    // Each text is prefixed with its sheet's name. Equal cells on different sheets then stay
    // distinct, and a cell that lands on the wrong sheet shows up as a difference.
    for (const QString& sheet : report.sheets)
        for (const QString& text : sheetTexts(output, sheet, 20, 6))
            report.texts << sheet + QLatin1Char('!') + text;
    return report;
}

}  // namespace

class TestGenerationPrograms : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, so each run starts with SHEETWISE_BATCH set to "1".
    void init() { qputenv("SHEETWISE_BATCH", "1"); }
    void sameReportFromEitherProgram_data();
    void sameReportFromEitherProgram();
    void calcKeepsThe1904DateSystem();
    void calcThatCannotStartIsReportedWithItsReason();
};

void TestGenerationPrograms::sameReportFromEitherProgram_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("sheetCount");
    QTest::newRow("form on one sheet") << 0 << 0 << 2;
    // With records 1 to 5, the six sheets are one per record plus one more. The other layouts end
    // with two sheets.
    QTest::newRow("one sheet per record") << 0 << 1 << 6;
    QTest::newRow("columnar") << 1 << 0 << 2;
}

// Only the built-in run is checked against fixed values. The Calc run must then equal it exactly,
// including its messages.
void TestGenerationPrograms::sameReportFromEitherProgram()
{
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    QFETCH(int, view);
    QFETCH(int, list);
    QFETCH(int, sheetCount);
    const Report builtin = generate(QStringLiteral("builtin"), view, list);
    const Report calc = generate(QStringLiteral("libreoffice"), view, list);
    QCOMPARE(builtin.errors, QStringList());
    QCOMPARE(builtin.sheets.size(), sheetCount);
    // Row 2, column 3 of the first sheet must show the first record's salary with two decimals.
    QVERIFY(builtin.texts.contains(
        builtin.sheets.first() + QStringLiteral("!") +
        (view ? QStringLiteral("2,3=1234.50") : QStringLiteral("2,3=1234.50"))));
    QCOMPARE(calc.errors, builtin.errors);
    QCOMPARE(calc.messages, builtin.messages);
    QCOMPARE(calc.sheets, builtin.sheets);
    QCOMPARE(calc.texts, builtin.texts);
}

// Calc counts a 1904 workbook's days from its own null date: the dates written through it read
// back as the table's calendar dates.
void TestGenerationPrograms::calcKeepsThe1904DateSystem()
{
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    Fixture fx;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(fx.path(QStringLiteral("config"))));
    QVERIFY(QDir().mkpath(fx.path(QStringLiteral("config"))));
    QVERIFY(sw::IniFile(sw::settingsFilePath())
                .writeString(QStringLiteral("EXCEL"), QStringLiteral("Program"),
                             QStringLiteral("libreoffice")));
    // One date after 1904 and one before it. The table is written as dBase here, not SQLite.
    fx.writeTable(Backend::DBase, {{"NAME", 'C'}, {"BORN", 'D'}},
                  {{"a", QDate(2024, 1, 31)}, {"b", QDate(1903, 12, 31)}});
    QProcess python;
    // The template is made with openpyxl on the 1904 epoch, with ~BORN in A1 of sheet REPORT.
    python.start(QStringLiteral(SW_DEBIAN_PYTHON),
                 {"-c",
                  "import sys, openpyxl\n"
                  "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
                  "wb = openpyxl.Workbook()\n"
                  "wb.epoch = CALENDAR_MAC_1904\n"
                  "wb.active.title = 'REPORT'\n"
                  "wb.active['A1'] = '~BORN'\n"
                  "wb.save(sys.argv[1])\n",
                  fx.path("people.xls")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QString definition = fx.writeDefinition(
        QStringLiteral("people.pr"),
        {{"REPORT/View", "1"}, {"FormSize/ROW", "1"}, {"FormSize/COL", "1"}, {"REPORT/To", "2"}});
    RecordingHost host;
    Generation generation(host);
    host.generation = &generation;
    generation.run({definition});
    // reportSaved() is read before close().
    const bool saved = generation.reportSaved();
    generation.close();
    QCOMPARE(host.errors, QStringList());
    QVERIFY2(saved, qPrintable(host.messages.join(QLatin1Char('\n'))));

    python.start(
        QStringLiteral(SW_DEBIAN_PYTHON),
        {"-c",
         "import sys, openpyxl\n"
         "ws = openpyxl.load_workbook(open(sys.argv[1], 'rb'))['REPORT (2)']\n"
         "for r in (1, 2):\n"
         "    v = ws.cell(r, 1).value\n"
         "    print(type(v).__name__, v if isinstance(v, str) else v.date().isoformat())\n",
         fx.path("people.xls")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // 2024-01-31 comes back as a real date. 1903-12-31 lies before the 1904 system's first day, so
    // it is expected as the text "31.12.03".
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n'),
             (QStringList{"datetime 2024-01-31", "str 31.12.03"}));
}

void TestGenerationPrograms::calcThatCannotStartIsReportedWithItsReason()
{
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    // No private runtime folder for Calc's profile: the start fails before LibreOffice runs,
    // and the message names the reason on its second line; the template stays as it was.
    Fixture fx;
    QVERIFY(sw::IniFile(sw::settingsFilePath())
                .writeString(QStringLiteral("EXCEL"), QStringLiteral("Program"),
                             QStringLiteral("libreoffice")));
    const QString definition =
        fx.peopleReport({{1, 1, QStringLiteral("~NAME")}},
                        {{"REPORT/View", "1"}, {"FormSize/ROW", "1"}, {"FormSize/COL", "1"}});
    // An ordinary file stands where a folder is expected, so Calc's profile cannot be placed under
    // it.
    const QString notAFolder = fx.path(QStringLiteral("file"));
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The current values are kept so that they can be put back after the run.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temp = qgetenv("TEMP");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(notAFolder));
    qputenv("TEMP", QFile::encodeName(notAFolder));
    // The template's bytes are read before the run to prove later that a failed start leaves it
    // untouched.
    QFile templ(fx.path(QStringLiteral("people.xls")));
    QVERIFY(templ.open(QIODevice::ReadOnly));
    const QByteArray before = templ.readAll();
    templ.close();

    RecordingHost host;
    Generation generation(host);
    host.generation = &generation;
    QCOMPARE(generation.run({definition}), Generation::Outcome::Close);
    generation.close();
    // The variables are restored before any assertion. A failing QCOMPARE returns at once and
    // would otherwise leave them pointing at the file.
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TEMP", temp);
    // Exactly one message is expected: a heading line and a line giving the reason.
    QCOMPARE(host.messages.size(), 1);
    const QStringList lines = host.messages.first().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral(" ATTENTION  | Excel cannot be lunched"));
    QVERIFY2(lines[1].contains(QLatin1String("runtime folder")), qPrintable(lines[1]));
    QVERIFY(templ.open(QIODevice::ReadOnly));
    // The template must be byte-for-byte what it was before the run.
    QCOMPARE(templ.readAll(), before);
}

QTEST_MAIN(TestGenerationPrograms)
#include "tst_generation_programs.moc"
