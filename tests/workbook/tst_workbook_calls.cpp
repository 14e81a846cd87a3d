// SPDX-License-Identifier: MIT
// The automation calls as the template builder and the report generator make them.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "templatekit.h"
#include "workbook/numberformat.h"
#include "workbook/workbookdocument.h"
#include "workbook/workbookwindow.h"
#include "workbook/xlapplication.h"

using namespace sw::xl;

// Exercises the sw::xl automation layer by making the same Application, Workbook and Worksheet
// calls that a template builder and a report generator make, then checks the results through the
// layer's own getters or by reading saved files back with templatekit::openpyxlDump. Each test
// gets a fresh temporary directory from init, with the XDG config home pointed inside it and
// SHEETWISE_BATCH set, and cleanup deletes every top-level widget. Fixtures are either
// templatekit's rich template written into that directory or a WorkbookDocument built and saved in
// the test. Data-driven tests pair a _data function that adds the rows with the test that fetches
// them.
class TestWorkbookCalls : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void progIds_data();
    void progIds();
    void newWorkbookAsTheTemplateBuilderMakesIt();
    void sheetsAreFoundByNameWithoutCaseAndByPosition();
    void failingCallsNameTheCallAndTheWorkbook();
    void shownText_data();
    void shownText();
    void typedWritesKeepTheCellStyle();
    void columnarReportInsertsRowsBelowTheMarkers();
    void formReportPastesTheBlockBelowThePrevious();
    void copiesAreNamedAsSpreadsheetProgramsNameThem_data();
    void copiesAreNamedAsSpreadsheetProgramsNameThem();
    void eachSheetKeepsItsSelection();
    void pasteNeedsACopy();
    void quitDropsUnsavedChanges();
    void windowShowsTheActiveSheetAndTakesTheCurrentCell();
    void windowlessShowsNothing();

private:
    // Recreated by every init; replacing it destroys the previous test's QTemporaryDir, which by
    // default removes its directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only valid after init has created m_dir.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Writes the rich template into the test's directory and returns its path, or an empty QString
    // if writing fails, so a failure shows up only when the caller opens that path.
    QString richTemplate()
    {
        const QString p = path(QStringLiteral("template.xls"));
        return templatekit::writePackage(p, templatekit::richTemplate()) ? p : QString();
    }
};

void TestWorkbookCalls::init()
{
    // A new directory per test keeps files saved by one test from being found or reopened by the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Settings kept under the XDG convention then land in the throwaway directory instead of the
    // user's own configuration.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    // The window test unsets this variable; setting it here restores it before every later test.
    qputenv("SHEETWISE_BATCH", "1");
}

void TestWorkbookCalls::cleanup()
{
    // Deleting leftover windows keeps the window search and the empty-widget check in later tests
    // limited to what that test itself created.
    qDeleteAll(QApplication::topLevelWidgets());
}

void TestWorkbookCalls::progIds_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<bool>("created");
    // Both the plain and the numbered ProgID must create an Application; any other name, including
    // an empty one, must not.
    QTest::newRow("generator") << "Excel.Application" << true;
    QTest::newRow("template builder") << "Excel.Application.8" << true;
    QTest::newRow("other program") << "Word.Application" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWorkbookCalls::progIds()
{
    QFETCH(QString, progId);
    QFETCH(bool, created);
    bool made = false;
    try {
        // A rejected ProgID may either return null or throw; in both cases made stays false.
        made = Application::create(progId) != nullptr;
    } catch (const AutomationError& e) {
        // For the empty row contains("") is always true, so that row only checks that nothing was
        // created.
        QVERIFY(QString::fromStdString(e.what()).contains(progId));
    }
    QCOMPARE(made, created);
}

