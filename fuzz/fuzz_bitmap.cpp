// SPDX-License-Identifier: MIT
// Bitmaps as the glyph browser reads them: headers, palettes, pixel rows.
#include "fuzzsupport.h"
#include "glyphs/bitmapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const glyphs::BitmapFile bitmap = glyphs::readBitmap(fuzz::inputFile("GLYPH.BMP", data, size));
    if (bitmap.ok())
        (void)bitmap.image.pixel(0, 0);  // a picture that is said to be whole can be read
    return 0;
}
