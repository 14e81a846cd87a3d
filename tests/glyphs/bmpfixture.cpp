// SPDX-License-Identifier: MIT
#include "bmpfixture.h"

#include <QFile>
#include <QtEndian>

namespace glyphs::fixture {

namespace {

// Writes v as two bytes, least significant first, which is the byte order of every BMP header
// field whatever the host uses; put32 below does the same with four bytes.
void put16(QByteArray& b, quint16 v)
{
    char le[2];
    qToLittleEndian(v, le);
    b.append(le, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char le[4];
    qToLittleEndian(v, le);
    b.append(le, 4);
}

}  // namespace

unsigned paletteColour(int index)
{
    static const unsigned colours[16] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
        0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
    };
    // Masking with 15 keeps any index inside the table, so index 17 gives the colour of index 1.
    return colours[index & 15];
}

QByteArray bitmap4(int width, int height, const std::function<int(int x, int y)>& pixel)
{
    // Each row is padded to whole 4-byte words. Width 5 needs 20 bits, so (20 + 31) / 32 = 1 word,
    // or 4 bytes; width 32 needs 128 bits, or 16 bytes.
    const int rowBytes = ((width * 4 + 31) / 32) * 4;
    // Pixels start after the 14-byte file header, the 40-byte info header and 16 four-byte palette
    // entries, which is 118 bytes.
    const quint32 offBits = 14 + 40 + 16 * 4;
    const quint32 imageSize = quint32(rowBytes) * quint32(height);
    QByteArray b;
    b.append("BM");
    put32(b, offBits + imageSize);
    put32(b, 0);
    put32(b, offBits);
    put32(b, 40);
    put32(b, quint32(width));
    put32(b, quint32(height));
    put16(b, 1);  // planes
    put16(b, 4);  // bits per pixel
    put32(b, 0);  // no compression
    put32(b, imageSize);
    put32(b, 3780);
    put32(b, 3780);
    put32(b, 16);
    put32(b, 16);
    for (int i = 0; i < 16; ++i) {
        const unsigned c = paletteColour(i);
        b.append(char(c & 0xff));          // blue
        b.append(char((c >> 8) & 0xff));   // green
        b.append(char((c >> 16) & 0xff));  // red
        b.append('\0');
    }
    // Rows bottom-up, two pixels a byte, high nibble first.
    for (int y = height - 1; y >= 0; --y) {
        // The row starts zero-filled, so the OR below only adds nibbles and the padding bytes stay
        // zero.
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const int index = pixel(x, y) & 15;
            // For example, x = 3 with index 9 ORs 9 into the low nibble of byte 1.
            row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        b.append(row);
    }
    return b;
}

QByteArray plainBitmap4(int width, int height, int index)
{
    return bitmap4(width, height, [index](int, int) { return index; });
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace glyphs::fixture
