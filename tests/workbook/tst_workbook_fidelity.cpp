// SPDX-License-Identifier: MIT
// What a template keeps through the engine: everything it does not touch, and everything that
// must move when rows are inserted, blocks pasted and sheets copied. Results are read back
// through the engine and through openpyxl.
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "templatekit.h"
#include "workbook/workbookdocument.h"
#include "workbook/xlapplication.h"
#include "zip/ziparchive.h"

using namespace sw::xl;

namespace {

// Finds a sheet in an openpyxl dump by its exact title. A missing title gives an empty object, so
// the later value lookups come back undefined and the comparisons fail instead of crashing.
QJsonObject sheetOf(const QJsonDocument& dump, const QString& title)
{
    for (const QJsonValue& v : dump.object().value(QStringLiteral("sheets")).toArray())
        if (v.toObject().value(QStringLiteral("title")).toString() == title)
            return v.toObject();
    return {};
}

// Turns a JSON array into a string list. QJsonValue::toString makes any non-string element an
// empty string.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

// Reads one entry of a saved archive. It returns an empty array if the file or the entry cannot be
// read.
QByteArray zipEntry(const QString& path, const QString& name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    sw::zip::ZipReader reader(&f);
    QByteArray data;
    if (!reader.open() || !reader.read(reader.indexOf(name), &data))
        return {};
    return data;
}

// Lists the decoded entry names of an archive in stored order. The list is empty if the file or
// the archive cannot be opened.
QStringList zipNames(const QString& path)
{
    QFile f(path);
    QStringList names;
    if (!f.open(QIODevice::ReadOnly))
        return names;
    sw::zip::ZipReader reader(&f);
    if (reader.open())
        for (const auto& e : reader.entries())
            names << e.name;
    return names;
}

}  // namespace

// Each test starts from the rich template written afresh by init. Some tests rewrite it with
// edited parts before loading.
class TestWorkbookFidelity : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTripKeepsTheTemplate();
    void insertedRowsMoveWhatIsBelow_data();
    void insertedRowsMoveWhatIsBelow();
    void rangesPushedOffTheSheetGo();
    void insertedRowsReadBackWithOpenpyxl();
    void pastedBlockBringsFormatsMergesAndHeights();
    void pastedConditionalFormatsKeepTheirRelativeMeaning();
    void copiedSheetTakesItsPartsAlong();
    void renamedSheetKeepsTheReferencesToIt();
    void copiedChartShowsTheCopysCells();
    void extensionsAndUnknownAttributesPassThrough();
    void tablesGrowAndCopiesGetTablesOfTheirOwn();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_template;
    QString path(const QString& name) const { return m_dir->filePath(name); }
};

void TestWorkbookFidelity::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Points the per-user configuration location that QStandardPaths uses on Linux into the test's
    // own directory. This way no settings are read from or left in the user's home.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    m_template = path(QStringLiteral("template.xls"));
    QVERIFY(templatekit::writePackage(m_template, templatekit::richTemplate()));
}