void TestWorkbookCalls::newWorkbookAsTheTemplateBuilderMakesIt()
{
    auto app = Application::create(QStringLiteral("Excel.Application.8"));
    app->setVisible(true);
    // The window test checks isMaximized after this same state value.
    app->setWindowState(-4137);
    Workbook* wb = app->addWorkbook();
    // A new workbook starts with exactly one sheet, Sheet1, and positions are counted from 1.
    QCOMPARE(wb->sheetCount(), 1);
    QCOMPARE(wb->sheet(1)->name(), QStringLiteral("Sheet1"));
    // The builder fetches workbook(1) again for each call, so every lookup must return the same
    // object as wb; the fullName check after saveAs depends on that.
    app->workbook(1)->sheet(1)->setName(QStringLiteral("report"));
    app->workbook(1)->sheet(1)->setVisible(true);
    const QString file = path(QStringLiteral("sub.xls"));
    app->workbook(1)->saveAs(file);
    QCOMPARE(wb->fullName(), file);
    app->workbook(1)->sheet(QStringLiteral("report"))->select();
    // the user picks C7; the builder writes a marker there
    app->selectRange(QStringLiteral("C7"));
    // Selection is reported 1-based: C7 gives column 3 and row 7.
    QCOMPARE(app->selectionColumn(), 3);
    QCOMPARE(app->selectionRow(), 7);
    app->workbook(1)->activeSheet()->setCell(app->selectionRow(), app->selectionColumn(),
                                             QStringLiteral("~City"));
    // With alerts off, save and quit run without prompting, and quit closes every workbook.
    app->setDisplayAlerts(false);
    app->activeWorkbook()->save();
    app->quit();
    QCOMPARE(app->workbookCount(), 0);

    // Reading the saved file with a separate reader shows that only the renamed sheet and the
    // single marker cell reached the file.
    const QJsonDocument dump = templatekit::openpyxlDump(file);
    const QJsonArray sheets = dump.object().value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("report"));
    QCOMPARE(sheets[0].toObject().value(QStringLiteral("cells")).toObject(),
             QJsonObject({{"C7", "~City"}}));
}

void TestWorkbookCalls::sheetsAreFoundByNameWithoutCaseAndByPosition()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(richTemplate());
    // Lookup ignores case but returns the sheet's stored name, so "report" finds REPORT and "DATA"
    // finds Data.
    QCOMPARE(app->sheets(QStringLiteral("report"))->name(), QStringLiteral("REPORT"));
    QCOMPARE(wb->sheet(QStringLiteral("DATA"))->name(), QStringLiteral("Data"));
    QCOMPARE(app->sheets(2)->name(), QStringLiteral("Data"));
    QCOMPARE(wb->sheetCount(), 2);
    QCOMPARE(app->sheets(QStringLiteral("report")), wb->sheet(1));  // one object per sheet
    QCOMPARE(app->activeWorkbook(), wb);
    // hiding the active sheet hands the activity on; the last visible sheet cannot be hidden
    app->sheets(QStringLiteral("report"))->select();
    app->sheets(1)->setVisible(false);
    QCOMPARE(app->activeSheet()->name(), QStringLiteral("Data"));
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->sheets(2)->setVisible(false));
    app->sheets(1)->setVisible(true);
    QVERIFY(app->sheets(1)->visible());
    // Opening a path that is already open returns the existing Workbook and does not add a second
    // one.
    QCOMPARE(app->openWorkbook(wb->fullName()), wb);  // opening it again gives the open one
    QCOMPARE(app->workbookCount(), 1);
    // a definition may spell the file name in another case
    QVERIFY(QFile::copy(wb->fullName(), path(QStringLiteral("Sales Report.xls"))));
    Workbook* other = app->openWorkbook(path(QStringLiteral("sales report.XLS")));
    // fullName reports the spelling found on disk, not the one passed to openWorkbook.
    QCOMPARE(other->fullName(), path(QStringLiteral("Sales Report.xls")));
}

