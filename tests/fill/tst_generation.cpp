// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include "core/ext2.h"
#include "fill/generation.h"
#include "fillfixture.h"
#include "workbook/workbookdocument.h"
#include "zip/ziparchive.h"

using namespace filltest;
using fill::Generation;
// Lets fill::RunPhase be the type of a QTest data column, as in callFailureText_data.
Q_DECLARE_METATYPE(fill::RunPhase)

namespace {

const QString kAttention = QStringLiteral(" ATTENTION  ");
// The closing message after a saved report, in the form RecordingHost::showMessage records:
// caption and text joined by a bar.
const QString kClosing =
    QStringLiteral(" ATTENTION  |The report is generated. MS Excel will be closed.");

// Returns the SHA-256 of the whole file, or an empty array when the file cannot be opened. Tests
// compare the hash before and after a run to show that the template was left as it was.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The form template: a three-row block with a caption, the markers and a rule line.
std::vector<TemplateCell> formTemplate()
{
    // The markers sit in rows 1 and 2, columns 2 to 4, so a FormSize of 3 rows by 4 columns takes
    // in the whole block, including the caption and the rule line.
    return {{1, 1, QStringLiteral("Name:")}, {1, 2, QStringLiteral("~NAME")},
            {2, 2, QStringLiteral("~AGE")},  {2, 3, QStringLiteral("~SALARY")},
            {2, 4, QStringLiteral("~BORN")}, {3, 1, QStringLiteral("----")}};
}

// The columnar template: headings, the marker row, a blank row and a total row.
std::vector<TemplateCell> columnarTemplate()
{
    // Row 2 holds the markers, row 3 is blank and row 4 holds Total, so a FormSize of 2 rows
    // covers the headings and the marker row.
    return {{1, 1, QStringLiteral("Name")},    {1, 2, QStringLiteral("Age")},
            {2, 1, QStringLiteral("~NAME")},   {2, 2, QStringLiteral("~AGE")},
            {2, 3, QStringLiteral("~SALARY")}, {2, 4, QStringLiteral("~BORN")},
            {4, 1, QStringLiteral("Total")}};
}

// Runs a generation with the given arguments as soon as it is built. host is declared first, so it
// exists before generation takes it and is destroyed after it. host.generation is set before run
// so that host callbacks can reach the generation.
struct Run {
    RecordingHost host;
    Generation generation{host};
    Generation::Outcome outcome = Generation::Outcome::Close;

    explicit Run(const QStringList& arguments)
    {
        host.generation = &generation;
        outcome = generation.run(arguments);
    }
    // After a saved report, run leaves the messages empty (see backends) and this call adds the
    // closing message (see layouts), so tests read host.messages after finish.
    void finish() { generation.close(); }
};

}  // namespace

// Each private slot is one test. A slot ending in _data supplies rows, and the slot of the same
// name runs once for each row.
class TestGeneration : public QObject {
    Q_OBJECT

private slots:
    void markerFieldName_data();
    void markerFieldName();
    void blockRange_data();
    void blockRange();
    void queryText_data();
    void queryText();
    void callFailureText_data();
    void callFailureText();

    void layouts_data();
    void layouts();
    void backends_data();
    void backends();
    void rangeAndCondition_data();
    void rangeAndCondition();
    void columnarScanTakesFirstMarkerRow();
    void unknownMarkerStaysAndUnwrittenTypesAreCleared();
    void valuesGoIntoTheCopyWhenReportIsNotLast();
    void rangeStartingAtZeroStillMakesACopy();
    void hugeAreaIsHeldToTheSheet();
    void dateText_data();
    void dateText();
    void datesFollowThe1904DateSystem();
    void earlyDatesGoInAsText();
    void eventsAreHandledAtTimesNotPerRecord();
    void diskFullKeepsTheTemplateAndSaysWhy_data();
    void diskFullKeepsTheTemplateAndSaysWhy();

    void failures_data();
    void failures();
    void filesThatAreNoDefinitions_data();
    void filesThatAreNoDefinitions();
    void templateGoneBeforeStart();
    void stopDuringScan();
    void stopDuringFilling();
    void stopDuringQuery();
    void secondGeneratorOnOneTemplateIsRefused();
    void stopReachesTheEvaluation_data();
    void stopReachesTheEvaluation();
    void emptyResult();
    void savedWorkbookReadsInOpenpyxl();
    void templateFromAnotherWriter();
    void windowlessProgram_data();
    void windowlessProgram();
    void shippedExamplesRunInPlace_data();
    void shippedExamplesRunInPlace();
};

// Only text that starts with a tilde and has something after it yields a field name, cut to 20
// characters; any other text yields an empty name.
void TestGeneration::markerFieldName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("tilde alone") << "~"
                                 << "";
    QTest::newRow("plain text") << "City"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("field") << "~City"
                           << "City";
    QTest::newRow("tilde later") << "a~City"
                                 << "";
    // The tilde is dropped, and of the 25 letters after it the first 20 are kept.
    QTest::newRow("25 characters cut to 20") << "~ABCDEFGHIJKLMNOPQRSTUVWXY"
                                             << "ABCDEFGHIJKLMNOPQRST";
}

void TestGeneration::markerFieldName()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(fill::markerFieldName(text), field);
}

// The range always starts at A1 and ends at the column letters and row given by the block size.
void TestGeneration::blockRange_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("range");
    QTest::newRow("small") << 10 << 4 << "A1:D10";
    // Column numbers become letters in base 26 with no zero digit: 26 is Z, 28 is A followed by B,
    // 52 is AZ and 53 is BA.
    QTest::newRow("Z") << 3 << 26 << "A1:Z3";
    QTest::newRow("AB") << 4 << 28 << "A1:AB4";
    QTest::newRow("AZ") << 1 << 52 << "A1:AZ1";
    QTest::newRow("BA") << 1 << 53 << "A1:BA1";
}

void TestGeneration::blockRange()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, range);
    QCOMPARE(fill::blockRange(row, col), range);
}

// The condition is used only when it is switched on and both the condition and the select text are
// non-empty; the two are then joined by a space. In every other case the query reads the whole
// table as "Select * from " plus db, and fromCondition is false.
void TestGeneration::queryText_data()
{
    QTest::addColumn<bool>("onOff");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromCondition");
    QTest::newRow("condition on") << true << "where AGE > 1"
                                  << "Select * from people"
                                  << "Select * from people where AGE > 1" << true;
    QTest::newRow("condition off") << false << "where AGE > 1"
                                   << "Select * from people"
                                   << "Select * from people.dbf" << false;
    QTest::newRow("on, empty condition") << true << ""
                                         << "Select * from people"
                                         << "Select * from people.dbf" << false;
    QTest::newRow("on, empty select") << true << "where AGE > 1"
                                      << ""
                                      << "Select * from people.dbf" << false;
}

void TestGeneration::queryText()
{
    QFETCH(bool, onOff);
    QFETCH(QString, sql);
    QFETCH(QString, select);
    sw::FillDefinition definition;
    definition.onOff = onOff;
    definition.sql = sql;
    definition.select = select;
    definition.db = QStringLiteral("people.dbf");
    bool fromCondition = false;
    // QTEST compares a value with the column of that name in the current data row.
    QTEST(fill::queryText(definition, &fromCondition), "text");
    QTEST(fromCondition, "fromCondition");
}

