// SPDX-License-Identifier: MIT
// The Calc plugin's held writes and inserts: the calls they are planned into leave what the
// calls one by one would have left. A small model of a sheet (values, number formats, rows
// inserted with the format of the row above, as Calc inserts them) runs both and compares.
#include <QtTest>
#include <map>

#include "workbook/calcbatch_p.h"

using namespace sw::xl::calc;

namespace {

// Each data row is a list of Ops that is applied two ways: runOneByOne writes them straight into
// one ModelSheet, while runHeld feeds them into a SheetBatch and runPlan plays its planned steps
// into another. The dumps of the two sheets must match, and for a long list the number of planned
// calls must stay small. Op packs every kind into one shape, so column carries the row count of an
// insert and text carries the format of a number.
struct Op {
    enum Kind { Text, Number, Clear, Insert } kind = Clear;
    int row = 0;
    int column = 0;  // Insert: the number of rows
    double number = 0;
    QString text;  // Text: the text; Number: the format for a General cell
};

Op text(int row, int column, const QString& value)
{
    return {Op::Text, row, column, 0, value};
}
// An empty format leaves the cell's format alone.
Op number(int row, int column, double value, const QString& format = QString())
{
    return {Op::Number, row, column, value, format};
}
Op clear(int row, int column)
{
    return {Op::Clear, row, column, 0, QString()};
}
Op insert(int row, int count)
{
    return {Op::Insert, row, count, 0, QString()};
}

// A sheet as a spreadsheet program holds it: rows of cells, each a value and a format.
class ModelSheet {
public:
    struct Cell {
        QString value;
        QString format;  // empty: General
    };
    // Writes the value only; the cell's format stays.
    void write(int row, int column, const QString& value) { m_cells[row][column].value = value; }
    // General (empty) for any cell never touched, without creating it.
    QString format(int row, int column) const
    {
        auto r = m_cells.find(row);
        if (r == m_cells.end())
            return QString();
        auto c = r->second.find(column);
        return c == r->second.end() ? QString() : c->second.format;
    }
    void setFormat(int row, int column, const QString& format)
    {
        m_cells[row][column].format = format;
    }
    // The format goes only onto a General cell, so a cell's first number format wins over later
    // ones.
    void formatIfGeneral(int row, int column, const QString& format)
    {
        Cell& cell = m_cells[row][column];
        if (cell.format.isEmpty())
            cell.format = format;
    }
    // Rows at or after row move down by count. E.g. insertRows(5, 1) with formats in row 4 moves
    // row 5 to 6 and gives the new row 5 row 4's formats with empty values; an insert at row 0 has
    // no row above and copies nothing.
    void insertRows(int row, int count)
    {
        // The keys of a std::map cannot change in place, so the rows are moved into a new map.
        std::map<int, std::map<int, Cell>> moved;
        for (auto& [r, cells] : m_cells)
            moved[r >= row ? r + count : r] = std::move(cells);
        m_cells = std::move(moved);
        // the new rows take the formats of the row above, not its values
        if (auto above = m_cells.find(row - 1); above != m_cells.end())
            for (int k = 0; k < count; ++k)
                for (const auto& [column, cell] : above->second)
                    if (!cell.format.isEmpty())
                        m_cells[row + k][column].format = cell.format;
    }
    // One "row,column=value|format" line per cell holding either, in row and then column order;
    // cells that exist but hold nothing are left out, so the two runs may create different empty
    // cells and still compare equal.
    QStringList dump() const
    {
        QStringList out;
        for (const auto& [row, cells] : m_cells)
            for (const auto& [column, cell] : cells)
                if (!cell.value.isEmpty() || !cell.format.isEmpty())
                    out << QStringLiteral("%1,%2=%3|%4")
                               .arg(row)
                               .arg(column)
                               .arg(cell.value, cell.format);
        return out;
    }

private:
    std::map<int, std::map<int, Cell>> m_cells;
};

// Both runs turn numbers into text the same way, with QString::number's default of six significant
// digits, e.g. 1.5 gives "1.5".
QString shown(double number)
{
    return QString::number(number);
}

// Op by op; a number's format goes on only where the cell is still General.
void runOneByOne(ModelSheet& sheet, const std::vector<Op>& ops)
{
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::Text: sheet.write(op.row, op.column, op.text); break;
        case Op::Clear: sheet.write(op.row, op.column, QString()); break;
        case Op::Number:
            sheet.write(op.row, op.column, shown(op.number));
            if (!op.text.isEmpty())
                sheet.formatIfGeneral(op.row, op.column, op.text);
            break;
        case Op::Insert: sheet.insertRows(op.row, op.column); break;
        }
    }
}