void TestWorkbookCalls::failingCallsNameTheCallAndTheWorkbook()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    const QString file = richTemplate();
    Workbook* wb = app->openWorkbook(file);
    // Returns an empty string when the call does not throw, so each !m.isEmpty() check below means
    // the call failed.
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const AutomationError& e) {
            return QString::fromStdString(e.what());
        }
        return QString();
    };
    QString m = message([&] { app->sheets(QStringLiteral("Missing")); });
    // The message quotes the call in automation syntax and names the workbook's file.
    QVERIFY2(m.contains(QStringLiteral("Sheets(\"Missing\")")) && m.contains(file), qPrintable(m));
    m = message([&] { wb->sheet(0); });
    QVERIFY2(m.contains(QStringLiteral("Sheets(0)")), qPrintable(m));
    // With the template's two sheets this is 2 - 2, the same position as wb->sheet(0) but reached
    // through app->sheets.
    m = message([&] { app->sheets(wb->sheetCount() - 2); });  // position 0: an empty result's copy
    QVERIFY(!m.isEmpty());
    m = message([&] { app->selectRange(QStringLiteral("not a cell")); });
    QVERIFY2(m.contains(QStringLiteral("Range(\"not a cell\")")), qPrintable(m));
    // selectRows expects a row span such as "5:6", so a single cell address is rejected.
    m = message([&] { app->selectRows(QStringLiteral("B2")); });
    QVERIFY(!m.isEmpty());
    m = message([&] { wb->sheet(1)->setName(QStringLiteral("data")); });  // taken, without case
    QVERIFY2(m.contains(QStringLiteral("exists")), qPrintable(m));
    // A colon is not allowed in a sheet name.
    m = message([&] { wb->sheet(1)->setName(QStringLiteral("a:b")); });
    QVERIFY(!m.isEmpty());
    // Rows start at 1, so row 0 is rejected on reads as well as writes.
    m = message([&] { wb->sheet(1)->cell(0, 1); });
    QVERIFY(!m.isEmpty());
    m = message([&] { app->openWorkbook(path(QStringLiteral("absent.xls"))); });
    QVERIFY2(
        m.contains(QStringLiteral("Workbooks.Open")) && m.contains(QStringLiteral("absent.xls")),
        qPrintable(m));
    // A new workbook has never been saved and so has no file to save to; the error names it by its
    // default "Book" name.
    m = message([&] { app->addWorkbook()->save(); });
    QVERIFY2(m.contains(QStringLiteral("Book")), qPrintable(m));
}

