// SPDX-License-Identifier: MIT
// The values the workbook engine keeps with its formulas: how they are stored, when a formula
// keeps none, and that they follow every edit.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "workbook/workbookdocument.h"

using sw::xl::CellRange;
using sw::xl::WorkbookDocument;
using Status = WorkbookDocument::Status;

namespace {

// Checks the values WorkbookDocument keeps with its formulas, driving it only through its public
// setters and readers. Each test builds a fresh document, edits cells on the sheet from
// sheetId(0), then compares cellText or cellValue and inspects the serialized worksheet and
// workbook parts. Two helpers read the first worksheet part and test the workbook part for the
// full-recalculation flag. Data-driven cases pair a _data slot that adds named rows with a slot of
// the same name that reads them through QFETCH or QTEST. A few tests save to a temporary directory
// and load the file into a second document.
QByteArray sheetPart(const WorkbookDocument& doc)
{
    return doc.partData(QStringLiteral("xl/worksheets/sheet1.xml"));
}
// A plain substring search of the workbook part; the tests read true as the document asking
// readers to recalculate on open, and any other spelling or value of the attribute reads as false.
bool asksToRecalculate(const WorkbookDocument& doc)
{
    return doc.partData(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad=\"1\"");
}

}  // namespace

// Each private slot is one test case run by QTEST_GUILESS_MAIN; a slot ending in _data runs first
// and supplies the rows its namesake is run once for.
class FormulaValuesTest : public QObject {
    Q_OBJECT

private slots:
    void storedAsSpreadsheetProgramsStoreThem();
    void numbersAreWrittenAsProgramsWriteThem_data();
    void numbersAreWrittenAsProgramsWriteThem();
    void savedSheetsHoldNoInfNanOrExponentIntegers();
    void cellsRefuseNumbersThatAreNotFinite();
    void valuesAtTheLimits_data();
    void valuesAtTheLimits();
    void noValueWhereNoneIsCertain_data();
    void noValueWhereNoneIsCertain();
    void damagedFormulasGiveNoValue_data();
    void damagedFormulasGiveNoValue();
    void unknownStaysWithWhatReadsIt_data();
    void unknownStaysWithWhatReadsIt();
    void valuesFollowEveryEdit();
    void longChainsAreComputed();
    void sharedTotalsAndIndexesGiveTheWalksValues();
    void evaluationStopsWhenAsked();
    void savedAndLoadedValuesAgree();
};

// Pins the XML form of each kind of formula result: a number has no type attribute, text is
// t="str", a boolean is t="b" with 1, and an error is t="e" with its text. The ampersand,
// less-than and greater-than signs must be escaped in both the formula and the value.
void FormulaValuesTest::storedAsSpreadsheetProgramsStoreThem()
{
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellNumber(s, 1, 1, 2, QString()), Status::Ok);
    QCOMPARE(doc.setCellText(s, 2, 1, QStringLiteral("x<y")), Status::Ok);
    // The leading '=' is accepted and dropped: the stored formula is A1*3, and with A1 = 2 its
    // value is 6.
    QCOMPARE(doc.setCellFormula(s, 1, 2, QStringLiteral("=A1*3")), Status::Ok);
    // Joins the text "x<y" in A2 with the literal "&z", giving x<y&z, so both the formula and its
    // value hold characters that need escaping.
    QCOMPARE(doc.setCellFormula(s, 2, 2, QStringLiteral("A2&\"&z\"")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 3, 2, QStringLiteral("A1>1")), Status::Ok);
    // An error is still a known value, so this cell gets a value element and the check on the
    // workbook part expects no recalculation request.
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

// Expected text for each number: whole numbers without an exponent up to 1e16, exponent form from
// 1e17, and the shortest digits that read back to the same double otherwise.
void FormulaValuesTest::numbersAreWrittenAsProgramsWriteThem_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("integer") << 100000.0 << QByteArray("100000");
    QTest::newRow("ten million") << 1e7 << QByteArray("10000000");
    QTest::newRow("below 1e15") << 999999999999999.0 << QByteArray("999999999999999");
    QTest::newRow("1e16") << 1e16 << QByteArray("10000000000000000");
    QTest::newRow("1e17") << 1e17 << QByteArray("1e+17");
    QTest::newRow("negative") << -2500000.0 << QByteArray("-2500000");
    // Negative zero must come out as plain 0, with no sign.
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("fraction") << 1234.5 << QByteArray("1234.5");
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("small") << 0.00001 << QByteArray("0.00001");
    QTest::newRow("tiny") << 1e-300 << QByteArray("1e-300");
    QTest::newRow("huge") << 1e308 << QByteArray("1e+308");
    // A small fraction with many digits goes to exponent form with 17 significant digits.
    QTest::newRow("many digits, small") << 1e-5 / 3 << QByteArray("3.3333333333333337e-06");
}