// Plays each planned step as the plugin's call would act on a sheet, adding one to calls per step.
void runPlan(ModelSheet& sheet, const SheetBatch& batch, int* calls)
{
    std::map<std::pair<int, int>, bool> baseGeneral;
    for (const BatchStep& step : batch.plan()) {
        ++*calls;
        switch (step.kind) {
        case BatchStep::Kind::Cells: {
            // A Cells step holds its cells row by row: rows × columns pointers, taken in that
            // order below.
            QCOMPARE(step.cells.size(), size_t(step.rows) * size_t(step.columns));
            std::vector<QString> kept;
            // The formats of the keepFormat cells are read before the block is written and put
            // back after it, undoing the "@" the block may set on them.
            for (const auto& [row, column] : step.keepFormat)
                kept.push_back(sheet.format(row, column));
            size_t k = 0;
            for (int r = 0; r < step.rows; ++r)
                for (int c = 0; c < step.columns; ++c) {
                    const HeldCell& cell = *step.cells[k++];
                    sheet.write(
                        step.row + r, step.column + c,
                        cell.kind == HeldCell::Kind::Number ? shown(cell.number) : cell.text);
                    // as Calc does with a text of a block that it could read as a number
                    if (cell.kind == HeldCell::Kind::Text && cell.text.contains(QLatin1Char('1')))
                        sheet.setFormat(step.row + r, step.column + c, QStringLiteral("@"));
                }
            for (size_t i = 0; i < kept.size(); ++i)
                sheet.setFormat(step.keepFormat[i].first, step.keepFormat[i].second, kept[i]);
            break;
        }
        // Each row of the range takes, in this column, the format of baseRow, or General when
        // baseRow is negative.
        case BatchStep::Kind::BaseFormat:
            for (int r = step.row; r < step.row + step.rows; ++r)
                sheet.setFormat(
                    r, step.column,
                    step.baseRow < 0 ? QString() : sheet.format(step.baseRow, step.column));
            break;
        case BatchStep::Kind::InsertRows: sheet.insertRows(step.row, step.rows); break;
        case BatchStep::Kind::FormatCell:
            sheet.formatIfGeneral(step.row, step.column, step.format);
            break;
        // The format goes on only when there is no base row or the base row's cell is General, and
        // even then only onto target cells that are General.
        case BatchStep::Kind::FormatRange:
            if (step.baseRow < 0 || sheet.format(step.baseRow, step.column).isEmpty())
                for (int r = step.row; r < step.row + step.rows; ++r)
                    sheet.formatIfGeneral(r, step.column, step.format);
            break;
        }
    }
}

// Holds the operations as the plugin does: what cannot join the held work sends it first.
void runHeld(ModelSheet& sheet, const std::vector<Op>& ops, int* calls)
{
    SheetBatch batch;
    for (const Op& op : ops) {
        // The lambda runs again after a flush, so it builds the cell afresh each time.
        auto tryHold = [&] {
            HeldCell cell;
            switch (op.kind) {
            case Op::Insert: return batch.holdInsert(op.row, op.column);
            case Op::Text:
                cell.kind = HeldCell::Kind::Text;
                cell.text = op.text;
                return batch.holdWrite(op.row, op.column, cell);
            // Clear holds a default HeldCell as its value.
            case Op::Clear: return batch.holdWrite(op.row, op.column, cell);
            case Op::Number:
                cell.kind = HeldCell::Kind::Number;
                cell.number = op.number;
                return batch.holdWrite(op.row, op.column, cell, op.text);
            }
            return false;
        };
        // A refused op flushes the held work and starts a new batch, which must then accept it or
        // the test fails.
        if (!tryHold()) {
            runPlan(sheet, batch, calls);
            batch.clear();
            QVERIFY(tryHold());
        }
    }
    // Whatever is still held is played at the end.
    runPlan(sheet, batch, calls);
}

// A columnar report: the marker row `top`, one record per row, a row inserted below the last
// one before each further record; `nulls` leaves every third record's number out.
std::vector<Op> columnar(int top, int records, bool nulls)
{
    std::vector<Op> ops;
    for (int n = 0; n < records; ++n) {
        const int row = top + n;
        // No insert before the first record, which writes the marker row, nor before the last.
        // E.g. top 4 and 3 records: row 4 is written, then insert(5, 1) and row 5, then row 6
        // without an insert.
        if (n > 0 && n < records - 1)
            ops.push_back(insert(row, 1));
        ops.push_back(text(row, 0, QStringLiteral("name %1").arg(n)));
        // With nulls, records 1, 4, 7 and so on clear column 1 instead of writing a number.
        if (nulls && n % 3 == 1)
            ops.push_back(clear(row, 1));
        else
            ops.push_back(number(row, 1, 1.5 * n, QStringLiteral("0.00")));
        // Column 2 has no format; column 3 is never written.
        ops.push_back(number(row, 2, double(n)));
        ops.push_back(number(row, 4, 36224.0 + n, QStringLiteral("dd.mm.yy")));
    }
    return ops;
}

}  // namespace