void TestGeneration::callFailureText_data()
{
    // The user reads the template, what failed and what to do; the call's name stays in the log.
    QTest::addColumn<fill::RunPhase>("phase");
    QTest::addColumn<QString>("callError");
    QTest::addColumn<QString>("text");
    // The path comes first, on its own line. The part of the call's text after its first colon and
    // space becomes the reason in parentheses, and the rest of the sentence depends on the phase.
    QTest::newRow("open") << fill::RunPhase::OpenTemplate
                          << "Workbooks.Open (/r/t.xls): LibreOffice Calc cannot open it"
                          << "/r/t.xls\nThe template workbook could not be opened (LibreOffice "
                             "Calc cannot open it). Check that it is a workbook, or lay it out "
                             "again with Blank Builder.";
    QTest::newRow("sheet") << fill::RunPhase::ReportSheet
                           << "Sheets(\"REPORT\") (t.xls): there is no sheet of that name"
                           << "/r/t.xls\nThe template's sheet \"REPORT\" could not be used "
                              "(there is no sheet of that name). Lay the template out again with "
                              "Blank Builder.";
    // Only the fill phase names a record: the 7 passed in callFailureText.
    QTest::newRow("fill") << fill::RunPhase::Fill
                          << "Selection.Column (no workbook): no workbook is open"
                          << "/r/t.xls\nThe report could not be filled at record 7 (no workbook "
                             "is open). Nothing was saved: the template is as it was.";
    QTest::newRow("save") << fill::RunPhase::Save << "Workbook.SaveAs (t.xls): disk full"
                          << "/r/t.xls\nThe report could not be saved (disk full). The template "
                             "is as it was.";
    // A text without the call's prefix is taken whole as the reason.
    QTest::newRow("a text of another form")
        << fill::RunPhase::Start << "the connection was lost"
        << "/r/t.xls\nThe report could not be made (the connection was lost).";
}

void TestGeneration::callFailureText()
{
    QFETCH(fill::RunPhase, phase);
    QFETCH(QString, callError);
    QFETCH(QString, text);
    QCOMPARE(fill::callFailureText(phase, QStringLiteral("/r/t.xls"), callError, 7), text);
}

// view 0 is the form layout and view 1 the columnar one. list 1 gives each record its own sheet,
// and to is the last record written.
void TestGeneration::layouts_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QStringList>("firstCopy");  // texts of the first copy, rows 1..10, A..D

    // Each record fills its own 3-row block, record n taking rows 3n-2 to 3n, so with To 3 the
    // blocks end at row 9. Floats show two decimals, dates show as dd.mm.yy, and the double quotes
    // in the name read back as single quotes.
    QTest::newRow("form, single sheet: blocks of ROW rows")
        << 0 << 0 << 3 << QStringList{"REPORT (2)", "REPORT"}
        << QStringList{"1,1=Name:",    "1,2=Ann",  "2,2=31",       "2,3=1234.50",
                       "2,4=05.03.99", "3,1=----", "4,1=Name:",    "4,2=Bob 'the' Builder",
                       "5,2=-4",       "5,3=0.25", "5,4=31.12.01", "6,1=----",
                       "7,1=Name:",    "7,2=Cid",  "8,2=0",        "8,3=-7.00",
                       "8,4=01.01.70", "9,1=----"};
    // To 3 with a sheet per record gives three copies, numbered 2 to 4, placed before the template
    // sheet; the first copy holds Ann only.
    QTest::newRow("form, one sheet per record")
        << 0 << 1 << 3 << QStringList{"REPORT (2)", "REPORT (3)", "REPORT (4)", "REPORT"}
        << QStringList{"1,1=Name:", "1,2=Ann", "2,2=31", "2,3=1234.50", "2,4=05.03.99", "3,1=----"};
    // With To 4 the records fill rows 2 to 5, and Total, row 4 of the template, ends on row 6. The
    // fourth record has no name and no date, so row 5 shows only its age and salary.
    QTest::newRow("columnar: inserted rows, last record on the row after the markers")
        << 1 << 0 << 4 << QStringList{"REPORT (2)", "REPORT"}
        << QStringList{"1,1=Name",
                       "1,2=Age",
                       "2,1=Ann",
                       "2,2=31",
                       "2,3=1234.50",
                       "2,4=05.03.99",
                       "3,1=Bob 'the' Builder",
                       "3,2=-4",
                       "3,3=0.25",
                       "3,4=31.12.01",
                       "4,1=Cid",
                       "4,2=0",
                       "4,3=-7.00",
                       "4,4=01.01.70",
                       "5,2=55",
                       "5,3=100.00",
                       "6,1=Total"};
    // Each copy holds one record, so Total stays on row 4; To 2 gives two copies.
    QTest::newRow("columnar with one sheet per record")
        << 1 << 1 << 2 << QStringList{"REPORT (2)", "REPORT (3)", "REPORT"}
        << QStringList{"1,1=Name",    "1,2=Age",      "2,1=Ann",  "2,2=31",
                       "2,3=1234.50", "2,4=05.03.99", "4,1=Total"};
}

void TestGeneration::layouts()
{
    QFETCH(int, view);
    QFETCH(int, list);
    QFETCH(int, to);
    QFETCH(QStringList, sheets);
    QFETCH(QStringList, firstCopy);

    Fixture fx;
    // The form template needs 3 rows and the columnar one 2, both 4 columns wide; From 1 starts at
    // the first record.
    const QString definition = fx.peopleReport(view ? columnarTemplate() : formTemplate(),
                                               {{"REPORT/View", QString::number(view)},
                                                {"REPORT/List", QString::number(list)},
                                                {"FormSize/ROW", view ? "2" : "3"},
                                                {"FormSize/COL", "4"},
                                                {"REPORT/From", "1"},
                                                {"REPORT/To", QString::number(to)}});

    Run run({definition});
    QCOMPARE(run.host.errors, QStringList());
    QCOMPARE(run.outcome, Generation::Outcome::Close);
    QVERIFY(run.generation.reportSaved());
    run.finish();
    QCOMPARE(run.host.messages, QStringList{kClosing});
    // The record-number label ends on the last record written, which is To.
    QCOMPARE(run.host.labels[int(fill::GenerationHost::Label::RecordNumber)], QString::number(to));

    const QString output = fx.path(QStringLiteral("people.xls"));
    QCOMPARE(sheetNames(output), sheets);
    // The first copy is read over rows 1 to 10 and columns A to D, enough for every block expected
    // above.
    QCOMPARE(sheetTexts(output, sheets.first(), 10, 4), firstCopy);
    // The template sheet stays behind the copies with its markers.
    QVERIFY(
        sheetTexts(output, QStringLiteral("REPORT"), 10, 4).contains(QStringLiteral("2,2=~AGE")));
    // The second copy must hold Bob. In a columnar copy his name is in row 2, column 1; in a form
    // copy it is in row 1, column 2.
    if (list == 1) {
        // One copy per record, in record order.
        const QString second = view ? QStringLiteral("2,1=Bob 'the' Builder")
                                    : QStringLiteral("1,2=Bob 'the' Builder");
        QVERIFY(sheetTexts(output, sheets.at(1), 10, 4).contains(second));
    }
}

void TestGeneration::backends_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("dBASE") << Backend::DBase;
    QTest::newRow("Paradox") << Backend::Paradox;
    QTest::newRow("SQLite") << Backend::SQLite;
    QTest::newRow("CSV") << Backend::Csv;
    QTest::newRow("SQLite through ODBC") << Backend::OdbcSqlite;
}

void TestGeneration::backends()
{
    QFETCH(Backend, backend);
    Fixture fx;
    // One columnar row of five markers, MEMBER included, with To 3. Every backend must give the
    // same texts: column 5 shows nothing because the logical value is not written, and the quoted
    // name comes out the same everywhere.
    const QString definition = fx.peopleReport(
        {{1, 1, "~NAME"}, {1, 2, "~AGE"}, {1, 3, "~SALARY"}, {1, 4, "~BORN"}, {1, 5, "~MEMBER"}},
        {{"REPORT/View", "1"}, {"FormSize/ROW", "1"}, {"FormSize/COL", "5"}, {"REPORT/To", "3"}},
        {QStringLiteral("REPORT")}, backend);
    Run run({definition});
    // A saved run shows no message before close.
    QCOMPARE(run.host.messages, QStringList());
    QVERIFY(run.generation.reportSaved());
    run.finish();
    // Rows 1 to 4 are read so that an extra record on row 4 would show up; only three records are
    // expected.
    QCOMPARE(sheetTexts(fx.path("people.xls"), "REPORT (2)", 4, 5),
             (QStringList{"1,1=Ann", "1,2=31", "1,3=1234.50", "1,4=05.03.99",
                          "2,1=Bob 'the' Builder", "2,2=-4", "2,3=0.25", "2,4=31.12.01", "3,1=Cid",
                          "3,2=0", "3,3=-7.00", "3,4=01.01.70"}));
}