// A1 holds the number as data and B1 copies it through a formula, so one row checks the writer for
// data cells and for formula values at once.
void FormulaValuesTest::numbersAreWrittenAsProgramsWriteThem()
{
    QFETCH(double, number);
    QFETCH(QByteArray, written);
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellNumber(s, 1, 1, number, QString()), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 1, 2, QStringLiteral("A1")), Status::Ok);
    const QByteArray xml = sheetPart(doc);
    // The expected elements carry no attributes: an empty format string leaves A1 without a style,
    // and a numeric result adds no type.
    QVERIFY2(xml.contains("<c r=\"A1\"><v>" + written + "</v></c>"), xml.constData());
    QVERIFY2(xml.contains("<c r=\"B1\"><f>A1</f><v>" + written + "</v></c>"), xml.constData());
}

// What a reader sees in every sheet saved: numbers at every magnitude, data and formula values
// alike, through copies and inserted rows, never inf, nan or a whole number with an exponent.
void FormulaValuesTest::savedSheetsHoldNoInfNanOrExponentIntegers()
{
    // The directory and the saved book are removed when dir goes out of scope at the end of the
    // test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    {
        WorkbookDocument doc;
        const int s = doc.sheetId(0);
        int row = 1;
        // Powers of ten from -20 to 20 times four mantissas give 164 rows, each with a number in A
        // and A times 10 in B.
        for (int e = -20; e <= 20; ++e) {
            // One third gives a fraction with many digits at every magnitude; the negative one
            // covers signs.
            for (double m : {1.0, -1.0, 2.5, 1.0 / 3}) {
                QCOMPARE(doc.setCellNumber(s, row, 1, m * std::pow(10.0, e), QString()),
                         Status::Ok);
                QCOMPARE(doc.setCellFormula(s, row, 2, QStringLiteral("A%1*10").arg(row)),
                         Status::Ok);
                ++row;
            }
        }
        // Overflowing results land as error values, while 10^15 and 2^60 are exact whole numbers
        // at or above the 1e15 bound checked below.
        for (const char* f : {"PRODUCT(1E+150,1E+160)", "-1E+308*10", "POWER(10,400)",
                              "SUM(1E+308,1E+308)", "STDEV(1E+200,-1E+200)", "10^15", "2^60",
                              "SQRT(1E+300)*1E+300", "AVERAGE(1E+308,1E+308)"})
            QCOMPARE(doc.setCellFormula(s, row++, 3, QString::fromLatin1(f)), Status::Ok);
        // The copy doubles the values saved; a negative result would mean the copy failed.
        const int copy = doc.copySheet(s, -1);
        QVERIFY(copy >= 0);
        // Two rows inserted at row 3 of the copy move its cells, so the copy's formulas are
        // rewritten before the save.
        QCOMPARE(doc.insertRows(copy, 3, 2), Status::Ok);
        QCOMPARE(doc.save(path), Status::Ok);
    }
    // The saved file is read into a new document so that the parts inspected are those loaded from
    // disk.
    WorkbookDocument doc;
    QCOMPARE(doc.load(path), Status::Ok);
    int sheets = 0, values = 0;
    // Captures the text of each value element; a cell without a value has none and is not counted.
    const QRegularExpression value(QStringLiteral("<v>([^<]*)</v>"));
    for (const QString& part : doc.partNames()) {
        // Only worksheet XML parts are scanned; their relationship parts end in .rels and are
        // skipped.
        if (!part.startsWith(QLatin1String("xl/worksheets/")) || !part.endsWith(".xml"))
            continue;
        ++sheets;
        const QString xml = QString::fromUtf8(doc.partData(part));
        for (auto it = value.globalMatch(xml); it.hasNext();) {
            const QString v = it.next().captured(1);
            ++values;
            QVERIFY2(!v.contains(QLatin1String("inf"), Qt::CaseInsensitive) &&
                         !v.contains(QLatin1String("nan"), Qt::CaseInsensitive),
                     qPrintable(part + ": " + v));
            bool isNumber = false;
            const double n = v.toDouble(&isNumber);
            // A whole number below 1e15 in magnitude must be written in full: 1e7 as 10000000,
            // never 1e+07.
            if (isNumber && n == std::floor(n) && std::fabs(n) < 1e15)
                QVERIFY2(!v.contains(QLatin1Char('e'), Qt::CaseInsensitive),
                         qPrintable(part + ": " + v));
        }
    }
    // The original sheet and its copy; their 164 number-and-formula rows give up to 656 values,
    // which the bound of 600 allows for.
    QCOMPARE(sheets, 2);
    QVERIFY(values > 600);
}

// A rejected number leaves the cell as it was: B7 keeps 5 after each refusal, and the error text
// names the cell in A1 form.
void FormulaValuesTest::cellsRefuseNumbersThatAreNotFinite()
{
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellNumber(s, 7, 2, 5, QString()), Status::Ok);
    // INFINITY and NAN come from <cmath>; each is refused the same way.
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        QCOMPARE(doc.setCellNumber(s, 7, 2, bad, QString()), Status::BadArgument);
        QVERIFY2(doc.errorString().startsWith(QLatin1String("cell B7 cannot take")),
                 qPrintable(doc.errorString()));
        QCOMPARE(doc.cellText(s, 7, 2), QStringLiteral("5"));
    }
}

