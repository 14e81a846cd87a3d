// SPDX-License-Identifier: MIT
// The automation calls answered alike by both spreadsheet programs: the built-in engine and
// LibreOffice Calc. Each scenario runs once per program and checks the same results, down to
// the cells of the saved workbook as an independent reader sees them.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "templatekit.h"
#include "workbook/calcapplication.h"
#include "workbook/xlapplication.h"

using namespace sw::xl;

// Program must be registered as a metatype before it can serve as a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(sw::xl::Program)

namespace {

// The soffice processes started by this test process: their command line names a profile
// folder "sheetwise-calc-<uid>-<pid>-...".
QList<qint64> ourOfficeProcesses()
{
    // The mark holds this test process's uid and pid plus a trailing dash. For uid 1000 and pid
    // 4321 it is "sheetwise-calc-1000-4321-", and the dash keeps pid 432 from matching pid 4321.
    const QByteArray mark = QStringLiteral("sheetwise-calc-%1-%2-")
                                .arg(::getuid())
                                .arg(QCoreApplication::applicationPid())
                                .toUtf8();
    QList<qint64> found;
    // Only numeric /proc entries are processes, so names such as "self" or "sys" are skipped by
    // the toLongLong check.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // cmdline holds the arguments separated by NUL bytes, so the mark is found in any
        // argument. A process that exits between listing and reading fails to open and is simply
        // skipped.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mark))
            found << pid;
    }
    return found;
}

// Every sheet's title and non-empty cells (shown values as openpyxl reads them) and the number
// formats of the typed cells, in sheet order.
QJsonArray cellDump(const QString& path)
{
    // The script uses wb, out, val, json and sys without defining them, so the prelude must supply
    // them. Backslashes are stripped and formats lowercased so that an escaped and a plain
    // spelling of the same format compare equal. Text cells and General formats are left out of
    // formats.
    const QString script = templatekit::openpyxlPrelude() + QStringLiteral(R"(
out['sheets'] = []
for ws in wb.worksheets:
    cells = [c for row in ws.iter_rows() for c in row if c.value is not None]
    out['sheets'].append({'title': ws.title,
        'cells': {c.coordinate: val(c.value) for c in cells},
        'formats': {c.coordinate: c.number_format.replace('\\', '').lower() for c in cells
                    if c.number_format != 'General' and not isinstance(c.value, str)}})
print(json.dumps(out))
)");
    // The workbook path is passed to the script as its first argument, which is where the second
    // script reads sys.argv[1].
    return templatekit::runPython(script, path).object().value(QStringLiteral("sheets")).toArray();
}

// The first sheet's cells of columns A to E: value, number format and the value stored for a
// formula, keyed by coordinate.
QJsonObject firstSheetCells(const QString& path)
{
    // Loading a second time with data_only=True yields the value cached with each formula. This
    // third element shows whether a program stored a correct result, not only the formula text.
    const QString script = templatekit::openpyxlPrelude() + QStringLiteral(R"(
stored = openpyxl.load_workbook(open(sys.argv[1], 'rb'), data_only=True).worksheets[0]
ws = wb.worksheets[0]
out['title'] = ws.title
out['cells'] = {c.coordinate: [val(c.value), c.number_format.replace('\\', '').lower(),
                               val(stored[c.coordinate].value)]
                for row in ws.iter_rows(max_col=5) for c in row if c.value is not None}
print(json.dumps(out))
)");
    return templatekit::runPython(script, path).object();
}

// index is zero-based into the dump, unlike the one-based sheet numbers of the automation calls.
QJsonObject sheetCells(const QJsonArray& sheets, int index)
{
    return sheets.at(index).toObject().value(QStringLiteral("cells")).toObject();
}

}  // namespace

