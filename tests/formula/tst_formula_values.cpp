// SPDX-License-Identifier: MIT
// The values the workbook engine keeps with its formulas: how they are stored, when a formula
// keeps none, and that they follow every edit.
#include <QtTest>

#include "workbook/workbookdocument.h"

using sw::xl::CellRange;
using sw::xl::WorkbookDocument;
using Status = WorkbookDocument::Status;

namespace {

QByteArray sheetPart(const WorkbookDocument& doc)
{
    return doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
}
bool asksToRecalculate(const WorkbookDocument& doc)
{
    return doc.partData(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad=\"1\"");
}

}  // namespace

class FormulaValuesTest : public QObject {
    Q_OBJECT

private slots:
    void storedAsSpreadsheetProgramsStoreThem();
    void noValueWhereNoneIsCertain_data();
    void noValueWhereNoneIsCertain();
    void damagedFormulasGiveNoValue_data();
    void damagedFormulasGiveNoValue();
    void valuesFollowEveryEdit();
    void longChainsAreComputed();
    void savedAndLoadedValuesAgree();
};

void FormulaValuesTest::storedAsSpreadsheetProgramsStoreThem()
{
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellNumber(s, 1, 1, 2, QString()), Status::Ok);
    QCOMPARE(doc.setCellText(s, 2, 1, QStringLiteral("x<y")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 1, 2, QStringLiteral("=A1*3")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 2, 2, QStringLiteral("A2&\"&z\"")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 3, 2, QStringLiteral("A1>1")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 4, 2, QStringLiteral("1/0")), Status::Ok);
    const QByteArray xml = sheetPart(doc);
    QVERIFY2(xml.contains(R"(<c r="B1"><f>A1*3</f><v>6</v></c>)"), xml.constData());
    QVERIFY(xml.contains(R"(<c r="B2" t="str"><f>A2&amp;"&amp;z"</f><v>x&lt;y&amp;z</v></c>)"));
    QVERIFY(xml.contains(R"(<c r="B3" t="b"><f>A1&gt;1</f><v>1</v></c>)"));
    QVERIFY(xml.contains(R"(<c r="B4" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"));
    QVERIFY(!doc.partData(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad"));
    QCOMPARE(doc.cellText(s, 2, 2), QStringLiteral("x<y&z"));
    QCOMPARE(doc.cellValue(s, 3, 2).kind, WorkbookDocument::CellValue::Boolean);
    QCOMPARE(doc.cellText(s, 4, 2), QStringLiteral("#DIV/0!"));
}

void FormulaValuesTest::noValueWhereNoneIsCertain_data()
{
    QTest::addColumn<QStringList>("formulas");  // B1, B2 ...; B1 is the one looked at
    QTest::newRow("circle") << QStringList{"B2+1", "B1+1"};
    QTest::newRow("itself") << QStringList{"B1*2"};
    QTest::newRow("circle through a range") << QStringList{"SUM(B2:B3)", "1", "B1"};
    QTest::newRow("now") << QStringList{"NOW()"};
    QTest::newRow("reading a volatile cell") << QStringList{"B2+1", "RAND()"};
    QTest::newRow("offset") << QStringList{"OFFSET(A1,1,0)"};
    QTest::newRow("indirect") << QStringList{"INDIRECT(\"A1\")"};
    QTest::newRow("unknown function") << QStringList{"GAMMALN(4)"};
    QTest::newRow("lower case unknown") << QStringList{"foo(1)"};
    QTest::newRow("three-dimensional") << QStringList{"SUM(Sheet1:Sheet2!A1)"};
    QTest::newRow("table reference") << QStringList{"SUM(Sales[Amount])"};
    QTest::newRow("other workbook") << QStringList{"[1]Data!A1"};
    QTest::newRow("array constant") << QStringList{"SUM({1,2})"};
    QTest::newRow("intersection") << QStringList{"A1:A3 A2:B2"};
    QTest::newRow("boolean as text") << QStringList{"TRUE&\"\""};
    QTest::newRow("date text") << QStringList{"\"2024-01-05\"+1"};
    QTest::newRow("boolean to multiply") << QStringList{"SUMPRODUCT(B2:B3)", "TRUE()", "1"};
    QTest::newRow("boolean to add") << QStringList{"SUMIF(A1:A2,\">0\",B2:B3)", "TRUE()"};
    QTest::newRow("number as text") << QStringList{"COUNTIF(B2,5)", "\"5\""};
}

void FormulaValuesTest::noValueWhereNoneIsCertain()
{
    QFETCH(QStringList, formulas);
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellNumber(s, 1, 1, 5, QString()), Status::Ok);
    for (int i = 0; i < formulas.size(); ++i)
        QCOMPARE(doc.setCellFormula(s, i + 1, 2, formulas[i]), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 1, 3, QStringLiteral("A1*2")), Status::Ok);
    QCOMPARE(doc.cellValue(s, 1, 2).kind, WorkbookDocument::CellValue::Empty);
    QCOMPARE(doc.cellText(s, 1, 2), QString());
    // the formula is saved without a value and the reader is asked to calculate
    const QByteArray xml = sheetPart(doc);
    const qsizetype at = xml.indexOf(R"(<c r="B1")");
    QVERIFY(at >= 0);
    const QByteArray cell = xml.mid(at, xml.indexOf("</c>", at) - at);
    QVERIFY2(!cell.contains("<v>") && !cell.contains(" t=\""), cell.constData());
    QVERIFY(asksToRecalculate(doc));
    // other formulas have their values all the same
    QCOMPARE(doc.cellText(s, 1, 3), QStringLiteral("10"));
}