// Numbers at the limits: an overflow is #NUM! wherever it happens, and a number far outside what
// an argument can be is read as spreadsheet programs read it, never cast blindly.
void FormulaValuesTest::valuesAtTheLimits_data()
{
    // Each row pairs a formula for C1 with the text C1 must show; an empty expectation means C1
    // has no value.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    QTest::newRow("product overflow") << "PRODUCT(1E+150,1E+160)"
                                      << "#NUM!";
    QTest::newRow("fallback of an overflow") << "IFERROR(PRODUCT(1E+150,1E+160),\"big\")"
                                             << "big";
    QTest::newRow("an overflow is no number") << "ISNUMBER(PRODUCT(1E+150,1E+160))"
                                              << "FALSE";
    QTest::newRow("negative overflow") << "-1E+308*10"
                                       << "#NUM!";
    QTest::newRow("sum overflow") << "SUM(1E+308,1E+308)"
                                  << "#NUM!";
    QTest::newRow("power overflow") << "POWER(10,400)"
                                    << "#NUM!";
    QTest::newRow("deviation overflow") << "STDEV(1E+200,-1E+200)"
                                        << "#NUM!";
    QTest::newRow("overflow in an array") << "SUMPRODUCT((A1:A2*1E+308)*10)"
                                          << "#NUM!";
    // B1 holds 1E+308*10, an overflow set up by the test slot, so reading it passes #NUM! on.
    QTest::newRow("overflow read by a cell") << "B1+1"
                                             << "#NUM!";
    QTest::newRow("subtotal code beyond the integers") << "SUBTOTAL(1E+10,A1:A2)"
                                                       << "#VALUE!";
    // Rounding to more places than a double holds leaves 2.5 unchanged, while -400 places rounds
    // it to 0.
    QTest::newRow("round to 100 places") << "ROUND(2.5,100)"
                                         << "2.5";
    QTest::newRow("round to -400 places") << "ROUND(2.5,-400)"
                                          << "0";
    // A start of 30000 lies past the end of "abc" and gives empty text, so only the appended bar
    // shows.
    QTest::newRow("mid from 30000") << "MID(\"abc\",30000,1)&\"|\""
                                    << "|";
    QTest::newRow("mid from far beyond") << "MID(\"abc\",2000000000,1)&\"|\""
                                         << "";
    QTest::newRow("left of 2E+9") << "LEFT(\"abc\",2000000000)"
                                  << "abc";
    QTest::newRow("replace from far beyond") << "REPLACE(\"abc\",2000000000,1,\"x\")"
                                             << "abcx";
    QTest::newRow("substitute instance 2E+9") << "SUBSTITUTE(\"aa\",\"a\",\"b\",2000000000)"
                                              << "aa";
    QTest::newRow("choose 1E+10") << "CHOOSE(1E+10,1,2)"
                                  << "#VALUE!";
    QTest::newRow("edate by 200000 months") << "EDATE(45000,200000)"
                                            << "#NUM!";
    // an integer argument beyond 32 bits: no value
    QTest::newRow("round to 1E+10 places") << "ROUND(2.5,1E+10)"
                                           << "";
    QTest::newRow("mid from 1E+10") << "MID(\"abc\",1E+10,1)&\"|\""
                                    << "";
    QTest::newRow("left of 1E+300") << "LEFT(\"abc\",1E+300)"
                                    << "";
    QTest::newRow("substitute instance 1E+20") << "SUBSTITUTE(\"aa\",\"a\",\"b\",1E+20)"
                                               << "";
    QTest::newRow("edate by 1E+10 months") << "EDATE(45000,1E+10)"
                                           << "";
    QTest::newRow("date in month 1E+10") << "DATE(2024,1E+10,1)"
                                         << "";
    // A weekday return type outside those accepted gives no value rather than an error.
    QTest::newRow("weekday type that is none") << "WEEKDAY(45000,99)"
                                               << "";
    QTest::newRow("weekday") << "WEEKDAY(45000)"
                             << "4";
    QTest::newRow("weekday of the last day") << "WEEKDAY(2958465,2)"
                                             << "5";
    // 64 nested calls are still evaluated; the 65-deep case in noValueWhereNoneIsCertain is not.
    QTest::newRow("calls nested 64 deep")
        << QStringLiteral("ABS(").repeated(64) + "1" + QString(64, ')') << "1";
    QTest::newRow("number as text down to 0.00001") << "\"v\"&0.00001"
                                                    << "v0.00001";
    // A number joined to text keeps 15 significant digits: 0.0000123456789012345678 becomes
    // 0.0000123456789012346.
    QTest::newRow("number as text, 15 digits") << "\"v\"&0.0000123456789012345678"
                                               << "v0.0000123456789012346";
    QTest::newRow("TEXT General") << "TEXT(1/3,\"General\")"
                                  << "0.333333333333333";
    // A literal of 255 characters is the longest evaluated; the 256-character case gets no value.
    QTest::newRow("literal of 255 characters") << "LEN(\"" + QString(255, 'x') + "\")"
                                               << "255";
    // Tilde-star matches a literal star and tilde-tilde a literal tilde, so the pattern matches
    // only "x*y~" in A3, not "xzy~" in A4, and the count is 1.
    QTest::newRow("escaped wildcards") << "COUNTIF(A3:A4,\"x~*y~~\")"
                                       << "1";
}

