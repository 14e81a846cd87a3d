// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

// The arithmetic of the glyph sheet: where the sheet lies, how many 20 x 20 cells fit, how the
// page moves and which glyph a point picks. Plain functions of numbers, so that they are checked
// without a window. Divisions truncate toward zero, as the layout is defined.
namespace glyphs {

inline constexpr int kCellSize = 20;   // a glyph's cell: the glyph and a 4-pixel gap
inline constexpr int kGlyphSize = 16;  // the top-left pixels of each bitmap that are shown

struct SheetGeometry {
    int SheetLeft = 0;
    int SheetTop = 0;
    int SheetWidth = 0;
    int SheetHeight = 0;
};

struct GridGeometry {
    int Cols = 0;
    int Rows = 0;
    int MarginX = 0;
    int MarginY = 0;
};

// The white sheet: 10 pixels from the left and right edges, 2 below the tool bar, 10 above the
// status bar. Very small windows give a zero or negative width or height.
SheetGeometry sheetGeometry(int clientWidth, int toolBarHeight, int statusBarTop);

// Columns and rows of cells that fit the sheet, and the margins that centre the block of glyphs.
GridGeometry gridGeometry(const SheetGeometry& sheet);

// Glyphs on one full page; 0 when the sheet is too small for a single cell.
int glyphsPerPage(const GridGeometry& grid);

// Top-left pixel of the glyph in column c, row r.
QPoint glyphTopLeft(const SheetGeometry& sheet, const GridGeometry& grid, int c, int r);

// The shadow's polyline, drawn with a 4-pixel pen: down the right side, then left along the
// bottom.
std::array<QPoint, 3> shadowLine(const SheetGeometry& sheet);

// Navigation. "Back" enables the previous-line and previous-page buttons, "forward" the next
// ones; each step returns the new first index (unchanged when the step is not possible). A grid
// without a single cell allows no step, so the first index stays within the list.
bool canGoBack(int firstIndex, const GridGeometry& grid);
bool canGoForward(int firstIndex, const GridGeometry& grid, int count);
int previousLine(int firstIndex, const GridGeometry& grid);
int nextLine(int firstIndex, const GridGeometry& grid, int count);
int previousPage(int firstIndex, const GridGeometry& grid);
int nextPage(int firstIndex, const GridGeometry& grid, int count);

// The list index that a press at `point` picks, if any. The point must lie strictly inside the
// sheet. The margin left of and above the first cell counts with that cell, the gap right of and
// below a glyph with that glyph; a point right of the last column's gap or below the last row's
// picks nothing.
std::optional<int> pickIndex(QPoint point, const SheetGeometry& sheet, const GridGeometry& grid,
                             int firstIndex, int count);

// Where the two previews go for a picture of the given size: Image1 at natural size at left 205,
// Image2 at double size 20 pixels right of it, both centred in a tool bar of the given client
// height (a picture taller than the bar gets a negative top).
struct PreviewGeometry {
    QRect image1;
    QRect image2;
};
PreviewGeometry previewGeometry(QSize picture, int toolBarClientHeight);

// A chosen directory as it is kept: with one "/" at its end ("/" itself stays "/").
QString withTrailingSlash(const QString& directory);

}  // namespace glyphs
