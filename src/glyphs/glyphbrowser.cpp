// SPDX-License-Identifier: MIT
#include "glyphs/glyphbrowser.h"

#include <QPainter>

#include "glyphs/bitmapfile.h"

namespace glyphs {

// Takes the new names through GlyphList, so they come back sorted and without duplicates. The
// unreadable set is keyed by file name, so it is emptied here: a file that failed in the old
// listing is tried again. FirstIndex goes back to 0 so that the first page shows.
void GlyphBrowser::readDirectory(const QString& directory)
{
    GlyphDir = withTrailingSlash(directory);
    GlyphFiles.assign(bitmapNames(GlyphDir));
    m_unreadable.clear();
    FirstIndex = 0;
}

// GlyphDir is kept because OpenDirectory passes it as the dialog's starting directory. FirstIndex
// is kept too, until readDirectory sets it to 0.
void GlyphBrowser::clearList()
{
    GlyphFiles.clear();
    m_unreadable.clear();
}

GlyphBrowser::PaintResult GlyphBrowser::paint(QPainter& painter, int clientWidth, int toolBarHeight,
                                              int statusBarTop)
{
    PaintResult result;
    // The layout is stored in the fields so that the navigation steps and pick() between paints
    // work on exactly the grid the user sees.
    const SheetGeometry s = sheetGeometry(clientWidth, toolBarHeight, statusBarTop);
    SheetLeft = s.SheetLeft;
    SheetTop = s.SheetTop;
    SheetWidth = s.SheetWidth;
    SheetHeight = s.SheetHeight;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (SheetWidth > 0 && SheetHeight > 0) {
        // Filled white and outlined in black; right and bottom edges exclusive.
        painter.fillRect(QRect(SheetLeft, SheetTop, SheetWidth, SheetHeight), Qt::white);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // One pixel less on each side because a 1-pixel outline of a QRect covers its right and
        // bottom edges too: a width of 516 gives an outline from SheetLeft to SheetLeft + 515.
        painter.drawRect(QRect(SheetLeft, SheetTop, SheetWidth - 1, SheetHeight - 1));
        painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const auto shadow = shadowLine(s);
        painter.drawPolyline(shadow.data(), static_cast<int>(shadow.size()));
    }
    painter.restore();

    // With no list both buttons stay disabled, and Cols, Rows and the margins keep the last
    // paint's values.
    if (GlyphFiles.isEmpty())
        return result;

    const GridGeometry g = gridGeometry(s);
    Cols = g.Cols;
    Rows = g.Rows;
    MarginX = g.MarginX;
    MarginY = g.MarginY;
    const int count = GlyphFiles.count();
    result.backEnabled = canGoBack(FirstIndex, g);
    result.forwardEnabled = canGoForward(FirstIndex, g, count);

    // A sheet too small for one cell shows no glyph at all, so none can stray outside it.
    const int page = glyphsPerPage(g);
    const QRect glyphArea(0, 0, kGlyphSize, kGlyphSize);
    for (int cell = 0; cell < page; ++cell) {
        const int index = FirstIndex + cell;
        if (index >= count)
            break;
        // The sheet was filled white above, so a skipped cell stays blank.
        if (isUnreadable(index))
            continue;
        // Nothing is cached: every shown file is read from disk again at each paint.
        const BitmapFile bitmap = readBitmap(fullPath(index));
        if (!bitmap.ok()) {
            markUnreadable(index);
            result.errors.append(bitmap.error);
            continue;
        }
        // Pixel for pixel and opaque: alpha, where a bitmap has any, is not blended. Pixels a
        // picture smaller than 16 x 16 does not cover stay white.
        const QImage part = bitmap.image.copy(glyphArea & bitmap.image.rect())
                                .convertToFormat(QImage::Format_RGB32);
        // Cells fill row by row: with 25 columns, cell 27 goes to column 2, row 1.
        painter.drawImage(glyphTopLeft(s, g, cell % Cols, cell / Cols), part);
    }
    return result;
}

bool GlyphBrowser::previousLine()
{
    const int before = FirstIndex;
    // update() in the window follows only when this returns true, which saves re-reading the
    // page's files.
    FirstIndex = glyphs::previousLine(FirstIndex, grid());
    return FirstIndex != before;
}

bool GlyphBrowser::nextLine()
{
    const int before = FirstIndex;
    FirstIndex = glyphs::nextLine(FirstIndex, grid(), GlyphFiles.count());
    return FirstIndex != before;
}

bool GlyphBrowser::previousPage()
{
    const int before = FirstIndex;
    FirstIndex = glyphs::previousPage(FirstIndex, grid());
    return FirstIndex != before;
}

bool GlyphBrowser::nextPage()
{
    const int before = FirstIndex;
    FirstIndex = glyphs::nextPage(FirstIndex, grid(), GlyphFiles.count());
    return FirstIndex != before;
}

std::optional<int> GlyphBrowser::pick(QPoint point) const
{
    // A null result means the press hit no glyph: outside the sheet, in its slack, or past the
    // list's end.
    return pickIndex(point, sheet(), grid(), FirstIndex, GlyphFiles.count());
}

}  // namespace glyphs
