// SPDX-License-Identifier: MIT
#include "glyphs/glyphlayout.h"

namespace glyphs {

namespace {
// The first preview's left edge, the same 205 at which the window creates Image1.
constexpr int kImage1Left = 205;
constexpr int kPreviewGap = 20;
}  // namespace

SheetGeometry sheetGeometry(int clientWidth, int toolBarHeight, int statusBarTop)
{
    // With a client width of 536, a tool bar 44 high and a status bar top of 329, the sheet is
    // left 10, top 46, width 516, height 273.
    SheetGeometry sheet;
    sheet.SheetLeft = 10;
    sheet.SheetTop = toolBarHeight + 2;
    sheet.SheetWidth = clientWidth - 20;
    sheet.SheetHeight = statusBarTop - sheet.SheetTop - 10;
    return sheet;
}

GridGeometry gridGeometry(const SheetGeometry& sheet)
{
    GridGeometry grid;
    // For that sheet: Cols = (516 - 8) / 20 = 25, Rows = (273 - 8) / 20 = 13, MarginX = (516 -
    // 500) / 2 + 2 = 10, MarginY = (273 - 260) / 2 + 2 = 8. A width below 8 gives 0 or a negative
    // count of columns.
    grid.Cols = (sheet.SheetWidth - 8) / kCellSize;
    grid.Rows = (sheet.SheetHeight - 8) / kCellSize;
    grid.MarginX = (sheet.SheetWidth - kCellSize * grid.Cols) / 2 + 2;
    grid.MarginY = (sheet.SheetHeight - kCellSize * grid.Rows) / 2 + 2;
    return grid;
}

int glyphsPerPage(const GridGeometry& grid)
{
    // Both counts are checked because two negative counts would multiply to a positive page.
    if (grid.Cols <= 0 || grid.Rows <= 0)
        return 0;
    return grid.Cols * grid.Rows;
}

QPoint glyphTopLeft(const SheetGeometry& sheet, const GridGeometry& grid, int c, int r)
{
    return {sheet.SheetLeft + grid.MarginX + kCellSize * c,
            sheet.SheetTop + grid.MarginY + kCellSize * r};
}

std::array<QPoint, 3> shadowLine(const SheetGeometry& sheet)
{
    // The 4-pixel pen is centred on this line, so it runs just outside the sheet's right and
    // bottom edges. It starts 8 pixels from the top and left corners, which leaves the shadow
    // offset.
    const int right = sheet.SheetLeft + sheet.SheetWidth + 3;
    const int bottom = sheet.SheetTop + sheet.SheetHeight + 3;
    return {QPoint(right, sheet.SheetTop + 8), QPoint(right, bottom),
            QPoint(sheet.SheetLeft + 8, bottom)};
}

bool canGoBack(int firstIndex, const GridGeometry& grid)
{
    return glyphsPerPage(grid) > 0 && firstIndex != 0;
}

bool canGoForward(int firstIndex, const GridGeometry& grid, int count)
{
    const int page = glyphsPerPage(grid);
    // With 400 names and a page of 325: 0 + 325 < 400 allows a step, but 75 + 325 = 400 does not,
    // because the last name is already shown.
    return page > 0 && firstIndex + page < count;
}

int previousLine(int firstIndex, const GridGeometry& grid)
{
    if (!canGoBack(firstIndex, grid))
        return firstIndex;
    // The result is clamped to 0: from index 10 with 25 columns, the step goes to 0.
    return qMax(0, firstIndex - grid.Cols);
}

int nextLine(int firstIndex, const GridGeometry& grid, int count)
{
    if (!canGoForward(firstIndex, grid, count))
        return firstIndex;
    return firstIndex + grid.Cols;
}

int previousPage(int firstIndex, const GridGeometry& grid)
{
    if (!canGoBack(firstIndex, grid))
        return firstIndex;
    return qMax(0, firstIndex - glyphsPerPage(grid));
}

int nextPage(int firstIndex, const GridGeometry& grid, int count)
{
    if (!canGoForward(firstIndex, grid, count))
        return firstIndex;
    return firstIndex + glyphsPerPage(grid);
}

std::optional<int> pickIndex(QPoint point, const SheetGeometry& sheet, const GridGeometry& grid,
                             int firstIndex, int count)
{
    if (count <= 0 || glyphsPerPage(grid) == 0)
        return std::nullopt;
    // The comparisons are strict, so a press on the outline itself picks nothing.
    if (point.x() <= sheet.SheetLeft || point.x() >= sheet.SheetLeft + sheet.SheetWidth ||
        point.y() <= sheet.SheetTop || point.y() >= sheet.SheetTop + sheet.SheetHeight)
        return std::nullopt;
    // Division truncates toward zero. A press at x = 15 with the sheet at 10 and a margin of 10
    // gives (-5) / 20 = 0, so it counts with column 0. A press at (45, 80) gives column 1, row 1.
    const int c = (point.x() - sheet.SheetLeft - grid.MarginX) / kCellSize;
    const int r = (point.y() - sheet.SheetTop - grid.MarginY) / kCellSize;
    // Without these bounds a press in the sheet's right or bottom slack would pick a glyph of the
    // next row or page.
    if (c >= grid.Cols || r >= grid.Rows)
        return std::nullopt;
    // The sum is computed in long long, so a large first index plus rows times columns cannot
    // overflow an int.
    const long long k =
        static_cast<long long>(firstIndex) + static_cast<long long>(r) * grid.Cols + c;
    if (k < 0 || k >= count)
        return std::nullopt;
    return static_cast<int>(k);
}

PreviewGeometry previewGeometry(QSize picture, int toolBarClientHeight)
{
    PreviewGeometry preview;
    // A 16 x 16 picture in a bar of client height 44 gets top 14. The doubled copy is 32 x 32 at
    // left 205 + 16 + 20 = 241, top 6.
    preview.image1 = QRect(kImage1Left, (toolBarClientHeight - picture.height()) / 2,
                           picture.width(), picture.height());
    const QSize doubled = picture * 2;
    preview.image2 =
        QRect(kImage1Left + picture.width() + kPreviewGap,
              (toolBarClientHeight - doubled.height()) / 2, doubled.width(), doubled.height());
    return preview;
}

QString withTrailingSlash(const QString& directory)
{
    // Only one "/" is added, so "/" stays "/".
    if (directory.endsWith(u'/'))
        return directory;
    return directory + u'/';
}

}  // namespace glyphs