void TestWorkbookFidelity::roundTripKeepsTheTemplate()
{
    // The template as openpyxl sees it, before the engine touches it. A plain load and save must
    // give an equal dump.
    const QJsonDocument before = templatekit::openpyxlDump(m_template);
    QVERIFY(before.isObject());
    WorkbookDocument doc;
    QCOMPARE(doc.load(m_template), WorkbookDocument::Status::Ok);
    QCOMPARE(doc.cellText(doc.findSheet(QStringLiteral("data")), 2, 1),
             QStringLiteral("Bold and plain"));
    const QString out = path(QStringLiteral("out.xlsx"));
    QCOMPARE(doc.save(out), WorkbookDocument::Status::Ok);

    const QJsonDocument after = templatekit::openpyxlDump(out);
    QVERIFY(after.isObject());
    QCOMPARE(after, before);
    // parts the engine does not interpret come back byte for byte; the stale chain goes
    const templatekit::Parts parts = templatekit::richTemplate();
    // Parts the engine leaves alone, such as custom XML, media, core properties, drawings and
    // comments, must be saved unchanged.
    for (const auto& [name, data] : parts) {
        if (name.startsWith("customXml/") || name.startsWith("xl/media/") ||
            name == "docProps/core.xml" || name.startsWith("xl/drawings/") ||
            name == "xl/comments1.xml")
            QCOMPARE(zipEntry(out, QString::fromLatin1(name)), data);
    }
    // The calculation chain is dropped together with its content type and its workbook
    // relationship. Removing only the part would leave references to an entry that no longer
    // exists.
    QVERIFY(!zipNames(out).contains(QStringLiteral("xl/calcChain.xml")));
    QVERIFY(!doc.partData(QStringLiteral("[Content_Types].xml")).contains("calcChain"));
    QVERIFY(!doc.partData(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("calcChain"));
}

// The REPORT template, as these rows show, has a total SUM(B3:B4) in B5 and merges A1:D1 and
// A6:C6. It has a shared formula whose second cell is E4=B4*2, a print area $A$1:$D$7, and Data!A1
// pointing at REPORT!B5.
void TestWorkbookFidelity::insertedRowsMoveWhatIsBelow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("sumAt");  // where the total ends up
    QTest::addColumn<QString>("sum");    // and its formula
    QTest::addColumn<QString>("merges");
    QTest::addColumn<QString>("dataRef");  // Data!A1
    QTest::addColumn<QString>("printArea");
    QTest::addColumn<QString>("shared");  // the second shared formula cell and its text

    // Inserting at row 1 moves everything down by one: the total goes to B6, the merges to A2:D2
    // and A7:C7, and the print area to rows 2 to 8.
    QTest::newRow("above everything") << 1 << 1 << "B6"
                                      << "SUM(B4:B5)"
                                      << "A2:D2 A7:C7"
                                      << "REPORT!B6"
                                      << "REPORT!$A$2:$D$8"
                                      << "E5=B5*2";
    // Inserting two rows at row 4, inside B3:B4, grows the sum to B3:B6. Row 4 itself moves, so E4
    // becomes E6=B6*2, the total lands in B7 and the print area ends at row 9.
    QTest::newRow("inside the summed range") << 4 << 2 << "B7"
                                             << "SUM(B3:B6)"
                                             << "A1:D1 A8:C8"
                                             << "REPORT!B7"
                                             << "REPORT!$A$1:$D$9"
                                             << "E6=B6*2";
    // Inserting at row 5 is past the end of B3:B4, so the sum keeps its range while the total
    // moves to B6. E4 stays where it is.
    QTest::newRow("at the total") << 5 << 1 << "B6"
                                  << "SUM(B3:B4)"
                                  << "A1:D1 A7:C7"
                                  << "REPORT!B6"
                                  << "REPORT!$A$1:$D$8"
                                  << "E4=B4*2";
    // Row 20 is below all content, so nothing moves and the references keep their text.
    QTest::newRow("below everything") << 20 << 3 << "B5"
                                      << "SUM(B3:B4)"
                                      << "A1:D1 A6:C6"
                                      << "REPORT!B5"
                                      << "REPORT!$A$1:$D$7"
                                      << "E4=B4*2";
}

void TestWorkbookFidelity::rangesPushedOffTheSheetGo()
{
    // Moves the validation to D1048570:D1048576 and the merge to row 1048575, right at the end of
    // a sheet of 1048576 rows.
    templatekit::Parts parts = templatekit::richTemplate();
    for (auto& [name, data] : parts)
        if (name == "xl/worksheets/sheet1.xml")
            data.replace("sqref=\"D3:D4\"", "sqref=\"D1048570:D1048576\"")
                .replace("ref=\"A6:C6\"", "ref=\"A1048575:C1048575\"");
    QVERIFY(templatekit::writePackage(m_template, parts));
    WorkbookDocument doc;
    QCOMPARE(doc.load(m_template), WorkbookDocument::Status::Ok);
    const int report = doc.findSheet(QStringLiteral("REPORT"));
    // Ten rows inserted at row 100 push both of them past the last row: 1048570 + 10 is 1048580,
    // and 1048575 + 10 is 1048585. The validation element disappears, and the merge list keeps
    // only A1:D1 with its count updated to 1.
    QCOMPARE(doc.insertRows(report, 100, 10), WorkbookDocument::Status::Ok);
    const QByteArray sheet = doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY2(!sheet.contains("dataValidation"), sheet.constData());
    QCOMPARE(int(doc.mergedCells(report).size()), 1);
    QVERIFY(sheet.contains("<mergeCells count=\"1\"><mergeCell ref=\"A1:D1\"/></mergeCells>"));
    // a sheet whose cells would be pushed off refuses the insert
    QCOMPARE(doc.setCellText(report, kMaxRows - 5, 1, QStringLiteral("last")),
             WorkbookDocument::Status::Ok);
    // A cell holding text would move past the last row, so the insert is refused as a whole and
    // the cell keeps its place and text.
    QCOMPARE(doc.insertRows(report, 100, 10), WorkbookDocument::Status::BadArgument);
    QCOMPARE(doc.cellText(report, kMaxRows - 5, 1), QStringLiteral("last"));
}

