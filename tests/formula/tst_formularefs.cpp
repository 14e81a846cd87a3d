// SPDX-License-Identifier: MIT
#include <QTest>

#include "formula/formularefs.h"

using namespace sw::formula;

namespace {

// Converts the library's std::string results into QString so QCOMPARE can print readable values on
// a mismatch. fromStdString reads the bytes as UTF-8, which the rows with the sheet name Übersicht
// rely on.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}
// Converts the other way, into the UTF-8 std::string the formula functions take. Every QString
// from a data row passes through here before a call.
std::string s(const QString& text)
{
    return text.toStdString();
}

}  // namespace

// QTest calls each _data slot before its test slot, then runs the test slot once per newRow. Each
// row is therefore a separate case in the output, and a failing row does not stop the rows after
// it.
class FormulaRefsTest : public QObject {
    Q_OBJECT

private slots:
    void columnNamesRoundTrip_data();
    void columnNamesRoundTrip();
    void columnNumberRejects_data();
    void columnNumberRejects();
    void parsesCellsAndRanges_data();
    void parsesCellsAndRanges();
    void cellAddressOffSheetIsEmpty();
    void readsCellCorners_data();
    void readsCellCorners();

    void shiftForRowInsert_data();
    void shiftForRowInsert();
    void shiftLeavesUnrelatedTextByteForByte_data();
    void shiftLeavesUnrelatedTextByteForByte();
    void shiftRangeList_data();
    void shiftRangeList();

    void translateForCopy_data();
    void translateForCopy();

    void renameSheet_data();
    void renameSheet();
    void quoteSheetName_data();
    void quoteSheetName();
};

// Columns count in bijective base 26, with A as 1. AA is 26*1+1 = 27, ZZ is 26*26+26 = 702, and
// AAA is 676+26+1 = 703. XFD is 24*676+6*26+4 = 16384, the last column; the other tests treat it
// as the sheet edge.
void FormulaRefsTest::columnNamesRoundTrip_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");
    QTest::newRow("A") << 1 << "A";
    QTest::newRow("Z") << 26 << "Z";
    QTest::newRow("AA") << 27 << "AA";
    QTest::newRow("AZ") << 52 << "AZ";
    QTest::newRow("BA") << 53 << "BA";
    QTest::newRow("ZZ") << 702 << "ZZ";
    QTest::newRow("AAA") << 703 << "AAA";
    QTest::newRow("XFD, last column") << 16384 << "XFD";
}

// Checks both directions. The lower-case pass shows that columnNumber ignores letter case, so
// "xfd" also yields 16384.
void FormulaRefsTest::columnNamesRoundTrip()
{
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(q(columnName(column)), letters);
    QCOMPARE(columnNumber(s(letters)), column);
    QCOMPARE(columnNumber(s(letters.toLower())), column);
}

// Every row here must yield 0, the value columnNumber returns for "not a column". The rows cover
// empty text, a name past XFD, four letters, and a non-letter such as a digit or a dollar sign.
void FormulaRefsTest::columnNumberRejects_data()
{
    QTest::addColumn<QString>("letters");
    QTest::newRow("empty") << "";
    QTest::newRow("past XFD") << "XFE";
    QTest::newRow("four letters") << "AAAA";
    QTest::newRow("digit") << "A1";
    QTest::newRow("dollar") << "$A";
}

void FormulaRefsTest::columnNumberRejects()
{
    QFETCH(QString, letters);
    QCOMPARE(columnNumber(s(letters)), 0);
}