void TestGeneration::rangeAndCondition_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("onOff");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");  // column A of the copy
    QTest::addColumn<int>("gaugeRecords");   // records written: the gauge is full at the end

    // From 3 and To 4 write Cid and the fourth record, whose empty name leaves no text, so only
    // Cid shows while the gauge counts 2.
    QTest::newRow("From 3: records 1 and 2 read but not written")
        << "3"
        << "4"
        << "0"
        << "" << QStringList{"1,1=Cid"} << 2;
    // To 100 is lowered to the 5 records. From 4 then writes the nameless fourth record on row 1
    // and Eve on row 2.
    QTest::newRow("To above the record count is lowered to it")
        << "4"
        << "100"
        << "0"
        << "" << QStringList{"2,1=Eve"} << 2;
    QTest::newRow("one record: only the marker cells")
        << "2"
        << "2"
        << "0"
        << "" << QStringList{"1,1=Bob 'the' Builder"} << 1;
    // AGE > 11 keeps 55, 31 and 12. In descending order the nameless fourth record lands on row 1,
    // Ann on row 2 and Eve on row 3, and To 9 is lowered to those 3 records.
    QTest::newRow("condition on") << "1"
                                  << "9"
                                  << "1"
                                  << "where AGE > 11 order by AGE desc"
                                  << QStringList{"2,1=Ann", "3,1=Eve"} << 3;
    // With the condition switched on but empty, the query falls back to the whole table, as
    // queryText_data shows.
    QTest::newRow("condition on but empty: the whole table")
        << "1"
        << "2"
        << "1"
        << "" << QStringList{"1,1=Ann", "2,1=Bob 'the' Builder"} << 2;
}

void TestGeneration::rangeAndCondition()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, onOff);
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(int, gaugeRecords);

    Fixture fx;
    // One marker in A1 of a 1 by 1 area. The Select text is set in every row but is used only when
    // a condition is switched on.
    const QString definition =
        fx.peopleReport({{1, 1, "~NAME"}}, {{"REPORT/View", "1"},
                                            {"FormSize/ROW", "1"},
                                            {"FormSize/COL", "1"},
                                            {"REPORT/From", from},
                                            {"REPORT/To", to},
                                            {"SQL/OnOff", onOff},
                                            {"SQL/SQL", sql},
                                            {"SQL/Select", "Select * from people"}});
    Run run({definition});
    QCOMPARE(run.host.messages, QStringList());
    QVERIFY(run.generation.reportSaved());
    // Both values equal the number of records written: the last maximum set is the filling's, and
    // the gauge ends full.
    QCOMPARE(run.host.gauge, gaugeRecords);
    QCOMPARE(run.host.gaugeMax, gaugeRecords);
    // 0 tells a calling script that the report holds every record asked for, as opposed to the 1
    // after a stop.
    QCOMPARE(run.generation.exitStatus(), 0);
    run.finish();
    QCOMPARE(sheetTexts(fx.path("people.xls"), "REPORT (2)", 6, 1), names);
}

// A columnar report takes only the markers of the first row that has any: NAME and AGE in row 3,
// not SALARY in row 5. A form report keeps all three.
void TestGeneration::columnarScanTakesFirstMarkerRow()
{
    Fixture fx;
    const QString definition = fx.peopleReport(
        {{3, 2, "~NAME"}, {3, 4, "~AGE"}, {5, 1, "~SALARY"}},
        {{"REPORT/View", "1"}, {"FormSize/ROW", "6"}, {"FormSize/COL", "4"}, {"REPORT/To", "1"}});
    Run run({definition});
    QCOMPARE(run.generation.markers().size(), size_t(2));
    QCOMPARE(run.generation.markers().at(0).row, 3);
    QCOMPARE(run.generation.markers().at(0).column, 2);
    QCOMPARE(run.generation.markers().at(1).fieldName, QStringLiteral("AGE"));
    // A form report collects every marker of the area, row by row.
    Fixture fx2;
    Run form(
        {fx2.peopleReport({{3, 2, "~NAME"}, {3, 4, "~AGE"}, {5, 1, "~SALARY"}},
                          {{"FormSize/ROW", "6"}, {"FormSize/COL", "4"}, {"REPORT/To", "1"}})});
    QCOMPARE(form.generation.markers().size(), size_t(3));
    // The scan's maximum is ROW times COL, 6 x 4 = 24 cells.
    QCOMPARE(form.host.gaugeMaxima.front(), 24);  // the scan counts cells
}

void TestGeneration::unknownMarkerStaysAndUnwrittenTypesAreCleared()
{
    Fixture fx;
    // A form area of 1 row by 5 columns, with From and To both 4, picks only the fourth record: a
    // null name, no date, MEMBER 0 and AGE 55.
    const QString definition = fx.peopleReport(
        {{1, 1, "~NAME"}, {1, 2, "~BORN"}, {1, 3, "~MEMBER"}, {1, 4, "~NMAE"}, {1, 5, "~age"}},
        {{"FormSize/ROW", "1"}, {"FormSize/COL", "5"}, {"REPORT/From", "4"}, {"REPORT/To", "4"}});
    Run run({definition});
    QVERIFY(run.generation.reportSaved());
    run.finish();
    // Record 4 has a null name and date and a boolean: all cleared; the mistyped marker stays;
    // field names match without regard to case.
    QCOMPARE(sheetTexts(fx.path("people.xls"), "REPORT (2)", 1, 5),
             (QStringList{"1,4=~NMAE", "1,5=55"}));
}

void TestGeneration::valuesGoIntoTheCopyWhenReportIsNotLast()
{
    Fixture fx;
    // A second sheet, Notes, follows REPORT in the template; the copy must still go before REPORT
    // and receive the values.
    const QString definition = fx.peopleReport(
        columnarTemplate(),
        {{"REPORT/View", "1"}, {"FormSize/ROW", "2"}, {"FormSize/COL", "4"}, {"REPORT/To", "3"}},
        {QStringLiteral("REPORT"), QStringLiteral("Notes")});
    Run run({definition});
    QVERIFY(run.generation.reportSaved());
    run.finish();
    const QString output = fx.path("people.xls");
    QCOMPARE(sheetNames(output), (QStringList{"REPORT (2)", "REPORT", "Notes"}));
    // Three records fill rows 2 to 4, and Total moves from row 4 to row 5.
    QCOMPARE(sheetTexts(output, "REPORT (2)", 6, 1),
             (QStringList{"1,1=Name", "2,1=Ann", "3,1=Bob 'the' Builder", "4,1=Cid", "5,1=Total"}));
    // Notes receives no values at all.
    QCOMPARE(sheetTexts(output, "Notes", 6, 4), QStringList());
}

void TestGeneration::rangeStartingAtZeroStillMakesACopy()
{
    // An empty first-record field is saved as 0: the report still starts on a copy.
    Fixture fx;
    const QString definition = fx.peopleReport({{1, 1, "~NAME"}}, {{"REPORT/View", "1"},
                                                                   {"FormSize/ROW", "1"},
                                                                   {"FormSize/COL", "1"},
                                                                   {"REPORT/From", "0"},
                                                                   {"REPORT/To", "2"}});
    Run run({definition});
    QCOMPARE(run.host.errors, QStringList());
    QVERIFY(run.generation.reportSaved());
    run.finish();
    QCOMPARE(sheetNames(fx.path("people.xls")), (QStringList{"REPORT (2)", "REPORT"}));
    QCOMPARE(sheetTexts(fx.path("people.xls"), "REPORT (2)", 3, 1),
             (QStringList{"1,1=Ann", "2,1=Bob 'the' Builder"}));
}