void TestWorkbookFidelity::insertedRowsMoveWhatIsBelow()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QString, sumAt);
    QFETCH(QString, sum);
    QFETCH(QString, merges);
    QFETCH(QString, dataRef);
    QFETCH(QString, printArea);
    QFETCH(QString, shared);

    WorkbookDocument doc;
    QCOMPARE(doc.load(m_template), WorkbookDocument::Status::Ok);
    const int report = doc.findSheet(QStringLiteral("REPORT"));
    QCOMPARE(doc.insertRows(report, row, count), WorkbookDocument::Status::Ok);

    CellRange at;
    QVERIFY(WorkbookDocument::parseRange(sumAt, &at));
    QCOMPARE(doc.cellValue(report, at.top, at.left).formula, sum);
    QStringList mergeText;
    for (const CellRange& m : doc.mergedCells(report)) {
        // Turns 1-based column numbers into single letters. Here the merges stay within columns A
        // to D.
        mergeText << QStringLiteral("%1%2:%3%4")
                         .arg(QChar(u'A' + m.left - 1))
                         .arg(m.top)
                         .arg(QChar(u'A' + m.right - 1))
                         .arg(m.bottom);
    }
    QCOMPARE(mergeText.join(u' '), merges);
    QCOMPARE(doc.cellValue(doc.findSheet(QStringLiteral("Data")), 1, 1).formula, dataRef);
    const QByteArray workbookXml = doc.partData(QStringLiteral("xl/workbook.xml"));
    QVERIFY2(workbookXml.contains(printArea.toUtf8()), workbookXml.constData());
    const QStringList sharedParts = shared.split(u'=');
    QVERIFY(WorkbookDocument::parseRange(sharedParts[0], &at));
    QCOMPARE(doc.cellValue(report, at.top, at.left).formula, sharedParts[1]);
    // the marker row's texts stay where the rows above leave them
    const int markerRow = row <= 3 ? 3 + count : 3;
    QCOMPARE(doc.cellText(report, markerRow, 1), QStringLiteral("~NAME"));
    // the marker's comment and its note shape follow the cell
    QVERIFY(doc.partData(QStringLiteral("xl/comments1.xml"))
                .contains(QStringLiteral("ref=\"A%1\"").arg(markerRow).toUtf8()));
    // VML note anchors count rows from zero, hence markerRow - 1.
    QVERIFY(doc.partData(QStringLiteral("xl/drawings/vmlDrawing1.vml"))
                .contains(QStringLiteral("<x:Row>%1</x:Row>").arg(markerRow - 1).toUtf8()));
}

void TestWorkbookFidelity::insertedRowsReadBackWithOpenpyxl()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(m_template);
    // The sheet is looked up as "report" while its name is "REPORT", so this lookup relies on
    // names matching without regard to case.
    wb->sheet(QStringLiteral("report"))->select();
    app->selectRows(QStringLiteral("4:5"));
    // Rows 4 and 5 are selected, and every check below expects everything from row 4 down to move
    // by two.
    app->insertSelection(2);
    const QString out = path(QStringLiteral("inserted.xls"));
    wb->saveAs(out);

    const QJsonDocument dump = templatekit::openpyxlDump(out);
    const QJsonObject s = sheetOf(dump, QStringLiteral("REPORT"));
    QVERIFY(!s.isEmpty());
    const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
    // The total B5 moves to B7 and its range grows to B3:B6. The cell that referenced B5, now in
    // B9, follows it to =B7.
    QCOMPARE(cells.value(QStringLiteral("B7")).toString(), QStringLiteral("=SUM(B3:B6)"));
    QCOMPARE(cells.value(QStringLiteral("B9")).toString(), QStringLiteral("=B7"));
    QCOMPARE(cells.value(QStringLiteral("E6")).toString(), QStringLiteral("=B6*2"));
    QCOMPARE(cells.value(QStringLiteral("A7")).toString(), QStringLiteral("Footer"));
    QCOMPARE(strings(s.value(QStringLiteral("merged"))), QStringList({"A1:D1", "A8:C8"}));
    QCOMPARE(strings(s.value(QStringLiteral("cf"))), QStringList({"B3:B6"}));
    // The conditional format's range grows with the rows. Its absolute formula moves from $B$5 to
    // $B$7 along with the total.
    QCOMPARE(strings(s.value(QStringLiteral("cfFormula"))).join(u','), QStringLiteral("$B$7/2"));
    QCOMPARE(strings(s.value(QStringLiteral("dv"))), QStringList({"D3:D6"}));
    QCOMPARE(strings(s.value(QStringLiteral("links"))), QStringList({"A9"}));
    QCOMPARE(s.value(QStringLiteral("heights")).toObject().value(QStringLiteral("1")).toDouble(),
             30.0);
    // the new rows take the format of the row above (borders of the marker row)
    QVERIFY(strings(s.value(QStringLiteral("thin"))).contains(QStringLiteral("A4")));
    QVERIFY(strings(s.value(QStringLiteral("thin"))).contains(QStringLiteral("D5")));
    QCOMPARE(s.value(QStringLiteral("comments")).toObject().keys(), QStringList({"A3"}));
    // the picture anchored at zero-based rows 7 to 9 moves down by two
    QCOMPARE(s.value(QStringLiteral("images")).toArray().at(0).toArray(), QJsonArray({9, 11}));
    const QJsonObject names = dump.object().value(QStringLiteral("names")).toObject();
    // The workbook-wide name and the formula on Data both follow the total to row 7.
    QCOMPARE(names.value(QStringLiteral("Total")).toString(), QStringLiteral("REPORT!$B$7"));
    QCOMPARE(sheetOf(dump, QStringLiteral("Data"))
                 .value(QStringLiteral("cells"))
                 .toObject()
                 .value(QStringLiteral("A1"))
                 .toString(),
             QStringLiteral("=REPORT!B7"));
}

