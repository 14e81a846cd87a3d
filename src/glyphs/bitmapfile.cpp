// SPDX-License-Identifier: MIT
#include "glyphs/bitmapfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace glyphs {

namespace {

BitmapFile failure(const QString& path, const QString& reason)
{
    return {{}, QStringLiteral("Cannot read the bitmap \"%1\": %2.").arg(path, reason)};
}

// Qt's reader fills whatever pixel rows a short file lacks and reports success, so a truncated
// file would show as a picture with made-up pixels. For the uncompressed layouts the headers say
// exactly how many bytes the pixels take; a file shorter than that is refused here. Compressed
// (run-length) pixels have no size to check and are left to the reader.
QString truncation(QFile& file)
{
    const QByteArray head = file.read(30 + 4);
    const qint64 size = file.size();
    if (!file.seek(0))
        return file.errorString();
    if (head.size() < 18 || !head.startsWith("BM"))
        return {};  // not even the headers: the reader says what is wrong
    const auto u16 = [&head](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const auto u32 = [&head](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    const qint64 offBits = u32(10);
    const quint32 infoSize = u32(14);
    qint64 width = 0;
    qint64 height = 0;
    int bitCount = 0;
    quint32 compression = 0;
    if (infoSize == 12 && head.size() >= 26) {  // the old core header
        width = u16(18);
        height = u16(20);
        bitCount = u16(24);
    } else if (infoSize >= 40 && head.size() >= 34) {
        width = qint32(u32(18));
        height = std::abs(qint64(qint32(u32(22))));
        bitCount = u16(28);
        compression = u32(30);
    } else {
        return {};
    }
    constexpr quint32 kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return {};
    if (width <= 0 || height <= 0 || bitCount <= 0 || bitCount > 32)
        return {};  // the reader refuses these itself
    if (offBits > size)
        return QStringLiteral("the pixels would start past the end of the file");
    const qint64 stride = ((width * bitCount + 31) / 32) * 4;
    // Divided rather than multiplied, so that huge dimensions cannot overflow.
    if (stride > size - offBits || height > (size - offBits) / stride)
        return QStringLiteral("the file is truncated");
    return {};
}

}  // namespace

BitmapFile readBitmap(const QString& path)
{
    // Opened without blocking and checked on the open file: a named pipe would otherwise wait
    // for a writer for ever, and a device would be read as long as it gives bytes. Only a
    // regular file (or a link to one) is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return failure(path, error == ENOENT ? QStringLiteral("the file does not exist")
                                             : QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(path, S_ISDIR(st.st_mode) ? QStringLiteral("it is a directory")
                                                 : QStringLiteral("it is not a regular file"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(path, file.errorString());
    }

    if (const QString reason = truncation(file); !reason.isEmpty())
        return failure(path, reason);

    QImageReader reader(&file, "bmp");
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