// A single cell also parses as a range whose two corners are the same, so isRange is true for
// every cell row. The rejected rows show that the whole text must be exactly one reference. Its
// row must be in 1..1048576 and its column in 1..16384. Sheet prefixes and whole-row or
// whole-column forms are refused.
void FormulaRefsTest::parsesCellsAndRanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isCell");
    QTest::addColumn<bool>("isRange");
    QTest::addColumn<QString>("first");  // row,column,absRow,absColumn
    QTest::addColumn<QString>("last");
    QTest::newRow("relative cell") << "B7" << true << true << "7,2,0,0"
                                   << "7,2,0,0";
    QTest::newRow("absolute cell") << "$B$7" << true << true << "7,2,1,1"
                                   << "7,2,1,1";
    // Worked: lower-case b is column 2, and the dollar sits only before 7, so absRow is set and
    // absColumn is not, giving "7,2,1,0".
    QTest::newRow("lower case, mixed") << "b$7" << true << true << "7,2,1,0"
                                       << "7,2,1,0";
    QTest::newRow("last cell") << "XFD1048576" << true << true << "1048576,16384,0,0"
                               << "1048576,16384,0,0";
    // AB is 26+2 = 28, so the far corner reads "4,28,0,0".
    QTest::newRow("range") << "A1:AB4" << false << true << "1,1,0,0"
                           << "4,28,0,0";
    QTest::newRow("absolute range") << "$A$1:$C$3" << false << true << "1,1,1,1"
                                    << "3,3,1,1";
    QTest::newRow("row past the sheet") << "A1048577" << false << false << ""
                                        << "";
    QTest::newRow("column past the sheet") << "XFE1" << false << false << ""
                                           << "";
    QTest::newRow("row zero") << "A0" << false << false << ""
                              << "";
    QTest::newRow("no row") << "A" << false << false << ""
                            << "";
    QTest::newRow("dollar without row") << "A$" << false << false << ""
                                        << "";
    QTest::newRow("whole rows") << "5:7" << false << false << ""
                                << "";
    QTest::newRow("whole columns") << "A:B" << false << false << ""
                                   << "";
    QTest::newRow("trailing text") << "A1x" << false << false << ""
                                   << "";
    QTest::newRow("open range") << "A1:" << false << false << ""
                                << "";
    QTest::newRow("sheet qualified") << "Data!A1" << false << false << ""
                                     << "";
    QTest::newRow("empty") << "" << false << false << ""
                           << "";
}

// Formats a CellRef as row,column,absRow,absColumn so the data rows can state an expected corner
// as one string. The two flags print as 0 or 1.
static QString describe(const CellRef& c)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(c.row)
        .arg(c.column)
        .arg(int(c.absRow))
        .arg(int(c.absColumn));
}

void FormulaRefsTest::parsesCellsAndRanges()
{
    QFETCH(QString, text);
    QFETCH(bool, isCell);
    QFETCH(bool, isRange);
    QFETCH(QString, first);
    QFETCH(QString, last);

    // The parsed values are compared only when parsing succeeds. For failures the test checks the
    // return value alone, not what the output holds.
    CellRef cell;
    QCOMPARE(parseCellRef(s(text), &cell), isCell);
    if (isCell)
        QCOMPARE(describe(cell), first);

    RangeRef range;
    QCOMPARE(parseRangeRef(s(text), &range), isRange);
    if (isRange) {
        QCOMPARE(describe(range.first), first);
        QCOMPARE(describe(range.last), last);
    }
}

// cellAddress takes the row first, then the column, so (7, 3) is C7. A row of 0 or a column of
// 16385 lies off the sheet and gives an empty string. columnName also gives an empty string for 0
// and for 16385.
void FormulaRefsTest::cellAddressOffSheetIsEmpty()
{
    QCOMPARE(q(cellAddress(7, 3)), QStringLiteral("C7"));
    QCOMPARE(q(cellAddress(1048576, 16384)), QStringLiteral("XFD1048576"));
    QVERIFY(cellAddress(0, 1).empty());
    QVERIFY(cellAddress(1, 16385).empty());
    QVERIFY(columnName(0).empty());
    QVERIFY(columnName(16385).empty());
}