void TestWorkbookCalls::shownText_data()
{
    // Each row gives a number, a format code and the text a spreadsheet shows for that pair.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("general integer") << 42.0 << "General"
                                     << "42";
    QTest::newRow("general negative") << -7.0 << "General"
                                      << "-7";
    QTest::newRow("general fraction") << 1234.5 << "General"
                                      << "1234.5";
    // General shows at most 11 characters, so 1/3 is cut after nine decimals.
    QTest::newRow("general third") << 1.0 / 3 << "General"
                                   << "0.333333333";  // 11 characters
    // 0.1 + 0.2 is not exactly 0.3 in binary, but General's rounding hides the difference.
    QTest::newRow("general sum rounding") << 0.1 + 0.2 << "General"
                                          << "0.3";
    QTest::newRow("general zero") << 0.0 << "General"
                                  << "0";
    // Twelve integer digits do not fit in 11 characters, so General switches to scientific
    // notation with six significant digits.
    QTest::newRow("general large") << 123456789012.0 << "General"
                                   << "1.23457E+11";
    // A half rounds away from zero: 2.5 becomes 3.
    QTest::newRow("integer") << 2.5 << "0"
                             << "3";
    QTest::newRow("two decimals") << 1234.5 << "0.00"
                                  << "1234.50";
    // The double nearest 1.005 lies slightly below it, yet the expected text is 1.01, so the
    // formatter must not round the raw binary value.
    QTest::newRow("two decimals half") << 1.005 << "0.00"
                                       << "1.01";
    // Rounding 9.999 to two places carries into a new integer digit.
    QTest::newRow("two decimals carry") << 9.999 << "0.00"
                                        << "10.00";
    // A negative value that rounds to zero is shown without a minus sign.
    QTest::newRow("two decimals negative") << -0.004 << "0.00"
                                           << "0.00";
    QTest::newRow("thousands") << 1234567.891 << "#,##0.00"
                               << "1,234,567.89";
    // The second section applies to negatives: its escaped minus is printed literally and the
    // color tag adds nothing to the text.
    QTest::newRow("thousands negative section") << -1234.5 << "#,##0.00;[Red]\\-#,##0.00"
                                                << "-1,234.50";
    QTest::newRow("percent") << 0.256 << "0.0%"
                             << "25.6%";
    // Quoted text in a format is copied into the output unchanged.
    QTest::newRow("literal suffix") << 5.0 << "0\" pcs\""
                                    << "5 pcs";
    // Serial 36224 is shown as 5 March 1999 in every date row below.
    QTest::newRow("dd.mm.yy") << 36224.0 << "dd.mm.yy"
                              << "05.03.99";
    QTest::newRow("dd.mm.yyyy") << 36224.0 << "dd.mm.yyyy"
                                << "05.03.1999";
    QTest::newRow("built-in 14") << 36224.0 << "mm-dd-yy"
                                 << "03-05-99";
    QTest::newRow("built-in 15") << 36224.0 << "d-mmm-yy"
                                 << "5-Mar-99";
    QTest::newRow("built-in 17") << 36224.0 << "mmm-yy"
                                 << "Mar-99";
    // The fraction of a day is the time: 0.75 of 24 hours is 18:00.
    QTest::newRow("built-in 20") << 0.75 << "h:mm"
                                 << "18:00";
    // The .5 in 36224.5 adds noon to the date.
    QTest::newRow("built-in 22") << 36224.5 << "m/d/yy h:mm"
                                 << "3/5/99 12:00";
    QTest::newRow("am pm") << 0.25 << "h:mm AM/PM"
                           << "6:00 AM";
    // The bracketed locale prefix changes nothing in the shown text.
    QTest::newRow("locale prefix") << 36224.0 << "[$-419]dd.mm.yyyy"
                                   << "05.03.1999";
    // The text format still shows a number as General would.
    QTest::newRow("text format") << 12.0 << "@"
                                 << "12";
}

void TestWorkbookCalls::shownText()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    // The formatter is checked directly first, then through a stored cell.
    QCOMPARE(QString::fromStdString(formatNumber(value, format.toStdString())), shown);
    // and through a cell that gets the format as a typed write does
    WorkbookDocument doc;
    const int id = doc.sheetId(0);
    QCOMPARE(
        doc.setCellNumber(id, 2, 3, value, format == QLatin1String("General") ? QString() : format),
        WorkbookDocument::Status::Ok);
    QCOMPARE(doc.cellText(id, 2, 3), shown);
}