void TestGeneration::hugeAreaIsHeldToTheSheet()
{
    // ROW x COL of 2^62 cells: held to the sheet's 2^34, which only the cells present are read
    // of; the gauge's maximum does not overflow.
    Fixture fx;
    // Markers sit at A1, at B3 and in the sheet's very last cell, while ROW and COL are set to the
    // largest int.
    const QString definition = fx.peopleReport(
        {{1, 1, "~NAME"}, {3, 2, "~AGE"}, {1048576, 16384, "~SALARY"}},
        {{"FormSize/ROW", "2147483647"}, {"FormSize/COL", "2147483647"}, {"REPORT/To", "1"}});
    Run run({definition});
    QCOMPARE(run.host.errors, QStringList());
    QVERIFY(run.generation.reportSaved());
    // The maximum is the sheet's 1048576 rows by 16384 columns, 17179869184 cells, a count that
    // needs a 64-bit value.
    QCOMPARE(run.host.gaugeMaxima.front(), qint64(1048576) * 16384);
    QCOMPARE(run.generation.markers().size(), size_t(3));
    // The marker in the last column is found, so the clamped area still reaches the edge of the
    // sheet.
    QCOMPARE(run.generation.markers().back().column, 16384);
    run.finish();
    // Only the cells of the first two markers are read back: Ann in A1 and 31 in B3.
    QCOMPARE(sheetTexts(fx.path("people.xls"), "REPORT (2)", 3, 2),
             (QStringList{"1,1=Ann", "3,2=31"}));
}

void TestGeneration::dateText_data()
{
    // days counts from day 0, which is 30 December 1899, and the text has the form dd.mm.yy.
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("day 0") << 0.0 << "30.12.99";
    // Day 60 is 28 February 1900 and day 61 is 1 March, because this count has no 29 February
    // 1900.
    QTest::newRow("28 February 1900") << 60.0 << "28.02.00";
    QTest::newRow("1 March 1900") << 61.0 << "01.03.00";
    // The fraction .75 is a time of day and is dropped.
    QTest::newRow("time of day dropped") << 60.75 << "28.02.00";
    QTest::newRow("before 1899") << -18066.0 << "14.07.50";
    QTest::newRow("5 March 1999") << 36224.0 << "05.03.99";
    // A count too large for any date gives an empty text.
    QTest::newRow("no day at all") << 1e300 << "";
}

void TestGeneration::dateText()
{
    QFETCH(double, days);
    QTEST(fill::dateText(days), "text");
}

void TestGeneration::earlyDatesGoInAsText()
{
    // Before 1 March 1900 a serial number is negative or, by the 1900 leap-year rule, the wrong
    // day: such dates are written as text, later ones as dates.
    Fixture fx;
    // The table is not the people table, so writeTable, writeTemplate and writeDefinition are
    // called one by one instead of through peopleReport; its five dates lie around 1 March 1900.
    fx.writeTable(Backend::SQLite, {{"NAME", 'C'}, {"BORN", 'D'}},
                  {{"a", QDate(1850, 7, 14)},
                   {"b", QDate(1899, 12, 31)},
                   {"c", QDate(1900, 2, 28)},
                   {"d", QDate(1900, 3, 1)},
                   {"e", QDate(1999, 3, 5)}});
    fx.writeTemplate(QStringLiteral("people.xls"), {{1, 1, "~BORN"}});
    const QString definition = fx.writeDefinition(
        QStringLiteral("people.pr"),
        {{"REPORT/View", "1"}, {"FormSize/ROW", "1"}, {"FormSize/COL", "1"}, {"REPORT/To", "5"}});
    Run run({definition});
    QVERIFY(run.generation.reportSaved());
    run.finish();

    // The script opens a file object rather than the path, and for each cell prints the Python
    // type and either the text or the date in ISO form.
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(open(sys.argv[1], 'rb'))['REPORT (2)']\n"
        "for r in range(1, 6):\n"
        "    v = ws.cell(r, 1).value\n"
        "    print(type(v).__name__, v if isinstance(v, str) else v.date().isoformat())\n");
    QProcess python;
    python.start(QStringLiteral(SW_DEBIAN_PYTHON), {"-c", script, fx.path("people.xls")});
    // waitForFinished gives up after 60 seconds, and stderr is shown if the script exits with a
    // nonzero code.
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // Dates a to c, all before 1 March 1900, come back as text in dd.mm.yy; d and e come back as
    // datetime values.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n'),
             (QStringList{"str 14.07.50", "str 31.12.99", "str 28.02.00", "datetime 1900-03-01",
                          "datetime 1999-03-05"}));
}