// The corner reader every A1 parser shares (formulas, range lists of a sheet's XML, cell "r"
// attributes): a missing part is 0, and a part that names nothing on the sheet is no corner.
void FormulaRefsTest::readsCellCorners_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("end");  // -1: no corner
    QTest::addColumn<QString>("corner");
    QTest::newRow("cell") << "B7" << 0 << 2 << "7,2,0,0";
    // Reading starts at index 2 and stops at index 6, the colon, which is the returned position. A
    // caller can resume scanning the rest of the text from there.
    QTest::newRow("cell, then more") << "x+$B$7:C9" << 2 << 6 << "7,2,1,1";
    // "$B" has no row, so row is 0 and only absColumn is set, giving "0,2,0,1". "$12" is the
    // mirror case: column 0 and only absRow set.
    QTest::newRow("whole column") << "$B" << 0 << 2 << "0,2,0,1";
    QTest::newRow("whole row") << "$12" << 0 << 3 << "12,0,1,0";
    QTest::newRow("last column") << "xfd" << 0 << 3 << "0,16384,0,0";
    QTest::newRow("row zero") << "B0" << 0 << -1 << "";
    QTest::newRow("dollar without row") << "B$" << 0 << -1 << "";
    QTest::newRow("two dollars before a row") << "$$12" << 0 << -1 << "";
    QTest::newRow("four letters") << "ABCD1" << 0 << -1 << "";
    // This row number does not fit in a 32-bit int, and it must be refused as no corner rather
    // than accepted.
    QTest::newRow("row past the sheet") << "B99999999999" << 0 << -1 << "";
    QTest::newRow("lone dollar") << "$" << 0 << -1 << "";
    QTest::newRow("empty") << "" << 0 << -1 << "";
}

void FormulaRefsTest::readsCellCorners()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, end);
    QFETCH(QString, corner);

    const std::string input = s(text);
    // Seeds the cell with 99,99 and no dollars. If a failing read wrote anything into it, the
    // "untouched" comparison below would catch it.
    CellRef cell{99, 99, false, false};
    const std::size_t after = readCellCorner(input, std::size_t(from), &cell);
    if (end < 0) {
        // Failure is reported as npos rather than a bool, because a successful read returns the
        // index just past the corner.
        QCOMPARE(after, std::string_view::npos);
        QCOMPARE(describe(cell), QStringLiteral("99,99,0,0"));  // untouched
    } else {
        QCOMPARE(after, std::size_t(end));
        QCOMPARE(describe(cell), corner);
    }
}