class TestWorkbookPrograms : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void templateBuilderCalls_data() { programs(); }
    void templateBuilderCalls();
    void sheetsAndSelections_data() { programs(); }
    void sheetsAndSelections();
    void generatorCalls_data() { programs(); }
    void generatorCalls();
    void failingCallsNameTheCall_data() { programs(); }
    void failingCallsNameTheCall();
    void quitDropsUnsavedChanges_data() { programs(); }
    void quitDropsUnsavedChanges();
    void columnarFillGivesTheEngineWorkbook();
    void lostConnectionLeavesTheFileAlone();
    void killedProgramLeavesNoOffice();
    void calcThatCannotStart_data();
    void calcThatCannotStart();
    void settingChoosesTheProgram();

private:
    // Gives each test that uses it two rows, so the same scenario runs once on the built-in engine
    // and once on LibreOffice Calc.
    void programs()
    {
        QTest::addColumn<Program>("program");
        QTest::newRow("builtin") << Program::Builtin;
        QTest::newRow("libreoffice") << Program::LibreOffice;
    }
    std::unique_ptr<Application> start(const char* progId = "Excel.Application")
    {
        // QFETCH works here because start is called only from test functions whose _data slot
        // supplied the program column.
        QFETCH(Program, program);
        // A program that does not start fails this test alone, not the whole run.
        try {
            return Application::create(QString::fromLatin1(progId), program);
        } catch (const AutomationError& e) {
            // qFail records the failure but does not leave the test function. Callers must
            // therefore check for nullptr and return.
            QTest::qFail(e.what(), __FILE__, __LINE__);
            return nullptr;
        }
    }
    QString richTemplate()
    {
        const QString p = m_dir->filePath(QStringLiteral("template.xls"));
        // An empty path is returned when the package cannot be written, and opening it then fails
        // in the calling test.
        return templatekit::writePackage(p, templatekit::richTemplate()) ? p : QString();
    }

    // A fresh directory is made for each test function and row in init, so files, settings and
    // lock files never carry over between runs.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWorkbookPrograms::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Pointing the config home into the temporary directory means configuredProgram reads only the
    // settings file that settingChoosesTheProgram writes there.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    qputenv("SHEETWISE_BATCH", "1");
#ifndef SW_HAVE_CALC_PLUGIN
    // Only the LibreOffice row is skipped when the plugin is absent; the builtin row still runs.
    if (QByteArray(QTest::currentDataTag()) == "libreoffice")
        QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
}

void TestWorkbookPrograms::cleanup()
{
    // Quit and the Application's end leave no LibreOffice behind.
    QTRY_VERIFY_WITH_TIMEOUT(ourOfficeProcesses().isEmpty(), 15000);
}

void TestWorkbookPrograms::templateBuilderCalls()
{
    auto app = start("Excel.Application.8");
    if (!app)
        return;
    app->setVisible(true);
    app->setWindowState(-4137);
    Workbook* wb = app->addWorkbook();
    // A new workbook starts with one sheet named Sheet1.
    QCOMPARE(wb->sheetCount(), 1);
    QCOMPARE(wb->sheet(1)->name(), QStringLiteral("Sheet1"));
    // The same workbook is reached both through wb and through index 1 of the workbook list, so
    // both paths must address one object.
    app->workbook(1)->sheet(1)->setName(QStringLiteral("report"));
    app->workbook(1)->sheet(1)->setVisible(true);
    const QString file = m_dir->filePath(QStringLiteral("new.xls"));
    app->workbook(1)->saveAs(file);
    // After saveAs, fullName reports the new path.
    QCOMPARE(wb->fullName(), file);
    app->workbook(1)->sheet(QStringLiteral("report"))->select();
    app->selectRange(QStringLiteral("C7"));
    // C7 gives column 3 and row 7. The selection's top-left cell then serves as the target of the
    // next write.
    QCOMPARE(app->selectionColumn(), 3);
    QCOMPARE(app->selectionRow(), 7);
    app->workbook(1)->activeSheet()->setCell(app->selectionRow(), app->selectionColumn(),
                                             QStringLiteral("~City"));
    app->selectRange(QStringLiteral("AB12"));
    app->activeSheet()->setCell(app->selectionRow(), app->selectionColumn(),
                                QStringLiteral("~Name"));
    app->setDisplayAlerts(false);
    app->activeWorkbook()->save();
    app->quit();
    // quit closes every workbook, even though the Application object stays alive.
    QCOMPARE(app->workbookCount(), 0);

    const QJsonArray sheets = cellDump(file);
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("report"));
    // The saved file is read by openpyxl, not by the program that wrote it, so the cells must
    // survive the round trip.
    QCOMPARE(sheetCells(sheets, 0), QJsonObject({{"C7", "~City"}, {"AB12", "~Name"}}));
}