// A workbook of the 1904 date system counts its days from 1 January 1904: its dates are written
// so, readers that honour the date system show the table's calendar dates, a total over them
// agrees, and a date before that first day goes in as text.
void TestGeneration::datesFollowThe1904DateSystem()
{
    Fixture fx;
    // A dBASE table this time, with dates around the first day of the 1904 system.
    fx.writeTable(Backend::DBase, {{"NAME", 'C'}, {"BORN", 'D'}},
                  {{"a", QDate(2024, 1, 31)},
                   {"b", QDate(1904, 1, 2)},  // day 1: openpyxl reads day 0 as a time
                   {"c", QDate(1903, 12, 31)},
                   {"d", QDate(1999, 3, 5)}});
    // openpyxl writes a template in the 1904 date system, with ~BORN in A1 and a date-formatted
    // MAX(A1:A2) in A3.
    const QString makeTemplate = QStringLiteral(
        "import sys, openpyxl\n"
        "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
        "wb = openpyxl.Workbook()\n"
        "wb.epoch = CALENDAR_MAC_1904\n"
        "ws = wb.active\n"
        "ws.title = 'REPORT'\n"
        "ws['A1'] = '~BORN'\n"
        "ws['A3'] = '=MAX(A1:A2)'\n"
        "ws['A3'].number_format = 'yyyy-mm-dd'\n"
        "wb.save(sys.argv[1])\n");
    QProcess python;
    python.start(QStringLiteral(SW_DEBIAN_PYTHON), {"-c", makeTemplate, fx.path("people.xls")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QString definition = fx.writeDefinition(
        QStringLiteral("people.pr"),
        {{"REPORT/View", "1"}, {"FormSize/ROW", "1"}, {"FormSize/COL", "1"}, {"REPORT/To", "4"}});
    Run run({definition});
    QCOMPARE(run.host.errors, QStringList());
    QVERIFY(run.generation.reportSaved());
    run.finish();

    // data_only makes openpyxl read the value saved with each formula instead of the formula
    // itself.
    const QString readBack = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'), data_only=True)\n"
        "ws = wb['REPORT (2)']\n"
        "for r in range(1, 6):\n"
        "    v = ws.cell(r, 1).value\n"
        "    print(type(v).__name__, v if isinstance(v, str) else v.date().isoformat())\n");
    python.start(QStringLiteral(SW_DEBIAN_PYTHON), {"-c", readBack, fx.path("people.xls")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // Rows 1 to 4 are the four records, with 1903-12-31 coming back as text. The MAX formula has
    // moved to row 5, and its saved value is the latest date, 2024-01-31.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n'),
             (QStringList{"datetime 2024-01-31", "datetime 1904-01-02", "str 31.12.03",
                          "datetime 1999-03-05", "datetime 2024-01-31"}));
}

void TestGeneration::eventsAreHandledAtTimesNotPerRecord()
{
    // Window events are let through every few milliseconds, not for each of 3000 records.
    const int count = 3000;
    std::vector<Record> records;
    // Each record has one field, n0 to n2999.
    for (int i = 0; i < count; ++i)
        records.push_back({QStringLiteral("n%1").arg(i)});
    Fixture fx;
    fx.writeTable(Backend::SQLite, {{"NAME", 'C'}}, records);
    fx.writeTemplate(QStringLiteral("people.xls"), {{1, 1, "~NAME"}});
    const QString definition =
        fx.writeDefinition(QStringLiteral("people.pr"), {{"REPORT/View", "1"},
                                                         {"FormSize/ROW", "1"},
                                                         {"FormSize/COL", "1"},
                                                         {"REPORT/To", QString::number(count)}});
    Run run({definition});
    QVERIFY(run.generation.reportSaved());
    // The gauge counts all 3000 records.
    QCOMPARE(run.host.gauge, count);
    // There must be fewer than 300 processEvents calls, that is, fewer than one per ten records;
    // the count is printed on failure.
    QVERIFY2(run.host.processEventsCalls < count / 10,
             qPrintable(QString::number(run.host.processEventsCalls)));
}

void TestGeneration::diskFullKeepsTheTemplateAndSaysWhy_data()
{
    QTest::addColumn<qint64>("roomLeft");  // bytes the disk still takes; below 0: from the end
    QTest::newRow("full early in the save") << qint64(2048);
    QTest::newRow("full with the last bytes") << qint64(-40);
}

void TestGeneration::diskFullKeepsTheTemplateAndSaysWhy()
{
    // Writes into the report's folder fail with "No space left on device" once the disk is full:
    // the save fails, says so with the file's path, and leaves the template and its folder as
    // they were.
    QFETCH(qint64, roomLeft);
    // Runs the program as a separate process with the fixture folder as XDG_CONFIG_HOME, batch
    // mode on, the library named by DISKFULL_PRELOAD preloaded, and the folder and the bytes left
    // passed in SW_FULL_DIR and SW_FULL_BYTES. Returns whether the program ended within 60
    // seconds.
    const auto runProgram = [](Fixture& fx, qint64 room, QProcess& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", fx.path(""));
        env.insert("SHEETWISE_BATCH", "1");
        env.insert("LD_PRELOAD", QStringLiteral(DISKFULL_PRELOAD));
        env.insert("SW_FULL_DIR", fx.path(""));
        env.insert("SW_FULL_BYTES", QString::number(room));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SHEETFILL_PATH), {fx.path("people.pr")});
        return program.waitForFinished(60000);
    };
    // A columnar report of all five records.
    const std::map<QString, QString> keys = {
        {"REPORT/View", "1"}, {"FormSize/ROW", "2"}, {"FormSize/COL", "4"}, {"REPORT/To", "5"}};
    // A negative amount counts back from the size of a full report: for a report of 9000 bytes,
    // -40 leaves room for 8960.
    if (roomLeft < 0) {
        // The report's size, from a run with room enough.
        Fixture sized;
        sized.peopleReport(columnarTemplate(), keys);
        QProcess program;
        // 1 << 30 bytes, 1 GiB, is room for the whole report.
        QVERIFY(runProgram(sized, 1 << 30, program));
        QCOMPARE(program.exitCode(), 0);
        roomLeft += QFileInfo(sized.path("people.xls")).size();
    }

    Fixture fx;
    fx.peopleReport(columnarTemplate(), keys);
    const QString output = fx.path("people.xls");
    // The template's hash and the folder's file list are taken before the failing run so they can
    // be compared after it.
    const QByteArray before = fileHash(output);
    const QStringList filesBefore = QDir(fx.path("")).entryList(QDir::Files);

    QProcess program;
    QVERIFY(runProgram(fx, roomLeft, program));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // Exit code 1 marks a report that was not saved.
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(err.contains(output) && err.contains(QLatin1String("No space left on device")),
             qPrintable(err));
    // The closing message must not appear, since nothing was saved.
    QVERIFY2(!err.contains(QLatin1String("The report is generated")), qPrintable(err));
    // The message the user reads, and the spreadsheet call's own text for the log.
    QVERIFY2(err.contains(QLatin1String("SHEETFILL: ") + output +
                          QLatin1String(" / The report could not be saved (")),
             qPrintable(err));
    // Exactly two lines appear on stderr, and no more.
    QCOMPARE(err.count(QLatin1Char('\n')), 2);
    QCOMPARE(fileHash(output), before);
    // No file is added to or removed from the folder, temporary files included.
    QCOMPARE(QDir(fx.path("")).entryList(QDir::Files), filesBefore);
}

void TestGeneration::failures_data()
{
    QTest::addColumn<QString>("arguments");  // "def" stands for the definition's path
    QTest::addColumn<QStringList>("keys");   // "SECTION/Key=value"
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    // No argument and two arguments both give call error 001: the program takes exactly one.
    QTest::newRow("no parameter") << "" << none
                                  << QStringList{" ATTENTION  | A Critical error of call (001) "};
    QTest::newRow("two parameters")
        << "def def" << none << QStringList{" ATTENTION  | A Critical error of call (001) "};
    // A missing definition shows no message at all; windowlessProgram_data shows what the log
    // receives instead.
    QTest::newRow("definition missing") << "missing.pr" << none << QStringList();
    // With REPORT/Excel empty, the message has the database caption followed by the query text.
    QTest::newRow("no template path")
        << "def" << QStringList{"REPORT/Excel="}
        << QStringList{" Database does not defined|Select * from people"};
    // The database's reason follows on a second line.
    QTest::newRow("missing table")
        << "def" << QStringList{"REPORT/DB=nosuch"}
        << QStringList{
               " Database does not defined|Select * from nosuch\nTable \"nosuch\" not "
               "found in database @/people.sqlite"};
    // The message names the report by its REPORT/Name default, People, then gives the full query,
    // then the database's error.
    QTest::newRow("bad condition names the report")
        << "def"
        << QStringList{"SQL/OnOff=1", "SQL/SQL=where nonsense ((",
                       "SQL/Select=Select * from people"}
        << QStringList{
               " Database does not defined|People\nCondition: Select * from people where "
               "nonsense ((\nSQL error on database @/people.sqlite: incomplete input"};
    // Character 28 is where NMAE starts, after the 27 characters of "Select * from people where ".
    QTest::newRow("misspelt column in the condition")
        << "def"
        << QStringList{"SQL/OnOff=1", "SQL/SQL=where NMAE = 'Ann'",
                       "SQL/Select=Select * from people"}
        << QStringList{
               " Database does not defined|People\nCondition: Select * from people where NMAE "
               "= 'Ann'\nSQL error on database @/people.sqlite: no such column: NMAE (at "
               "character 28: \"NMAE = 'Ann'\")"};
    QTest::newRow("template missing") << "def" << QStringList{"REPORT/Excel=@nothere.xls"}
                                      << QStringList{" MS Excel File was not found|@nothere.xls"};
    // Taking the template's lock must not wait for a writer of a pipe.
    QTest::newRow("template is a pipe") << "def" << QStringList{"REPORT/Excel=@pipe.xls"}
                                        << QStringList{" MS Excel File was not found|@pipe.xls"};
    // Nothing was saved: the error is the last word, no "The report is generated".
    QTest::newRow("ROW 0") << "def" << QStringList{"FormSize/ROW=0"}
                           << QStringList{" ERROR | Scan form again!"};
    QTest::newRow("COL 0") << "def" << QStringList{"FormSize/COL=0"}
                           << QStringList{" ERROR | Scan form again!"};
    // The template's only marker is at row 2, column 2, outside a 1 by 1 area.
    QTest::newRow("no marker in the area")
        << "def" << QStringList{"FormSize/ROW=1", "FormSize/COL=1"}
        << QStringList{" ERROR | Scan form again!"};
    // With COL 1 the area never reaches column 2, however many rows it has.
    QTest::newRow("huge area without a marker")
        << "def" << QStringList{"FormSize/ROW=2147483647", "FormSize/COL=1"}
        << QStringList{" ERROR | Scan form again!"};
}