void TestWorkbookCalls::typedWritesKeepTheCellStyle()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(richTemplate());
    Worksheet* report = wb->sheet(QStringLiteral("REPORT"));
    // A typed write's format applies only to a General cell, so B3 keeps its own thousands format
    // and shows 1,234.50.
    report->setNumber(3, 2, 1234.5, QStringLiteral("0.00"));   // B3 has its own "#,##0.00"
    report->setDate(3, 3, 36224, QStringLiteral("dd.mm.yy"));  // C3: General, with a border
    report->setNumber(3, 4, 7, QStringLiteral("0.00"));        // D3: General, with a border
    report->setNumber(3, 1, 1.5, QString());                   // stays General
    // Leading and trailing spaces and markup characters must be stored exactly as given, as the
    // dump of A2 checks.
    report->setCell(2, 1, QStringLiteral("  spaced & <marked>  "));
    // Writing empty text removes the cell, so the saved file has no B3 entry for it either; the
    // dump check on B2 covers this.
    report->setCell(2, 2, QString());  // empties the cell
    QCOMPARE(report->cell(3, 2), QStringLiteral("1,234.50"));
    QCOMPARE(report->cell(3, 3), QStringLiteral("05.03.99"));
    QCOMPARE(report->cell(3, 4), QStringLiteral("7.00"));
    QCOMPARE(report->cell(3, 1), QStringLiteral("1.5"));
    QCOMPARE(report->cell(2, 2), QString());
    const QString out = path(QStringLiteral("typed.xls"));
    wb->saveAs(out);

    const QJsonDocument dump = templatekit::openpyxlDump(out);
    const QJsonObject s = dump.object().value(QStringLiteral("sheets")).toArray()[0].toObject();
    const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
    QCOMPARE(cells.value(QStringLiteral("B3")).toDouble(), 1234.5);
    // A date write is saved as a real date, which the reader reports as a date and not as the
    // serial number.
    QCOMPARE(cells.value(QStringLiteral("C3")).toString(), QStringLiteral("date:1999-03-05"));
    QCOMPARE(cells.value(QStringLiteral("A2")).toString(), QStringLiteral("  spaced & <marked>  "));
    QVERIFY(!cells.contains(QStringLiteral("B2")));
    const QJsonObject formats = s.value(QStringLiteral("formats")).toObject();
    QCOMPARE(formats.value(QStringLiteral("B3")).toString(), QStringLiteral("#,##0.00"));
    QCOMPARE(formats.value(QStringLiteral("C3")).toString(), QStringLiteral("dd.mm.yy"));
    QCOMPARE(formats.value(QStringLiteral("D3")).toString(), QStringLiteral("0.00"));
    // Collects the addresses of cells that carry a thin border in the saved file.
    const QStringList thin = [&] {
        QStringList l;
        for (const QJsonValue& v : s.value(QStringLiteral("thin")).toArray())
            l << v.toString();
        return l;
    }();
    // Writing a value and a format into C3 and D3 kept the borders the template gave them.
    QVERIFY(thin.contains(QStringLiteral("C3")) && thin.contains(QStringLiteral("D3")));
}

void TestWorkbookCalls::columnarReportInsertsRowsBelowTheMarkers()
{
    // markers in row 5, records 1 to 4, as the generator fills a columnar report
    WorkbookDocument tpl;
    const int id = tpl.sheetId(0);
    // The generator finds the sheet by name, so the template's sheet is renamed first.
    QCOMPARE(tpl.setSheetName(id, QStringLiteral("REPORT")), WorkbookDocument::Status::Ok);
    QCOMPARE(tpl.setCellText(id, 5, 1, QStringLiteral("~NAME")), WorkbookDocument::Status::Ok);
    QCOMPARE(tpl.setCellText(id, 6, 1, QStringLiteral("after")), WorkbookDocument::Status::Ok);
    const QString file = path(QStringLiteral("columnar.xls"));
    QCOMPARE(tpl.save(file), WorkbookDocument::Status::Ok);

    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(file);
    Worksheet* report = app->sheets(QStringLiteral("REPORT"));
    int offset = 0;
    for (int n = 1; n <= 4; ++n) {
        if (n == 1) {
            // The first record works on a copy placed before the template, which becomes sheet 1
            // while the template moves to position 2.
            app->sheets(QStringLiteral("REPORT"))->copy(report);
        } else {
            // Each later record goes one row lower: record n is written to row 5 + offset, which
            // is row 4 + n.
            offset += 1;
            if (n < 4) {
                app->sheets(wb->sheetCount() - 1)->select();
                // The row about to be written is selected and a row is inserted there, pushing the
                // template's later rows down; for record 2 that is row 6.
                app->selectRows(QStringLiteral("%1:%1").arg(5 + offset));
                app->insertSelection(2);
            }
        }
        // With two sheets, sheetCount() - 1 is 1, so every write goes to the copy.
        wb->sheet(wb->sheetCount() - 1)->setCell(5 + offset, 1, QStringLiteral("record %1").arg(n));
    }
    Worksheet* copy = wb->sheet(1);
    QCOMPARE(copy->name(), QStringLiteral("REPORT (2)"));
    QStringList column;
    for (int r = 5; r <= 9; ++r)
        column << copy->cell(r, 1);
    // the template's row 6 went down by the two inserted rows and took record 4
    QCOMPARE(column, QStringList({"record 1", "record 2", "record 3", "record 4", ""}));
    // Only the copy changed; the template sheet keeps its marker.
    QCOMPARE(report->cell(5, 1), QStringLiteral("~NAME"));
}