void TestWorkbookPrograms::sheetsAndSelections()
{
    auto app = start();
    if (!app)
        return;
    Workbook* wb = app->openWorkbook(richTemplate());
    QCOMPARE(wb->sheetCount(), 2);
    // Sheet lookup by name ignores case but reports the name as stored: "report" finds REPORT and
    // "DATA" finds Data.
    QCOMPARE(app->sheets(QStringLiteral("report"))->name(), QStringLiteral("REPORT"));
    QCOMPARE(wb->sheet(QStringLiteral("DATA"))->name(), QStringLiteral("Data"));
    QCOMPARE(app->sheets(2)->name(), QStringLiteral("Data"));
    QCOMPARE(app->sheets(QStringLiteral("report")), wb->sheet(1));  // one object per sheet
    QCOMPARE(app->activeWorkbook(), wb);
    QCOMPARE(app->openWorkbook(wb->fullName()), wb);  // opening it again gives the open one
    QCOMPARE(wb->sheet(1)->cell(1, 1), QStringLiteral("Monthly report"));
    QCOMPARE(wb->sheet(2)->cell(2, 1), QStringLiteral("Bold and plain"));
    // A cell outside the used area reads as an empty string rather than throwing.
    QCOMPARE(wb->sheet(1)->cell(40, 40), QString());

    // the last visible sheet cannot be hidden
    app->sheets(1)->setVisible(false);
    QVERIFY(!app->sheets(1)->visible());
    // With sheet 1 hidden, sheet 2 is the only visible one, so hiding it too must throw.
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->sheets(2)->setVisible(false));
    app->sheets(1)->setVisible(true);
    QVERIFY(app->sheets(1)->visible());

    // each sheet keeps its selection; a sheet's own Range.Select activates it
    wb->sheet(1)->selectRange(QStringLiteral("B3:D4"));
    wb->sheet(2)->selectRange(QStringLiteral("AB12"));
    QCOMPARE(app->activeSheet(), wb->sheet(2));
    // AB is column 28 (1 × 26 + 2), and selecting there on sheet 2 made sheet 2 active.
    QCOMPARE(app->selectionColumn(), 28);
    wb->sheet(1)->select();
    QCOMPARE(app->activeSheet(), wb->sheet(1));
    // Returning to sheet 1 restores its own selection B3:D4, whose top-left cell is row 3, column
    // 2.
    QCOMPARE(app->selectionRow(), 3);
    QCOMPARE(app->selectionColumn(), 2);
    app->selectRows(QStringLiteral("9:9"));
    QCOMPARE(app->selectionRow(), 9);
    // A whole-row selection reports column 1.
    QCOMPARE(app->selectionColumn(), 1);

    // the cells present, row by row
    const auto used = wb->sheet(1)->usedCells(3, 2);
    QVERIFY(!used.empty());
    QCOMPARE(used.front(), std::make_pair(1, 1));
    // The pairs come back sorted. The first is (1, 1) because A1 holds the template's title.
    QVERIFY(std::is_sorted(used.begin(), used.end()));
}