// Every row runs against the same cells: A1 = 1 and A2 = 2 for ranges, A3 and A4 for wildcard
// matching, and an overflowing formula in B1; the formula under test goes into C1.
void FormulaValuesTest::valuesAtTheLimits()
{
    QFETCH(QString, formula);
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellNumber(s, 1, 1, 1, QString()), Status::Ok);
    QCOMPARE(doc.setCellNumber(s, 2, 1, 2, QString()), Status::Ok);
    QCOMPARE(doc.setCellText(s, 3, 1, QStringLiteral("x*y~")), Status::Ok);
    QCOMPARE(doc.setCellText(s, 4, 1, QStringLiteral("xzy~")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 1, 2, QStringLiteral("1E+308*10")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 1, 3, formula), Status::Ok);
    QTEST(doc.cellText(s, 1, 3), "shown");
}

// A1 holds 5 for every row; the first formula goes into B1, the next into B2 and so on, and only
// B1 is checked.
void FormulaValuesTest::noValueWhereNoneIsCertain_data()
{
    QTest::addColumn<QStringList>("formulas");  // B1, B2 ...; B1 is the one looked at
    // B1 and B2 read each other, so neither has a value.
    QTest::newRow("circle") << QStringList{"B2+1", "B1+1"};
    QTest::newRow("itself") << QStringList{"B1*2"};
    // The circle runs through a range: B1 sums B2:B3 and B3 reads B1 back.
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
    // where programs give another error, or a value, for an argument a function does not take
    const QStringList disagreed = {"LARGE(A1,2)",
                                   "SMALL(A1,0)",
                                   "LARGE(A1,1.5)",
                                   "RANK(99,A1)",
                                   "MODE(1,2)",
                                   "MODE(1,1,2,2)",
                                   "PERCENTILE(A1,1.5)",
                                   "_xlfn.PERCENTILE.EXC(A1,0.2)",
                                   "QUARTILE(A1,5)",
                                   "CEILING(2.5,-2)",
                                   "FLOOR(2.5,-2)",
                                   "FLOOR(2.5,0)",
                                   "MROUND(5,-2)",
                                   "LN(0)",
                                   "LOG(10,1)",
                                   "LOG10(-1)",
                                   "SIN(1E+9)",
                                   "CHAR(0)",
                                   "CHAR(200)",
                                   "CODE(\"\")",
                                   "CODE(\"\u00e9\")",
                                   "CLEAN(\"a\"&CHAR(127))",
                                   "REPT(\"ab\",20000)",
                                   "ISEVEN(C9)",
                                   "ISODD(TRUE)",
                                   "TIME(0,-1,0)",
                                   "HOUR(-1)",
                                   "YEARFRAC(45000,45100,1)",
                                   "YEARFRAC(45000,45100,5)",
                                   "YEARFRAC(DATE(2024,2,29),45600)",
                                   "WEEKNUM(45000,11)",
                                   "_xlfn.DAYS(45000.5,45000)",
                                   "NETWORKDAYS(45000,45100,\"x\")",
                                   "_xlfn.IFS(FALSE,1,TRUE)",
                                   "_xlfn.SWITCH(C9,0,1)",
                                   "LOOKUP(5,A1:B2,A1:B2)",
                                   "MEDIAN(C9)",
                                   "FIXED(1,16)"};
    // Each listed formula becomes its own row, named by its text.
    for (const QString& f : disagreed)
        QTest::newRow(qPrintable(f)) << QStringList{f};
    // where programs compute otherwise
    QTest::newRow("error as criterion") << QStringList{"COUNTIF(A1:A3,\">\"&(1/0))"};
    QTest::newRow("error as criteria") << QStringList{"COUNTIFS(A1:A3,NA())"};
    QTest::newRow("empty text to find") << QStringList{"FIND(\"\",\"abc\")"};
    QTest::newRow("empty text to search") << QStringList{"SEARCH(\"\",\"abc\",9)"};
    QTest::newRow("large number as text") << QStringList{"\"x\"&1E+20"};
    QTest::newRow("small number as text") << QStringList{"\"v\"&0.000001"};
    QTest::newRow("TEXT General in exponent form") << QStringList{"TEXT(1E+15,\"General\")"};
    QTest::newRow("tilde before a letter") << QStringList{"COUNTIF(A1:A3,\"a~b\")"};
    QTest::newRow("tilde at the end") << QStringList{"MATCH(\"a*~\",A1:A3,0)"};
    QTest::newRow("tilde in a search") << QStringList{"SEARCH(\"~a?\",\"xa\")"};
    QTest::newRow("day beyond the calendar") << QStringList{"TEXT(1E+308,\"dddd\")"};
    QTest::newRow("negative day") << QStringList{"TEXT(-1,\"yyyy\")"};
    QTest::newRow("literal over 255 characters")
        << QStringList{"LEN(\"" + QString(256, 'x') + "\")"};
    QTest::newRow("weekday type beyond the integers") << QStringList{"WEEKDAY(45000,1E+10)"};
    QTest::newRow("weekday serial beyond the calendar") << QStringList{"WEEKDAY(1E+308)"};
    QTest::newRow("weekday after 9999") << QStringList{"WEEKDAY(2958466)"};
    QTest::newRow("calls nested 65 deep")
        << QStringList{QStringLiteral("ABS(").repeated(65) + "1" + QString(65, ')')};
}