void TestWorkbookCalls::formReportPastesTheBlockBelowThePrevious()
{
    WorkbookDocument tpl;
    const int id = tpl.sheetId(0);
    QCOMPARE(tpl.setSheetName(id, QStringLiteral("REPORT")), WorkbookDocument::Status::Ok);
    QCOMPARE(tpl.setCellText(id, 2, 2, QStringLiteral("~NAME")), WorkbookDocument::Status::Ok);
    // C10 marks the end of the ten-row block A1:C10 that each record pastes.
    QCOMPARE(tpl.setCellText(id, 10, 3, QStringLiteral("end")), WorkbookDocument::Status::Ok);
    const QString file = path(QStringLiteral("form.xls"));
    QCOMPARE(tpl.save(file), WorkbookDocument::Status::Ok);

    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(file);
    Worksheet* report = app->sheets(QStringLiteral("REPORT"));
    int offset = 0;
    for (int n = 1; n <= 3; ++n) {
        if (n == 1) {
            app->sheets(QStringLiteral("REPORT"))->copy(report);
        } else {
            app->sheets(QStringLiteral("REPORT"))->select();
            // The block is always copied from the untouched template, so every pasted record
            // starts from the marker.
            app->selectRange(QStringLiteral("A1:C10"));
            app->copySelection();
            wb->sheet(wb->sheetCount() - 1)->select();
            // Each record's block lies ten rows below the previous one: A11 for record 2 and A21
            // for record 3.
            offset += 10;
            app->selectRange(QStringLiteral("A%1").arg(offset + 1));
            app->pasteToActiveSheet();
            // After a paste the selection covers the whole pasted block; for offset 10 that is
            // rows 11 to 20, columns 1 to 3.
            QCOMPARE(app->selectionRow(), offset + 1);
            QCOMPARE(wb->document().selection(wb->document().activeSheet()),
                     CellRange({offset + 1, 1, offset + 10, 3}));
        }
        // The marker's row 2 shifts with the block: B2, B12 and B22.
        wb->sheet(wb->sheetCount() - 1)->setCell(2 + offset, 2, QStringLiteral("record %1").arg(n));
    }
    Worksheet* copy = wb->sheet(1);
    QCOMPARE(copy->cell(2, 2), QStringLiteral("record 1"));
    QCOMPARE(copy->cell(12, 2), QStringLiteral("record 2"));
    QCOMPARE(copy->cell(22, 2), QStringLiteral("record 3"));
    // C30 is the end marker of the third block, pasted at rows 21 to 30.
    QCOMPARE(copy->cell(30, 3), QStringLiteral("end"));
    // Pastes add no sheets; only the first record made a copy.
    QCOMPARE(wb->sheetCount(), 2);
    // a block reaching past the used cells replaces all of its target: B19 was written, B29 not
    QCOMPARE(copy->cell(19, 2), QString());
    // The source A11:C40 lies wholly below the template's used cells, so pasting it at A31 covers
    // rows 31 to 60 and clears the B35 written here.
    wb->sheet(1)->setCell(35, 2, QStringLiteral("below"));
    app->sheets(QStringLiteral("REPORT"))->select();
    app->selectRange(QStringLiteral("A11:C40"));
    app->copySelection();
    wb->sheet(1)->select();
    app->selectRange(QStringLiteral("A31"));
    app->pasteToActiveSheet();
    QCOMPARE(copy->cell(35, 2), QString());
}