void TestWorkbookFidelity::pastedBlockBringsFormatsMergesAndHeights()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(m_template);
    app->sheets(QStringLiteral("REPORT"))->select();
    app->selectRange(QStringLiteral("A1:E3"));
    app->copySelection();
    wb->sheet(QStringLiteral("Data"))->select();
    app->selectRange(QStringLiteral("A10"));
    // A1:E3 is pasted at Data!A10. It is pasted again into REPORT at A11, below the template
    // block, without copying again.
    app->pasteToActiveSheet();
    // and once more on the same sheet below the template block
    app->sheets(QStringLiteral("REPORT"))->select();
    app->selectRange(QStringLiteral("A11"));
    app->pasteToActiveSheet();
    app->setCutCopyMode(false);
    const QString out = path(QStringLiteral("pasted.xls"));
    wb->saveAs(out);

    const QJsonDocument dump = templatekit::openpyxlDump(out);
    for (const QString& title : {QStringLiteral("Data"), QStringLiteral("REPORT")}) {
        // The block's top row is 10 on Data and 11 on REPORT. `at` adds the row offset within the
        // block, so template row 3 lands on row 12 or 13.
        const int top = title == QLatin1String("Data") ? 10 : 11;
        const QJsonObject s = sheetOf(dump, title);
        const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
        const auto at = [&](const char* col, int rowOffset) {
            return QString::fromLatin1(col) + QString::number(top + rowOffset);
        };
        QCOMPARE(cells.value(at("A", 0)).toString(), QStringLiteral("Monthly report"));
        QCOMPARE(cells.value(at("B", 2)).toString(), QStringLiteral("~AMOUNT"));
        // The relative formula B3*2 is shifted with the block, so it reads =B12*2 on Data and
        // =B13*2 on REPORT.
        QCOMPARE(cells.value(at("E", 2)).toString(), QStringLiteral("=B%1*2").arg(top + 2));
        QVERIFY(strings(s.value(QStringLiteral("merged")))
                    .contains(QStringLiteral("A%1:D%1").arg(top)));
        QCOMPARE(
            s.value(QStringLiteral("heights")).toObject().value(QString::number(top)).toDouble(),
            30.0);
        QVERIFY(strings(s.value(QStringLiteral("bold"))).contains(at("A", 0)));
        QVERIFY(strings(s.value(QStringLiteral("thin"))).contains(at("C", 2)));
        QCOMPARE(s.value(QStringLiteral("formats")).toObject().value(at("B", 2)).toString(),
                 QStringLiteral("#,##0.00"));
    }
    // conditional formats and validations over the block come along, with priorities of their own
    const QJsonObject data = sheetOf(dump, QStringLiteral("Data"));
    // Of the range B3:B4, only B3 lies inside A1:E3, so on Data the format covers just B12. Its
    // absolute formula $B$5/2 is kept as it was.
    QCOMPARE(strings(data.value(QStringLiteral("cf"))), QStringList({"B12"}));
    QCOMPARE(strings(data.value(QStringLiteral("cfFormula"))), QStringList({"$B$5/2"}));
    QCOMPARE(strings(data.value(QStringLiteral("dv"))), QStringList({"D12"}));
    const QByteArray reportXml =
        wb->document().partData(QStringLiteral("xl/worksheets/sheet1.xml"));
    // On REPORT, the pasted rule on B13 takes priority 2, next to the template's own rule at
    // priority 1.
    QVERIFY2(
        reportXml.contains(
            R"(<conditionalFormatting sqref="B3:B4"><cfRule type="cellIs" dxfId="0" priority="1")") &&
            reportXml.contains(
                R"(<conditionalFormatting sqref="B13"><cfRule type="cellIs" dxfId="0" priority="2")"),
        reportXml.constData());
    QVERIFY(reportXml.contains(R"(<dataValidations count="2">)"));
    // The pasted conditional format must be written before the data validations, the element order
    // a worksheet requires.
    QVERIFY(reportXml.indexOf("sqref=\"B13\"") < reportXml.indexOf("<dataValidations"));

    // the paste on REPORT replaced what was there: the old merge A6:C6 stays, B7's total is
    // unchanged
    const QJsonObject report = sheetOf(dump, QStringLiteral("REPORT"));
    // The paste covered rows 11 to 13 only, so the template's merge and the link cell in B7 are
    // left as they were.
    QVERIFY(strings(report.value(QStringLiteral("merged"))).contains(QStringLiteral("A6:C6")));
    QCOMPARE(
        report.value(QStringLiteral("cells")).toObject().value(QStringLiteral("B7")).toString(),
        QStringLiteral("=B5"));
}