void TestWorkbookPrograms::generatorCalls()
{
    // A template of a few rows, made by the calls themselves.
    const QString file = m_dir->filePath(QStringLiteral("report.xls"));
    {
        auto app = start();
        if (!app)
            return;
        Workbook* wb = app->addWorkbook();
        Worksheet* report = wb->sheet(1);
        report->setName(QStringLiteral("REPORT"));
        report->setCell(1, 1, QStringLiteral("Staff"));
        report->setCell(2, 1, QStringLiteral("~Name"));
        report->setCell(2, 2, QStringLiteral("~Salary"));
        report->setCell(3, 1, QStringLiteral("end"));
        wb->saveAs(file);
        app->quit();
    }
    auto app = start();
    if (!app)
        return;
    Workbook* wb = app->openWorkbook(file);
    Worksheet* report = app->sheets(QStringLiteral("REPORT"));

    // copies go just before the sheet, numbered as spreadsheet programs number them
    Worksheet* columnar = app->sheets(QStringLiteral("REPORT"))->copy(report);
    QCOMPARE(columnar->name(), QStringLiteral("REPORT (2)"));
    QCOMPARE(app->activeSheet(), columnar);
    // Both copies are placed before REPORT, so the order becomes REPORT (2), REPORT (3), REPORT.
    // That gives REPORT index 3 and the second copy index 2.
    Worksheet* form = report->copy(report);
    QCOMPARE(form->name(), QStringLiteral("REPORT (3)"));
    QCOMPARE(wb->sheetCount(), 3);
    QCOMPARE(wb->sheet(3), report);
    QCOMPARE(wb->sheet(wb->sheetCount() - 1), form);

    // columnar: rows inserted below the marker row, values typed
    columnar->select();
    app->selectRows(QStringLiteral("3:3"));
    // Selecting row 3 and inserting pushes "end" from row 3 to row 4, leaving rows 2 and 3 free
    // for the two records.
    app->insertSelection(2);
    columnar->setCell(2, 1, QStringLiteral("Ann"));
    // setNumber stores the number, and cell returns the text as shown in the given format, so
    // 1234.5 reads back as 1234.50.
    columnar->setNumber(2, 2, 1234.5, QStringLiteral("0.00"));
    columnar->setCell(3, 1, QStringLiteral("Bob"));
    columnar->setDate(3, 2, 36224, QStringLiteral("dd.mm.yy"));  // 5 March 1999
    QCOMPARE(columnar->cell(2, 2), QStringLiteral("1234.50"));
    QCOMPARE(columnar->cell(3, 2), QStringLiteral("05.03.99"));
    QCOMPARE(columnar->cell(4, 1), QStringLiteral("end"));

    // form: the block pasted below the previous one
    app->sheets(QStringLiteral("REPORT"))->select();
    app->selectRange(QStringLiteral("A1:B3"));
    app->copySelection();
    form->select();
    app->selectRange(QStringLiteral("A4"));
    // A1:B3 of REPORT is Staff, ~Name/~Salary and end. Pasted at A4 it fills rows 4 to 6, and row
    // 5 is then overwritten by Cid and 7.
    app->pasteToActiveSheet();
    QCOMPARE(app->selectionRow(), 4);
    form->setCell(5, 1, QStringLiteral("Cid"));
    form->setNumber(5, 2, 7);
    form->setCell(2, 2, QString());  // an empty value clears the marker
    app->setCutCopyMode(false);
    // Turning cut/copy mode off empties what was copied, so another paste has nothing to paste and
    // throws.
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->pasteToActiveSheet());

    app->setDisplayAlerts(false);
    wb->saveAs(file);  // over the template's own file
    app->setDisplayAlerts(true);
    app->quit();

    const QJsonArray sheets = cellDump(file);
    QCOMPARE(sheets.size(), 3);
    QStringList titles;
    for (const QJsonValue& sheet : sheets)
        titles << sheet.toObject().value(QStringLiteral("title")).toString();
    // The saved sheet order matches the order the copies produced before saving.
    QCOMPARE(titles, QStringList({"REPORT (2)", "REPORT (3)", "REPORT"}));
    QCOMPARE(sheetCells(sheets, 0), QJsonObject({{"A1", "Staff"},
                                                 {"A2", "Ann"},
                                                 {"B2", 1234.5},
                                                 {"A3", "Bob"},
                                                 {"B3", "date:1999-03-05"},
                                                 {"A4", "end"}}));
    // Only B2 and B3 appear, because the A column holds text and text cells are excluded from
    // formats.
    QCOMPARE(sheets[0].toObject().value(QStringLiteral("formats")).toObject(),
             QJsonObject({{"B2", "0.00"}, {"B3", "dd.mm.yy"}}));
    QCOMPARE(sheetCells(sheets, 1), QJsonObject({{"A1", "Staff"},
                                                 {"A2", "~Name"},
                                                 {"A3", "end"},
                                                 {"A4", "Staff"},
                                                 {"A5", "Cid"},
                                                 {"B5", 7},
                                                 {"A6", "end"}}));
    QCOMPARE(sheetCells(sheets, 2),
             QJsonObject({{"A1", "Staff"}, {"A2", "~Name"}, {"B2", "~Salary"}, {"A3", "end"}}));
}