// Rows at or past the insertion row move down by count, and rows above it stay. A range whose
// first row is above and whose last row is at or below the insertion row grows instead. Worked:
// SUM(A1:C8) with 2 rows inserted at row 5 keeps A1 and turns C8 into C10.
void FormulaRefsTest::shiftForRowInsert_data()
{
    QTest::addColumn<QString>("formula");
    // formulaSheet is the sheet holding the formula, and targetSheet is the sheet receiving the
    // rows. An unqualified reference shifts only when the two names match, ignoring case. A
    // qualified reference shifts only when its qualifier names the target. With an empty
    // formulaSheet, as for defined names, unqualified references never shift.
    QTest::addColumn<QString>("formulaSheet");
    QTest::addColumn<QString>("targetSheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    // Position relative to the insertion point (row 5, one row).
    QTest::newRow("cell above stays") << "A4*2"
                                      << "REPORT"
                                      << "REPORT" << 5 << 1 << "A4*2";
    QTest::newRow("cell at the row moves") << "A5*2"
                                           << "REPORT"
                                           << "REPORT" << 5 << 1 << "A6*2";
    QTest::newRow("cell below moves") << "B9+1"
                                      << "REPORT"
                                      << "REPORT" << 5 << 3 << "B12+1";
    QTest::newRow("range above stays") << "SUM(A1:C4)"
                                       << "REPORT"
                                       << "REPORT" << 5 << 1 << "SUM(A1:C4)";
    QTest::newRow("range spanning grows") << "SUM(A1:C8)"
                                          << "REPORT"
                                          << "REPORT" << 5 << 2 << "SUM(A1:C10)";
    QTest::newRow("range starting at the row moves") << "SUM(A5:C8)"
                                                     << "REPORT"
                                                     << "REPORT" << 5 << 1 << "SUM(A6:C9)";
    QTest::newRow("range ending at the row grows") << "SUM(A2:A5)"
                                                   << "REPORT"
                                                   << "REPORT" << 5 << 1 << "SUM(A2:A6)";
    QTest::newRow("range below moves") << "SUM(A7:C8)"
                                       << "REPORT"
                                       << "REPORT" << 5 << 1 << "SUM(A8:C9)";
    // Dollars do not stop an insert shift, because the rows really moved: $A$5 still becomes $A$6.
    // Only $B$2, which lies above row 5, stays.
    QTest::newRow("absolute keeps its dollars") << "$A$5+A$7+$B9+$B$2"
                                                << "REPORT"
                                                << "REPORT" << 5 << 1 << "$A$6+A$8+$B10+$B$2";
    // Whole-row ranges follow the same rule as cell ranges. Whole-column ranges have no row to
    // shift, so they stay.
    QTest::newRow("whole rows spanning") << "SUM(4:6)"
                                         << "REPORT"
                                         << "REPORT" << 5 << 1 << "SUM(4:7)";
    QTest::newRow("whole rows absolute below") << "ROWS($5:$7)"
                                               << "REPORT"
                                               << "REPORT" << 5 << 2 << "ROWS($7:$9)";
    QTest::newRow("whole columns stay") << "SUM(A:A,$B:$C)"
                                        << "REPORT"
                                        << "REPORT" << 1 << 1 << "SUM(A:A,$B:$C)";
    // A reference that shifts comes back upper-cased, so the output can differ from the input in
    // letter case as well as in digits.
    QTest::newRow("lower case ref is rewritten") << "b7"
                                                 << "REPORT"
                                                 << "REPORT" << 5 << 1 << "B8";
    QTest::newRow("sheet name case does not matter") << "A9"
                                                     << "report"
                                                     << "REPORT" << 5 << 1 << "A10";

    // Sheets.
    QTest::newRow("formula on another sheet, unqualified") << "A9"
                                                           << "Other"
                                                           << "REPORT" << 5 << 1 << "A9";
    QTest::newRow("qualified to the target from another sheet")
        << "REPORT!A9+A9"
        << "Other"
        << "REPORT" << 5 << 1 << "REPORT!A10+A9";
    QTest::newRow("qualified to another sheet stays") << "Other!A9+A9"
                                                      << "REPORT"
                                                      << "REPORT" << 5 << 1 << "Other!A9+A10";
    QTest::newRow("quoted name with blank") << "SUM('My Sheet'!A1:B9)"
                                            << "X"
                                            << "My Sheet" << 5 << 1 << "SUM('My Sheet'!A1:B10)";
    // Quoted names are compared after the doubled quotes are undone and case is ignored, so
    // 'It''s' matches it's. The text is written back exactly as it was quoted.
    QTest::newRow("quoted name with quote") << "'It''s'!C5"
                                            << "X"
                                            << "it's" << 5 << 1 << "'It''s'!C6";
    QTest::newRow("quoted name of another sheet") << "'It''s not'!C5"
                                                  << "X"
                                                  << "It's" << 5 << 1 << "'It''s not'!C5";
    QTest::newRow("non-ASCII sheet name") << "Übersicht!A7"
                                          << "X"
                                          << "Übersicht" << 5 << 1 << "Übersicht!A8";
    QTest::newRow("defined name: unqualified untouched") << "A9"
                                                         << ""
                                                         << "REPORT" << 5 << 1 << "A9";
    QTest::newRow("defined name: qualified moves") << "REPORT!$A$5:$D$10"
                                                   << ""
                                                   << "REPORT" << 5 << 1 << "REPORT!$A$6:$D$11";
    // References spanning several sheets (3-D) and references into other workbooks stay unchanged,
    // even when one end names the target sheet.
    QTest::newRow("3-D reference left alone") << "SUM(Jan:REPORT!A9)"
                                              << "REPORT"
                                              << "REPORT" << 5 << 1 << "SUM(Jan:REPORT!A9)";
    QTest::newRow("other workbook left alone")
        << "[1]REPORT!A9+'[Book.xlsx]REPORT'!A9"
        << "REPORT"
        << "REPORT" << 5 << 1 << "[1]REPORT!A9+'[Book.xlsx]REPORT'!A9";
    QTest::newRow("both ends qualified") << "REPORT!A1:REPORT!A9"
                                         << "X"
                                         << "REPORT" << 5 << 1 << "REPORT!A1:REPORT!A10";

    // Things that look like references but are not.
    QTest::newRow("string literal") << "\"A9 and \"\"B9\"\"\"&A9"
                                    << "S"
                                    << "S" << 5 << 1 << "\"A9 and \"\"B9\"\"\"&A10";
    // LOG10 and ATAN2 stay unchanged as function names, while the cells in their arguments shift.
    QTest::newRow("function names with digits") << "LOG10(A9)+ATAN2(B9,C9)"
                                                << "S"
                                                << "S" << 5 << 1 << "LOG10(A10)+ATAN2(B10,C10)";
    QTest::newRow("prefixed function") << "_xlfn.STDEV.S(A5:A9)"
                                       << "S"
                                       << "S" << 5 << 1 << "_xlfn.STDEV.S(A6:A10)";
    // Total2, Sales_2020 and Tax.9 are left as they are, and so are the R1C1-shaped names in the
    // next row. None of them is rewritten as an A1 cell.
    QTest::newRow("defined names") << "Total2+Sales_2020+Tax.9"
                                   << "S"
                                   << "S" << 1 << 1 << "Total2+Sales_2020+Tax.9";
    QTest::newRow("R1C1-looking name") << "R1C1+R5C2"
                                       << "S"
                                       << "S" << 1 << 1 << "R1C1+R5C2";
    // S!Rate9 is a sheet-qualified name, not a cell, so it stays, while the A9 next to it still
    // shifts.
    QTest::newRow("sheet-scoped name") << "S!Rate9*A9"
                                       << "S"
                                       << "S" << 5 << 1 << "S!Rate9*A10";
    QTest::newRow("table references")
        << "SUM(Sales[Amount])+Sales[[#This Row],[Q1]]+[@Q2]"
        << "S"
        << "S" << 1 << 1 << "SUM(Sales[Amount])+Sales[[#This Row],[Q1]]+[@Q2]";
    QTest::newRow("numbers") << "A9*1.5E+10+2E5+.5"
                             << "S"
                             << "S" << 1 << 1 << "A10*1.5E+10+2E5+.5";
    QTest::newRow("array constant") << "SUM({1,2;3,4})+A9"
                                    << "S"
                                    << "S" << 1 << 1 << "SUM({1,2;3,4})+A10";
    // #N/A is kept as an error literal. The # after B9 is a spill marker, so B9 shifts to B10 and
    // keeps its #.
    QTest::newRow("error literal and spill") << "IF(ISNA(A9),#N/A,B9#)"
                                             << "S"
                                             << "S" << 1 << 1 << "IF(ISNA(A10),#N/A,B10#)";
    QTest::newRow("range to a name") << "A9:Last"
                                     << "S"
                                     << "S" << 1 << 1 << "A10:Last";
    // Each corner of a chained or intersected range is handled on its own. Worked for the next
    // row, with one row inserted at row 6: C9 becomes C10, and B6, being at the row, becomes B7
    // while B5 stays.
    QTest::newRow("chained range") << "SUM(A1:B2:C9)"
                                   << "S"
                                   << "S" << 5 << 1 << "SUM(A1:B2:C10)";
    QTest::newRow("intersection") << "A1:C9 B5:B6"
                                  << "S"
                                  << "S" << 6 << 1 << "A1:C10 B5:B7";

    // Off the sheet.
    QTest::newRow("cell pushed off") << "A1048576+A1"
                                     << "S"
                                     << "S" << 5 << 1 << "#REF!+A1";
    QTest::newRow("qualified cell pushed off") << "S!A1048575"
                                               << ""
                                               << "S" << 5 << 2 << "S!#REF!";
    // A range whose last row is already 1048576 keeps it there instead of breaking. When the first
    // row would go past the edge (1048570+10 = 1048580), the whole range becomes #REF!.
    QTest::newRow("range bottom cut at the last row") << "SUM(A2:A1048576)"
                                                      << "S"
                                                      << "S" << 5 << 1 << "SUM(A2:A1048576)";
    QTest::newRow("range pushed off") << "SUM(A1048570:B1048576)"
                                      << "S"
                                      << "S" << 5 << 10 << "SUM(#REF!)";
    QTest::newRow("whole rows pushed off") << "1048576:1048576"
                                           << "S"
                                           << "S" << 5 << 1 << "#REF!";
    QTest::newRow("count zero changes nothing") << "A9"
                                                << "S"
                                                << "S" << 5 << 0 << "A9";
}

void FormulaRefsTest::shiftForRowInsert()
{
    QFETCH(QString, formula);
    QFETCH(QString, formulaSheet);
    QFETCH(QString, targetSheet);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(
        q(sw::formula::shiftForRowInsert(s(formula), s(formulaSheet), s(targetSheet), row, count)),
        expected);
}

// Odd and damaged input must come back untouched rather than be "repaired".
void FormulaRefsTest::shiftLeavesUnrelatedTextByteForByte_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("empty") << "";
    QTest::newRow("no references") << "SUM(1,2)*PI()";
    QTest::newRow("unterminated string") << "\"A9";
    QTest::newRow("unterminated quoted sheet") << "'Sheet A9";
    QTest::newRow("unterminated brackets") << "Sales[[A9]";
    // "$", "A$" and "$9" are not corners, so each stays exactly as typed.
    QTest::newRow("lone dollar") << "$+A$+$9";
    // ABCD9 has four letters, XFE9 names a column past 16384, and A0 has row zero. None is a
    // reference, so none is rewritten or turned into #REF!.
    QTest::newRow("too many letters") << "ABCD9+XFE9+A0";
}

