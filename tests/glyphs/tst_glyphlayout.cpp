// SPDX-License-Identifier: MIT
#include <QTest>

#include "glyphs/glyphlayout.h"

using namespace glyphs;

namespace {

// The designed window: client area 536 x 348, tool bar 44 high, status bar top at 329.
SheetGeometry designedSheet()
{
    // Expected: the sheet's left is 10, its top 46, its width 516 = 536 - 2 x 10 and its height
    // 273, so its bottom edge at 319 sits 10 above the status bar.
    return sheetGeometry(536, 44, 329);
}

}  // namespace

class TestGlyphLayout : public QObject {
    Q_OBJECT
private slots:
    void designedWindowLayout()
    {
        const SheetGeometry sheet = designedSheet();
        QCOMPARE(sheet.SheetLeft, 10);
        QCOMPARE(sheet.SheetTop, 46);
        QCOMPARE(sheet.SheetWidth, 516);
        QCOMPARE(sheet.SheetHeight, 273);
        const GridGeometry grid = gridGeometry(sheet);
        // Glyphs are 16 pixels at a pitch of 20. Sheet left 10 plus a margin of 10 puts column 0
        // at x 20, and column 24 at 20 + 24 x 20 = 500, ending at 516. Rows start at 46 + 8 = 54.
        QCOMPARE(grid.Cols, 25);
        QCOMPARE(grid.Rows, 13);
        QCOMPARE(glyphsPerPage(grid), 325);
        QCOMPARE(grid.MarginX, 10);
        QCOMPARE(grid.MarginY, 8);
        QCOMPARE(glyphTopLeft(sheet, grid, 0, 0), QPoint(20, 54));
        // The last column's glyphs end at x = 516 (exclusive), 10 short of the sheet's edge.
        QCOMPARE(glyphTopLeft(sheet, grid, 24, 0).x() + kGlyphSize, 516);
        QCOMPARE(sheet.SheetLeft + sheet.SheetWidth, 526);
        const auto shadow = shadowLine(sheet);
        // The shadow lies 3 beyond the sheet's right edge (526) and bottom (319), and starts 8
        // inside the sheet's top and left.
        QCOMPARE(shadow[0], QPoint(529, 54));
        QCOMPARE(shadow[1], QPoint(529, 322));
        QCOMPARE(shadow[2], QPoint(18, 322));
    }

    // Margins stay between 6 and 15 for every sheet of at least 28 pixels, and the block of
    // glyphs never leaves the sheet.
    void marginsAndBlockStayInsideTheSheet()
    {
        // Sweeps every width from 28 to 300 against heights at and just above the 28-pixel
        // minimum, around 47 and 48, and the designed 273.
        for (int w = 28; w <= 300; ++w) {
            for (int h : {28, 29, 47, 48, 273}) {
                const SheetGeometry sheet{10, 46, w, h};
                const GridGeometry grid = gridGeometry(sheet);
                QVERIFY(grid.MarginX >= 6 && grid.MarginX <= 15);
                QVERIFY(grid.MarginY >= 6 && grid.MarginY <= 15);
                const QPoint last = glyphTopLeft(sheet, grid, grid.Cols - 1, grid.Rows - 1);
                // The comparison is strict: the last glyph ends before the sheet's far edge, never
                // on it.
                QVERIFY(last.x() + kGlyphSize < sheet.SheetLeft + sheet.SheetWidth);
                QVERIFY(last.y() + kGlyphSize < sheet.SheetTop + sheet.SheetHeight);
            }
        }
    }