void TestWorkbookCalls::copiesAreNamedAsSpreadsheetProgramsNameThem_data()
{
    QTest::addColumn<QString>("name");
    // Each copy is taken from the same original, so every name has to skip the names earlier
    // copies already hold.
    QTest::addColumn<QStringList>("copies");  // names of three copies of it in turn
    QTest::newRow("plain") << "REPORT" << QStringList({"REPORT (2)", "REPORT (3)", "REPORT (4)"});
    QTest::newRow("already numbered")
        << "REPORT (2)" << QStringList({"REPORT (3)", "REPORT (4)", "REPORT (5)"});
    // A 31-character name is cut to 27 characters so that the 4-character " (2)" suffix keeps it
    // at 31.
    QTest::newRow("31 characters")
        << "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"
        << QStringList({"ABCDEFGHIJKLMNOPQRSTUVWXYZ0 (2)", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0 (3)",
                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0 (4)"});
    // A parenthesised part that is not a number is kept as text and gets its own counter appended.
    QTest::newRow("not a number") << "Sales (Q1)"
                                  << QStringList(
                                         {"Sales (Q1) (2)", "Sales (Q1) (3)", "Sales (Q1) (4)"});
}

void TestWorkbookCalls::copiesAreNamedAsSpreadsheetProgramsNameThem()
{
    QFETCH(QString, name);
    QFETCH(QStringList, copies);
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->addWorkbook();
    Worksheet* sheet = wb->sheet(1);
    sheet->setName(name);
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        // Copying a sheet before itself puts the copy in front of it and makes the copy active.
        Worksheet* copy = sheet->copy(sheet);
        made << copy->name();
        QCOMPARE(app->activeSheet(), copy);
    }
    QCOMPARE(made, copies);
    QCOMPARE(wb->sheetCount(), 4);
    // Three copies pushed the original from position 1 to 4, and the latest copy sits just before
    // it at 3.
    QCOMPARE(wb->sheet(4), sheet);  // each copy went just before the original
    QCOMPARE(wb->sheet(3)->name(), copies.last());
}

void TestWorkbookCalls::eachSheetKeepsItsSelection()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(richTemplate());
    wb->sheet(2)->select();
    // A sheet that was never selected starts at A1.
    QCOMPARE(app->selectionRow(), 1);  // A1 by default
    QCOMPARE(app->selectionColumn(), 1);
    // The range is stored on the Data sheet and should return when that sheet is selected again.
    app->selectRange(QStringLiteral("C4:E9"));
    wb->sheet(1)->select();
    QCOMPARE(app->selectionRow(), 3);  // the template's own selection, B3
    QCOMPARE(app->selectionColumn(), 2);
    // A row span selects whole rows, so the selection starts at column 1.
    app->selectRows(QStringLiteral("5:6"));
    QCOMPARE(app->selectionRow(), 5);
    QCOMPARE(app->selectionColumn(), 1);
    app->insertSelection(2);  // two rows; the inserted rows are what is selected now
    QCOMPARE(app->selectionRow(), 5);
    QCOMPARE(app->activeSheet()->cell(5, 1), QString());
    // Two rows inserted at row 5 move the template's row 5 down to row 7.
    QCOMPARE(app->activeSheet()->cell(7, 1), QStringLiteral("Footer"));
    wb->sheet(2)->select();
    // Returning to Data restores the top-left cell of C4:E9: row 4, column 3.
    QCOMPARE(app->selectionRow(), 4);
    QCOMPARE(app->selectionColumn(), 3);
    QCOMPARE(wb->sheet(2)->cell(2, 1),
             QStringLiteral("Bold and plain"));         // rows of other sheets stay
    wb->sheet(1)->selectRange(QStringLiteral("AB12"));  // a sheet's own Range.Select activates it
    QCOMPARE(app->activeSheet(), wb->sheet(1));
    // Column letters count from A as 1, so AA is 27 and AB is 28.
    QCOMPARE(app->selectionColumn(), 28);
}