void FormulaValuesTest::damagedFormulasGiveNoValue_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("open call") << "SUM(";
    QTest::newRow("open string") << "\"abc";
    QTest::newRow("open sheet name") << "'Sheet1!A1";
    QTest::newRow("trailing operator") << "1+";
    QTest::newRow("open range") << "A1:";
    QTest::newRow("unknown error") << "#BOGUS!";
    QTest::newRow("stray parenthesis") << "1)";
    QTest::newRow("huge number") << "1E999";
    QTest::newRow("deep parentheses")
        << QString(100000, QLatin1Char('(')) + "1" + QString(100000, QLatin1Char(')'));
    QTest::newRow("many signs") << QString(100000, QLatin1Char('-')) + "1";
    QTest::newRow("long chain") << "1" + QStringLiteral("+1").repeated(50000);
    QTest::newRow("wrong argument count") << "ROUND(1,2,3,4)";
    QTest::newRow("nothing") << "";
    QTest::newRow("control bytes") << QString::fromLatin1("SUM(\x01\x02)");
}

void FormulaValuesTest::damagedFormulasGiveNoValue()
{
    QFETCH(QString, formula);
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellFormula(s, 1, 1, formula), Status::Ok);
    QCOMPARE(doc.cellValue(s, 1, 1).kind, WorkbookDocument::CellValue::Empty);
    QVERIFY(asksToRecalculate(doc));
}