void TestWorkbookFidelity::pastedConditionalFormatsKeepTheirRelativeMeaning()
{
    templatekit::Parts parts = templatekit::richTemplate();
    for (auto& [name, data] : parts)
        if (name == "xl/worksheets/sheet1.xml")
            data.replace("<formula>$B$5/2</formula>", "<formula>B3&gt;A$1</formula>");
    QVERIFY(templatekit::writePackage(m_template, parts));
    WorkbookDocument doc;
    QCOMPARE(doc.load(m_template), WorkbookDocument::Status::Ok);
    const int report = doc.findSheet(QStringLiteral("REPORT"));
    // only B4 of B3:B4 is in the block: the rule there compared B4 with A$1
    QCOMPARE(doc.pasteBlock(report, CellRange{4, 1, 4, 5}, report, 20, 3),
             WorkbookDocument::Status::Ok);
    const QByteArray xml = doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
    // B3>A$1 was written for the range's top-left cell B3, so in B4 it meant B4>A$1. Pasting row 4
    // at row 20, column 3 moves B4 to D20, which is 16 rows down and 2 columns right. The relative
    // A becomes C, while the absolute row 1 stays, giving D20>C$1.
    QVERIFY2(
        xml.contains(
            R"(<conditionalFormatting sqref="D20"><cfRule type="cellIs" dxfId="0" priority="2" operator="greaterThan"><formula>D20&gt;C$1</formula>)"),
        xml.constData());
}