void TestGeneration::failures()
{
    QFETCH(QString, arguments);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, messages);

    Fixture fx;
    fx.writeTable(Backend::SQLite, peopleColumns(), peopleRecords());
    fx.writeTemplate(QStringLiteral("people.xls"), {{2, 2, "~NAME"}});
    // A 3 by 3 area covers the marker at B2 unless a row changes the size.
    std::map<QString, QString> values = {{"FormSize/ROW", "3"}, {"FormSize/COL", "3"}};
    for (const QString& key : keys)
        values[key.section('=', 0, 0)] = key.section('=', 1).replace('@', fx.path(""));
    const QString definition = fx.writeDefinition(QStringLiteral("people.pr"), values);
    // The pipe is made for every row, though only the template-is-a-pipe row names it; 0 means
    // mkfifo succeeded.
    QCOMPARE(::mkfifo(QFile::encodeName(fx.path("pipe.xls")).constData(), 0600), 0);
    QStringList args;
    // The words are split at spaces: an empty string gives no argument and "def def" gives two.
    for (const QString& a : arguments.split(' ', Qt::SkipEmptyParts))
        args << (a == "def" ? definition : fx.path(a));
    const QByteArray before = fileHash(fx.path("people.xls"));

    Run run(args);
    // Every row ends with Close and nothing saved.
    QCOMPARE(run.outcome, Generation::Outcome::Close);
    QVERIFY(!run.generation.reportSaved());
    run.finish();
    for (QString& m : messages)
        m.replace('@', fx.path(""));
    QCOMPARE(run.host.messages, messages);
    // The template is unchanged in every row.
    QCOMPARE(fileHash(fx.path("people.xls")), before);
}

// A definition that is binary junk or UTF-16 text reads as all defaults: the message names the
// file and says what it lacks on a second line.
void TestGeneration::filesThatAreNoDefinitions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[\x01]\n=\n\x00=\x00\n", 13);
    const QString utf16 = QStringLiteral("[REPORT]\r\nPath=/tmp\r\nDB=people\r\n");
    // The two bytes are followed by the string's UTF-16 code units as they lie in memory, two
    // bytes each.
    QTest::newRow("UTF-16 text") << QByteArray("\xff\xfe", 2) +
                                        QByteArray(reinterpret_cast<const char*>(utf16.utf16()),
                                                   utf16.size() * 2);
}

void TestGeneration::filesThatAreNoDefinitions()
{
    QFETCH(QByteArray, text);
    Fixture fx;
    const QString definition = fx.path(QStringLiteral("junk.pr"));
    {
        QFile file(definition);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    Run run({definition});
    QCOMPARE(run.outcome, Generation::Outcome::Close);
    run.finish();
    // The select ends right after "from" because no table name was read.
    QCOMPARE(run.host.messages,
             QStringList{" Database does not defined|Select * from \n" + definition +
                         ": the report definition has no [REPORT] section"});
}

void TestGeneration::templateGoneBeforeStart()
{
    Fixture fx;
    const QString definition =
        fx.peopleReport({{1, 1, "~NAME"}}, {{"FormSize/ROW", "1"}, {"FormSize/COL", "1"}});
    RecordingHost host;
    // The template is deleted as soon as the output-file label gets a non-empty text, so it
    // disappears after the definition names it and before the run can use it.
    host.onLabel = [&](fill::GenerationHost::Label label, const QString& text) {
        if (label == fill::GenerationHost::Label::OutputFile && !text.isEmpty())
            QFile::remove(fx.path("people.xls"));
    };
    Generation generation(host);
    QCOMPARE(generation.run({definition}), Generation::Outcome::Close);
    generation.close();
    // The message has its own caption, followed by the template's path.
    QCOMPARE(host.messages, QStringList{" File was not found |" + fx.path("people.xls")});
}

void TestGeneration::stopDuringScan()
{
    Fixture fx;
    const QString definition = fx.peopleReport({{1, 1, "~NAME"}, {2, 2, "~AGE"}},
                                               {{"FormSize/ROW", "2"}, {"FormSize/COL", "2"}});
    const QByteArray before = fileHash(fx.path("people.xls"));
    RecordingHost host;
    Generation generation(host);
    // Stop is requested when the gauge first reaches 1, during the scan that counts cells.
    host.onGauge = [&](RecordingHost& h) {
        if (h.gauge == 1)
            generation.requestStop();
    };
    // A stopped scan keeps the window open, and the gauge stays at 1: no cell after the stop was
    // counted.
    QCOMPARE(generation.run({definition}), Generation::Outcome::StayOpen);
    QCOMPARE(host.gauge, 1);
    QVERIFY(!generation.reportSaved());
    QCOMPARE(host.messages, QStringList());
    generation.close();  // the user closes the window: nothing was generated, nothing is said
    QCOMPARE(host.messages, QStringList());
    QCOMPARE(fileHash(fx.path("people.xls")), before);
}

void TestGeneration::stopDuringFilling()
{
    Fixture fx;
    const QString definition = fx.peopleReport(
        columnarTemplate(),
        {{"REPORT/View", "1"}, {"FormSize/ROW", "2"}, {"FormSize/COL", "4"}, {"REPORT/To", "5"}});
    RecordingHost host;
    Generation generation(host);
    // The stop is requested when the label shows record 2.
    host.onLabel = [&](fill::GenerationHost::Label label, const QString& text) {
        if (label == fill::GenerationHost::Label::RecordNumber && text == QLatin1String("2"))
            generation.requestStop();  // seen when record 3 comes
    };
    QCOMPARE(generation.run({definition}), Generation::Outcome::Close);
    QVERIFY(generation.reportSaved());
    QVERIFY(!generation.reportComplete());
    QCOMPARE(generation.exitStatus(), 1);  // a script learns that the report is short
    generation.close();
    // The closing message does not pass the stopped report off as a finished one.
    QCOMPARE(host.messages, QStringList{kClosing + "\nStopped: the report holds 2 of 5 records."});
    // Two records fill rows 2 and 3, and Total moves one row down, from row 4 to row 5.
    QCOMPARE(sheetTexts(fx.path("people.xls"), "REPORT (2)", 6, 1),
             (QStringList{"1,1=Name", "2,1=Ann", "3,1=Bob 'the' Builder", "5,1=Total"}));
}

void TestGeneration::stopDuringQuery()
{
    Fixture fx;
    // The select and the condition join into Select count(*) as NAME from (with recursive ...), a
    // count over a recursive sequence that never ends, so the query cannot finish on its own.
    const QString definition = fx.peopleReport(
        {{1, 1, "~NAME"}}, {{"REPORT/View", "1"},
                            {"FormSize/ROW", "1"},
                            {"FormSize/COL", "1"},
                            {"SQL/OnOff", "1"},
                            {"SQL/Select", "Select count(*) as NAME from"},
                            {"SQL/SQL",
                             "(with recursive r(n) as (select 1 union all select n + 1 from r) "
                             "select n from r)"}});
    const QByteArray before = fileHash(fx.path("people.xls"));
    RecordingHost host;
    Generation generation(host);
    // The host's event handling is the only way out of the query: on its third call it requests a
    // stop.
    host.onProcessEvents = [&](RecordingHost& h) {
        if (h.processEventsCalls == 3)  // the Stop button's click, handled while the query runs
            generation.requestStop();
    };
    // A stop during the query keeps the window open, shows nothing and saves nothing.
    QCOMPARE(generation.run({definition}), Generation::Outcome::StayOpen);
    QCOMPARE(host.messages, QStringList());
    QVERIFY(!generation.reportSaved());
    generation.close();
    QCOMPARE(fileHash(fx.path("people.xls")), before);
}

void TestGeneration::secondGeneratorOnOneTemplateIsRefused()
{
    // Two SHEETFILL processes on one template: the first holds it through a query that never
    // ends; the second is refused at once, naming the template, and the template stays as it
    // was. Once the first is killed (a crash frees the lock too), the template works again.
    Fixture fx;
    const QString report =
        fx.peopleReport({{1, 1, "~NAME"}}, {{"FormSize/ROW", "1"}, {"FormSize/COL", "1"}});
    // endless.pr uses the same template, people.xls, as people.pr but runs the endless query, so
    // its process holds on to the template.
    const QString endless =
        fx.writeDefinition(QStringLiteral("endless.pr"),
                           {{"REPORT/View", "1"},
                            {"FormSize/ROW", "1"},
                            {"FormSize/COL", "1"},
                            {"SQL/OnOff", "1"},
                            {"SQL/Select", "Select count(*) as NAME from"},
                            {"SQL/SQL",
                             "(with recursive r(n) as (select 1 union all select n + 1 from r) "
                             "select n from r)"}});
    const QString templ = fx.path("people.xls");
    const QByteArray before = fileHash(templ);
    // Both processes read their alias file from the fixture folder and run in batch mode.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", fx.path(""));
    env.insert("SHEETWISE_BATCH", "1");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(SHEETFILL_PATH), {endless});
    QVERIFY(first.waitForStarted());
    // Running once the template is locked.
    const auto locked = [&templ] {
        const int fd = ::open(QFile::encodeName(templ).constData(), O_RDONLY);
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    };
    // Polled until it is true, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(locked(), 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    second.start(QStringLiteral(SHEETFILL_PATH), {report});
    QVERIFY(second.waitForFinished(60000));
    // The refusal comes at once, well under 20 seconds, instead of waiting for the lock.
    QVERIFY(clock.elapsed() < 20000);
    QCOMPARE(QString::fromLocal8Bit(second.readAllStandardError()),
             " ATTENTION  : " + templ +
                 " / SHEETFILL is already generating a report from this template; wait until it "
                 "has finished.\n");
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(fileHash(templ), before);

    // The kernel releases a flock lock when the process holding it dies, so the same run now
    // succeeds.
    first.kill();
    QVERIFY(first.waitForFinished(30000));
    second.start(QStringLiteral(SHEETFILL_PATH), {report});
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
}

