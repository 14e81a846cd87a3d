// SPDX-License-Identifier: MIT
#include "glyphs/toolpictures.h"

#include <QPainter>

namespace glyphs {

namespace {

// The 16 colours of the classic palette, by the hexadecimal digit that names them.
const QList<QRgb>& palette16()
{
    // Index n of the table is the colour that the drawings write as hex digit n; every entry is
    // opaque.
    static const QList<QRgb> colours = {
        0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080,
        0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
        0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
    };
    return colours;
}

constexpr int kFace = 7;  // button-face grey, the background
constexpr int kShadow = 8;
constexpr int kHighlight = 15;

// Drawn by hand as 16 lines of 16 colour digits ('.' is the background).
const char* const kFolder[16] = {
    "................", "................", "................", "..00000.........",
    ".0BBBBB0........", ".0BBBBBB0000000.", ".0BBBBBBBBBBBB0.", ".0BBBBBBBBBBBB0.",
    ".0BBBBBBBBBBBB0.", ".0BBBBBBBBBBBB0.", ".0BBBBBBBBBBBB0.", ".0BBBBBBBBBBBB0.",
    ".0BBBBBBBBBBBB0.", ".00000000000000.", "................", "................",
};
const char* const kInfo[16] = {
    "................", ".....444444.....", "...4444444444...", "..44444FF44444..",
    "..44444FF44444..", ".44444444444444.", ".4444FFFF444444.", ".444444FF444444.",
    ".444444FF444444.", ".444444FF444444.", "..44444FF44444..", "..4444FFFF4444..",
    "...4444444444...", ".....444444.....", "................", "................",
};

// Converts one drawing to an indexed image: '.' becomes kFace, and any other character is parsed
// as a hex digit, so 'B' gives index 11 and 'F' index 15. Each of the 16 rows must hold at least
// 16 characters.
QImage fromArt(const char* const art[16])
{
    QImage image(16, 16, QImage::Format_Indexed8);
    image.setColorTable(palette16());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const char c = art[y][x];
            image.setPixel(x, y, c == '.' ? kFace : QByteArray(1, c).toInt(nullptr, 16));
        }
    }
    return image;
}

// Triangles pointing up (or down), each 6 rows high, black on the background.
QImage arrows(int count, bool down)
{
    QImage image(16, 16, QImage::Format_Indexed8);
    image.setColorTable(palette16());
    image.fill(kFace);
    const int height = 6;
    // One triangle takes rows 5 to 10; two are stacked at rows 2 to 7 and 8 to 13, so either
    // picture is centred vertically.
    const int top = count == 1 ? 5 : 2;
    for (int a = 0; a < count; ++a) {
        for (int i = 0; i < height; ++i) {
            // Row i is 2i+1 pixels wide around column 7, so the point (i = 0) is one pixel and the
            // base (i = 5) spans columns 2 to 12. A down arrow mirrors the row so that its point
            // lands at the bottom.
            const int row = top + a * height + (down ? height - 1 - i : i);
            for (int x = 7 - i; x <= 7 + i; ++x)
                image.setPixel(x, row, 0);
        }
    }
    return image;
}

// The disabled look: the outline in grey with a white copy one pixel down and right.
QImage disabledOf(const QImage& normal)
{
    QImage image(16, 16, QImage::Format_Indexed8);
    image.setColorTable(palette16());
    image.fill(kFace);
    // The white pass runs first, shifted by one pixel, and the grey pass then paints over it, so
    // white shows only below and right of the outline. The shifted copy drops pixels that would
    // leave the 16 x 16 image.
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? 1 : 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (normal.pixelIndex(x, y) == kFace)
                    continue;
                if (x + offset < 16 && y + offset < 16)
                    image.setPixel(x + offset, y + offset, pass == 0 ? kHighlight : kShadow);
            }
        }
    }
    return image;
}

QImage normalOf(ToolPicture which)
{
    switch (which) {
    case ToolPicture::OpenDirectory: return fromArt(kFolder);
    case ToolPicture::About: return fromArt(kInfo);
    case ToolPicture::PreviousPage: return arrows(2, false);
    case ToolPicture::PreviousLine: return arrows(1, false);
    case ToolPicture::NextLine: return arrows(1, true);
    case ToolPicture::NextPage: return arrows(2, true);
    }
    return {};
}

QPixmap half(const QImage& strip, int index)
{
    // Takes the left (index 0) or right (index 1) 16 x 16 square of the strip; in ARGB32 the
    // background grey is replaced by 0, a fully transparent pixel.
    QImage part = strip.copy(index * 16, 0, 16, 16).convertToFormat(QImage::Format_ARGB32);
    const QRgb face = palette16().at(kFace);
    for (int y = 0; y < 16; ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < 16; ++x) {
            if (line[x] == face)
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(part);
}

}  // namespace

QImage toolPicture(ToolPicture which)
{
    const QImage normal = normalOf(which);
    const QImage disabled = disabledOf(normal);
    // The disabled image is derived from the normal one, so both halves stay in step when a
    // drawing changes.
    QImage strip(32, 16, QImage::Format_Indexed8);
    strip.setColorTable(palette16());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            strip.setPixel(x, y, normal.pixelIndex(x, y));
            strip.setPixel(16 + x, y, disabled.pixelIndex(x, y));
        }
    }
    return strip;
}

QIcon toolIcon(ToolPicture which)
{
    const QImage strip = toolPicture(which);
    QIcon icon;
    icon.addPixmap(half(strip, 0), QIcon::Normal);
    icon.addPixmap(half(strip, 1), QIcon::Disabled);
    return icon;
}

}  // namespace glyphs