void TestWorkbookFidelity::copiedSheetTakesItsPartsAlong()
{
    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(m_template);
    Worksheet* report = app->sheets(QStringLiteral("REPORT"));
    // Copies are named "REPORT (2)", then "REPORT (3)", and each new copy becomes the active
    // sheet.
    QCOMPARE(report->copy(report)->name(), QStringLiteral("REPORT (2)"));
    QCOMPARE(app->sheets(QStringLiteral("REPORT"))->copy(report)->name(),
             QStringLiteral("REPORT (3)"));
    // rows inserted into a copy move the copy's things only
    app->selectRows(QStringLiteral("4:4"));
    // The insert goes into the active copy, REPORT (3). With row 4:4 selected, everything from row
    // 4 moves down by one, so the total goes to B6, the merge to A7:C7 and the print area to row
    // 8.
    app->insertSelection(2);
    const QString out = path(QStringLiteral("copied.xls"));
    wb->saveAs(out);

    const QJsonDocument dump = templatekit::openpyxlDump(out);
    QStringList titles;
    for (const QJsonValue& v : dump.object().value(QStringLiteral("sheets")).toArray())
        titles << v.toObject().value(QStringLiteral("title")).toString();
    // The copies are placed before the original, in the order they were made.
    QCOMPARE(titles, QStringList({"REPORT (2)", "REPORT (3)", "REPORT", "Data"}));
    QCOMPARE(dump.object().value(QStringLiteral("active")).toString(),
             QStringLiteral("REPORT (3)"));
    int selected = 0;
    for (const QString& title : titles)
        selected += sheetOf(dump, title).value(QStringLiteral("selected")).toBool();
    // Exactly one sheet may be marked selected in the saved workbook.
    QCOMPARE(selected, 1);

    const QJsonObject original = sheetOf(dump, QStringLiteral("REPORT"));
    const QJsonObject copy2 = sheetOf(dump, QStringLiteral("REPORT (2)"));
    const QJsonObject copy3 = sheetOf(dump, QStringLiteral("REPORT (3)"));
    for (const char* key : {"cells", "merged", "cf", "dv", "links", "heights", "widthA", "comments",
                            "bold", "thin", "images", "formats"})
        QCOMPARE(copy2.value(QLatin1String(key)), original.value(QLatin1String(key)));
    QCOMPARE(copy2.value(QStringLiteral("printArea")).toString(), QStringLiteral("$A$1:$D$7"));
    QCOMPARE(copy3.value(QStringLiteral("printArea")).toString(), QStringLiteral("$A$1:$D$8"));
    QCOMPARE(original.value(QStringLiteral("printArea")).toString(), QStringLiteral("$A$1:$D$7"));
    const QByteArray workbookXml = wb->document().partData(QStringLiteral("xl/workbook.xml"));
    // Each sheet's print area is a defined name bound to its position by localSheetId, 0, 1 and 2
    // here. Sheet names containing a space are quoted.
    QVERIFY(workbookXml.contains(
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">'REPORT (2)'!$A$1:$D$7<"));
    QVERIFY(workbookXml.contains(
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">'REPORT (3)'!$A$1:$D$8<"));
    QVERIFY(workbookXml.contains(
        "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"2\">REPORT!$A$1:$D$7<"));
    QCOMPARE(strings(copy3.value(QStringLiteral("merged"))), QStringList({"A1:D1", "A7:C7"}));
    QCOMPARE(copy3.value(QStringLiteral("cells")).toObject().value(QStringLiteral("B6")).toString(),
             QStringLiteral("=SUM(B3:B5)"));
    // the workbook-wide name and the other sheet still point at the original
    QCOMPARE(dump.object()
                 .value(QStringLiteral("names"))
                 .toObject()
                 .value(QStringLiteral("Total"))
                 .toString(),
             QStringLiteral("REPORT!$B$5"));

    // every copy has parts of its own; the picture's image is shared
    const QStringList names = zipNames(out);
    // The two copies get drawings, note drawings and comments numbered 2 and 3. Their worksheets
    // end with sheet4 and its relationships.
    for (const char* part :
         {"xl/drawings/drawing3.xml", "xl/drawings/vmlDrawing3.vml", "xl/comments3.xml",
          "xl/worksheets/sheet4.xml", "xl/worksheets/_rels/sheet4.xml.rels"})
        QVERIFY2(names.contains(QLatin1String(part)), part);
    // The picture's image file is not duplicated. Both copies point at the single media entry.
    QCOMPARE(names.filter(QStringLiteral("xl/media/")).size(), 1);
    // No entry name may occur twice in the saved archive.
    QCOMPARE(names.size(), QSet<QString>(names.begin(), names.end()).size());
    // comment note shapes get an id block of their own in each copy
    const QByteArray vml = zipEntry(out, QStringLiteral("xl/drawings/vmlDrawing2.vml"));
    // Note shapes are numbered in blocks of 1024 per idmap value. Block 1 starts at _x0000_s1025
    // and block 2 at _x0000_s2049, so this copy's shapes must use block 2 only.
    QVERIFY(vml.contains("<o:idmap v:ext=\"edit\" data=\"2\"/>"));
    QVERIFY(vml.contains("id=\"_x0000_s2049\"") && !vml.contains("_x0000_s1025"));
    const QByteArray types = zipEntry(out, QStringLiteral("[Content_Types].xml"));
    QVERIFY(types.contains("/xl/drawings/drawing3.xml"));
    QVERIFY(types.contains("/xl/comments3.xml"));
}

void TestWorkbookFidelity::renamedSheetKeepsTheReferencesToIt()
{
    WorkbookDocument doc;
    QCOMPARE(doc.load(m_template), WorkbookDocument::Status::Ok);
    QCOMPARE(
        doc.setSheetName(doc.findSheet(QStringLiteral("REPORT")), QStringLiteral("Monthly report")),
        WorkbookDocument::Status::Ok);
    // After the rename, references to the sheet are rewritten and quoted because the new name
    // contains a space.
    QCOMPARE(doc.cellValue(doc.findSheet(QStringLiteral("Data")), 1, 1).formula,
             QStringLiteral("'Monthly report'!B5"));
    const QByteArray workbookXml = doc.partData(QStringLiteral("xl/workbook.xml"));
    QVERIFY(
        workbookXml.contains("<definedName name=\"Total\">'Monthly report'!$B$5</definedName>"));
    // The sheet keeps its sheetId and relationship id; only its name attribute changes.
    QVERIFY(workbookXml.contains("<sheet name=\"Monthly report\" sheetId=\"1\" r:id=\"rId1\"/>"));
}