void TestGeneration::stopReachesTheEvaluation_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("computed before the save") << false;
    QTest::newRow("stopped while computing") << true;
}

void TestGeneration::stopReachesTheEvaluation()
{
    QFETCH(bool, stop);
    Fixture fx;
    const QString definition = fx.peopleReport(
        columnarTemplate(), {{"REPORT/View", "1"}, {"FormSize/ROW", "2"}, {"FormSize/COL", "4"}});
    {
        // a total below the list
        sw::xl::WorkbookDocument doc;
        QCOMPARE(doc.load(fx.path("people.xls")), sw::xl::WorkbookDocument::Status::Ok);
        // Sheet 0, row 4, column 2: SUM(B2:B3) below the Age column of the columnar template.
        QCOMPARE(doc.setCellFormula(doc.sheetId(0), 4, 2, QStringLiteral("SUM(B2:B3)")),
                 sw::xl::WorkbookDocument::Status::Ok);
        QCOMPARE(doc.save(fx.path("people.xls")), sw::xl::WorkbookDocument::Status::Ok);
    }
    RecordingHost host;
    Generation generation(host);
    generation.setEventInterval(0);
    bool saving = false;
    // The stage hook marks when the save begins; only from then on, and only in the stop row, does
    // the event handler below request a stop.
    generation.setStageHook([&](Generation::Stage s) { saving = s == Generation::Stage::Save; });
    host.onProcessEvents = [&](RecordingHost&) {
        if (saving && stop)
            generation.requestStop();  // the Stop button, clicked while the values are computed
    };
    QCOMPARE(generation.run({definition}), Generation::Outcome::Close);
    QVERIFY(generation.reportSaved());
    generation.close();
    // stopped: the report is saved all the same, its totals left to the reader to calculate
    QFile file(fx.path("people.xls"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    sw::zip::ZipReader zip(&file);
    QVERIFY(zip.open());
    QByteArray workbook, sheets;
    // workbook.xml is kept on its own, and all worksheet parts are joined into one array.
    for (int i = 0; i < int(zip.entries().size()); ++i) {
        QByteArray data;
        QVERIFY(zip.read(i, &data));
        if (zip.entries()[size_t(i)].name == QLatin1String("xl/workbook.xml"))
            workbook = data;
        else if (zip.entries()[size_t(i)].name.startsWith(QLatin1String("xl/worksheets/")))
            sheets += data;
    }
    // The formula is still there, with the end of its range moved down by the inserted rows.
    QVERIFY(sheets.contains("<f>SUM(B2:B"));
    // A computed value follows the formula only when the run was not stopped. After a stop,
    // fullCalcOnLoad tells the reader to calculate when the file is opened instead.
    QCOMPARE(sheets.contains("</f><v>"), !stop);
    QCOMPARE(workbook.contains("fullCalcOnLoad=\"1\""), stop);
}

void TestGeneration::emptyResult()
{
    // No record: nothing is filled and nothing saved, and the message says that the query
    // returned none, naming it, rather than that a sheet is missing.
    Fixture fx;
    // No AGE in the people table exceeds 1000, so the query returns nothing.
    const QString definition =
        fx.peopleReport({{1, 1, "~NAME"}}, {{"FormSize/ROW", "1"},
                                            {"FormSize/COL", "1"},
                                            {"SQL/OnOff", "1"},
                                            {"SQL/SQL", "where AGE > 1000"},
                                            {"SQL/Select", "Select * from people"}});
    const QByteArray before = fileHash(fx.path("people.xls"));
    Run run({definition});
    QCOMPARE(run.outcome, Generation::Outcome::Close);
    QCOMPARE(run.host.errors, QStringList());
    // No record means no copy and no save.
    QVERIFY(!run.generation.reportSaved());
    run.finish();
    QCOMPARE(run.host.messages,
             QStringList{" ATTENTION  |The query returned no records, so no report was made:\n"
                         "Select * from people where AGE > 1000"});
    // The template is byte for byte as it was.
    QCOMPARE(fileHash(fx.path("people.xls")), before);
}

void TestGeneration::savedWorkbookReadsInOpenpyxl()
{
    Fixture fx;
    const QString definition = fx.peopleReport(
        columnarTemplate(),
        {{"REPORT/View", "1"}, {"FormSize/ROW", "2"}, {"FormSize/COL", "4"}, {"REPORT/To", "3"}});
    Run run({definition});
    QVERIFY(run.generation.reportSaved());
    run.finish();

    // The path ends in .xls, so the script passes a file object. For each of rows 2 to 4 it prints
    // the type, value and number format of the first four cells.
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))  # the name says .xls\n"
        "print(wb.sheetnames)\n"
        "ws = wb['REPORT (2)']\n"
        "for r in range(2, 5):\n"
        "    print([ (type(c.value).__name__, c.value if not hasattr(c.value, 'date') else "
        "c.value.date().isoformat(), c.number_format) for c in ws[r][:4] ])\n");
    QProcess python;
    python.start(QStringLiteral(SW_DEBIAN_PYTHON), {"-c", script, fx.path("people.xls")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QStringList lines =
        QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n');
    // Only the copy and then the template, in that order.
    QCOMPARE(lines.value(0), QStringLiteral("['REPORT (2)', 'REPORT']"));
    // Names and ages keep the General format, the salary gets 0.00 and the date dd.mm.yy, and each
    // value keeps its type.
    QCOMPARE(lines.value(1),
             QStringLiteral(
                 "[('str', 'Ann', 'General'), ('int', 31, 'General'), ('float', 1234.5, '0.00'), "
                 "('datetime', '1999-03-05', 'dd.mm.yy')]"));
    QCOMPARE(lines.value(2), QStringLiteral("[('str', \"Bob 'the' Builder\", 'General'), ('int', "
                                            "-4, 'General'), ('float', 0.25, '0.00'), "
                                            "('datetime', '2001-12-31', 'dd.mm.yy')]"));
}

// A template saved by another program (openpyxl declares namespaces on inner elements and
// leaves formula values empty) fills, and its total grows with the inserted rows.
void TestGeneration::templateFromAnotherWriter()
{
    Fixture fx;
    fx.writeTable(Backend::SQLite, peopleColumns(), peopleRecords());
    // openpyxl writes row 1 as ~NAME and ~SALARY, puts SUM(B1:B2) in B3 and merges C1:D1.
    const QString makeTemplate = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws.title = 'REPORT'\n"
        "ws.append(['~NAME', '~SALARY'])\n"
        "ws['B3'] = '=SUM(B1:B2)'\n"
        "ws.merge_cells('C1:D1')\n"
        "wb.save(sys.argv[1])\n");
    const QString xlsx = fx.path(QStringLiteral("made.xlsx"));
    QProcess python;
    python.start(QStringLiteral(SW_DEBIAN_PYTHON), {"-c", makeTemplate, xlsx});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // The default REPORT/Excel is people.xls, so the xlsx file is renamed to that name.
    QVERIFY(QFile::rename(xlsx, fx.path(QStringLiteral("people.xls"))));
    const QString definition = fx.writeDefinition(
        QStringLiteral("people.pr"),
        {{"REPORT/View", "1"}, {"FormSize/ROW", "1"}, {"FormSize/COL", "2"}, {"REPORT/To", "3"}});

    Run run({definition});
    QCOMPARE(run.host.errors, QStringList());
    QVERIFY(run.generation.reportSaved());
    run.finish();

    const QString readBack = QStringLiteral(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(open(sys.argv[1], 'rb'))['REPORT (2)']\n"
        "print([ws.cell(r, 1).value for r in range(1, 4)], ws['B4'].value, "
        "[str(m) for m in ws.merged_cells.ranges])\n");
    python.start(QStringLiteral(SW_DEBIAN_PYTHON), {"-c", readBack, fx.path("people.xls")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // Three records fill rows 1 to 3, the total moves to B4 and its range widens to B1:B3, while
    // the merge in row 1 stays C1:D1.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
             QStringLiteral("['Ann', \"Bob 'the' Builder\", 'Cid'] =SUM(B1:B3) ['C1:D1']"));
}

// Runs the program itself in batch mode: messages go to stderr as caption, colon and text, and the
// exit code tells success from failure.
void TestGeneration::windowlessProgram_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("stderrText");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("report saved")
        << "def"
        << " ATTENTION  : The report is generated. MS Excel will be closed.\n"
        << 0;
    QTest::newRow("no parameter") << ""
                                  << " ATTENTION  :  A Critical error of call (001) \n"
                                  << 1;
    // The window closes in silence; a script's log learns why.
    QTest::newRow("definition missing") << "missing.pr"
                                        << "SHEETFILL: @/missing.pr: no such file\n"
                                        << 1;
    // A folder and a pipe under a definition's name are each refused with their own reason.
    QTest::newRow("definition is a folder")
        << "folder.pr"
        << "SHEETFILL: @/folder.pr: a folder, not a report definition\n"
        << 1;
    QTest::newRow("definition is a pipe") << "pipe.pr"
                                          << "SHEETFILL: @/pipe.pr: not a regular file\n"
                                          << 1;
}