void TestWorkbookPrograms::failingCallsNameTheCall()
{
    auto app = start();
    if (!app)
        return;
    // With no workbook open there is no active workbook, and asking for one throws.
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->activeWorkbook());
    try {
        app->openWorkbook(m_dir->filePath(QStringLiteral("missing.xls")));
        QFAIL("a missing workbook opened");
    } catch (const AutomationError& e) {
        // Error messages begin with the automation call that failed, in VBA-like form, so a user
        // can tell which step of a script broke.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Workbooks.Open (")),
                 e.what());
    }
    Workbook* wb = app->addWorkbook();
    try {
        wb->sheet(QStringLiteral("REPORT"));
        QFAIL("a missing sheet was found");
    } catch (const AutomationError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QLatin1String("Sheets(\"REPORT\")")),
                 e.what());
    }
    QVERIFY_THROWS_EXCEPTION(AutomationError, wb->sheet(2));
    // A workbook that was only added has no file name, so a plain save has nowhere to write and
    // throws.
    QVERIFY_THROWS_EXCEPTION(AutomationError, wb->save());  // no file yet
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->selectRange(QStringLiteral("not a cell!")));
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->selectRows(QStringLiteral("A1")));
    // Rows are one-based, so row 0 is rejected.
    QVERIFY_THROWS_EXCEPTION(AutomationError, wb->sheet(1)->cell(0, 1));
}

void TestWorkbookPrograms::quitDropsUnsavedChanges()
{
    const QString file = richTemplate();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    auto app = start();
    if (!app)
        return;
    app->openWorkbook(file)->sheet(1)->setCell(1, 1, QStringLiteral("changed"));
    app->setDisplayAlerts(false);
    app->quit();
    QCOMPARE(app->workbookCount(), 0);
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->activeWorkbook());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // With alerts off, quit closes the changed workbook without saving, so the file keeps its
    // exact bytes.
    QCOMPARE(f.readAll(), before);
    // No hidden working files beginning with .sheetwise- may be left in the document's directory.
    QVERIFY(QDir(m_dir->path())
                .entryList({QStringLiteral(".sheetwise-*")}, QDir::Hidden | QDir::Files)
                .isEmpty());
}