void FormulaValuesTest::valuesFollowEveryEdit()
{
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    for (int r = 1; r <= 3; ++r)
        QCOMPARE(doc.setCellNumber(s, r, 1, r, QString()), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 5, 1, QStringLiteral("SUM(A1:A4)")), Status::Ok);
    QCOMPARE(doc.cellText(s, 5, 1), QStringLiteral("6"));
    QCOMPARE(doc.setCellNumber(s, 2, 1, 20, QString()), Status::Ok);
    QCOMPARE(doc.cellText(s, 5, 1), QStringLiteral("24"));
    // a row inserted inside the range and filled
    QCOMPARE(doc.insertRows(s, 4, 1), Status::Ok);
    QCOMPARE(doc.cellValue(s, 6, 1).formula, QStringLiteral("SUM(A1:A5)"));
    QCOMPARE(doc.setCellNumber(s, 4, 1, 100, QString()), Status::Ok);
    QCOMPARE(doc.cellText(s, 6, 1), QStringLiteral("124"));
    // a pasted block brings its formula along, moved
    QCOMPARE(doc.setCellFormula(s, 1, 2, QStringLiteral("A1*10")), Status::Ok);
    QCOMPARE(doc.pasteBlock(s, CellRange{1, 2, 1, 2}, s, 3, 2), Status::Ok);
    QCOMPARE(doc.cellValue(s, 3, 2).formula, QStringLiteral("A3*10"));
    QCOMPARE(doc.cellText(s, 3, 2), QStringLiteral("30"));
    // a sheet copy reads its own cells; a rename finds a reference that was broken
    QCOMPARE(doc.setCellFormula(s, 7, 1, QStringLiteral("Other!A1+1")), Status::Ok);
    QCOMPARE(doc.cellText(s, 7, 1), QStringLiteral("#REF!"));
    const int copy = doc.copySheet(s, -1);
    QVERIFY(copy >= 0);
    QCOMPARE(doc.setCellNumber(copy, 1, 1, 1000, QString()), Status::Ok);
    QCOMPARE(doc.cellText(copy, 6, 1), QStringLiteral("1123"));
    QCOMPARE(doc.cellText(s, 6, 1), QStringLiteral("124"));
    QCOMPARE(doc.setSheetName(copy, QStringLiteral("Other")), Status::Ok);
    QCOMPARE(doc.cellText(s, 7, 1), QStringLiteral("1001"));
    // a value that is typed over the formula takes its place
    QCOMPARE(doc.setCellText(s, 6, 1, QStringLiteral("typed")), Status::Ok);
    QCOMPARE(doc.cellText(s, 6, 1), QStringLiteral("typed"));
    QVERIFY(!asksToRecalculate(doc));
}

void FormulaValuesTest::longChainsAreComputed()
{
    // each cell reads the one above: a walk far deeper than the call stack would allow
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    constexpr int n = 300000;
    QCOMPARE(doc.setCellNumber(s, 1, 1, 1, QString()), Status::Ok);
    for (int r = 2; r <= n; ++r)
        QCOMPARE(doc.setCellFormula(s, r, 1, QStringLiteral("A%1+1").arg(r - 1)), Status::Ok);
    QCOMPARE(doc.cellText(s, n, 1), QString::number(n));
    // a circle at the far end leaves the whole chain without values
    QCOMPARE(doc.setCellFormula(s, 1, 1, QStringLiteral("A%1").arg(n)), Status::Ok);
    QCOMPARE(doc.cellText(s, n / 2, 1), QString());
    QVERIFY(asksToRecalculate(doc));
}

void FormulaValuesTest::savedAndLoadedValuesAgree()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    {
        WorkbookDocument doc;
        const int s = doc.sheetId(0);
        QCOMPARE(doc.setCellNumber(s, 1, 1, 0.5, QStringLiteral("0.00")), Status::Ok);
        QCOMPARE(doc.setCellFormula(s, 2, 1, QStringLiteral("A1*4")), Status::Ok);
        QCOMPARE(doc.setCellFormula(s, 3, 1, QStringLiteral("NOW()")), Status::Ok);
        QCOMPARE(doc.save(path), Status::Ok);
    }
    WorkbookDocument doc;
    QCOMPARE(doc.load(path), Status::Ok);
    const int s = doc.sheetId(0);
    // the request to recalculate stays with the volatile formula; the stored total is shown
    QVERIFY(asksToRecalculate(doc));
    QCOMPARE(doc.cellText(s, 2, 1), QStringLiteral("2"));
    // without the volatile formula nothing needs a reader's recalculation any more
    QCOMPARE(doc.setCellText(s, 3, 1, QString()), Status::Ok);
    QCOMPARE(doc.cellText(s, 2, 1), QStringLiteral("2"));
    QVERIFY(!asksToRecalculate(doc));
}

QTEST_GUILESS_MAIN(FormulaValuesTest)
#include "tst_formula_values.moc"