    void picks_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");  // -1: nothing
        // Column 0's glyph covers x 20 to 35. x 38 lies in the gap before column 1 at 40 and still
        // picks column 0.
        QTest::newRow("gap right of column 0") << QPoint(38, 60) << 0 << 1000 << 0;
        QTest::newRow("column 1") << QPoint(40, 60) << 0 << 1000 << 1;
        QTest::newRow("left margin counts with column 0") << QPoint(12, 60) << 0 << 1000 << 0;
        QTest::newRow("top margin counts with row 0") << QPoint(25, 47) << 0 << 1000 << 0;
        // y 75 is in row 1, which runs from 74 to 93. From first index 10, row 1, column 0 is 10 +
        // 25 = 35.
        QTest::newRow("row 1 from first index 10") << QPoint(25, 75) << 10 << 1000 << 35;
        // Column (505 - 20) / 20 = 24 and row (300 - 54) / 20 = 12 give 12 x 25 + 24 = 324.
        QTest::newRow("last glyph of the page") << QPoint(505, 300) << 0 << 1000 << 324;
        // Points on the outline pick nothing, even where a margin would otherwise count.
        QTest::newRow("on the sheet's left edge") << QPoint(10, 60) << 0 << 1000 << -1;
        QTest::newRow("on the sheet's top edge") << QPoint(25, 46) << 0 << 1000 << -1;
        QTest::newRow("on the sheet's right edge") << QPoint(526, 60) << 0 << 1000 << -1;
        // Column 24's cell, gap included, ends at 519; x 522 is slack before the edge at 526.
        QTest::newRow("slack right of the last column") << QPoint(522, 60) << 0 << 1000 << -1;
        // Row 12's cell runs from 294 to 313; y 316 is below it.
        QTest::newRow("slack below the last row") << QPoint(25, 316) << 0 << 1000 << -1;
        QTest::newRow("past the last entry") << QPoint(40, 60) << 0 << 1 << -1;
        QTest::newRow("empty list") << QPoint(25, 60) << 0 << 0 << -1;
    }
    void picks()
    {
        QFETCH(QPoint, point);
        QFETCH(int, firstIndex);
        QFETCH(int, count);
        QFETCH(int, expected);
        const SheetGeometry sheet = designedSheet();
        const std::optional<int> k =
            pickIndex(point, sheet, gridGeometry(sheet), firstIndex, count);
        QCOMPARE(k.value_or(-1), expected);
    }

    void navigation_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("previousLine");
        QTest::addColumn<int>("nextLine");
        QTest::addColumn<int>("previousPage");
        QTest::addColumn<int>("nextPage");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        // These rows encode the rule: forward steps happen only while first + 325 < count, and
        // backward steps clamp at 0, so from 10 the previous line and the previous page are both
        // 0.
        QTest::newRow("325 fit on one page") << 325 << 0 << 0 << 0 << 0 << 0 << false << false;
        QTest::newRow("326 from 0") << 326 << 0 << 0 << 25 << 0 << 325 << false << true;
        // From 325 the previous line is 300 and the previous page is 325 - 325 = 0. With only one
        // entry shown, nothing lies ahead.
        QTest::newRow("326 on the second page")
            << 326 << 325 << 300 << 325 << 0 << 325 << true << false;
        // From 25 the page shows entries 25 to 349, which already includes the last entry, 325.
        QTest::newRow("326 one line down") << 326 << 25 << 0 << 25 << 0 << 25 << true << false;
        QTest::newRow("previous line from 10") << 1000 << 10 << 0 << 35 << 0 << 335 << true << true;
    }
    void navigation()
    {
        QFETCH(int, count);
        QFETCH(int, firstIndex);
        const GridGeometry grid = gridGeometry(designedSheet());
        QTEST(glyphs::previousLine(firstIndex, grid), "previousLine");
        QTEST(glyphs::nextLine(firstIndex, grid, count), "nextLine");
        QTEST(glyphs::previousPage(firstIndex, grid), "previousPage");
        QTEST(glyphs::nextPage(firstIndex, grid, count), "nextPage");
        QTEST(canGoBack(firstIndex, grid), "back");
        QTEST(canGoForward(firstIndex, grid, count), "forward");
    }

    // Windows too small for a single cell: no glyph, no step, no pick; the first index stays.
    void verySmallWindows_data()
    {
        QTest::addColumn<QSize>("client");
        // 47 - 2 x 10 = 27, one short of the smallest sheet that holds a cell.
        QTest::newRow("sheet 27 wide") << QSize(47, 348);
        // Height 102 puts the status bar top at 83; minus the sheet top 46 and the 10 below, that
        // leaves 27.
        QTest::newRow("sheet 27 high") << QSize(536, 56 + 27 + 19);
        QTest::newRow("no sheet width") << QSize(20, 348);
        // Width 3 gives a sheet width of -17; height 50 gives a sheet height of -25.
        QTest::newRow("negative width") << QSize(3, 348);
        QTest::newRow("negative height") << QSize(536, 50);
    }
    void verySmallWindows()
    {
        QFETCH(QSize, client);
        const SheetGeometry sheet = sheetGeometry(client.width(), 44, client.height() - 19);
        const GridGeometry grid = gridGeometry(sheet);
        QCOMPARE(glyphsPerPage(grid), 0);
        for (int first : {0, 5, 99}) {
            QVERIFY(!canGoBack(first, grid));
            QVERIFY(!canGoForward(first, grid, 100));
            QCOMPARE(glyphs::previousLine(first, grid), first);
            QCOMPARE(glyphs::nextLine(first, grid, 100), first);
            QCOMPARE(glyphs::previousPage(first, grid), first);
            QCOMPARE(glyphs::nextPage(first, grid, 100), first);
            // (15, 50) lies inside the sheet, yet no cell exists there to pick.
            QVERIFY(!pickIndex(QPoint(15, 50), sheet, grid, first, 100));
        }
    }

    void previewOfAStrip()
    {
        const PreviewGeometry preview = previewGeometry(QSize(32, 16), 44);
        // Image1 sits at x 205, centred in the 44-high bar at (44 - 16) / 2 = 14. Image2 is
        // doubled to 64 x 32 and placed 20 after Image1 ends (205 + 32 + 20 = 257), at a top of
        // (44 - 32) / 2 = 6.
        QCOMPARE(preview.image1, QRect(205, 14, 32, 16));
        QCOMPARE(preview.image2, QRect(257, 6, 64, 32));
        // A picture taller than the bar gets a negative top.
        QCOMPARE(previewGeometry(QSize(16, 60), 44).image1.top(), -8);
    }

    void trailingSlash_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("kept");
        QTest::newRow("root stays single") << "/"
                                           << "/";
        QTest::newRow("slash added") << "/usr/share/icons"
                                     << "/usr/share/icons/";
        QTest::newRow("slash not doubled") << "/tmp/x/"
                                           << "/tmp/x/";
    }
    void trailingSlash()
    {
        QFETCH(QString, chosen);
        QTEST(withTrailingSlash(chosen), "kept");
    }
};

QTEST_MAIN(TestGlyphLayout)
#include "tst_glyphlayout.moc"