void TestWorkbookCalls::pasteNeedsACopy()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    app->addWorkbook();
    // Pasting before any copy has been made fails.
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->pasteToActiveSheet());
    app->selectRange(QStringLiteral("A1"));
    app->copySelection();
    // Clearing the copy mode forgets the copied range, so the next paste fails again.
    app->setCutCopyMode(false);
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->pasteToActiveSheet());
}

void TestWorkbookCalls::quitDropsUnsavedChanges()
{
    const QString file = richTemplate();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file's bytes are kept to prove that quitting wrote nothing back.
    const QByteArray before = f.readAll();
    f.close();
    auto app = Application::create(QStringLiteral("Excel.Application"));
    // The change exists only in memory until a save.
    app->openWorkbook(file)->sheet(1)->setCell(1, 1, QStringLiteral("changed"));
    app->setDisplayAlerts(false);
    app->quit();
    QCOMPARE(app->workbookCount(), 0);
    // With no workbook left there is no active one, and asking for it throws.
    QVERIFY_THROWS_EXCEPTION(AutomationError, app->activeWorkbook());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestWorkbookCalls::windowShowsTheActiveSheetAndTakesTheCurrentCell()
{
    // The window only appears once this variable is unset; init sets it again for the next test.
    qunsetenv("SHEETWISE_BATCH");
    installWorkbookWindow();  // as the programs' window layers do
    auto app = Application::create(QStringLiteral("Excel.Application.8"));
    app->setVisible(true);
    Workbook* wb = app->openWorkbook(richTemplate());
    // Setting the state after opening must still reach the window, as the isMaximized check shows.
    app->setWindowState(-4137);
    WorkbookWindow* window = nullptr;  // among the menus of its tool bar
    // The window is found by type, since other top-level widgets may exist as well.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<WorkbookWindow*>(w))
            window = found;
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isMaximized());
    // QTRY waits for the event loop, because the window's tabs are filled after the call returns.
    QTRY_COMPARE(window->tabBar()->count(), 2);
    QCOMPARE(window->tabBar()->tabText(1), QStringLiteral("Data"));
    QAbstractItemModel* model = window->view()->model();
    // The model counts from 0 while the automation counts from 1, so column index 1 is B and row
    // index 4 is headed 5.
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("B"));
    QCOMPARE(model->headerData(4, Qt::Vertical).toInt(), 5);
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("Monthly report"));

    // the user clicks D6: that is the selection the template builder reads
    window->view()->setCurrentIndex(model->index(5, 3));
    QCOMPARE(app->selectionRow(), 6);
    QCOMPARE(app->selectionColumn(), 4);
    // typing stores text
    QVERIFY(model->setData(model->index(5, 3), QStringLiteral("typed"), Qt::EditRole));
    QCOMPARE(wb->sheet(1)->cell(6, 4), QStringLiteral("typed"));
    // calls show up once events are handled, and a tab click selects the sheet
    wb->sheet(1)->copy(wb->sheet(1));
    QTRY_COMPARE(window->tabBar()->count(), 3);
    window->tabBar()->setCurrentIndex(2);
    QCOMPARE(app->activeSheet()->name(), QStringLiteral("Data"));
    // The view now shows the Data sheet, whose A2 holds the same text checked in the selection
    // test.
    QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("Bold and plain"));
}

void TestWorkbookCalls::windowlessShowsNothing()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    app->setVisible(true);
    app->addWorkbook();
    // Visible reads back true even though no top-level widget exists; cleanup removed earlier
    // windows, so the empty list is this test's own.
    QVERIFY(app->visible());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// QTEST_MAIN builds the QApplication that the window tests and topLevelWidgets rely on.
QTEST_MAIN(TestWorkbookCalls)
#include "tst_workbook_calls.moc"