void TestWorkbookPrograms::columnarFillGivesTheEngineWorkbook()
{
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    // A columnar list as the report generator fills it (a row inserted before each record but
    // the first and the last, then its values), with texts a program could read as numbers or
    // formulas, empty values, typed numbers and dates, and a read half way. LibreOffice Calc
    // gets the writes and inserts in blocks; the workbook must be the engine's, cell for cell.
    const QStringList texts = {QStringLiteral("name"),       QStringLiteral("123"),
                               QStringLiteral("=1+1"),       QStringLiteral("'quoted"),
                               QStringLiteral("two\nlines"), QStringLiteral(" padded ")};
    // 300 records fill rows 3 to 302.
    constexpr int kRecords = 300;
    auto fill = [&](Program program, const QString& file) {
        auto app = Application::create(QStringLiteral("Excel.Application"), program);
        Workbook* wb = app->openWorkbook(file);
        Worksheet* report = app->sheets(QStringLiteral("REPORT"));
        Worksheet* copy = report->copy(report);
        for (int n = 0; n < kRecords; ++n) {
            const int row = 3 + n;
            // No row is inserted before the first record, which uses the template's own marker
            // row, or before the last. Records 1 to 298 each get one inserted row.
            if (n > 0 && n < kRecords - 1) {
                copy->select();
                app->selectRows(QStringLiteral("%1:%1").arg(row));
                app->insertSelection(2);
            }
            copy->setCell(row, 1,
                          texts[n % texts.size()] + (n % 2 ? QString::number(n) : QString()));
            // Every record with n % 7 == 3 gets an empty value in column B, so clearing a cell is
            // exercised among the numbers.
            if (n % 7 == 3)
                copy->setCell(row, 2, QString());
            else
                copy->setNumber(row, 2, n * 1.25, QStringLiteral("0.00"));
            copy->setDate(row, 3, 36224 + n, QStringLiteral("dd.mm.yy"));
            copy->setNumber(row, 4, n);
            if (n == 150) {
                // Row 103 was written at n = 100. Its number is 100 × 1.25 = 125, and since 100 %
                // 7 = 2 it is not one of the emptied cells. The read in the middle forces any
                // pending blocked writes to be applied first.
                QCOMPARE(copy->cell(103, 2), QStringLiteral("125.00"));
                QCOMPARE(copy->cell(103, 3), QStringLiteral("13.06.99"));
            }
        }
        copy->select();
        app->selectRange(QStringLiteral("A1"));
        app->setDisplayAlerts(false);
        wb->saveAs(file);
        app->quit();
    };
    const QString engineFile = m_dir->filePath(QStringLiteral("engine.xls"));
    const QString calcFile = m_dir->filePath(QStringLiteral("calc.xls"));
    QVERIFY(templatekit::writePackage(engineFile, templatekit::richTemplate()));
    QVERIFY(templatekit::writePackage(calcFile, templatekit::richTemplate()));
    fill(Program::Builtin, engineFile);
    // A failed QCOMPARE inside the lambda only returns from the lambda, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    fill(Program::LibreOffice, calcFile);
    if (QTest::currentTestFailed())
        return;
    const QJsonObject engine = firstSheetCells(engineFile);
    const QJsonObject calc = firstSheetCells(calcFile);
    QCOMPARE(engine.value(QStringLiteral("title")).toString(), QStringLiteral("REPORT (2)"));
    const QJsonObject cells = engine.value(QStringLiteral("cells")).toObject();
    QCOMPARE(
        cells.value(QStringLiteral("A4")).toArray(),
        QJsonArray({QStringLiteral("1231"), QStringLiteral("general"), QStringLiteral("1231")}));
    QCOMPARE(cells.value(QStringLiteral("B302")).toArray(),
             QJsonArray({373.75, QStringLiteral("0.00"), 373.75}));
    // the totals below the list sum it, and the value stored with the formula says so
    QCOMPARE(cells.value(QStringLiteral("B303")).toArray().at(0).toString(),
             QStringLiteral("=SUM(B3:B302)"));
    // every value, format and stored formula value alike; Calc gives a formula the format of
    // the cells it reads, so a formula's format is its own
    const QJsonObject calcCells = calc.value(QStringLiteral("cells")).toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        QJsonArray expected = it.value().toArray();
        QJsonArray actual = calcCells.value(it.key()).toArray();
        // Only formula cells of Calc that have all three elements drop their format before
        // comparing. A cell missing in Calc still fails.
        if (expected.at(0).toString().startsWith(QLatin1Char('=')) && actual.size() == 3) {
            expected.removeAt(1);
            actual.removeAt(1);
        }
        QVERIFY2(actual == expected,
                 qPrintable(it.key() + QLatin1Char(' ') +
                            QJsonDocument(actual).toJson(QJsonDocument::Compact) +
                            QStringLiteral(" in Calc, ") +
                            QJsonDocument(expected).toJson(QJsonDocument::Compact)));
    }
    // The loop checks only the engine's cells, so equal counts also rule out extra cells in Calc.
    QCOMPARE(calcCells.size(), cells.size());
}

