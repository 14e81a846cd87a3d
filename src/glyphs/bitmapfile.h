// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

namespace glyphs {

// A bitmap file read from disk: the picture, or a message naming the file and what is wrong.
struct BitmapFile {
    QImage image;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Reads `path` as a Windows bitmap (".bmp" format only, whatever the content might look like
// otherwise). A directory, a named pipe or any other entry that is not a regular file, a
// missing file, a damaged or truncated file gives an error, never a partial picture; nothing
// waits for a pipe's writer.
BitmapFile readBitmap(const QString& path);

}  // namespace glyphs