void FormulaRefsTest::shiftLeavesUnrelatedTextByteForByte()
{
    QFETCH(QString, formula);
    // Every row uses the same sheet for formula and target and inserts one row at row 5. Any valid
    // reference at row 5 or below would therefore change visibly.
    QCOMPARE(q(sw::formula::shiftForRowInsert(s(formula), "S", "S", 5, 1)), formula);
}

// Range lists are blank-separated cells or ranges without sheet names. Entries pushed off the
// sheet are dropped rather than written as #REF!. The survivors are joined with single blanks,
// with no blank at either end.
void FormulaRefsTest::shiftRangeList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("single merge below") << "A7:C7" << 5 << 1 << "A8:C8";
    QTest::newRow("merge spanning grows") << "A4:C6" << 5 << 1 << "A4:C7";
    // Worked with 2 rows inserted at row 5: A1 and C3 stay, B5:B9 moves to B7:B11, and D10 moves
    // to D12.
    QTest::newRow("mixed list") << "A1 B5:B9 C3 D10" << 5 << 2 << "A1 B7:B11 C3 D12";
    // The first row is above the insertion point and the last row is already at the sheet edge, so
    // the range keeps both ends.
    QTest::newRow("whole column as cell range") << "A1:A1048576" << 5 << 1 << "A1:A1048576";
    QTest::newRow("pushed off is dropped") << "A1048576 B2" << 5 << 1 << "B2";
    QTest::newRow("all dropped") << "A1048576" << 5 << 1 << "";
    QTest::newRow("extra blanks") << " A9  B9 " << 5 << 1 << "A10 B10";
}