// Cases with one formula leave only B1 set; cases with several fill the column downward before C1
// is set as a control.
void FormulaValuesTest::noValueWhereNoneIsCertain()
{
    QFETCH(QStringList, formulas);
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellNumber(s, 1, 1, 5, QString()), Status::Ok);
    for (int i = 0; i < formulas.size(); ++i)
        QCOMPARE(doc.setCellFormula(s, i + 1, 2, formulas[i]), Status::Ok);
    // C1 reads only A1 and must have its value, 5 times 2, however B1 ends.
    QCOMPARE(doc.setCellFormula(s, 1, 3, QStringLiteral("A1*2")), Status::Ok);
    QCOMPARE(doc.cellValue(s, 1, 2).kind, WorkbookDocument::CellValue::Empty);
    QCOMPARE(doc.cellText(s, 1, 2), QString());
    // the formula is saved without a value and the reader is asked to calculate
    const QByteArray xml = sheetPart(doc);
    // Cuts out B1's element up to its closing tag; B1 always has a formula, so the element is not
    // self-closing and the tag exists.
    const qsizetype at = xml.indexOf(R"(<c r="B1")");
    QVERIFY(at >= 0);
    const QByteArray cell = xml.mid(at, xml.indexOf("</c>", at) - at);
    QVERIFY2(!cell.contains("<v>") && !cell.contains(" t=\""), cell.constData());
    QVERIFY(asksToRecalculate(doc));
    // other formulas have their values all the same
    QCOMPARE(doc.cellText(s, 1, 3), QStringLiteral("10"));
}

// Formulas that cannot be read as written: unclosed parts, stray tokens, a number out of double
// range, too many arguments, empty text and control characters.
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
    // Nesting and runs of signs 100000 deep, and a chain of 50000 additions, must each end as no
    // value.
    QTest::newRow("deep parentheses")
        << QString(100000, QLatin1Char('(')) + "1" + QString(100000, QLatin1Char(')'));
    QTest::newRow("many signs") << QString(100000, QLatin1Char('-')) + "1";
    QTest::newRow("long chain") << "1" + QStringLiteral("+1").repeated(50000);
    QTest::newRow("wrong argument count") << "ROUND(1,2,3,4)";
    QTest::newRow("nothing") << "";
    QTest::newRow("control bytes") << QString::fromLatin1("SUM(\x01\x02)");
}

// The damaged text is still accepted with Ok; only the value is missing, and the workbook part
// asks readers to recalculate.
void FormulaValuesTest::damagedFormulasGiveNoValue()
{
    QFETCH(QString, formula);
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    QCOMPARE(doc.setCellFormula(s, 1, 1, formula), Status::Ok);
    QCOMPARE(doc.cellValue(s, 1, 1).kind, WorkbookDocument::CellValue::Empty);
    QVERIFY(asksToRecalculate(doc));
}

// Cards of four rows (name, date, the date's year, amount), one of them without a date: the year
// of an empty date has no agreed value, and only what reads it goes without one.
void FormulaValuesTest::unknownStaysWithWhatReadsIt_data()
{
    // Each row pairs a formula placed in E2 with the text E2 must show.
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");  // empty: no value
    // SUM(B:B) reads B11, the year of the card without a date, so the total has no value.
    QTest::newRow("sum over the years") << "SUM(B:B)"
                                        << "";
    QTest::newRow("count over the years") << "COUNT(B1:B20)"
                                          << "";
    // The 20 cells of column B less the missing date give 19; the year cell without a value still
    // counts as filled.
    QTest::newRow("cells counted over the years") << "COUNTA(B:B)"
                                                  << "19";
    // Each card's C cell is its amount 20 times 2, so five cards give 200, and COUNT gives 5.
    QTest::newRow("sum over another column") << "SUM(C:C)"
                                             << "200";
    QTest::newRow("count over another column") << "COUNT(C:C)"
                                               << "5";
    QTest::newRow("average over another column") << "SUM(C:C)/COUNT(C:C)"
                                                 << "40";
    // Five amounts of 20 picked by their label give 100.
    QTest::newRow("amounts picked by label") << "SUMIF(A:A,\"Amount\",B:B)"
                                             << "100";
    QTest::newRow("labels counted") << "COUNTIF(A:A,\"Name\")"
                                    << "5";
    // The first Amount label is on row 4, and column C there holds 40.
    QTest::newRow("lookup in the first column") << "VLOOKUP(\"Amount\",A:C,3,FALSE)"
                                                << "40";
    QTest::newRow("index past the years") << "INDEX(B:B,4)"
                                          << "20";
    QTest::newRow("index of the unknown year") << "INDEX(B:B,11)"
                                               << "";
    // C4 is 40, so the branch returns 40 without reading B11; swapping the branches reads B11 and
    // leaves no value.
    QTest::newRow("branch not taken") << "IF(C4>0,C4,B11)"
                                      << "40";
    QTest::newRow("branch taken") << "IF(C4>0,B11,C4)"
                                  << "";
    // E1 holds SUM(C:C) = 200, so the total adds to 400 even though the formula sums a whole
    // column next to another total.
    QTest::newRow("a whole-column total reading another total") << "E1+SUM(C:C)"
                                                                << "400";
}