void TestGeneration::windowlessProgram()
{
    QFETCH(QString, arguments);
    Fixture fx;
    const QString definition =
        fx.peopleReport({{1, 1, "~NAME"}}, {{"FormSize/ROW", "1"}, {"FormSize/COL", "1"}});
    // The folder and the pipe are made for every row, though only their own rows name them.
    QVERIFY(QDir().mkdir(fx.path("folder.pr")));
    QCOMPARE(::mkfifo(QFile::encodeName(fx.path("pipe.pr")).constData(), 0600), 0);
    QStringList args;
    for (const QString& a : arguments.split(' ', Qt::SkipEmptyParts))
        args << (a == "def" ? definition : fx.path(a));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", fx.path(""));
    env.insert("SHEETWISE_BATCH", "1");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SHEETFILL_PATH), args);
    QVERIFY(program.waitForFinished(60000));
    // The program must end normally in every row, the pipe included.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QFETCH(QString, stderrText);
    // @ in the expected text becomes the fixture folder.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
             stderrText.replace('@', fx.path("")));
    QTEST(program.exitCode(), "exitCode");
}

void TestGeneration::shippedExamplesRunInPlace_data()
{
    QTest::addColumn<QString>("example");
    QTest::newRow("columnar") << "staff-list";
    QTest::newRow("form, one sheet") << "staff-cards";
    QTest::newRow("form, a sheet per record") << "staff-sheets";
}

// The examples name their table and template relative to themselves: a copy of the folder runs
// as it is, named by a relative path from another current folder.
void TestGeneration::shippedExamplesRunInPlace()
{
    QFETCH(QString, example);
    Fixture fx;
    // The examples are copied into ex, and the program runs from the sibling folder elsewhere with
    // the relative path ../ex/<example>.pr. The files a definition names must therefore be found
    // from the definition's own folder, not from the current one.
    const QDir source(QStringLiteral(SW_EXAMPLES_DIR));
    QVERIFY(QDir().mkpath(fx.path("ex")) && QDir().mkpath(fx.path("elsewhere")));
    for (const QString& name : source.entryList({"*.pr", "*.xls", "*.dbf"}, QDir::Files))
        QVERIFY(QFile::copy(source.filePath(name), fx.path("ex/" + name)));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The configuration, and with it the alias file, is read from elsewhere, apart from the
    // examples.
    env.insert("XDG_CONFIG_HOME", fx.path("elsewhere"));
    env.insert("SHEETWISE_BATCH", "1");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(fx.path("elsewhere"));
    // The report is read back below from the example's own .xls in ex.
    program.start(QStringLiteral(SHEETFILL_PATH), {"../ex/" + example + ".pr"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
             QStringLiteral(" ATTENTION  : The report is generated. MS Excel will be closed.\n"));
    QCOMPARE(program.exitCode(), 0);

    // The report, read by another reader, holds names of the sample table's staff.
    QProcess python;
    // The script collects the text of every non-empty cell on all sheets and the stripped NAME
    // values of staff.dbf, then prints how many names occur in both; the strip removes the spaces
    // that pad dBASE text fields.
    python.start(QStringLiteral(SW_DEBIAN_PYTHON),
                 {"-c",
                  "import sys, openpyxl, dbf\n"
                  "book = openpyxl.load_workbook(open(sys.argv[1], 'rb'))\n"
                  "cells = {str(c.value) for ws in book.worksheets for row in ws.iter_rows()\n"
                  "         for c in row if c.value is not None}\n"
                  "table = dbf.Table(sys.argv[2]); table.open()\n"
                  "names = {str(r.name).strip() for r in table}\n"
                  "print(len(names & cells))\n",
                  fx.path("ex/" + example + ".xls"), fx.path("ex/staff.dbf")});
    QVERIFY(python.waitForFinished(60000));
    // At least one name must appear; if none does, stderr is shown.
    QVERIFY2(python.readAllStandardOutput().trimmed().toInt() > 0,
             python.readAllStandardError().constData());
}

// QTEST_MAIN supplies main and runs each slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestGeneration)
#include "tst_generation.moc"