void FormulaRefsTest::shiftRangeList()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(q(shiftRangeListForRowInsert(s(list), row, count)), expected);
}

// Copy translation adds rowDelta and columnDelta to each relative part and leaves every dollar
// part alone, unlike a row insert. Qualified, 3-D and other-workbook references all move as well.
void FormulaRefsTest::translateForCopy_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("rowDelta");
    QTest::addColumn<int>("columnDelta");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "A1+B2" << 3 << 1 << "B4+C5";
    QTest::newRow("absolute stays") << "$A$1*2" << 3 << 1 << "$A$1*2";
    // $A1 keeps column A and moves row 1 to row 4. A$1 keeps row 1 and moves column A to B.
    QTest::newRow("mixed") << "$A1+A$1" << 3 << 1 << "$A4+B$1";
    QTest::newRow("range") << "SUM(B2:$C$5)" << 1 << 1 << "SUM(C3:$C$5)";
    QTest::newRow("other sheet moves too") << "'Q 1'!A1+Data!B2" << 1 << 0 << "'Q 1'!A2+Data!B3";
    QTest::newRow("3-D and other workbook move too")
        << "SUM(Jan:Mar!A1)+[1]S!A1" << 1 << 0 << "SUM(Jan:Mar!A2)+[1]S!A2";
    // Whole-row ranges use only rowDelta, and whole-column ranges use only columnDelta. 2:3 plus 2
    // rows is 4:5, and the 5 columns are ignored.
    QTest::newRow("whole rows move by rows") << "SUM(2:3)" << 2 << 5 << "SUM(4:5)";
    QTest::newRow("whole columns move by columns") << "SUM(B:$C)" << 2 << 1 << "SUM(C:$C)";
    QTest::newRow("up and left") << "C3" << -2 << -2 << "A1";
    // A relative part moved above row 1, left of column 1, past row 1048576 or past XFD becomes
    // #REF!, and any sheet prefix is kept. The absolute $A$1 cannot move, so it stays.
    QTest::newRow("off the top") << "A1+$A$1" << -1 << 0 << "#REF!+$A$1";
    QTest::newRow("off the left, qualified") << "Data!A1" << 0 << -1 << "Data!#REF!";
    QTest::newRow("off the bottom") << "A1048576" << 1 << 0 << "#REF!";
    QTest::newRow("off the right") << "XFD1" << 0 << 1 << "#REF!";
    // One bad corner turns the whole range into #REF!. Here A1 minus one row is row 0.
    QTest::newRow("range partly off") << "SUM(A1:A3)" << -1 << 0 << "SUM(#REF!)";
    QTest::newRow("string and function untouched")
        << "IF(LOG10(A1)>1,\"B2\",A2)" << 1 << 1 << "IF(LOG10(B2)>1,\"B2\",B3)";
    QTest::newRow("no move") << "A1" << 0 << 0 << "A1";
}