// Lets QTest take std::vector<Op> as a column type.
Q_DECLARE_METATYPE(std::vector<Op>)

class TestCalcBatch : public QObject {
    Q_OBJECT

private slots:
    void heldWorkLeavesWhatCallsOneByOneLeave_data();
    void heldWorkLeavesWhatCallsOneByOneLeave();
    void aColumnarListGoesInAFewCalls();
};

void TestCalcBatch::heldWorkLeavesWhatCallsOneByOneLeave_data()
{
    QTest::addColumn<std::vector<Op>>("ops");
    QTest::addColumn<QStringList>("preset");  // "row,column,format" of the sheet before

    QTest::newRow("columnar list") << columnar(4, 12, false) << QStringList();
    QTest::newRow("columnar list with nulls") << columnar(4, 12, true) << QStringList();
    QTest::newRow("columnar list with nulls, the first number of a column missing") << [] {
        auto ops = columnar(4, 8, true);
        ops.erase(ops.begin() + 1);  // record 0's formatted number
        return ops;
    }() << QStringList();
    QTest::newRow("columnar list under a formatted marker row")
        << columnar(4, 8, false) << QStringList{QStringLiteral("4,1,#,##0")};
    QTest::newRow("columnar list at the top") << columnar(0, 5, false) << QStringList();
    // Row 4, column 1 already holds a percent format, so the number's "0.00" must not replace it
    // there.
    QTest::newRow("form blocks, one below the other")
        << std::vector<Op>{text(0, 0, QStringLiteral("a")),
                           number(1, 1, 2, QStringLiteral("0.00")),
                           number(1, 2, 3),
                           text(3, 0, QStringLiteral("b")),
                           number(4, 1, 4, QStringLiteral("0.00")),
                           clear(4, 2)}
        << QStringList{QStringLiteral("4,1,0.0%")};
    // Cell 2,2 ends as 6 with "0.00"; cell 3,3 is cleared and then written.
    QTest::newRow("the last write of a cell wins, its first format stays")
        << std::vector<Op>{number(2, 2, 5, QStringLiteral("0.00")),
                           text(2, 2, QStringLiteral("five")),
                           number(2, 2, 6, QStringLiteral("dd.mm.yy")), clear(3, 3),
                           text(3, 3, QStringLiteral("back"))}
        << QStringList();
    // Inserts move rows written before them, so held writes below an insert must land in their
    // moved rows, while the title in row 2 lies above the held inserts.
    QTest::newRow("a write above held inserts, and inserts apart")
        << std::vector<Op>{number(5, 0, 1, QStringLiteral("0.00")),
                           insert(6, 1),
                           number(6, 0, 2, QStringLiteral("0.00")),
                           text(2, 0, QStringLiteral("title")),
                           insert(7, 2),
                           number(7, 0, 3, QStringLiteral("dd.mm.yy")),
                           insert(1, 1),
                           number(12, 0, 9, QStringLiteral("0.00")),
                           insert(9, 1)}
        << QStringList();
}

void TestCalcBatch::heldWorkLeavesWhatCallsOneByOneLeave()
{
    QFETCH(std::vector<Op>, ops);
    QFETCH(QStringList, preset);
    ModelSheet oneByOne;
    ModelSheet held;
    for (const QString& cell : preset) {
        const QStringList parts = cell.split(QLatin1Char(','));
        // parts.mid(2).join(',') rejoins a format that holds commas: "4,1,#,##0" gives row 4,
        // column 1 and the format "#,##0".
        oneByOne.formatIfGeneral(parts[0].toInt(), parts[1].toInt(), parts.mid(2).join(','));
        held.formatIfGeneral(parts[0].toInt(), parts[1].toInt(), parts.mid(2).join(','));
    }
    runOneByOne(oneByOne, ops);
    int calls = 0;
    runHeld(held, ops, &calls);
    QCOMPARE(held.dump(), oneByOne.dump());
}

void TestCalcBatch::aColumnarListGoesInAFewCalls()
{
    // 1,000 records: the first record's row, one insert, the cells and the formats per column
    ModelSheet oneByOne;
    ModelSheet held;
    const std::vector<Op> ops = columnar(4, 1000, false);
    runOneByOne(oneByOne, ops);
    int calls = 0;
    runHeld(held, ops, &calls);
    QCOMPARE(held.dump(), oneByOne.dump());
    // With 1000 records, the writes of each column must merge into a few steps; the count is
    // printed when it exceeds 16.
    QVERIFY2(calls <= 16, qPrintable(QString::number(calls)));
}

// No QApplication is made, as this test builds no widgets.
QTEST_APPLESS_MAIN(TestCalcBatch)
#include "tst_calcbatch.moc"
