// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "formula/sheetgeometry.h"

namespace sw::xl {

// A block of cells, 1-based and inclusive. A whole row spans columns 1 to kMaxColumns.
struct CellRange {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;
    bool operator==(const CellRange&) const = default;
    int rowCount() const { return bottom - top + 1; }
    int columnCount() const { return right - left + 1; }
};

constexpr int kMaxRows = sw::formula::kMaxRow;
constexpr int kMaxColumns = sw::formula::kMaxColumn;

/*
 * An Office Open XML workbook held in memory: the package's parts, the sheets with their cells,
 * the shared strings and the styles. Parts and XML that the model does not interpret are written
 * back as they were read. Sheets are known by a stable id (sheetId()), not by position, so that
 * copies and renames do not invalidate them.
 *
 * Failures are status values; errorString() describes the last one, naming the file where there
 * is one.
 */
class WorkbookDocument {
public:
    enum class Status {
        Ok,
        FileError,    // cannot read or write the file
        WrongFormat,  // an older binary or an OpenDocument workbook: to be saved anew as .xlsx
        Damaged,      // not a readable zip, or a part of it is broken
        NoSuchSheet,
        BadArgument,  // a cell address, range or sheet name that cannot be
        TooLarge,     // a part past the engine's limits, or more than the memory at hand
    };

    struct CellValue {
        enum Kind { Empty, Number, Text, Boolean, Error } kind = Empty;
        double number = 0;
        QString text;     // the text of a text, boolean or error cell
        QString formula;  // without '=', empty when the cell holds none
        QString numberFormat;
    };

    WorkbookDocument();  // a new workbook with one worksheet "Sheet1"
    ~WorkbookDocument();
    WorkbookDocument(const WorkbookDocument&) = delete;
    WorkbookDocument& operator=(const WorkbookDocument&) = delete;

    // Replaces this document by the workbook in the file. On failure the document is unchanged.
    // What is plainly broken in a package is mended on the way in (see the README); parts that
    // would inflate past the limits are refused before they are read.
    [[nodiscard]] Status load(const QString& path);
    // Writes atomically (temporary file in the same folder, then rename), keeping the replaced
    // file's mode and, where the user may, its owner. A file or folder without any write
    // permission is refused as read-only, whoever runs the program.
    [[nodiscard]] Status save(const QString& path);
    QString errorString() const;

    int sheetCount() const;
    int sheetId(int position) const;  // position from 0; -1 when out of range
    int sheetPosition(int id) const;  // -1 when unknown
    int findSheet(
        const QString& name) const;  // id, name matched without regard to case; -1 when absent
    QString sheetName(int id) const;
    [[nodiscard]] Status setSheetName(int id, const QString& name);
    bool sheetVisible(int id) const;
    [[nodiscard]] Status setSheetVisible(int id, bool visible);
    int activeSheet() const;  // id
    // Whether day numbers count from 1 January 1904 (workbookPr date1904), not 30 December 1899.
    bool date1904() const;
    [[nodiscard]] Status setActiveSheet(int id);

    // The shown text of a cell (formatted number, text, TRUE/FALSE, cached formula result).
    QString cellText(int id, int row, int column) const;
    CellValue cellValue(int id, int row, int column) const;
    [[nodiscard]] Status setCellText(int id, int row, int column, const QString& text);
    // A numeric cell; where its number format is General it gets formatIfGeneral (if not empty).
    [[nodiscard]] Status setCellNumber(int id, int row, int column, double value,
                                       const QString& formatIfGeneral);
    [[nodiscard]] Status setCellFormula(int id, int row, int column, const QString& formula);

    // What a person types into a cell, read as spreadsheet programs read it (readCellEntry in
    // cellentry.h): a formula, a number, a boolean, an error value, a date with a date format,
    // or text. A number keeps the cell's format. Text equal to cellEditText() changes nothing.
    // A formula that cannot be parsed is refused (BadArgument, errorString() says why) and the
    // cell stays as it was.
    [[nodiscard]] Status enterCellText(int id, int row, int column, const QString& typed,
                                       const QLocale& locale = QLocale());
    // The text a cell's editor starts with, which enterCellText() reads back as the same value:
    // "=" and the formula, a number with all its digits, a date, text (with a leading
    // apostrophe where it would otherwise be read as something else).
    QString cellEditText(int id, int row, int column, const QLocale& locale = QLocale()) const;

    // A cell's whole content (value or formula, style), so that an edit can be undone.
    struct CellSnapshot {
        int sheet = -1;
        int row = 0;
        int column = 0;
        bool present = false;  // false: there was no cell
        int kind = 0;
        double number = 0;
        QString text;  // text, error or formula
        uint32_t style = 0;
    };
    CellSnapshot cellSnapshot(int id, int row, int column) const;
    [[nodiscard]] Status restoreCell(const CellSnapshot& snapshot);
    // The extent of cells present (rows and columns from 1); 0 for an empty sheet.
    int usedRowCount(int id) const;
    int usedColumnCount(int id) const;
    // The cells present within the area, row by row, as (row, column): what a walk over a large
    // area has to read, since every other cell is empty.
    std::vector<std::pair<int, int>> cellPositions(int id, const CellRange& area) const;

    // A copy of the sheet inserted before `beforeId` (-1: at the end); returns the copy's id or -1.
    int copySheet(int id, int beforeId);
    // Inserts `count` empty rows at `row`: that row and all below it move down.
    [[nodiscard]] Status insertRows(int id, int row, int count);
    // Pastes the block `source` of sheet sourceId with its top-left cell at (row, column) of
    // sheet targetId: values, styles, formulas (relative references moved), merges, row heights.
    [[nodiscard]] Status pasteBlock(int sourceId, const CellRange& source, int targetId, int row,
                                    int column);

    std::vector<CellRange> mergedCells(int id) const;
    CellRange selection(int id) const;
    [[nodiscard]] Status setSelection(int id, const CellRange& range);

    // Asked now and then while formula values are computed (before a save, or for a cell's
    // text); when it says false, the computing stops and the formulas not yet reached keep no
    // value until the cells change again, so that a save then asks readers to recalculate.
    // An empty function: never stopped.
    void setEvaluationCheck(std::function<bool()> keepGoing);

    // The raw bytes of a package part ("xl/workbook.xml"), as it would be saved; empty if absent.
    QByteArray partData(const QString& partName) const;
    QStringList partNames() const;

    // Parses "A1", "B2:C5", "5:7" (whole rows) or "C:D" (whole columns).
    static bool parseRange(const QString& text, CellRange* range);

    struct Private;

private:
    std::unique_ptr<Private> d;
};

}  // namespace sw::xl