// Builds five cards of four rows each in columns A to C, with totals in column E.
void FormulaValuesTest::unknownStaysWithWhatReadsIt()
{
    QFETCH(QString, formula);
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    for (int card = 0; card < 5; ++card) {
        // Card k starts at row 4k+1, so card 2 covers rows 9 to 12 and its year formula is in B11.
        const int r = card * 4 + 1;
        QCOMPARE(doc.setCellText(s, r, 1, QStringLiteral("Name")), Status::Ok);
        QCOMPARE(doc.setCellText(s, r, 2, QStringLiteral("n%1").arg(card)), Status::Ok);
        QCOMPARE(doc.setCellText(s, r + 1, 1, QStringLiteral("Born")), Status::Ok);
        // Card 2 gets no date, so YEAR(B10) in B11 has no agreed value.
        if (card != 2)
            QCOMPARE(doc.setCellNumber(s, r + 1, 2, 36000 + card, QStringLiteral("dd.mm.yy")),
                     Status::Ok);
        QCOMPARE(doc.setCellText(s, r + 2, 1, QStringLiteral("Year")), Status::Ok);
        QCOMPARE(doc.setCellFormula(s, r + 2, 2, QStringLiteral("YEAR(B%1)").arg(r + 1)),
                 Status::Ok);
        QCOMPARE(doc.setCellText(s, r + 3, 1, QStringLiteral("Amount")), Status::Ok);
        QCOMPARE(doc.setCellNumber(s, r + 3, 2, 20, QString()), Status::Ok);
        QCOMPARE(doc.setCellFormula(s, r + 3, 3, QStringLiteral("B%1*2").arg(r + 3)), Status::Ok);
    }
    // E1 holds a whole-column total for the last row to read.
    QCOMPARE(doc.setCellFormula(s, 1, 5, QStringLiteral("SUM(C:C)")), Status::Ok);
    QCOMPARE(doc.setCellFormula(s, 2, 5, formula), Status::Ok);
    QCOMPARE(doc.cellText(s, 3, 2), QStringLiteral("1998"));  // the first card's year is known ...
    QCOMPARE(doc.cellText(s, 11, 2), QString());              // ... the third card's is not
    QTEST(doc.cellText(s, 2, 5), "shown");
}

void FormulaValuesTest::valuesFollowEveryEdit()
{
    // Follows one total through a value change, a row insert, a paste, a sheet copy, a rename and
    // an overwrite.
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    // A1 to A3 hold 1, 2 and 3, so the total of A1:A4 in A5 is 6, and 24 once A2 becomes 20.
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
    // B1 is pasted to B3, and its reference moves with it from A1 to A3, giving 3 times 10 = 30.
    QCOMPARE(doc.pasteBlock(s, CellRange{1, 2, 1, 2}, s, 3, 2), Status::Ok);
    QCOMPARE(doc.cellValue(s, 3, 2).formula, QStringLiteral("A3*10"));
    QCOMPARE(doc.cellText(s, 3, 2), QStringLiteral("30"));
    // a sheet copy reads its own cells; a rename finds a reference that was broken
    QCOMPARE(doc.setCellFormula(s, 7, 1, QStringLiteral("Other!A1+1")), Status::Ok);
    QCOMPARE(doc.cellText(s, 7, 1), QStringLiteral("#REF!"));
    const int copy = doc.copySheet(s, -1);
    QVERIFY(copy >= 0);
    // The copy's total reads the copy's own A1: 1000+20+3+100 = 1123, while the original stays at
    // 124.
    QCOMPARE(doc.setCellNumber(copy, 1, 1, 1000, QString()), Status::Ok);
    QCOMPARE(doc.cellText(copy, 6, 1), QStringLiteral("1123"));
    QCOMPARE(doc.cellText(s, 6, 1), QStringLiteral("124"));
    // Renaming the copy to Other makes A7 read the copy's A1: 1000+1 = 1001.
    QCOMPARE(doc.setSheetName(copy, QStringLiteral("Other")), Status::Ok);
    QCOMPARE(doc.cellText(s, 7, 1), QStringLiteral("1001"));
    // a value that is typed over the formula takes its place
    QCOMPARE(doc.setCellText(s, 6, 1, QStringLiteral("typed")), Status::Ok);
    QCOMPARE(doc.cellText(s, 6, 1), QStringLiteral("typed"));
    // No formula is left without a value, so the workbook part makes no recalculation request.
    QVERIFY(!asksToRecalculate(doc));
}