void TestWorkbookFidelity::copiedChartShowsTheCopysCells()
{
    templatekit::Parts parts = templatekit::richTemplate();
    // Attaches a bar chart to the REPORT drawing. One series range lies on REPORT and its title
    // points to Data.
    for (auto& [name, data] : parts)
        if (name == "xl/drawings/_rels/drawing1.xml.rels")
            data.replace(
                "</Relationships>",
                R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart" Target="../charts/chart1.xml"/></Relationships>)");
    parts.emplace_back(
        "xl/charts/chart1.xml",
        R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart><c:plotArea><c:barChart><c:ser>)"
        R"(<c:val><c:numRef><c:f>REPORT!$B$3:$B$4</c:f></c:numRef></c:val><c:tx><c:strRef><c:f>Data!$A$1</c:f></c:strRef></c:tx>)"
        R"(</c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>)");
    QVERIFY(templatekit::writePackage(m_template, parts));
    WorkbookDocument doc;
    QCOMPARE(doc.load(m_template), WorkbookDocument::Status::Ok);
    const int report = doc.findSheet(QStringLiteral("REPORT"));
    QVERIFY(doc.copySheet(report, report) >= 0);
    // The copy's drawing gets its own chart2.xml. The series on the copied sheet refers to the
    // copy, while the reference to Data stays as it was.
    const QByteArray chart = doc.partData(QStringLiteral("xl/charts/chart2.xml"));
    QVERIFY2(chart.contains("<c:f>'REPORT (2)'!$B$3:$B$4</c:f>"), chart.constData());
    QVERIFY(chart.contains("<c:f>Data!$A$1</c:f>"));
    QVERIFY(doc.partData(QStringLiteral("xl/charts/chart1.xml"))
                .contains("<c:f>REPORT!$B$3:$B$4</c:f>"));
    QVERIFY(doc.partData(QStringLiteral("xl/drawings/_rels/drawing2.xml.rels"))
                .contains("Target=\"../charts/chart2.xml\""));
    // series ranges grow with rows inserted into them, on whichever sheet the chart is
    QCOMPARE(doc.insertRows(report, 4, 2), WorkbookDocument::Status::Ok);
    // Two rows inserted at row 4, inside B3:B4, grow the original chart's series to B3:B6. The
    // copy's chart points at the copy, so it does not change.
    QVERIFY(doc.partData(QStringLiteral("xl/charts/chart1.xml"))
                .contains("<c:f>REPORT!$B$3:$B$6</c:f>"));
    QVERIFY(doc.partData(QStringLiteral("xl/charts/chart2.xml"))
                .contains("<c:f>'REPORT (2)'!$B$3:$B$4</c:f>"));
}

void TestWorkbookFidelity::extensionsAndUnknownAttributesPassThrough()
{
    // a validation list on another sheet, as newer spreadsheet programs store it, and a dynamic
    // array formula with its cell metadata
    templatekit::Parts parts = templatekit::richTemplate();
    for (auto& [name, data] : parts) {
        if (name != "xl/worksheets/sheet1.xml")
            continue;
        // Makes B7 a single-cell array formula carrying a cm attribute and an aca attribute. Both
        // must survive the insert.
        data.replace("<c r=\"B7\"><f>B5</f>",
                     "<c r=\"B7\" cm=\"1\"><f t=\"array\" ref=\"B7\" aca=\"0\">B5</f>");
        // Adds a list validation stored only in the x14 extension, which has no counterpart among
        // the plain dataValidations.
        data.replace(
            "</worksheet>",
            R"(<extLst><ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main">)"
            R"(<x14:dataValidations count="1" xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)"
            R"(<x14:dataValidation type="list"><x14:formula1><xm:f>Data!$A$1:$A$2</xm:f></x14:formula1><xm:sqref>C3:C4</xm:sqref></x14:dataValidation>)"
            R"(</x14:dataValidations></ext></extLst></worksheet>)");
    }
    QVERIFY(templatekit::writePackage(m_template, parts));
    WorkbookDocument doc;
    QCOMPARE(doc.load(m_template), WorkbookDocument::Status::Ok);
    // Three rows at row 4 grow the extension's C3:C4 to C3:C7. They move B7 to B10, and its
    // formula B5 becomes B8 with the array ref updated to B10.
    QCOMPARE(doc.insertRows(doc.findSheet(QStringLiteral("REPORT")), 4, 3),
             WorkbookDocument::Status::Ok);
    const QByteArray sheet = doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY2(sheet.contains("<xm:sqref>C3:C7</xm:sqref>"), sheet.constData());
    QVERIFY(sheet.contains("<xm:f>Data!$A$1:$A$2</xm:f>"));
    QVERIFY(sheet.contains(R"(<c r="B10" cm="1"><f t="array" ref="B10" aca="0">B8</f>)"));
    // and the extension stays the last element after the sheet's rows and merges are written
    QVERIFY(sheet.indexOf("<mergeCells") > sheet.indexOf("</sheetData>"));
    QVERIFY(sheet.indexOf("<mergeCells") < sheet.indexOf("<conditionalFormatting"));
    QVERIFY(sheet.endsWith("</extLst></worksheet>"));
}