// A zero delta in both directions must return the formula unchanged, as the last row checks.
void FormulaRefsTest::translateForCopy()
{
    QFETCH(QString, formula);
    QFETCH(int, rowDelta);
    QFETCH(int, columnDelta);
    QFETCH(QString, expected);
    QCOMPARE(q(sw::formula::translateForCopy(s(formula), rowDelta, columnDelta)), expected);
}

// oldName is matched ignoring case, whether the prefix is plain or quoted, and newName is written
// with the quoting that quoteSheetName gives it. Only the sheet prefix changes; whatever follows
// the "!" (a cell, a name or #REF!) stays.
void FormulaRefsTest::renameSheet_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain to quoted") << "REPORT!A1+A1"
                                     << "REPORT"
                                     << "REPORT (2)"
                                     << "'REPORT (2)'!A1+A1";
    QTest::newRow("case-insensitive match") << "report!A1:B2"
                                            << "REPORT"
                                            << "Summary"
                                            << "Summary!A1:B2";
    QTest::newRow("quoted old name") << "SUM('My Data'!A:A)"
                                     << "my data"
                                     << "Data2"
                                     << "SUM(Data2!A:A)";
    QTest::newRow("quote in the new name") << "S!A1"
                                           << "S"
                                           << "Bob's"
                                           << "'Bob''s'!A1";
    QTest::newRow("quote in the old name") << "'Bob''s'!A1"
                                           << "Bob's"
                                           << "S"
                                           << "S!A1";
    // REPORT2 and 'REPORT X' only begin with the old name. A match needs the whole name, so both
    // stay.
    QTest::newRow("other sheets stay") << "REPORT2!A1+'REPORT X'!A1"
                                       << "REPORT"
                                       << "R"
                                       << "REPORT2!A1+'REPORT X'!A1";
    QTest::newRow("sheet-scoped name and error") << "REPORT!Total+REPORT!#REF!"
                                                 << "REPORT"
                                                 << "New"
                                                 << "New!Total+New!#REF!";
    // In a 3-D prefix the matching end is replaced in place. Because "Feb 2" has a blank, the
    // whole Jan:Feb 2 pair is then quoted together.
    QTest::newRow("3-D ends") << "SUM(Jan:REPORT!A1)"
                              << "REPORT"
                              << "Feb 2"
                              << "SUM('Jan:Feb 2'!A1)";
    QTest::newRow("string literal untouched") << "\"REPORT!A1\"&REPORT!A1"
                                              << "REPORT"
                                              << "X"
                                              << "\"REPORT!A1\"&X!A1";
    // References into another workbook keep their sheet name even when it matches oldName.
    QTest::newRow("other workbook untouched") << "[1]REPORT!A1"
                                              << "REPORT"
                                              << "X"
                                              << "[1]REPORT!A1";
}