void FormulaValuesTest::longChainsAreComputed()
{
    // each cell reads the one above: a walk far deeper than the call stack would allow
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    // 300000 rows, each adding 1 to the row above, so row n shows n.
    constexpr int n = 300000;
    QCOMPARE(doc.setCellNumber(s, 1, 1, 1, QString()), Status::Ok);
    for (int r = 2; r <= n; ++r)
        QCOMPARE(doc.setCellFormula(s, r, 1, QStringLiteral("A%1+1").arg(r - 1)), Status::Ok);
    QCOMPARE(doc.cellText(s, n, 1), QString::number(n));
    // a circle at the far end leaves the whole chain without values
    QCOMPARE(doc.setCellFormula(s, 1, 1, QStringLiteral("A%1").arg(n)), Status::Ok);
    // Row 150000 lies inside the circle that A1 now closes and has no value.
    QCOMPARE(doc.cellText(s, n / 2, 1), QString());
    QVERIFY(asksToRecalculate(doc));
}

void FormulaValuesTest::sharedTotalsAndIndexesGiveTheWalksValues()
{
    // Running totals and repeated lookups are served from what the evaluation kept; each value
    // must be the one a walk over the cells gives, down to the last bit of a sum.
    constexpr int n = 300;
    // Columns A, E, G and M hold data; B, C, D, F, H, K, L and N hold formulas that read them row
    // by row.
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    const auto number = [&](int r, int c, double v) {
        QCOMPARE(doc.setCellNumber(s, r, c, v, QString()), Status::Ok);
    };
    const auto formula = [&](int r, int c, const QString& f) {
        QCOMPARE(doc.setCellFormula(s, r, c, f), Status::Ok);
    };
    // Row 100 of A holds text and row 150 is left empty, testing how totals and lookups skip them.
    for (int i = 1; i <= n; ++i) {
        if (i == 100)
            QCOMPARE(doc.setCellText(s, i, 1, QStringLiteral("Text")), Status::Ok);
        else if (i != 150)
            number(i, 1, i * 0.1);  // A: sums that round
        number(i, 5, i);            // E: an error at 200, another at 250
        number(i, 7, 1000 - i);     // G: a volatile cell at 120
        number(i, 13, i % 7);       // M: repeated values
        // Each total in B, C, D, F and H covers rows 1 to its own row, so the totals overlap and
        // grow by one row per row.
        formula(i, 2, QStringLiteral("SUM($A$1:A%1)").arg(i));        // B
        formula(i, 3, QStringLiteral("COUNTA($A$1:A%1)").arg(i));     // C
        formula(i, 4, QStringLiteral("MAX($A$1:A%1)").arg(i));        // D
        formula(i, 6, QStringLiteral("SUM($E$1:E%1)").arg(i));        // F
        formula(i, 8, QStringLiteral("AVERAGE($G$1:G%1)").arg(i));    // H
        // Each lookup searches its whole column for the value on its own row.
        formula(i, 11, QStringLiteral("MATCH(A%1,$A:$A,0)").arg(i));  // K
        formula(i, 12, QStringLiteral("MATCH(G%1,$G:$G,0)").arg(i));  // L
        formula(i, 14, QStringLiteral("MATCH(M%1,$M:$M,0)").arg(i));  // N
    }
    // These formulas overwrite data set in the loop: #N/A at E200, #DIV/0! at E250 and a volatile
    // RAND at G120.
    formula(200, 5, QStringLiteral("NA()"));
    formula(250, 5, QStringLiteral("1/0"));
    formula(120, 7, QStringLiteral("RAND()"));
    // P1 holds 0.1+0.2; Q1 and Q2 look for 0.3 there, and Q3 and Q4 test text matching and a value
    // not found.
    formula(1, 16, QStringLiteral("0.1+0.2"));
    formula(1, 17, QStringLiteral("MATCH(0.3,$P:$P,0)"));
    formula(2, 17, QStringLiteral("MATCH(0.3,$P:$P,0)"));
    formula(3, 17, QStringLiteral("MATCH(\"TEXT\",$A:$A,0)&MATCH(\"text\",$A:$A,0)"));
    formula(4, 17, QStringLiteral("IFERROR(MATCH(-1,$A:$A,0),\"none\")"));

    const auto value = [&](int r, int c) { return doc.cellValue(s, r, c); };
    using CV = WorkbookDocument::CellValue;
    // The expected values are accumulated in row order, the same order a walk over the cells
    // takes.
    double sum = 0, max = -1, e = 0, g = 0;
    int counta = 0;
    for (int i = 1; i <= n; ++i) {
        if (i != 100 && i != 150) {
            sum += i * 0.1;
            max = std::max(max, i * 0.1);
        }
        // COUNTA counts the text on row 100 but not the empty row 150.
        counta += i != 150;
        QCOMPARE(value(i, 2).number, sum);
        QCOMPARE(value(i, 3).number, double(counta));
        QCOMPARE(value(i, 4).number, max);
        // The running sum of E is a plain number only above row 200, where the first error sits.
        if (i < 200) {
            e += i;
            QCOMPARE(value(i, 6).number, e);
        } else {
            // one kind of error is the result; two kinds leave no value
            QCOMPARE(doc.cellText(s, i, 6), i < 250 ? QStringLiteral("#N/A") : QString());
        }
        // From row 120 on, the average of G reads the volatile cell and has no value.
        if (i < 120) {
            g += 1000 - i;
            QCOMPARE(value(i, 8).number, g / i);
            QCOMPARE(value(i, 12).number, double(i));
        } else {
            QCOMPARE(value(i, 8).kind, CV::Empty);
            // a walk meets the volatile cell before it finds the value
            QCOMPARE(value(i, 12).kind, CV::Empty);
        }
        if (i == 150)
            QCOMPARE(value(i, 11).kind, CV::Empty);  // looking up an empty cell
        else
            QCOMPARE(value(i, 11).number, double(i));
        // M repeats 0 to 6, so each value's first row is itself, except 0, first seen on row 7:
        // row 15 holds 1 and matches row 1.
        QCOMPARE(value(i, 14).number, double(i % 7 == 0 ? 7 : i % 7));
    }
    // P1 differs from 0.3 in the last digits of its double, yet the lookup is expected to find row
    // 1, and again on the repeated lookup in Q2.
    QCOMPARE(value(1, 17).number, 1.0);
    QCOMPARE(value(2, 17).number, 1.0);
    // Both spellings find the "Text" on row 100, so the joined result is 100 followed by 100.
    QCOMPARE(doc.cellText(s, 3, 17), QStringLiteral("100100"));
    QCOMPARE(doc.cellText(s, 4, 17), QStringLiteral("none"));
    // a change of a cell the totals read is seen by every total below it
    number(10, 1, 1000);
    sum = 0;
    // The expected sum is rebuilt with 1000 on row 10 and nothing on rows 100 and 150.
    for (int i = 1; i <= n; ++i)
        sum += i == 10 ? 1000 : i == 100 || i == 150 ? 0 : i * 0.1;
    QCOMPARE(value(n, 2).number, sum);
    // No other A value is 1000, so the lookup on row 10 still finds row 10.
    QCOMPARE(value(10, 11).number, 10.0);
}