void TestWorkbookFidelity::tablesGrowAndCopiesGetTablesOfTheirOwn()
{
    // the header and marker rows formatted as a table "Sales" over A2:D4
    templatekit::Parts parts = templatekit::richTemplate();
    // Registers a table part, links it from sheet1 and lists it in tableParts. The total in B7 is
    // replaced by a structured reference to the table.
    for (auto& [name, data] : parts) {
        if (name == "[Content_Types].xml")
            data.replace(
                "</Types>",
                R"(<Override PartName="/xl/tables/table1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/></Types>)");
        if (name == "xl/worksheets/_rels/sheet1.xml.rels")
            data.replace(
                "</Relationships>",
                R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/></Relationships>)");
        if (name == "xl/worksheets/sheet1.xml") {
            data.replace(
                "</worksheet>",
                R"(<tableParts count="1"><tablePart r:id="rId5"/></tableParts></worksheet>)");
            data.replace("<c r=\"B7\"><f>B5</f>", "<c r=\"B7\"><f>SUM(Sales[Amount])</f>");
        }
    }
    parts.emplace_back(
        "xl/tables/table1.xml",
        R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="Sales" displayName="Sales" ref="A2:D4">)"
        R"(<autoFilter ref="A2:D4"/><tableColumns count="4"><tableColumn id="1" name="Name"/><tableColumn id="2" name="Amount"/>)"
        R"(<tableColumn id="3" name="Date"/><tableColumn id="4" name="City"/></tableColumns>)"
        R"(<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" showRowStripes="1" showColumnStripes="0"/></table>)");
    QVERIFY(templatekit::writePackage(m_template, parts));

    auto app = Application::create(QStringLiteral("Excel.Application"));
    Workbook* wb = app->openWorkbook(m_template);
    Worksheet* report = wb->sheet(QStringLiteral("REPORT"));
    // The first copy gets the row insert, while the second copy is left untouched.
    Worksheet* copy = report->copy(report);
    report->copy(report);
    copy->select();
    app->selectRows(QStringLiteral("4:4"));
    app->insertSelection(2);
    const QString out = path(QStringLiteral("tables.xls"));
    wb->saveAs(out);

    // For each sheet, the script reports its tables as ref, id and autoFilter ref. It also reports
    // the formulas at B8 of the first sheet and at B7 of the next two.
    const QJsonDocument seen = templatekit::runPython(
        templatekit::openpyxlPrelude() +
            QStringLiteral(
                "out = {ws.title: {t.displayName: [t.ref, t.id, t.autoFilter.ref]\n"
                "                  for t in ws.tables.values()} for ws in wb.worksheets}\n"
                "out['formulas'] = [wb.worksheets[0]['B8'].value] + [ws['B7'].value for ws in "
                "wb.worksheets[1:3]]\n"
                "print(json.dumps(out))\n"),
        out);
    const QJsonObject o = seen.object();
    // The original table keeps its name, its id 1 and the range A2:D4.
    QCOMPARE(o.value(QStringLiteral("REPORT")).toObject().value(QStringLiteral("Sales")).toArray(),
             QJsonArray({"A2:D4", 1, "A2:D4"}));
    // The copy that got the insert holds its own table, Sales_2, with id 2. Row 4 lies inside rows
    // 2 to 4, so both the range and the autoFilter grow to A2:D5.
    QCOMPARE(
        o.value(QStringLiteral("REPORT (2)")).toObject().value(QStringLiteral("Sales_2")).toArray(),
        QJsonArray({"A2:D5", 2, "A2:D5"}));
    QCOMPARE(
        o.value(QStringLiteral("REPORT (3)")).toObject().value(QStringLiteral("Sales_3")).toArray(),
        QJsonArray({"A2:D4", 3, "A2:D4"}));
    // Each sheet's total refers to that sheet's own table name. The total on the first copy moved
    // to B8 with the insert.
    QCOMPARE(o.value(QStringLiteral("formulas")).toArray(),
             QJsonArray({"=SUM(Sales_2[Amount])", "=SUM(Sales_3[Amount])", "=SUM(Sales[Amount])"}));
}

QTEST_GUILESS_MAIN(TestWorkbookFidelity)
#include "tst_workbook_fidelity.moc"