void TestWorkbookPrograms::lostConnectionLeavesTheFileAlone()
{
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    const QString file = richTemplate();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    auto app = Application::create(QStringLiteral("Excel.Application"), Program::LibreOffice);
    Workbook* wb = app->openWorkbook(file);
    wb->sheet(1)->setCell(1, 1, QStringLiteral("changed"));
    const QList<qint64> office = ourOfficeProcesses();
    // Exactly one office was started for this process, so the kill below hits the right one.
    QCOMPARE(office.size(), 1);
    // SIGKILL gives the office no chance to close the document or remove its lock file.
    QCOMPARE(::kill(pid_t(office.front()), SIGKILL), 0);
    QTRY_VERIFY(ourOfficeProcesses().isEmpty());
    try {
        wb->sheet(1)->setCell(2, 1, QStringLiteral("more"));
        wb->saveAs(file);
        QFAIL("calls went on without LibreOffice");
    } catch (const AutomationError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(
                     QLatin1String("the connection to LibreOffice Calc was lost")),
                 e.what());
    }
    // quit must return even though the office at the other end is gone.
    app->quit();  // does not hang
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The change made before the kill must not have reached the file.
    QCOMPARE(f.readAll(), before);
    f.close();

    // The office died with the document open and left its lock file, naming its profile: the
    // next office removes it and opens the document.
    const QString lock = m_dir->filePath(QStringLiteral(".~lock.template.xls#"));
    QVERIFY(QFileInfo::exists(lock));
    try {
        auto again = Application::create(QStringLiteral("Excel.Application"), Program::LibreOffice);
        // The new office is started by this same process, so the dead office's profile counts as
        // ours and its lock as stale.
        QVERIFY(again->openWorkbook(file));
        again->quit();
    } catch (const AutomationError& e) {
        QFAIL(e.what());
    }
    QTRY_VERIFY(ourOfficeProcesses().isEmpty());
    // Anyone else's lock stays; when the office will not open the document, the message says who
    // holds it and since when.
    QFile foreign(lock);
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    // This lock names another host and a desktop profile, so it must not be treated as stale.
    foreign.write("Joe Bloggs,joe,elsewhere,17.12.2026 09:15,file:///home/joe/.config/lo/4;");
    foreign.close();
    try {
        auto third = Application::create(QStringLiteral("Excel.Application"), Program::LibreOffice);
        third->openWorkbook(file);
        third->quit();
    } catch (const AutomationError& e) {
        // Opening may fail because of the lock. The check applies only when it throws, but in
        // every case the lock must remain.
        QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String(
                     "it is locked by Joe Bloggs on elsewhere since 17.12.2026 09:15")),
                 e.what());
    }
    QVERIFY(QFileInfo::exists(lock));
}

void TestWorkbookPrograms::calcThatCannotStart_data()
{
    // UNO_PATH names the program folder of the office to use (LibreOffice's own variable)
    QTest::addColumn<QString>("soffice");  // the script standing in for soffice.bin, or none
    QTest::addColumn<QString>("reason");
    QTest::newRow("not installed") << QString()
                                   << "LibreOffice Calc is not installed in %1: "
                                      "install the package libreoffice-calc.";
    // an office that never opens its pipe
    QTest::newRow("no answer in 30 s") << "#!/bin/sh\nwhile :; do sleep 1; done\n"
                                       << "LibreOffice did not start within 30 seconds.";
}