void FormulaValuesTest::evaluationStopsWhenAsked()
{
    WorkbookDocument doc;
    const int s = doc.sheetId(0);
    // 3000 doubled values in B and their total in C1.
    constexpr int n = 3000;
    for (int r = 1; r <= n; ++r) {
        QCOMPARE(doc.setCellNumber(s, r, 1, r, QString()), Status::Ok);
        QCOMPARE(doc.setCellFormula(s, r, 2, QStringLiteral("A%1*2").arg(r)), Status::Ok);
    }
    QCOMPARE(doc.setCellFormula(s, 1, 3, QStringLiteral("SUM(B1:B%1)").arg(n)), Status::Ok);
    int asked = 0;
    // The check returns true twice and false on its third call, which stops the evaluation.
    doc.setEvaluationCheck([&] { return ++asked < 3; });
    // stopped: the formulas not reached keep no value, and readers are asked to calculate
    QVERIFY(asksToRecalculate(doc));
    // Exactly three calls: after the false answer the check is not asked again.
    QCOMPARE(asked, 3);
    QCOMPARE(doc.cellValue(s, n, 2).kind, WorkbookDocument::CellValue::Empty);
    QCOMPARE(doc.cellValue(s, 1, 3).kind, WorkbookDocument::CellValue::Empty);
    // B3000 would be 6000 if computed; that value must not appear in the sheet part.
    QVERIFY(!sheetPart(doc).contains(QByteArray("<v>") + QByteArray::number(2 * n) + "</v>"));
    // a change of cells starts over, and without the check every formula has its value
    doc.setEvaluationCheck({});
    // Setting A1 to its own value still counts as a change and starts evaluation over.
    QCOMPARE(doc.setCellNumber(s, 1, 1, 1, QString()), Status::Ok);
    // The total of 2r for r from 1 to n is n(n+1) = 9006000, computed in 64 bits.
    QCOMPARE(doc.cellText(s, 1, 3), QString::number(qint64(n) * (n + 1)));
    QVERIFY(!asksToRecalculate(doc));
}

void FormulaValuesTest::savedAndLoadedValuesAgree()
{
    // A1 holds 0.5, A2 its fourfold and A3 a volatile formula before the save.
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
    // The loaded total shows 2, four times 0.5.
    QCOMPARE(doc.cellText(s, 2, 1), QStringLiteral("2"));
    // without the volatile formula nothing needs a reader's recalculation any more
    QCOMPARE(doc.setCellText(s, 3, 1, QString()), Status::Ok);
    QCOMPARE(doc.cellText(s, 2, 1), QStringLiteral("2"));
    QVERIFY(!asksToRecalculate(doc));
}

// Provides main for a test that needs no GUI; the moc file below supplies the code for the class's
// Q_OBJECT.
QTEST_GUILESS_MAIN(FormulaValuesTest)
#include "tst_formula_values.moc"
