// SPDX-License-Identifier: MIT
#include <algorithm>

#include "workbook/calcbatch_p.h"

namespace sw::xl::calc {

// Any digit answers true at once; otherwise the trimmed text must be at most nine characters and
// contain no space: "WAHR" is true, "total sum" and "Wednesday1" (digit) decide differently, and
// an all-blank text gives true.
bool mayReadAsNumber(const QString& text)
{
    for (QChar c : text)
        if (c.isDigit())
            return true;
    // truth values ("TRUE", "WAHR", "VERDADERO") and what else a locale may read as one
    const QString word = text.trimmed();
    return word.size() <= 9 && !word.contains(QLatin1Char(' '));
}

bool SheetBatch::holdInsert(int row, int count)
{
    if (count < 1 || row < 0)
        return false;
    // a held write at or below the insert would have to move with it
    if (!m_cells.empty() && m_cells.rbegin()->first.first >= row)
        return false;
    if (m_insertRows == 0) {
        m_insertAt = row;
        m_insertRows = count;
        return true;
    }
    // Only rows inserted straight below the held ones join them: inserting them one after
    // the other and all at once leave the same rows.
    if (row != m_insertAt + m_insertRows)
        return false;
    // Each column's per-row list grows by copies of its last entry, as new rows take the format of
    // the row above; the list is never empty, since it was created with m_insertRows entries.
    for (auto& [column, formats] : m_rowFormats)
        formats.insert(formats.end(), size_t(count), formats.back());
    m_insertRows += count;
    return true;
}

bool SheetBatch::holdWrite(int row, int column, HeldCell cell, const QString& formatIfGeneral)
{
    // A write above held inserts would, sent first, pass its format on to the inserted rows, so it
    // is refused.
    if (m_insertRows > 0 && row < m_insertAt)
        return false;
    if (cell.kind == HeldCell::Kind::Number && !formatIfGeneral.isEmpty()) {
        if (m_insertRows > 0 && row < m_insertAt + m_insertRows) {
            auto found = m_rowFormats.find(column);
            if (found == m_rowFormats.end())
                found =
                    m_rowFormats.emplace(column, std::vector<int>(size_t(m_insertRows), -1)).first;
            // The index runs from 0 to m_insertRows - 1; only the first request for a row is kept,
            // and m_formats stores each distinct format once.
            int& asked = found->second[size_t(row - m_insertAt)];
            if (asked < 0) {
                auto known = std::find(m_formats.begin(), m_formats.end(), formatIfGeneral);
                asked = int(known - m_formats.begin());
                if (known == m_formats.end())
                    m_formats.push_back(formatIfGeneral);
            }
        } else {
            // emplace leaves an existing entry alone, so the first format asked for a cell wins.
            m_cellFormats.emplace(std::make_pair(row, column), formatIfGeneral);
        }
    }
    m_cells[{row, column}] = std::move(cell);
    return true;
}

bool SheetBatch::touches(int firstRow, int lastRow, int firstColumn, int lastColumn) const
{
    // The search starts at (firstRow, 0) and stops past lastRow; each held write in those rows has
    // its column tested.
    for (auto at = m_cells.lower_bound({firstRow, 0});
         at != m_cells.end() && at->first.first <= lastRow; ++at)
        if (at->first.second >= firstColumn && at->first.second <= lastColumn)
            return true;
    return false;
}

void SheetBatch::addRectangles(std::vector<BatchStep>& steps, int fromRow, int toRow,
                               bool keepTextFormats) const
{
    // Each row's written columns as runs of neighbours; rows one below the other with the same
    // runs make one block, and each run of a block is one rectangle.
    using Runs = std::vector<std::pair<int, int>>;
    // Example: rows 4 and 5 both write columns 1, 2, 3 and 5, giving runs (1,3) and (5,5) and a
    // two-row block, hence two steps: 2×3 cells at column 1 and 2×1 at column 5.
    auto at = m_cells.lower_bound({fromRow, 0});
    int blockRow = -1;
    int blockRows = 0;
    Runs blockRuns;
    auto addBlock = [&] {
        for (const auto& [first, last] : blockRuns) {
            BatchStep step;
            step.kind = BatchStep::Kind::Cells;
            step.row = blockRow;
            step.column = first;
            step.rows = blockRows;
            step.columns = last - first + 1;
            step.cells.reserve(size_t(step.rows) * size_t(step.columns));
            for (int r = 0; r < step.rows; ++r)
                for (int c = first; c <= last; ++c) {
                    // Every position inside a block's runs was written, so at() finds it; the step
                    // keeps a pointer into m_cells, which is why clear() must wait until the steps
                    // have run.
                    const HeldCell& cell = m_cells.at({blockRow + r, c});
                    step.cells.push_back(&cell);
                    if (keepTextFormats && cell.kind == HeldCell::Kind::Text &&
                        mayReadAsNumber(cell.text))
                        step.keepFormat.emplace_back(blockRow + r, c);
                }
            steps.push_back(std::move(step));
        }
    };
    while (at != m_cells.end() && at->first.first <= toRow) {
        const int row = at->first.first;
        Runs runs;
        for (; at != m_cells.end() && at->first.first == row; ++at) {
            const int column = at->first.second;
            if (!runs.empty() && runs.back().second + 1 == column)
                runs.back().second = column;
            else
                runs.emplace_back(column, column);
        }
        // A row joins the block only when it follows it directly and has the same runs; a skipped
        // row or a different run closes the block.
        if (blockRows > 0 && row == blockRow + blockRows && runs == blockRuns) {
            ++blockRows;
            continue;
        }
        if (blockRows > 0)
            addBlock();
        blockRow = row;
        blockRows = 1;
        blockRuns = std::move(runs);
    }
    if (blockRows > 0)
        addBlock();
}

void SheetBatch::addCellFormats(std::vector<BatchStep>& steps, int fromRow, int toRow) const
{
    for (auto at = m_cellFormats.lower_bound({fromRow, 0});
         at != m_cellFormats.end() && at->first.first <= toRow; ++at) {
        BatchStep step;
        step.kind = BatchStep::Kind::FormatCell;
        step.row = at->first.first;
        step.column = at->first.second;
        step.format = at->second;
        steps.push_back(std::move(step));
    }
}

std::vector<BatchStep> SheetBatch::plan() const
{
    std::vector<BatchStep> steps;
    constexpr int kLast = 0x7fffffff;
    if (m_insertRows == 0) {
        addRectangles(steps, 0, kLast, true);
        addCellFormats(steps, 0, kLast);
        return steps;
    }
    // What was written above the inserted rows goes first: they take the formats of the row
    // above as it then is.
    addRectangles(steps, 0, m_insertAt - 1, true);
    addCellFormats(steps, 0, m_insertAt - 1);
    BatchStep insert;
    insert.kind = BatchStep::Kind::InsertRows;
    insert.row = m_insertAt;
    insert.rows = m_insertRows;
    steps.push_back(std::move(insert));
    const int below = m_insertAt + m_insertRows;
    addRectangles(steps, m_insertAt, below - 1, false);
    addRectangles(steps, below, kLast, true);
    // Texts in the inserted rows get back the format the rows took, per column range.
    std::map<int, std::vector<std::pair<int, int>>> textRuns;  // column: (first row, rows)
    for (auto at = m_cells.lower_bound({m_insertAt, 0});
         at != m_cells.end() && at->first.first < below; ++at) {
        if (at->second.kind != HeldCell::Kind::Text)
            continue;
        auto& runs = textRuns[at->first.second];
        // Consecutive text rows of a column form one run: texts at rows 10, 11 and 13 of column 2
        // give (10, 2) and (13, 1).
        if (!runs.empty() && runs.back().first + runs.back().second == at->first.first)
            ++runs.back().second;
        else
            runs.emplace_back(at->first.first, 1);
    }
    for (const auto& [column, runs] : textRuns)
        for (const auto& [first, rows] : runs) {
            BatchStep step;
            step.kind = BatchStep::Kind::BaseFormat;
            step.row = first;
            step.rows = rows;
            step.column = column;
            // With rows inserted at row 0 this is -1, which BatchStep reads as no such row.
            step.baseRow = m_insertAt - 1;
            steps.push_back(std::move(step));
        }
    for (const auto& [column, formats] : m_rowFormats) {
        // Neighbouring rows asking for the same format make one FormatRange step; runs still at -1
        // send nothing.
        for (size_t k = 0; k < formats.size();) {
            size_t end = k + 1;
            while (end < formats.size() && formats[end] == formats[k])
                ++end;
            if (formats[k] >= 0) {
                BatchStep step;
                step.kind = BatchStep::Kind::FormatRange;
                step.row = m_insertAt + int(k);
                step.rows = int(end - k);
                step.column = column;
                step.format = m_formats[size_t(formats[k])];
                step.baseRow = m_insertAt - 1;
                steps.push_back(std::move(step));
            }
            k = end;
        }
    }
    // Cell formats inside the inserted rows are held in m_rowFormats instead, so only those below
    // remain.
    addCellFormats(steps, m_insertAt + m_insertRows, kLast);
    return steps;
}

void SheetBatch::clear()
{
    m_cells.clear();
    m_cellFormats.clear();
    // The batch returns to the state it starts in, so empty() is true again.
    m_insertAt = -1;
    m_insertRows = 0;
    m_rowFormats.clear();
    m_formats.clear();
}

}  // namespace sw::xl::calc
