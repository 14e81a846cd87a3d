// SPDX-License-Identifier: MIT
#include "bitmapfile.h"

#include <QFileInfo>
#include <QImageReader>

namespace glyphs {

namespace {

BitmapFile failure(const QString& path, const QString& reason)
{
    return {{}, QStringLiteral("Cannot read the bitmap \"%1\": %2.").arg(path, reason)};
}

}  // namespace

BitmapFile readBitmap(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return failure(path, QStringLiteral("it is a directory"));
    if (!info.exists())
        return failure(path, QStringLiteral("the file does not exist"));

    QImageReader reader(path, "bmp");
    // Only the Windows bitmap format: a file of another format under a ".bmp" name is an error.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        QString reason = reader.errorString();
        if (reader.error() == QImageReader::UnknownError ||
            reader.error() == QImageReader::InvalidDataError ||
            reader.error() == QImageReader::UnsupportedFormatError)
            reason = QStringLiteral("not a valid bitmap (%1)").arg(reason);
        return failure(path, reason);
    }
    return {image, {}};
}

}  // namespace glyphs
