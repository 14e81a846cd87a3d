// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace sw::zip {

// One entry of a zip archive as its central directory records it.
struct ZipEntry {
    QByteArray rawName;     // the name bytes as stored (code page not decoded)
    bool utf8Name = false;  // general purpose flag bit 11
    QString name;  // rawName decoded: UTF-8 when flagged (U+FFFD for bad bytes), else code page 437
    QDateTime modified;  // the stored DOS time stamp, local time
    quint32 dosDateTime = 0;
    quint32 externalAttributes = 0;
    quint32 unixMode = 0;  // from the high 16 bits when made on Unix, else 0
    int method = 0;        // 0 stored, 8 deflate
    quint64 compressedSize = 0;
    quint64 size = 0;
    quint32 crc = 0;
    bool encrypted = false;  // general purpose flag bit 0: not read here
};

/*
 * Reads a zip archive from a device that stays open while the reader lives. Archives with bytes
 * before (a program) or after (a trailer) the zip data are read as well. Failures are values:
 * open() and read() return false and errorString() says what went wrong.
 */
class ZipReader {
public:
    explicit ZipReader(QIODevice* device);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    [[nodiscard]] bool open();
    const std::vector<ZipEntry>& entries() const;  // in archive order
    int indexOf(const QString& name) const;        // -1 when absent
    // Reads and checks (CRC) the entry at index.
    [[nodiscard]] bool read(int index, QByteArray* data);
    // Streams the entry at index into out in blocks, checking its size and CRC, so an entry of any
    // size (zip64 included) costs one block of memory. On failure part of the entry may have
    // been written.
    [[nodiscard]] bool extract(int index, QIODevice* out);
    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

struct ZipEntryOptions {
    QDateTime modified;    // invalid: the current time
    quint32 unixMode = 0;  // 0: a regular file 0644
    int level = -1;        // zlib level; -1 is zlib's default, 0 stores
    // Compress on a second thread while the caller produces the next data of a streamed entry:
    // for big entries written with beginEntry()/write()/endEntry(). At most a few chunks wait.
    bool background = false;
    // The entry may reach 4 GiB: its sizes go into zip64 fields (in its local header too). An
    // entry that reaches 4 GiB without it fails at endEntry() rather than damage the archive.
    bool zip64 = false;
};

/*
 * Writes a zip archive to an open device, entry by entry. An entry is written in one go with
 * addEntry() or streamed with beginEntry()/write()/endEntry(). finish() writes the central
 * directory; without it the archive is incomplete.
 */
class ZipWriter {
public:
    using EntryOptions = ZipEntryOptions;
    explicit ZipWriter(QIODevice* device);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    [[nodiscard]] bool open();
    [[nodiscard]] bool addEntry(const QByteArray& name, const char* data, qint64 size,
                                const EntryOptions& options = EntryOptions());
    [[nodiscard]] bool beginEntry(const QByteArray& name,
                                  const EntryOptions& options = EntryOptions());
    [[nodiscard]] bool write(const char* data, qint64 size);
    [[nodiscard]] bool endEntry();
    [[nodiscard]] bool finish();
    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace sw::zip
