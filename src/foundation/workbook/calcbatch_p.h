// SPDX-License-Identifier: MIT
// What the Calc plugin holds back of one sheet's cell writes and row inserts, and the few calls
// they are sent in: cells per block of rows (one call per rectangle), rows inserted one below the
// other as one insert, and the number formats the writes ask for per column range. Every call to
// Calc is a round trip to another process; a report writes millions of cells.
#pragma once

#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace sw::xl::calc {

struct HeldCell {
    enum class Kind : unsigned char { Text, Number, Clear };
    Kind kind = Kind::Clear;
    double number = 0;
    QString text;  // the text of a Text cell
};

// Whether Calc could read the text as a number, date, time or truth value. Calc gives such a
// text, when it comes in a block, the number format Text ("@"); one by one it would keep its
// format. Errs on the safe side: any text with a digit, and any single short word.
bool mayReadAsNumber(const QString& text);

// One call of a plan, in the order the calls must reach Calc. Rows and columns from 0.
struct BatchStep {
    enum class Kind {
        Cells,        // the rectangle's values, row by row; the cells of `keepFormat` keep the
                      // number format they had (read before, set again after)
        BaseFormat,   // the format of `baseRow`'s cell on the column's rows: texts in inserted
                      // rows keep the format the rows took from the row above
        InsertRows,   // `rows` whole rows inserted at `row`
        FormatCell,   // `format` where the cell's number format is General
        FormatRange,  // `format` on the column's rows, where the cell of `baseRow` (whose
                      // format the inserted rows took) is General; baseRow -1: no such row
    };
    Kind kind = Kind::Cells;
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
    std::vector<const HeldCell*> cells;           // Cells: rows × columns, row by row
    std::vector<std::pair<int, int>> keepFormat;  // Cells: (row, column) of texts
    QString format;
    int baseRow = -1;
};

class SheetBatch {
public:
    bool empty() const { return m_cells.empty() && m_insertRows == 0; }
    size_t size() const { return m_cells.size(); }
    bool hasInsert() const { return m_insertRows > 0; }

    // `count` rows inserted at `row`. False when the insert cannot join what is held (a held
    // write at or below it, or an insert elsewhere): the caller sends what is held first.
    [[nodiscard]] bool holdInsert(int row, int count);
    // A cell write; `formatIfGeneral` (numbers only) is the format the cell gets where it is
    // General. False when the write cannot be held in order: a write above held inserts would
    // reach Calc before them and pass its format on to the inserted rows.
    [[nodiscard]] bool holdWrite(int row, int column, HeldCell cell,
                                 const QString& formatIfGeneral = QString());
    // Whether a held write falls into the area (inclusive, from 0).
    bool touches(int firstRow, int lastRow, int firstColumn, int lastColumn) const;

    // The calls that bring Calc to the state the held work would have left it in, call by call.
    // The steps point into this batch: run them before clear().
    std::vector<BatchStep> plan() const;
    void clear();

private:
    void addRectangles(std::vector<BatchStep>& steps, int fromRow, int toRow,
                       bool keepTextFormats) const;
    void addCellFormats(std::vector<BatchStep>& steps, int fromRow, int toRow) const;

    std::map<std::pair<int, int>, HeldCell> m_cells;       // by (row, column): the last write wins
    std::map<std::pair<int, int>, QString> m_cellFormats;  // the first asked for wins
    int m_insertAt = -1;
    int m_insertRows = 0;
    // Per column, per inserted row: the format asked for (an index into m_formats), -1 while the
    // row keeps the format it took from the row above. A row inserted below one that was asked
    // for a format takes that request too, as Calc copies the format of the row above.
    std::map<int, std::vector<int>> m_rowFormats;
    std::vector<QString> m_formats;
};

}  // namespace sw::xl::calc