void TestWorkbookPrograms::calcThatCannotStart()
{
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    QFETCH(QString, soffice);
    QFETCH(QString, reason);
    const QString office = m_dir->filePath(QStringLiteral("office"));
    QVERIFY(QDir().mkpath(office));
    if (!soffice.isEmpty()) {
        QFile script(office + QStringLiteral("/soffice.bin"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(soffice.toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The empty libsclo.so is created only in the script row, so only the not-installed row
        // lacks both files.
        QFile calc(office + QStringLiteral("/libsclo.so"));
        QVERIFY(calc.open(QIODevice::WriteOnly));
    }
    const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    const QByteArray saved = qgetenv("UNO_PATH");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("UNO_PATH", QFile::encodeName(office));
    // The runtime directory is moved into the temporary directory so the profile folders made for
    // the office can be checked at the end.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QElapsedTimer clock;
    clock.start();
    QString message;
    try {
        Application::create(QStringLiteral("Excel.Application"), Program::LibreOffice);
    } catch (const AutomationError& e) {
        message = QString::fromUtf8(e.what());
    }
    for (const auto& [name, value] :
         {std::pair{"UNO_PATH", saved}, {"XDG_RUNTIME_DIR", savedRuntime}})
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    // %1 in the not-installed reason is the office folder that UNO_PATH named.
    QCOMPARE(message, reason.contains(QLatin1String("%1")) ? reason.arg(office) : reason);
    if (!soffice.isEmpty())
        QVERIFY(clock.elapsed() >= 30000);
    // the process that did not answer was ended, and its profile removed
    QTRY_VERIFY(ourOfficeProcesses().isEmpty());
    // No profile folder of this program may remain in the runtime directory.
    QVERIFY(QDir(runtime).entryList({QStringLiteral("sheetwise-calc-*")}, QDir::Dirs).isEmpty());
}

void TestWorkbookPrograms::killedProgramLeavesNoOffice()
{
#ifndef SW_HAVE_CALC_PLUGIN
    QSKIP("built without the LibreOffice SDK: no LibreOffice Calc plugin");
#endif
    // This test program, started again as a child, starts LibreOffice and is then killed: the
    // office goes with it.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SW_TEST_HOLD_CALC"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // The child writes "ready" only after its office has started and a workbook has been added, so
    // up to 60 s is allowed.
    QVERIFY(child.waitForReadyRead(60000));
    const QByteArray ready = child.readLine().trimmed();
    QVERIFY2(ready == "ready", ready.constData());
    // The child's profile folders carry the child's pid, not this process's, so ourOfficeProcesses
    // would not find them.
    const QByteArray mark =
        QStringLiteral("sheetwise-calc-%1-%2-").arg(::getuid()).arg(child.processId()).toUtf8();
    auto officeOfChild = [&] {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(mark))
                return true;
        }
        return false;
    };
    QVERIFY(officeOfChild());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!officeOfChild(), 10000);
}

void TestWorkbookPrograms::settingChoosesTheProgram()
{
    const QString config = m_dir->filePath(QStringLiteral("config"));
    QVERIFY(QDir().mkpath(config));
    // Without a settings file the built-in engine is chosen.
    QCOMPARE(configuredProgram(), Program::Builtin);  // no settings file
    QFile ini(config + QStringLiteral("/sw_desk.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The file is written with CRLF line endings, and the section and key must still be read.
    ini.write("[EXCEL]\r\nProgram=LibreOffice\r\n");
    ini.close();
    QCOMPARE(configuredProgram(), Program::LibreOffice);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[EXCEL]\r\nProgram=excel\r\n");
    ini.close();
    // Any value other than LibreOffice, including "excel", falls back to the built-in engine.
    QCOMPARE(configuredProgram(), Program::Builtin);
}

// Started again by killedProgramLeavesNoOffice: holds LibreOffice until it is killed.
static int holdCalc()
{
    auto app = Application::create(QStringLiteral("Excel.Application"), Program::LibreOffice);
    app->addWorkbook();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // pause returns after each caught signal, so the loop keeps the child and its office alive
    // until SIGKILL.
    for (;;)
        ::pause();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The environment variable makes the same binary act as the child of
    // killedProgramLeavesNoOffice instead of running the tests.
    if (qEnvironmentVariable("SW_TEST_HOLD_CALC") == QLatin1String("1"))
        return holdCalc();
    TestWorkbookPrograms test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workbook_programs.moc"
