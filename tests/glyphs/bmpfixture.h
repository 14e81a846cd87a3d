// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Small Windows bitmap files for the glyph browser's tests and benchmark, written byte by byte
// so that the 16-colour layout of tool button pictures is covered (Qt writes no 4-bit files).
namespace glyphs::fixture {

// The 16 colours of the classic palette, as 0xRRGGBB.
unsigned paletteColour(int index);

// A 16-colour bitmap of the given size; `pixel` gives each pixel's palette index.
QByteArray bitmap4(int width, int height, const std::function<int(int x, int y)>& pixel);

// A 16-colour bitmap filled with one palette index.
QByteArray plainBitmap4(int width, int height, int index);

// Writes `bytes` to `path`; false when it could not.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace glyphs::fixture