void FormulaRefsTest::renameSheet()
{
    QFETCH(QString, formula);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QString, expected);
    QCOMPARE(q(renameSheetInFormula(s(formula), s(oldName), s(newName))), expected);
}

// Names made of letters, digits and underscores, including non-ASCII letters, stay bare. Quotes
// are added for a leading digit, a cell-like name in any case (A1 or R1C1 form), a blank,
// parentheses or a hyphen. An embedded quote is doubled, and an empty name gives ''.
void FormulaRefsTest::quoteSheetName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "REPORT"
                           << "REPORT";
    QTest::newRow("underscore and digits") << "Data_2024"
                                           << "Data_2024";
    QTest::newRow("non-ASCII") << "Übersicht"
                               << "Übersicht";
    QTest::newRow("blank and parentheses") << "REPORT (2)"
                                           << "'REPORT (2)'";
    QTest::newRow("quote doubled") << "It's"
                                   << "'It''s'";
    QTest::newRow("leading digit") << "2024"
                                   << "'2024'";
    QTest::newRow("cell-like") << "A1"
                               << "'A1'";
    QTest::newRow("cell-like lower case") << "xfd10"
                                          << "'xfd10'";
    QTest::newRow("R1C1-like") << "R2C3"
                               << "'R2C3'";
    QTest::newRow("hyphen") << "Q1-Q2"
                            << "'Q1-Q2'";
    QTest::newRow("empty") << ""
                           << "''";
}

void FormulaRefsTest::quoteSheetName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(q(sw::formula::quoteSheetName(s(name))), expected);
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication and no GUI. The .moc include is
// required because the Q_OBJECT class is declared in this .cpp file rather than in a header.
QTEST_GUILESS_MAIN(FormulaRefsTest)
#include "tst_formularefs.moc"
